// Building and tearing down the pipeline: source choice, demultiplexer retry, renderer failure.
#include "engine/PlaybackPipeline.h"

#include <gtest/gtest.h>
#include <unistd.h>

#include <chrono>
#include <filesystem>
#include <fstream>
#include <memory>

#include "base/TextEscapes.h"
#include "base/crtdbg.h"
#include "engine/PlaybackSession.h"
#include "engine/Player.h"
#include "stream/TuningConfig.h"
#include "support/FakePlayerParts.h"
#include "support/TestMedia.h"

namespace {

TEST(ChooseSourceKindTest, LocalPathsNetworkUrlsAndNothingElse) {
    const struct {
        const char* location;
        SourceKind kind;
        // Network cases leave this empty because it is never compared for them.
        const char* path;  // the local path of a file location
    } cases[] = {
        {"/home/user/video.flv", SourceKind::File, "/home/user/video.flv"},
        {"file:///home/user/my%20video%C3%A9.flv", SourceKind::File, "/home/user/my videoé.flv"},
        {"file://localhost/tmp/a.flv", SourceKind::File, "/tmp/a.flv"},
        {"/http://host/v.flv", SourceKind::File, "/http://host/v.flv"},
        // Drive letters and backslashes mean nothing on this system.
        {"\\Storage Card\\video.flv", SourceKind::None, ""},
        {"D:\\videos\\a.flv", SourceKind::None, ""},
        {"my c:\\a.flv", SourceKind::None, ""},
        {"h:\\a.flv", SourceKind::None, ""},
        {"http://example.com/c:\\x.flv", SourceKind::Network, ""},
        {"http://127.0.0.1:8380/v.flv", SourceKind::Network, ""},
        {"see http://host/v.flv", SourceKind::Network, ""},
        {"file://host/share/a.flv", SourceKind::None, ""},
        {"file:relative.flv", SourceKind::None, ""},
        {"i:\\a.flv", SourceKind::None, ""},
        {"c:/a.flv", SourceKind::None, ""},
        // Encrypted streams take the network source too; other schemes open nothing.
        {"https://host/v.flv", SourceKind::Network, ""},
        {"see https://host/v.flv", SourceKind::None, ""},
        {"ftp://host/v.flv", SourceKind::None, ""},
        {"video.flv", SourceKind::None, ""},
        {"", SourceKind::None, ""},
        {nullptr, SourceKind::None, ""},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.location ? c.location : "(null)");
        EXPECT_EQ(ChooseSourceKind(c.location), c.kind);
        // A file location must come back percent-decoded, so %20 becomes a space and %C3%A9
        // becomes é, and a "localhost" host must be dropped.
        if (c.kind != SourceKind::Network) {
            EXPECT_EQ(LocalPath(c.location), c.path);
        }
    }
}

// A pipeline whose player is made of fakes and whose demultiplexer allocation can fail.
class TestPipeline : public CPlaybackPipeline {
  public:
    // videoInitResult goes to the fake player as the result its video renderer gives.
    // parserFailures is how many CreateParser calls return null before the real parser is built.
    TestPipeline(PlaybackSession& session, PlayerEvents* events, int videoInitResult,
                 int parserFailures)
        : CPlaybackPipeline(session, events, nullptr, nullptr),
          videoInitResult_(videoInitResult),
          parserFailures_(parserFailures) {}
    // Every player this pipeline makes shares the test's counters, so the test can read them after
    // the pipeline is gone.
    CPlayer* CreatePlayer(CPlaybackPipelineBase* pipeline, IStreamParser* parser_) override {
        return new FakePlayerUnderTest(Session(), pipeline, parser_, counters, nullptr,
                                       videoInitResult_);
    }
    int parserAttempts = 0;
    FakePlayerCounters counters;

  protected:
    IStreamParser* CreateParser(IMediaSource* source_) override {
        ++parserAttempts;
        // The decrement happens after the comparison. With parserFailures_ at 1, the first call
        // sees 1, returns null and leaves 0; the second call sees 0 and builds the real parser.
        // The count keeps falling below zero on later calls, so those calls also build the real
        // parser.
        if (parserFailures_-- > 0) return nullptr;
        return CPlaybackPipeline::CreateParser(source_);
    }

  private:
    int videoInitResult_;
    int parserFailures_;
};

class PlaybackPipelineTest : public ::testing::Test {
  protected:
    void SetUp() override {
        session = PlaybackSession::Create(Tuning{});
        ASSERT_NE(session, nullptr);
        // The process id in the name keeps test processes that run at the same time from sharing
        // one file.
        file = TestMediaDir() + "/pipeline-" + std::to_string(getpid()) + ".flv";
        // The file holds a 9-byte header followed by 4096 zero bytes, 4105 bytes in all, which is
        // the stream length AFileAddressOpensTheFileItNames expects.
        std::ofstream(file, std::ios::binary)
            << std::string("FLV\x01\x05\0\0\0\x09", 9) << std::string(4096, '\0');
    }
    void TearDown() override { std::filesystem::remove(file); }

