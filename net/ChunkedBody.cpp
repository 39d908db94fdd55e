/*
 * Decode walks the received bytes once, moving runs of chunk data forward within the same buffer
 * and passing every framing byte to Frame. Frame steps the state through size line, extension,
 * data, the CR LF after the data, and trailer. Done and Failed are final: Decode stops taking
 * bytes once either is reached.
 */
#include "net/ChunkedBody.h"

#include <cstring>

namespace {

// Gives the value of one hex digit in either case, or -1; Frame relies on the -1 to find where the
// size ends.
int HexValue(uint8_t byte) {
    if (byte >= '0' && byte <= '9') return byte - '0';
    if (byte >= 'a' && byte <= 'f') return byte - 'a' + 10;
    if (byte >= 'A' && byte <= 'F') return byte - 'A' + 10;
    return -1;
}

}  // namespace

size_t ChunkedBody::Decode(uint8_t* data, size_t count) {
    size_t out = 0;
    size_t in = 0;
    while (in < count && state_ != State::Done && state_ != State::Failed) {
        if (state_ == State::Data) {
            const size_t available = count - in;
            // Takes as much of the current chunk as this receive holds; left_ reaches 0 only when
            // the chunk is complete, and only then does the framing after it start.
            const size_t n = left_ < available ? static_cast<size_t>(left_) : available;
            // Output never runs ahead of input: the move stays inside what was read.
            if (out != in) std::memmove(data + out, data + in, n);
            out += n;
            in += n;
            left_ -= n;
            if (left_ == 0) state_ = State::DataCr;
            continue;
        }
        Frame(data[in++]);
    }
    return out;
}

void ChunkedBody::Frame(uint8_t byte) {
    const bool lineState =
        state_ == State::Size || state_ == State::Extension || state_ == State::Trailer;
    // lineBytes_ counts the current byte too, so a line of exactly CHUNK_LINE_MAX bytes still
    // passes.
    if (lineState && ++lineBytes_ > CHUNK_LINE_MAX) return Fail();
    // This runs for trailer lines as well, so a CR inside the trailer must also be followed by LF.
    if (lineState && sawCr_ && byte != '\n') return Fail();
    switch (state_) {
        case State::Size: {
            const int digit = HexValue(byte);
            if (digit >= 0) {
                // left_ never exceeds CHUNK_SIZE_MAX before this multiply, so it cannot overflow;
                // e.g. "1a" gives 1*16+10 = 26.
                left_ = left_ * 16 + static_cast<uint64_t>(digit);
                if (++digits_ > 16 || left_ > CHUNK_SIZE_MAX) return Fail();
                return;
            }
            if (digits_ == 0) return Fail();
            if (byte == ';' || byte == ' ' || byte == '\t') {
                state_ = State::Extension;
                return;
            }
            break;  // the line's end, or a stray byte
        }
        case State::Extension:
            // Extensions carry nothing this client uses; control bytes other than the line's end
            // are no part of one.
            if (byte == '\r' || byte == '\n') break;
            if ((byte < 0x20 && byte != '\t') || byte == 0x7F) return Fail();
            return;
        case State::DataCr:
            if (byte == '\r') {
                state_ = State::DataLf;
                return;
            }
            // A bare LF after the data is accepted as the line's end too.
            [[fallthrough]];
        case State::DataLf:
            if (byte != '\n') return Fail();
            state_ = State::Size;
            left_ = 0;
            digits_ = 0;
            lineBytes_ = 0;
            return;
        case State::Trailer:
            if (++trailerBytes_ > CHUNK_TRAILER_MAX) return Fail();
            if (byte == '\r') {
                sawCr_ = true;
                return;
            }
            if (byte == '\n') {
                // The empty line ends the trailer and the body.
                if (lineBytes_ == 1 + (sawCr_ ? 1 : 0)) {
                    state_ = State::Done;
                    return;
                }
                sawCr_ = false;
                lineBytes_ = 0;
            }
            return;
        default:
            return;
    }
    // The end of a size line (Size or Extension).
    if (byte == '\r') {
        sawCr_ = true;
        return;
    }
    if (byte != '\n') return Fail();
    sawCr_ = false;
    lineBytes_ = 0;
    // A zero size marks the final chunk, so its trailer follows instead of data.
    if (left_ == 0) {
        state_ = State::Trailer;
        return;
    }
    state_ = State::Data;
}
