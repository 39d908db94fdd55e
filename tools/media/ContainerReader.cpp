/*
 * Turns a media file into the per-track sample lists the FLV writer consumes, using libavformat.
 * ReadMediaSamples opens the file, picks the best video and audio streams, and maps each codec to
 * an extended FourCC or FLV sound kind with its configuration bytes. It then reads every packet of
 * those two streams into millisecond-stamped samples. For VP9 the vpcC record comes from the
 * file's own box when one is found; otherwise Vp9ConfigFrom rebuilds it from the codec parameters.
 * The FFmpeg objects are held by unique_ptr with custom deleters, so each early return releases
 * them.
 */
#include "tools/media/ContainerReader.h"

extern "C" {
#include <libavcodec/avcodec.h>
#include <libavformat/avformat.h>
#include <libavutil/pixdesc.h>
}

#include <fstream>
#include <iterator>
#include <memory>

#include "tools/media/Mp4Boxes.h"
#include "tools/media/Vp9ConfigRecord.h"

namespace {

// avformat_close_input takes a pointer to the pointer, so the deleter passes the address of its
// own copy.
struct InputCloser {
    void operator()(AVFormatContext* context) const { avformat_close_input(&context); }
};
struct PacketFree {
    void operator()(AVPacket* packet) const { av_packet_free(&packet); }
};

// Reads the whole file into memory; a file that cannot be opened gives an empty vector.
std::vector<uint8_t> FileBytes(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    return {std::istreambuf_iterator<char>(in), {}};
}

// As FFmpeg's MP4 writer fills the record: the level from the picture size and rate when the
// stream does not state it, 4:2:0 chroma co-sited with luma unless it is stated to lie left.
Vp9Config Vp9ConfigFrom(const AVCodecParameters* par, double frameRate) {
    Vp9Config c;
    // A negative profile means unknown and becomes profile 0.
    c.profile = par->profile >= 0 ? par->profile : 0;
    c.level = par->level > 0 ? par->level : Vp9LevelFor(par->width, par->height, frameRate);
    const AVPixFmtDescriptor* desc = av_pix_fmt_desc_get(AVPixelFormat(par->format));
    if (desc) {
        c.bitDepth = desc->comp[0].depth;
        // If chroma width is not subsampled, the value is 3 (4:4:4). If only the width is halved,
        // it is 2 (4:2:2). If both are halved, as in yuv420p, it is 0 for left-sited chroma and 1
        // otherwise.
        if (desc->log2_chroma_w == 0)
            c.chromaSubsampling = 3;
        else if (desc->log2_chroma_h == 0)
            c.chromaSubsampling = 2;
        else
            c.chromaSubsampling = par->chroma_location == AVCHROMA_LOC_LEFT ? 0 : 1;
    }
    // Only FFmpeg's JPEG (full) range sets the flag; an unspecified range counts as limited.
    c.fullRange = par->color_range == AVCOL_RANGE_JPEG;
    c.colourPrimaries = par->color_primaries;
    c.transferCharacteristics = par->color_trc;
    c.matrixCoefficients = par->color_space;
    return c;
}

}  // namespace

