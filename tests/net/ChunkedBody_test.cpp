// The chunked-body decoder over whole bodies and over every split a network may give them.
#include "net/ChunkedBody.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

// The outcome of one feed: the data bytes gathered from every Decode call, and the decoder's two
// flags read once after the last piece.
struct Decoded {
    std::string data;
    bool done = false;
    bool failed = false;
};

// Feeds `wire` in pieces of `piece` bytes (0: all at once), each decoded in its own buffer.
Decoded Feed(const std::string& wire, size_t piece = 0) {
    // One decoder serves all the pieces, so a size line, a CRLF or a trailer line cut between two
    // pieces has to be carried over inside it from one Decode call to the next.
    ChunkedBody body;
    Decoded result;
    // A piece of 0 makes the whole wire one step. For example, a 10-byte wire in pieces of 3 gives
    // pieces at 0, 3, 6 and 9, and the min trims the last one to 1 byte. An empty wire runs no
    // Decode at all.
    const size_t step = piece == 0 ? wire.size() : piece;
    for (size_t at = 0; at < wire.size(); at += step) {
        std::vector<uint8_t> buffer(
            wire.begin() + static_cast<long>(at),
            wire.begin() + static_cast<long>(std::min(at + step, wire.size())));
        // The decoded data is read back from the front of the same buffer, so only the first n
        // bytes are kept. The check holds the decoder to never report more bytes than it was
        // given.
        const size_t n = body.Decode(buffer.data(), buffer.size());
        EXPECT_LE(n, buffer.size());
        result.data.append(reinterpret_cast<const char*>(buffer.data()), n);
    }
    result.done = body.Done();
    result.failed = body.Failed();
    return result;
}

// The state expected once the whole wire has been fed: finished, still waiting for more, or
// failed.
enum class End { Done, Open, Failed };

TEST(ChunkedBodyTest, DecodesWholeAndSplitBodiesAlike) {
    struct Case {
        const char* name;
        std::string wire;
        std::string data;  // the data bytes before the end or the failure
        End end;
    } cases[] = {
        {"two chunks and the final one", "3\r\nFLV\r\n2\r\n\x01\x05\r\n0\r\n\r\n", "FLV\x01\x05",
         End::Done},
        {"upper and lower hex", "A\r\n0123456789\r\nb\r\nabcdefghijk\r\n0\r\n\r\n",
         "0123456789abcdefghijk", End::Done},
        {"extensions", "4;name=\"v;x\"\r\nabcd\r\n3 ; a=b\r\nefg\r\n0;last\r\n\r\n", "abcdefg",
         End::Done},
        {"a trailer", "2\r\nhi\r\n0\r\nX-Checksum: 1\r\nX-More: 2\r\n\r\n", "hi", End::Done},
        {"bare line feeds", "2\nhi\n0\n\n", "hi", End::Done},
        {"leading zeros", "0002\r\nhi\r\n00\r\n\r\n", "hi", End::Done},
        {"bytes after the end are not data", "1\r\na\r\n0\r\n\r\nGARBAGE", "a", End::Done},
        {"a body still going", "5\r\nhello\r\n3\r\nwor", "hellowor", End::Open},
        {"cut inside the trailer", "1\r\na\r\n0\r\nX: y\r\n", "a", End::Open},
        {"no size", "\r\nabc\r\n", "", End::Failed},
        {"not hex", "zz\r\nabc\r\n", "", End::Failed},
        {"a negative size", "-1\r\na\r\n", "", End::Failed},
        {"a size beyond 1 TiB", "10000000001\r\nab", "", End::Failed},
        {"seventeen hex digits", "00000000000000001\r\na\r\n", "", End::Failed},
        {"data without its CRLF", "3\r\nabcX\r\n0\r\n\r\n", "abc", End::Failed},
        {"a CR without LF after the data", "3\r\nabc\rX", "abc", End::Failed},
        {"a CR without LF after the size", "3\rabc", "", End::Failed},
        {"a control byte in an extension", std::string("3;a\0b\r\nabc\r\n", 11), "", End::Failed},
        {"a size line beyond the bound", "1;" + std::string(CHUNK_LINE_MAX, 'x') + "\r\na\r\n", "",
         End::Failed},
        {"a trailer line beyond the bound", "0\r\nX: " + std::string(CHUNK_LINE_MAX, 'y'), "",
         End::Failed},
        {"a trailer beyond the bound",
         [] {
             std::string wire = "0\r\n";
             // Each trailer line is 97 bytes ("X-A: ", 90 bytes, CRLF), and lines are added until
             // the wire is at least CHUNK_TRAILER_MAX + 100 bytes. Only the trailer's total size
             // passes its bound.
             while (wire.size() < CHUNK_TRAILER_MAX + 100)
                 wire += "X-A: " + std::string(90, 'z') + "\r\n";
             return wire;
         }(),
         "", End::Failed},
    };
    for (const Case& c : cases) {
        // Each case is fed whole, byte by byte and in uneven pieces, so sizes, CRLFs and trailer
        // lines land split across calls. Every split must give the same data and the same end.
        for (size_t piece : {size_t{0}, size_t{1}, size_t{2}, size_t{3}, size_t{7}}) {
            SCOPED_TRACE(std::string(c.name) + ", pieces of " + std::to_string(piece));
            const Decoded d = Feed(c.wire, piece);
            EXPECT_EQ(d.data, c.data);
            EXPECT_EQ(d.done, c.end == End::Done);
            EXPECT_EQ(d.failed, c.end == End::Failed);
        }
    }
}

// After a bad size line, later well-formed input must still yield no data, and Failed must stay
// set.
TEST(ChunkedBodyTest, AFailedBodyStaysFailed) {
    ChunkedBody body;
    std::string wire = "x\r\n1\r\na\r\n";
    std::vector<uint8_t> buffer(wire.begin(), wire.end());
    EXPECT_EQ(body.Decode(buffer.data(), buffer.size()), 0u);
    wire = "1\r\na\r\n";
    buffer.assign(wire.begin(), wire.end());
    EXPECT_EQ(body.Decode(buffer.data(), buffer.size()), 0u);
    EXPECT_TRUE(body.Failed());
}

}  // namespace
