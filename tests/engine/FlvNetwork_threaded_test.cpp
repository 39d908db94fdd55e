// The demultiplexer over the network source (download thread and ring) gives the same packets as
// over the file source, on both transports.
#include <gtest/gtest.h>

#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "engine/FileSource.h"
#include "engine/FlvParser.h"
#include "net/NetworkSource.h"
#include "platform/Tick.h"
#include "stream/StreamSession.h"
#include "stream/TuningConfig.h"
#include "support/FakeSink.h"
#include "support/FaultHttpServer.h"
#include "support/TestMedia.h"

namespace {

// A recorded packet together with its own copy of the payload, so the comparison needs none of the
// source's buffers.
struct Packet {
    RecordedPacket fields;
    std::vector<uint8_t> payload;
};

// Pulls every tag like the player and copies the payloads while the source still holds them.
std::vector<Packet> Demultiplex(IMediaSource& source, StreamSession& session, FakeSink& sink) {
    // A new parser on every call, so the file and network passes share no parser state.
    CFlvParser parser(&source, session);
    parser.sink = &sink;
    source.sink = &parser;
    PullAllTags(parser, sink);
    std::vector<Packet> packets;
    for (const RecordedPacket& p : sink.packets)
        packets.push_back({p, std::vector<uint8_t>(p.data, p.data + p.length)});
    return packets;
}

TEST(FlvNetwork, SamePacketsAsFromTheFile) {
    const std::string path = MakeFlv("demux_network.flv", 3.0, "176x144", 25, 22050, 2);
    ASSERT_FALSE(path.empty());
    std::ifstream in(path, std::ios::binary);
    const std::vector<uint8_t> bytes{std::istreambuf_iterator<char>(in), {}};

    StreamSession fileSession{Tuning{}};
    CFileSource file(fileSession);
    ASSERT_EQ(file.Open(path.c_str()), 0);
    FakeSink fileSink;
    // The file source's packets are the reference the network passes must match.
    const std::vector<Packet> expected = Demultiplex(file, fileSession, fileSink);
    file.Close();
    ASSERT_GT(expected.size(), 100u);
    ASSERT_EQ(fileSink.endOfData, 1);

    // Transport 1 is the socket path and 0 the HTTP client, set through USE_TCP_BASED in a fresh
    // session for each.
    for (int transport : {1, 0}) {
        SCOPED_TRACE(transport ? "sockets" : "HTTP client");
        Tuning tuning;
        tuning.values.USE_TCP_BASED = transport;
        StreamSession session(tuning);
        ASSERT_TRUE(session.AllocateRing());  // the default ring holds the whole stream
        FaultHttpServer server(bytes);
        ASSERT_TRUE(server.Ok());
        CNetworkSource source(session);
        ASSERT_EQ(source.Open(server.Url().c_str()), 0);
        // Polls every 5 ms for up to 20 s until the download leaves preloading; the unsigned tick
        // difference stays right across a wrap.
        const uint32_t start = GetTickCountMs();
        while (session.buffer.downloadState.load() == DOWNLOAD_PRELOADING &&
               GetTickCountMs() - start < 20000)
            SleepMs(5);
        FakeSink sink;
        const std::vector<Packet> got = Demultiplex(source, session, sink);
        EXPECT_EQ(sink.endOfData, 1);
        EXPECT_TRUE(sink.errors.empty());
        ASSERT_EQ(got.size(), expected.size());
        for (size_t i = 0; i < got.size(); ++i) {
            SCOPED_TRACE("packet " + std::to_string(i));
            EXPECT_EQ(got[i].fields.kind, expected[i].fields.kind);
            EXPECT_EQ(got[i].fields.codecIndex, expected[i].fields.codecIndex);
            EXPECT_EQ(got[i].fields.frameTypeIndex, expected[i].fields.frameTypeIndex);
            EXPECT_EQ(got[i].fields.timestamp, expected[i].fields.timestamp);
            // Fields and payload bytes must match the file's packet at the same index.
            ASSERT_EQ(got[i].payload, expected[i].payload);
        }
        // Each transport's source is closed before the next loop builds a new server and session.
        source.Close();
    }
}

}  // namespace