bool ReadMediaSamples(const std::string& path, MediaSamples* out, std::string* error) {
    *out = MediaSamples{};
    AVFormatContext* raw = nullptr;
    if (avformat_open_input(&raw, path.c_str(), nullptr, nullptr) < 0) {
        *error = "cannot open " + path;
        return false;
    }
    // Wrapped right after a successful open, so every later return closes the input.
    std::unique_ptr<AVFormatContext, InputCloser> input(raw);
    if (avformat_find_stream_info(input.get(), nullptr) < 0) {
        *error = "cannot read the streams of " + path;
        return false;
    }
    // A negative index means there is no such stream; either one may be missing, and the check
    // below rejects the case where both are.
    const int videoIndex = av_find_best_stream(input.get(), AVMEDIA_TYPE_VIDEO, -1, -1, nullptr, 0);
    const int audioIndex = av_find_best_stream(input.get(), AVMEDIA_TYPE_AUDIO, -1, -1, nullptr, 0);
    if (videoIndex >= 0) {
        const AVStream* stream = input->streams[videoIndex];
        const AVCodecParameters* par = stream->codecpar;
        VideoTrack& video = out->video;
        const std::vector<uint8_t> extradata(par->extradata, par->extradata + par->extradata_size);
        switch (par->codec_id) {
            case AV_CODEC_ID_HEVC:
                video.fourCc = VideoFourCc::Hevc;
                video.configRecord = extradata;
                break;
            case AV_CODEC_ID_AV1:
                video.fourCc = VideoFourCc::Av1;
                video.configRecord = extradata;
                break;
            case AV_CODEC_ID_VP9: {
                video.fourCc = VideoFourCc::Vp9;
                // The whole file is read again to look for a vpcC box under a vp09 sample entry;
                // when there is none, the record is built from the codec parameters.
                auto box = SampleEntryChildBox(FileBytes(path), "vp09", "vpcC");
                // The rate is 0 when the stream states no average rate, which avoids a zero
                // denominator.
                const double rate =
                    stream->avg_frame_rate.den > 0 ? av_q2d(stream->avg_frame_rate) : 0;
                video.configRecord = box ? *box : Vp9ConfigRecord(Vp9ConfigFrom(par, rate));
                break;
            }
            default:
                *error = std::string("no extended FourCC for video codec ") +
                         avcodec_get_name(par->codec_id);
                return false;
        }
        // hvcC and av1C start with their version bytes; an Annex B header is not a record.
        if ((video.fourCc == VideoFourCc::Hevc &&
             (video.configRecord.empty() || video.configRecord[0] != 1)) ||
            (video.fourCc == VideoFourCc::Av1 &&
             (video.configRecord.empty() || video.configRecord[0] != 0x81))) {
            *error =
                "the " + FourCcText(uint32_t(video.fourCc)) + " stream has no configuration record";
            return false;
        }
        video.width = par->width;
        video.height = par->height;
        // frameRate keeps its default when the average rate is unknown.
        if (stream->avg_frame_rate.den > 0) video.frameRate = av_q2d(stream->avg_frame_rate);
    }
    if (audioIndex >= 0) {
        const AVCodecParameters* par = input->streams[audioIndex]->codecpar;
        AudioTrack& audio = out->audio;
        // AAC keeps its AudioSpecificConfig from extradata; MP3 carries no configuration.
        if (par->codec_id == AV_CODEC_ID_AAC) {
            audio.kind = AudioKind::Aac;
            audio.config.assign(par->extradata, par->extradata + par->extradata_size);
        } else if (par->codec_id == AV_CODEC_ID_MP3) {
            audio.kind = AudioKind::Mp3;
        } else {
            *error = std::string("no FLV sound format for ") + avcodec_get_name(par->codec_id);
            return false;
        }
        audio.sampleRate = par->sample_rate;
        audio.channels = par->ch_layout.nb_channels;
    }
    if (videoIndex < 0 && audioIndex < 0) {
        *error = "no video or audio stream in " + path;
        return false;
    }
    std::unique_ptr<AVPacket, PacketFree> packet(av_packet_alloc());
    // av_read_frame returns a negative value both at end of file and on error; either one ends the
    // loop, and the function still returns true.
    while (av_read_frame(input.get(), packet.get()) >= 0) {
        const int index = packet->stream_index;
        if (index == videoIndex || index == audioIndex) {
            const AVRational tb = input->streams[index]->time_base;
            // A missing DTS falls back to the PTS, and a missing PTS falls back to the resulting
            // DTS.
            const int64_t dts = packet->dts != AV_NOPTS_VALUE ? packet->dts : packet->pts;
            const int64_t pts = packet->pts != AV_NOPTS_VALUE ? packet->pts : dts;
            MediaSample sample;
            // For example, with a time base of 1/90000, a DTS of 180000 becomes 2000 ms.
            sample.dtsMs = av_rescale_q(dts, tb, AVRational{1, 1000});
            sample.ptsMs = av_rescale_q(pts, tb, AVRational{1, 1000});
            sample.key = (packet->flags & AV_PKT_FLAG_KEY) != 0;
            // The payload is copied because the packet's buffer is released at the end of each
            // round.
            sample.data.assign(packet->data, packet->data + packet->size);
            (index == videoIndex ? out->video.samples : out->audio.samples)
                .push_back(std::move(sample));
        }
        // Unref releases the buffer, so the single allocated packet can be reused for the next
        // read.
        av_packet_unref(packet.get());
    }
    // The duration is in AV_TIME_BASE units (microseconds): 12,500,000 gives 12.5 s. It stays at
    // its default when the container gives no duration.
    if (input->duration > 0) out->durationSeconds = double(input->duration) / AV_TIME_BASE;
    return true;
}
