// Pseudo-streaming: web servers' FLV modules answer "start=N" in the query with a fresh FLV head
// (signature, header, previous-tag size 0) followed by the file's bytes from N. A server that
// ignores Range can still send a seek's bytes this way; these rules tell its answer apart from one
// that ignored the query too.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>

// The fresh head such an answer starts with: the 9-byte FLV header and a previous-tag size of 0.
constexpr size_t PSEUDO_STREAM_HEAD_SIZE = 13;

// `url` asking for the bytes from `start`: "start=N" added to its query ("?" or "&"), the rest of
// the address unchanged; a fragment stays last.
std::string UrlWithStartQuery(const std::string& url, uint64_t start);

// Whether `bytes` (at least `n`) begin with a fresh FLV head: "FLV", version 1, a data offset of 9
// and a previous-tag size of 0. The flags are not looked at: a server writes its own.
bool IsFreshFlvHead(const uint8_t* bytes, size_t n);

// Whether the head of an answer to UrlWithStartQuery(url, start) can carry the stream from `start`
// of a stream of `total` bytes: a 200 whose announced length is the fresh head plus the bytes from
// `start` to the end. A 200 of the whole length is a server that ignored the query (at start 13 the
// two cannot be told apart: refused).
bool AnswersFromStart(int status, bool hasLength, uint64_t length, uint64_t start, uint64_t total);