    // Whether this process still holds the file open or mapped.
    bool FileInUse() const {
        // Mapped files show up by path in /proc/self/maps, and files held open show up as fd
        // symlinks. The method checks both, so it catches a source that maps the file as well as
        // one that only holds it open.
        std::ifstream maps("/proc/self/maps");
        for (std::string line; std::getline(maps, line);)
            if (line.find(file) != std::string::npos) return true;
        for (const auto& fd : std::filesystem::directory_iterator("/proc/self/fd")) {
            // The error_code overload gives an empty path instead of throwing when an fd entry
            // cannot be read.
            std::error_code error;
            if (std::filesystem::read_symlink(fd.path(), error).string() == file) return true;
        }
        return false;
    }

    std::unique_ptr<PlaybackSession> session;
    std::string file;
    FakePlayerEvents events;
};

TEST_F(PlaybackPipelineTest, UnknownLocationOpensNothing) {
    const size_t before = TrackedBlockCount();
    CPlaybackPipeline pipeline(*session, &events, nullptr, nullptr);
    EXPECT_EQ(pipeline.Open("video.flv"), ERR_NO_SOURCE);
    EXPECT_EQ(pipeline.source, nullptr);
    EXPECT_EQ(pipeline.parser, nullptr);
    EXPECT_EQ(pipeline.player, nullptr);
    // Refusing an unknown location must leave no tracked allocation behind.
    EXPECT_EQ(TrackedBlockCount(), before + 0);
}

TEST_F(PlaybackPipelineTest, MissingFileReturnsTheSourcesOwnResult) {
    TestPipeline pipeline(*session, &events, 0, 0);
    // A source that fails to open returns its own code, here 1, as Open's result. Open stops
    // before any parser attempt.
    EXPECT_EQ(pipeline.Open("/nonexistent/dir/video.flv"), 1);
    EXPECT_EQ(pipeline.parserAttempts, 0);
    EXPECT_EQ(pipeline.player, nullptr);
}

TEST_F(PlaybackPipelineTest, OpenWiresSourceParserAndPlayer) {
    // The inner block destroys the pipeline before the checks below, so they test its teardown.
    const size_t before = TrackedBlockCount();
    {
        TestPipeline pipeline(*session, &events, 0, 0);
        ASSERT_EQ(pipeline.Open(file.c_str()), 0);
        ASSERT_NE(pipeline.player, nullptr);
        // Data flows from source to parser to player. The parser also keeps a link back to its
        // source.
        EXPECT_EQ(pipeline.source->sink, pipeline.parser);
        EXPECT_EQ(pipeline.parser->sink, static_cast<IParserSink*>(pipeline.player));
        EXPECT_EQ(pipeline.parser->source, pipeline.source);
        EXPECT_NE(pipeline.player->VideoRenderer(), nullptr);
        EXPECT_NE(pipeline.player->AudioRenderer(), nullptr);
        EXPECT_TRUE(FileInUse());
        // A second Open releases what the first made.
        ASSERT_EQ(pipeline.Open(file.c_str()), 0);
    }
    EXPECT_FALSE(FileInUse());
    EXPECT_EQ(TrackedBlockCount(), before);
}

TEST_F(PlaybackPipelineTest, AFileAddressOpensTheFileItNames) {
    TestPipeline pipeline(*session, &events, 0, 0);
    ASSERT_EQ(pipeline.Open(("file://" + PercentEncode(file, true)).c_str()), 0);
    EXPECT_TRUE(FileInUse());
    // The stream length matches the file's size, which shows the percent-encoded path was decoded
    // to the real file.
    EXPECT_EQ(session->stream.buffer.streamLength.load(), 9u + 4096u);
}

TEST_F(PlaybackPipelineTest, DemultiplexerAllocationIsRetriedOnceAfterASecond) {
    {
        TestPipeline pipeline(*session, &events, 0, 1);
        const auto start = std::chrono::steady_clock::now();
        EXPECT_EQ(pipeline.Open(file.c_str()), 0);
        // The 950 ms lower bound gives the one-second wait before the retry some timer slack.
        EXPECT_GE(std::chrono::steady_clock::now() - start, std::chrono::milliseconds(950));
        EXPECT_EQ(pipeline.parserAttempts, 2);
        EXPECT_NE(pipeline.player, nullptr);
    }
    {
        TestPipeline pipeline(*session, &events, 0, 2);
        // After two failures there is no third attempt. The source stays open until the pipeline
        // is destroyed.
        EXPECT_EQ(pipeline.Open(file.c_str()), ERR_NO_PARSER);
        EXPECT_EQ(pipeline.parserAttempts, 2);
        EXPECT_EQ(pipeline.player, nullptr);
        EXPECT_TRUE(FileInUse());
    }
    EXPECT_FALSE(FileInUse());
}

TEST_F(PlaybackPipelineTest, RendererFailureIsReturnedAfterTheSourceOpenedAndTheSourceIsClosed) {
    const size_t before = TrackedBlockCount();
    {
        TestPipeline pipeline(*session, &events, -1, 0);
        // The renderer's -1 becomes Open's result while the source is still held. The block's end
        // must then close the file and free every tracked block.
        EXPECT_EQ(pipeline.Open(file.c_str()), -1);
        EXPECT_NE(pipeline.source, nullptr);
        EXPECT_TRUE(FileInUse());
    }
    EXPECT_FALSE(FileInUse());
    EXPECT_EQ(TrackedBlockCount(), before);
}

}  // namespace
