// The local file source: opening, the stream state it leaves, and blocks that stay valid.
#include "engine/FileSource.h"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstring>
#include <fstream>
#include <string>
#include <vector>

#include "stream/PlayerError.h"
#include "stream/StreamSession.h"
#include "support/TestMedia.h"

namespace {

// Records one call to ReceiveData whole, so tests can check the pointer the source handed over as
// well as the counts.
struct Delivery {
    int part;
    const uint8_t* data;
    uint32_t got;
    uint32_t wanted;
    void* context;
};

// Records each delivery the source sends to its sink; the other parser calls do nothing.
class RecordingParser : public IStreamParser {
  public:
    void ReceiveData(int part, const uint8_t* data, uint32_t got, uint32_t wanted,
                     void* context) override {
        // Only the pointer is stored, not a copy, so later checks see whatever the source's memory
        // holds at that time.
        deliveries.push_back({part, data, got, wanted, context});
    }
    void SourceFailed(int, int) override {}
    int ReadFileHeader() override { return 0; }
    int ReadNextTag() override { return 0; }

    std::vector<Delivery> deliveries;
};

std::string WriteFile(const std::string& name, const std::vector<uint8_t>& bytes) {
    // The process id in the name keeps concurrent test runs from writing the same file.
    const std::string path = TestMediaDir() + "/" + name + "." + std::to_string(getpid());
    std::ofstream(path, std::ios::binary)
        .write(reinterpret_cast<const char*>(bytes.data()), std::streamsize(bytes.size()));
    return path;
}

// Every source plays in a stream session; these tests look at its state.
class FileSource : public ::testing::Test {
  protected:
    // Each test gets a fresh session with default tuning, and stream refers into it, so tests can
    // preset and inspect the buffer state the source writes.
    StreamSession session{Tuning{}};
    StreamBuffer& stream = session.buffer;
};

std::vector<uint8_t> Pattern(size_t n) {
    std::vector<uint8_t> bytes(n);
    // i*31 alone repeats every 256 bytes, and adding i>>8 shifts each 256-byte run. So a block
    // read from an offset wrong by a multiple of 256, below 65536, still differs: byte 0 is 0 but
    // byte 256 is 1.
    for (size_t i = 0; i < n; ++i) bytes[i] = uint8_t(i * 31 + (i >> 8));
    return bytes;
}

TEST_F(FileSource, OpenFailsForWhatIsNoReadableFile) {
    const std::string fifo = TestMediaDir() + "/fifo." + std::to_string(getpid());
    // The FIFO exists but has no writer, so an open that waited for one would hang the test.
    ASSERT_EQ(mkfifo(fifo.c_str(), 0600), 0);
    CFileSource source(session);
    EXPECT_EQ(source.Open(nullptr), 1);
    EXPECT_EQ(source.Open((TestMediaDir() + "/does-not-exist.flv").c_str()), 1);
    EXPECT_EQ(source.Open(TestMediaDir().c_str()), 1);  // a folder
    EXPECT_EQ(source.Open("/dev/zero"), 1);             // not a regular file
    EXPECT_EQ(source.Open(fifo.c_str()), 1);            // nobody writes: must not wait for one
    unlink(fifo.c_str());
}

TEST_F(FileSource, OpenLeavesTheStateOfAFinishedDownload) {
    const std::string path = WriteFile("state.bin", Pattern(12345));
    // Stale values are set first, so the test proves Open overwrites every one of them.
    stream.streamLength = 5;
    stream.parserPosition = 777;
    stream.downloadState = DOWNLOAD_PRELOADING;
    stream.stopRequested = 1;
    CFileSource source(session);
    ASSERT_EQ(source.Open(path.c_str()), 0);
    // A local file is complete at once: its length is the file size, reading starts at 0 and the
    // download counts as finished.
    EXPECT_EQ(stream.streamLength.load(), 12345u);
    EXPECT_EQ(stream.parserPosition.load(), 0u);
    EXPECT_EQ(stream.downloadState.load(), DOWNLOAD_FINISHED);
    EXPECT_EQ(stream.stopRequested.load(), 0);
    source.Close();
    unlink(path.c_str());
}

TEST_F(FileSource, DeliveredBlocksStayValidUntilClose) {
    const std::vector<uint8_t> bytes = Pattern(200000);
    const std::string path = WriteFile("blocks.bin", bytes);
    // Kept on the heap so it can be closed twice and then deleted.
    auto* source = new CFileSource(session);
    ASSERT_NE(source, nullptr);
    RecordingParser parser;
    source->sink = &parser;
    ASSERT_EQ(source->Open(path.c_str()), 0);
    unlink(path.c_str());  // the mapping keeps the data

    std::vector<uint8_t> parserBuffer(65536);
    int token = 0;
    // These sizes add up to 105591 of the 200000 bytes, and one of them is a full 65536; the same
    // parser buffer is passed each time.
    const uint32_t sizes[] = {9, 15, 65536, 15, 40000, 15, 1};
    for (uint32_t size : sizes) {
        // Read returns 0 and reports the bytes through the sink, with a pointer of the source's
        // own.
        EXPECT_EQ(source->Read(PART_TAG_BODY, parserBuffer.data(), size, &token), 0);
    }
    size_t offset = 0;
    // Deliveries must be back to back in file order, each full size and carrying the caller's
    // context.
    for (const Delivery& d : parser.deliveries) {
        EXPECT_EQ(d.got, d.wanted);
        EXPECT_EQ(d.context, &token);
        EXPECT_NE(d.data, parserBuffer.data());  // never the overwritten parser buffer
        // Still the file's bytes after all later reads.
        EXPECT_EQ(0, std::memcmp(d.data, bytes.data() + offset, d.got));
        offset += d.got;
    }

    // The end: a short block, then nothing.
    parser.deliveries.clear();
    // After 105591 bytes, 94409 remain, so asking for 100000 gives a short block of 94409 and the
    // next request gives nothing; a null buffer and context are accepted.
    source->Read(PART_TAG_HEAD, nullptr, 100000, nullptr);
    source->Read(PART_TAG_HEAD, nullptr, 15, nullptr);
    ASSERT_EQ(parser.deliveries.size(), 2u);
    EXPECT_EQ(parser.deliveries[0].got, bytes.size() - offset);
    EXPECT_EQ(0,
              std::memcmp(parser.deliveries[0].data, bytes.data() + offset, bytes.size() - offset));
    EXPECT_EQ(parser.deliveries[1].got, 0u);
    EXPECT_EQ(parser.deliveries[1].wanted, 15u);

    source->Close();
    // A second Close must be harmless.
    source->Close();
    delete source;
}

TEST_F(FileSource, SkipAdvancesUpToTheEnd) {
    const std::vector<uint8_t> bytes = Pattern(1000);
    const std::string path = WriteFile("skip.bin", bytes);
    CFileSource source(session);
    RecordingParser parser;
    source.sink = &parser;
    ASSERT_EQ(source.Open(path.c_str()), 0);
    // Skip moves the read position without a delivery, so the read after it starts at byte 100.
    source.Skip(100);
    source.Read(PART_TAG_HEAD, nullptr, 15, nullptr);
    ASSERT_EQ(parser.deliveries.size(), 1u);
    EXPECT_EQ(0, std::memcmp(parser.deliveries[0].data, bytes.data() + 100, 15));
    // Skipping 5000 from 115 runs past the 1000-byte end, and the source stops at the end rather
    // than failing, so the next read gets 0.
    source.Skip(5000);
    source.Read(PART_TAG_HEAD, nullptr, 15, nullptr);
    EXPECT_EQ(parser.deliveries[1].got, 0u);
    unlink(path.c_str());
}

// A file without room for the FLV file header could only end at once, as if it had played: it is
// no FLV file.
TEST_F(FileSource, FilesTooShortForAFileHeaderAreRefused) {
    // Sizes below 9 are refused with ERR_NOT_FLV, not with the 1 returned for paths that cannot be
    // opened.
    for (size_t size : {0, 1, 8}) {
        const std::string path = WriteFile("short.bin", Pattern(size));
        CFileSource source(session);
        EXPECT_EQ(source.Open(path.c_str()), ERR_NOT_FLV) << size;
        unlink(path.c_str());
    }
    // Exactly 9 bytes opens: the header is delivered whole and the stream then ends.
    const std::string path = WriteFile("header.bin", Pattern(9));
    CFileSource source(session);
    RecordingParser parser;
    source.sink = &parser;
    ASSERT_EQ(source.Open(path.c_str()), 0);
    source.Read(PART_FILE_HEADER, nullptr, 9, nullptr);
    source.Read(PART_TAG_HEAD, nullptr, 15, nullptr);
    ASSERT_EQ(parser.deliveries.size(), 2u);
    EXPECT_EQ(parser.deliveries[0].got, 9u);
    EXPECT_EQ(parser.deliveries[1].got, 0u);
    unlink(path.c_str());
}

// A file cut while it plays: what was delivered stays intact, and the stream ends at the new end.
TEST_F(FileSource, AFileThatShrinksEndsAtItsNewEnd) {
    const std::vector<uint8_t> bytes = Pattern(300000);
    const std::string path = WriteFile("shrink.bin", bytes);
    CFileSource source(session);
    RecordingParser parser;
    source.sink = &parser;
    ASSERT_EQ(source.Open(path.c_str()), 0);
    // 60000 bytes are read before the cut, so the truncate to 100000 leaves 40000 unread.
    source.Read(PART_TAG_BODY, nullptr, 60000, nullptr);
    ASSERT_EQ(truncate(path.c_str(), 100000), 0);
    source.Read(PART_TAG_BODY, nullptr, 30000, nullptr);
    source.Read(PART_TAG_BODY, nullptr, 30000, nullptr);  // 10000 are left
    source.Read(PART_TAG_BODY, nullptr, 30000, nullptr);
    ASSERT_EQ(parser.deliveries.size(), 4u);
    EXPECT_EQ(parser.deliveries[1].got, 30000u);
    // After 60000 + 30000 bytes, only 10000 of the 100000 remain, and then 0.
    EXPECT_EQ(parser.deliveries[2].got, 10000u);
    EXPECT_EQ(parser.deliveries[3].got, 0u);
    // The first block, delivered before the cut, still holds the file's original bytes.
    EXPECT_EQ(0, std::memcmp(parser.deliveries[0].data, bytes.data(), 60000));
    EXPECT_EQ(0, std::memcmp(parser.deliveries[2].data, bytes.data() + 90000, 10000));
    unlink(path.c_str());
}

// A player that releases what it played lets the source reuse its memory: a long file passes
// through a window of bounded size, and no block is overwritten while it is held.
TEST_F(FileSource, ReleasedBlocksAreReusedAndHeldOnesKept) {
    // 24 MiB of data, six times the 4 MiB span the final check allows.
    const std::vector<uint8_t> bytes = Pattern(24 << 20);
    const std::string path = WriteFile("long.bin", bytes);
    CFileSource source(session);
    RecordingParser parser;
    source.sink = &parser;
    ASSERT_EQ(source.Open(path.c_str()), 0);
    unlink(path.c_str());
    const uint8_t* lowest = nullptr;
    const uint8_t* highest = nullptr;
    size_t offset = 0;
    const size_t kHeld = 40;  // blocks the "player" holds before it releases the oldest
    // The loop stops while more than 70000 bytes remain, so every read, at most 64999 bytes, is
    // served in full. Even steps read 1000 + (i*7919) % 64000 bytes, e.g. 16838 at i=2, and odd
    // steps read 15.
    for (uint32_t i = 0; offset + 70000 < bytes.size(); ++i) {
        const uint32_t size = i % 2 ? 15 : 1000 + (i * 7919) % 64000;
        source.Read(PART_TAG_BODY, nullptr, size, nullptr);
        const Delivery& d = parser.deliveries.back();
        ASSERT_EQ(d.got, size);
        if (!lowest || d.data < lowest) lowest = d.data;
        if (!highest || d.data + d.got > highest) highest = d.data + d.got;
        offset += size;
        // Once more than 40 blocks are held, the start of the block just older than the 40 newest
        // is stored in consumedPos as the release point.
        if (parser.deliveries.size() > kHeld) {
            const Delivery& oldest = parser.deliveries[parser.deliveries.size() - kHeld - 1];
            stream.consumedPos.store(oldest.data);
        }
    }
    // The blocks still held are the file's bytes.
    size_t start = offset;
    // Walks back from the total read over the 40 newest blocks to find the file offset where the
    // oldest held one begins.
    for (size_t k = parser.deliveries.size(); k-- > parser.deliveries.size() - kHeld;)
        start -= parser.deliveries[k].got;
    for (size_t k = parser.deliveries.size() - kHeld; k < parser.deliveries.size(); ++k) {
        const Delivery& d = parser.deliveries[k];
        ASSERT_EQ(0, std::memcmp(d.data, bytes.data() + start, d.got)) << k;
        start += d.got;
    }
    // All delivered blocks lie within 4 MiB of memory although 24 MiB passed through, so released
    // space was reused.
    EXPECT_LT(static_cast<size_t>(highest - lowest), size_t{4} << 20);
    stream.consumedPos.store(nullptr);
}

TEST_F(FileSource, FileOfFourGibibytesOrMorePlaysToItsEnd) {
    // A sparse file: no disk space used but for the marks written beyond 4 GiB.
    const std::string path = TestMediaDir() + "/huge.bin." + std::to_string(getpid());
    const int fd = open(path.c_str(), O_CREAT | O_TRUNC | O_WRONLY, 0644);
    ASSERT_GE(fd, 0);
    // The file is 4294971391 bytes, more than 32 bits can hold, and the mark sits at UINT32_MAX +
    // 100.
    const uint64_t size = uint64_t{UINT32_MAX} + 4096;
    const uint8_t mark[4] = {'F', 'A', 'R', '!'};
    const bool sized = ftruncate(fd, off_t(size)) == 0 &&
                       pwrite(fd, mark, sizeof mark, off_t(UINT32_MAX) + 100) == 4;
    close(fd);
    if (!sized) {
        unlink(path.c_str());
        GTEST_SKIP() << "no sparse file here";
    }
    CFileSource source(session);
    RecordingParser parser;
    source.sink = &parser;
    ASSERT_EQ(source.Open(path.c_str()), 0);
    // The stream length must keep all 64 bits of the size.
    EXPECT_EQ(stream.streamLength.load(), size);
    // Up to the mark beyond 4 GiB, then through to the end: the last block is short by 10.
    source.Skip(UINT32_MAX);
    source.Skip(100);
    source.Read(PART_TAG_HEAD, nullptr, 4, nullptr);
    // After the two skips and the 4-byte read the position is UINT32_MAX + 104. Skipping 3982 more
    // leaves 4096 - 4086 = 10 bytes, so the 20-byte read gets 10.
    source.Skip(4096 - 100 - 4 - 10);
    source.Read(PART_TAG_HEAD, nullptr, 20, nullptr);
    ASSERT_EQ(parser.deliveries.size(), 2u);
    ASSERT_EQ(parser.deliveries[0].got, 4u);
    EXPECT_EQ(0, std::memcmp(parser.deliveries[0].data, mark, 4));
    EXPECT_EQ(parser.deliveries[1].got, 10u);
    source.Close();
    unlink(path.c_str());
}

TEST_F(FileSource, ReopenServesTheNewFileFromItsStart) {
    const std::string first = WriteFile("first.bin", std::vector<uint8_t>(500, 1));
    const std::string second = WriteFile("second.bin", std::vector<uint8_t>(300, 2));
    CFileSource source(session);
    RecordingParser parser;
    source.sink = &parser;
    ASSERT_EQ(source.Open(first.c_str()), 0);
    source.Read(PART_TAG_HEAD, nullptr, 200, nullptr);
    // Open on a source that is already open, with no Close between, must switch to the new file
    // and set the length to 300.
    ASSERT_EQ(source.Open(second.c_str()), 0);
    EXPECT_EQ(stream.streamLength.load(), 300u);
    source.Read(PART_TAG_HEAD, nullptr, 300, nullptr);
    ASSERT_EQ(parser.deliveries.size(), 2u);
    EXPECT_EQ(parser.deliveries[1].got, 300u);
    // The first and last bytes come from the second file, which holds only 2s.
    EXPECT_EQ(parser.deliveries[1].data[0], 2);
    EXPECT_EQ(parser.deliveries[1].data[299], 2);
    // A failed open leaves the source closed.
    EXPECT_EQ(source.Open("/nonexistent/file.flv"), 1);
    // With the source closed, a read delivers 0 bytes.
    source.Read(PART_TAG_HEAD, nullptr, 15, nullptr);
    EXPECT_EQ(parser.deliveries[2].got, 0u);
    unlink(first.c_str());
    unlink(second.c_str());
}

}  // namespace
