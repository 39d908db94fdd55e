// A real FLV through the network source and the demultiplexer, over both transports: the packets
// must be exactly those the local file gives.
#include <gtest/gtest.h>

#include <cstdint>
#include <fstream>
#include <iterator>
#include <string>
#include <thread>
#include <vector>

#include "engine/FileSource.h"
#include "engine/FlvParser.h"
#include "net/DownloadThread.h"
#include "net/NetworkSource.h"
#include "stream/StreamSession.h"
#include "stream/TuningConfig.h"
#include "support/FaultHttpServer.h"
#include "support/TestMedia.h"

namespace {

// One demultiplexed packet reduced to what must match between file and network; the defaulted ==
// compares every field, so the vector comparison also catches a reordered, lost or altered packet.
struct Packet {
    int kind;
    int codecIndex;
    int frameTypeIndex;
    uint32_t timestamp;
    uint32_t length;
    uint32_t checksum;
    bool operator==(const Packet&) const = default;
};

// Records every packet and releases it at once, as a player that keeps up would.
class RecordingSink : public IParserSink {
  public:
    explicit RecordingSink(StreamSession& session) : session_(session) {}
    void OnFileHeader(const char*, int) override {}
    int QueueVideoMessage(const uint8_t*, uint32_t) override { return 0; }
    int QueueAudioMessage(const uint8_t*, uint32_t) override { return 0; }
    // An error also ends the read loop in Demultiplex, which otherwise runs until end of data.
    void OnError(int code, int) override {
        error = code;
        ended = true;
    }
    void OnEndOfData() override { ended = true; }
    int DecodeVideoNow(const uint8_t*, uint32_t, int, int) override { return 0; }
    int DecodeAudioNow(const uint8_t*, uint32_t, int, uint32_t) override { return 0; }
    // Storing the packet's start in consumedPos marks the ring as used up to here, letting the
    // network writer reuse that space; the checksum is a 32-bit FNV-1a hash of the packet bytes.
    int AddPacket(const uint8_t* data, uint32_t length, const MediaPacketInfo& info) override {
        session_.buffer.consumedPos.store(data);
        uint32_t sum = 2166136261u;
        for (uint32_t i = 0; i < length; ++i) sum = (sum ^ data[i]) * 16777619u;
        packets.push_back(
            {info.kind, info.codec, info.frameTypeIndex, info.timestamp, length, sum});
        return 0;
    }

    std::vector<Packet> packets;
    bool ended = false;
    int error = 0;

  private:
    StreamSession& session_;
};

// Chains source to parser to sink, reads the header, then one tag at a time until the sink sees
// end of data or an error; the same function serves the file and network sources so both are
// measured alike.
template <class Source>
std::vector<Packet> Demultiplex(Source& source, StreamSession& session, int* error) {
    CFlvParser parser(&source, session);
    RecordingSink sink(session);
    source.sink = &parser;
    parser.sink = &sink;
    parser.ReadFileHeader();
    while (!sink.ended) parser.ReadNextTag();
    *error = sink.error;
    return sink.packets;
}

TEST(NetworkDemuxTest, AStreamedFlvGivesTheFilesPackets) {
    const std::string path = MakeFlv("net_demux_60s.flv", 60);
    ASSERT_FALSE(path.empty());
    std::ifstream in(path, std::ios::binary);
    std::vector<uint8_t> bytes((std::istreambuf_iterator<char>(in)), {});
    // Over 1 MB, so the 1,000,000 and 100,000 byte rings below must wrap at least once during the
    // stream.
    ASSERT_GT(bytes.size(), 1000000u);

    int error = -1;
    std::vector<Packet> expected;
    {
        StreamSession session{Tuning{}};
        CFileSource file(session);
        ASSERT_EQ(file.Open(path.c_str()), 0);
        expected = Demultiplex(file, session, &error);
        file.Close();
    }
    ASSERT_EQ(error, 0);
    // At least 25 packets a second over the 60 s file, so an empty or truncated parse fails here.
    ASSERT_GT(expected.size(), 60u * 25u);

    FaultHttpServer server(bytes);
    for (int32_t ring : {5120000, 1000000, 100000}) {
        for (int transport : {1, 0}) {
            Tuning tuning;
            tuning.values.PLAYER_BUFFER_SIZE = ring;
            tuning.values.USE_TCP_BASED = transport;
            // Keeps the preload under the ring size: a 100000 ring gets 50000, the larger rings
            // 512000.
            tuning.values.INITIAL_PRELOAD = ring < 512000 ? 50000 : 512000;
            tuning.values.INTERNET_READ_SLEEP = 0;
            StreamSession session(tuning);
            ASSERT_TRUE(session.AllocateRing());
            // The reader here outruns any player: keep the waits of reader and writer short.
            session.waits = {
                .fullRingMs = 5, .fullRingWrapMs = 5, .readWaitMs = 5, .readWaitWrapMs = 5};
            CNetworkSource source(session);
            ASSERT_EQ(source.Open(server.Url().c_str()), 0);
            // The parser starts only after the download has left its preload state.
            while (session.buffer.downloadState.load() == DOWNLOAD_PRELOADING)
                std::this_thread::yield();
            const auto packets = Demultiplex(source, session, &error);
            source.Close();
            EXPECT_EQ(error, 0) << ring << " " << transport;
            EXPECT_TRUE(packets == expected) << ring << " " << transport << ": " << packets.size()
                                             << " packets, expected " << expected.size();
        }
    }
}

}  // namespace
