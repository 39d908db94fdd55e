/*
 * Checks the C entry points the engine exports for its codec layer. It tests that the built
 * executable exports every listed name and that registration makes only the flv decoder findable.
 * It also checks that FLV video payloads decoded through these calls and converted with cherry
 * give the same RGB565 pictures as ffmpeg's own decode of the file, and that bad input, context
 * reset and release behave as expected. A small FLV tag walker feeds raw video payloads to the
 * decoder, and a struct opens and tears down a decoder through the exported calls. The
 * registration test expects nothing registered yet, so it must run before any test that builds an
 * ExportedDecoder.
 */
#include "engine/CodecExports.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

extern "C" {
#include <libavcodec/avcodec.h>
}

#include "engine/PictureConversion.h"
#include "support/SkipUnless.h"
#include "support/TestMedia.h"

namespace {

// Each name must appear as a defined text symbol in the executable's dynamic table; only the first
// test reads this list.
const char* const kExportedNames[] = {
    "cherry", "pineapple", "fruit",  "blueberry",   "breadfruit", "blackberry", "peach", "ananas",
    "apple",  "apricot",   "feijoa", "pomegranate", "orange",     "greip",      "banana"};

TEST(CodecExports, TheExecutableExportsEveryEntryPoint) {
    const std::string binary = std::string(QELOZY_BINARY_DIR) + "/tools/QeloZy";
    // Skips rather than fails when the executable has not been built in this tree.
    QZ_SKIP_UNLESS(std::filesystem::exists(binary), binary << " is not built");
    int status = -1;
    // With --defined-only, nm leaves out symbols the executable merely imports, so an imported
    // name cannot match the " T " pattern below.
    const std::string symbols = RunCommand("nm -D --defined-only '" + binary + "'", &status);
    ASSERT_EQ(status, 0);
    for (const char* name : kExportedNames) {
        // Lines look like "0000000000003e20 T cherry".
        EXPECT_NE(symbols.find(std::string(" T ") + name + "\n"), std::string::npos)
            << name << " is not a defined function in the dynamic symbol table";
    }
}

// The video payloads of an FLV file: every video tag's body after its codec byte.
std::vector<std::vector<uint8_t>> VideoPayloads(const std::string& path) {
    std::ifstream file(path, std::ios::binary);
    const std::vector<uint8_t> bytes((std::istreambuf_iterator<char>(file)),
                                     std::istreambuf_iterator<char>());
    std::vector<std::vector<uint8_t>> payloads;
    // Nine bytes is the FLV file header, so a shorter file yields no payloads.
    if (bytes.size() < 9) return payloads;
    // Bytes 5 to 8 hold the big-endian header length, and the added 4 skips the first
    // previous-tag-size field; for the usual 9-byte header the first tag starts at 13.
    std::size_t pos = (std::size_t(bytes[5]) << 24 | bytes[6] << 16 | bytes[7] << 8 | bytes[8]) + 4;
    while (pos + 11 <= bytes.size()) {
        const uint8_t type = bytes[pos];
        // A tag header is 11 bytes: the type, then a 24-bit body size, then timestamp and stream
        // id, which are not needed here.
        const std::size_t size =
            std::size_t(bytes[pos + 1]) << 16 | bytes[pos + 2] << 8 | bytes[pos + 3];
        const std::size_t body = pos + 11;
        // A tag cut off by the end of the file ends the walk, so no read goes past the buffer.
        if (body + size > bytes.size()) break;
        // Type 9 is a video tag, and the low nibble of its first body byte is the codec id. Only
        // id 2 is kept, with that byte dropped, and one-byte bodies carry no payload.
        if (type == 9 && size > 1 && (bytes[body] & 0x0F) == 2)
            payloads.emplace_back(bytes.begin() + body + 1, bytes.begin() + body + size);
        // Steps over the body and the 4-byte previous-tag-size that follows each tag.
        pos = body + size + 4;
    }
    return payloads;
}

// Opens the registered "flv" decoder through the exported calls.
struct ExportedDecoder {
    // Registration must come before ananas can find the decoder, as the next test shows; opened
    // stays -1 if a lookup or allocation gives null.
    ExportedDecoder() {
        breadfruit();
        blackberry();
        codec = ananas(AV_CODEC_ID_FLV1);
        context = apple();
        picture = feijoa();
        if (codec && context) opened = pomegranate(context, codec);
    }
    // banana is called on the context before it is freed, and a null context skips both.
    ~ExportedDecoder() {
        if (context) {
            banana(context);
            avcodec_free_context(&context);
        }
        av_frame_free(&picture);
    }
    const AVCodec* codec = nullptr;
    AVCodecContext* context = nullptr;
    AVFrame* picture = nullptr;
    int opened = -1;
};

TEST(CodecExports, OnlyTheFlvDecoderIsRegistered) {
    // Nothing registered yet in this process (tests of this file run in order of definition).
    EXPECT_EQ(ananas(AV_CODEC_ID_FLV1), nullptr);
    // A repeated registration call must not fail or break the lookup that follows.
    blackberry();
    blackberry();
    const AVCodec* flv = ananas(AV_CODEC_ID_FLV1);
    ASSERT_NE(flv, nullptr);
    EXPECT_STREQ(flv->name, "flv");
    // Only the flv decoder is registered, so the related H.263 decoder and an audio codec are not
    // found.
    EXPECT_EQ(ananas(AV_CODEC_ID_H263), nullptr);
    EXPECT_EQ(ananas(AV_CODEC_ID_MP3), nullptr);
    // Registering another codec through the exported call makes it findable too.
    peach(avcodec_find_decoder(AV_CODEC_ID_H263));
    EXPECT_NE(ananas(AV_CODEC_ID_H263), nullptr);
    peach(nullptr);
    blueberry();
}

// Decoding through the exported calls and converting with cherry gives what the formula makes of
// the frames ffmpeg decodes from the same file.
TEST(CodecExports, DecodedPicturesMatchFfmpegFrames) {
    const std::string flv = MakeFlv("exports_176x144.flv", 0.8, "176x144", 10, 0);
    ASSERT_FALSE(flv.empty());
    int status = -1;
    const std::string raw = RunCommand(
        "ffmpeg -nostdin -v error -i '" + flv + "' -f rawvideo -pix_fmt yuv420p -", &status);
    ASSERT_EQ(status, 0);
    const int w = 176, h = 144;
    // yuv420p stores a full luma plane plus two quarter-size chroma planes: 176*144*3/2 = 38016
    // bytes a frame.
    const std::size_t frameBytes = w * h * 3 / 2;
    ASSERT_EQ(raw.size() % frameBytes, 0u);

    ExportedDecoder decoder;
    ASSERT_NE(decoder.codec, nullptr);
    ASSERT_EQ(decoder.opened, 0);
    const auto payloads = VideoPayloads(flv);
    // There is one video payload per decoded frame, so each payload must yield exactly one
    // picture.
    ASSERT_EQ(payloads.size(), raw.size() / frameBytes);

    std::size_t frame = 0;
    for (const auto& payload : payloads) {
        int got = -1;
        const int used =
            orange(decoder.context, decoder.picture, &got, payload.data(), int(payload.size()));
        // The whole payload is consumed and a picture comes out at once, with no frame delay.
        ASSERT_EQ(used, int(payload.size()));
        ASSERT_NE(got, 0) << "no picture for frame " << frame;
        ASSERT_EQ(decoder.picture->width, w);
        ASSERT_EQ(decoder.picture->height, h);
        // RGB565 takes two bytes a pixel, so the row stride passed below is w*2 = 352.
        std::vector<uint8_t> ours(w * h * 2), theirs(w * h * 2);
        cherry(ours.data(), w * 2, decoder.picture->data[0], decoder.picture->linesize[0],
               decoder.picture->data[1], decoder.picture->linesize[1], decoder.picture->data[2],
               decoder.picture->linesize[2], w, h, CHERRY_RGB565, 0);
        const auto* y = reinterpret_cast<const uint8_t*>(raw.data() + frame * frameBytes);
        // The ffmpeg frame splits into planes at offsets 0, w*h = 25344 and w*h*5/4 = 31680, with
        // chroma stride w/2 = 88. Both sides go through the same conversion, so only the decoded
        // samples are compared.
        cherry(theirs.data(), w * 2, y, w, y + w * h, w / 2, y + w * h * 5 / 4, w / 2, w, h,
               CHERRY_RGB565, 0);
        ASSERT_EQ(ours, theirs) << "frame " << frame;
        ++frame;
    }
    // Nothing is held back, and the decoder keeps working after an empty call.
    int got = -1;
    // An empty call returns 0 with no picture, which shows no frame was held back after the last
    // payload.
    EXPECT_EQ(orange(decoder.context, decoder.picture, &got, nullptr, 0), 0);
    EXPECT_EQ(got, 0);
    EXPECT_EQ(
        orange(decoder.context, decoder.picture, &got, payloads[0].data(), int(payloads[0].size())),
        int(payloads[0].size()));
    EXPECT_EQ(got, 1);
}

TEST(CodecExports, BadInputIsAnErrorNotACrash) {
    ExportedDecoder decoder;
    ASSERT_EQ(decoder.opened, 0);
    int got = -1;
    const uint8_t garbage[64] = {0x12, 0x34, 0x56};
    // Garbage must give a negative return and leave got at 0.
    EXPECT_LT(orange(decoder.context, decoder.picture, &got, garbage, sizeof garbage), 0);
    EXPECT_EQ(got, 0);
    // Null data with a nonzero size, a null context, and opening a null context must each return a
    // negative value.
    EXPECT_LT(orange(decoder.context, decoder.picture, &got, nullptr, 10), 0);
    EXPECT_LT(orange(nullptr, decoder.picture, &got, garbage, sizeof garbage), 0);
    EXPECT_LT(pomegranate(nullptr, decoder.codec), 0);

    // There is no audio decoder.
    int16_t samples[16];
    int frameSize = 123;
    // greip answers -1 and zeroes the frame size even when handed the video context.
    EXPECT_EQ(greip(decoder.context, samples, &frameSize, garbage, sizeof garbage), -1);
    EXPECT_EQ(frameSize, 0);
}

TEST(CodecExports, ContextDefaultsAndRelease) {
    blackberry();
    AVCodecContext* context = apple();
    ASSERT_NE(context, nullptr);
    context->width = 99;
    context->skip_frame = AVDISCARD_BIDIR;
    // On a context not yet opened, apricot puts fields back to their defaults.
    apricot(context);
    EXPECT_EQ(context->width, 0);
    EXPECT_EQ(context->skip_frame, AVDISCARD_DEFAULT);
    ASSERT_EQ(pomegranate(context, ananas(AV_CODEC_ID_FLV1)), 0);
    // An open context is left alone.
    context->skip_frame = AVDISCARD_BIDIR;
    apricot(context);
    EXPECT_EQ(context->skip_frame, AVDISCARD_BIDIR);
    EXPECT_EQ(banana(context), 0);
    // The same release call is given a context, null and a frame, and must accept all three.
    fruit(context);
    fruit(nullptr);
    AVFrame* frame = feijoa();
    ASSERT_NE(frame, nullptr);
    fruit(frame);
}

}  // namespace
