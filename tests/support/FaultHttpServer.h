// A small HTTP server on 127.0.0.1 (ephemeral port) that serves one body and can misbehave in the
// ways networks do. Every connection reads the request head, records it, and answers by the mode
// of that connection (SetModes: the nth connection takes the nth mode, the last one repeats).
// With SetRanges(true), a "Range: bytes=N-" request gets 206 and the body from N (modes that cut
// the body still cut it at the same stream offset). With SetStartQuery(true), a request without a
// honoured Range whose query has "start=N" gets what web servers' FLV modules send: a 200 of a
// fresh 13-byte FLV head followed by the body from N (in the modes that send the normal head).
// The destructor stops the accept and connection
// threads and closes every socket.
#pragma once

#include <atomic>
#include <condition_variable>
#include <cstdint>
#include <functional>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

class FaultHttpServer {
  public:
    enum class Mode {
        Normal,           // 200 with Content-Length, head and first body bytes in one send
        CloseAfterHalf,   // announces the whole length, sends half, closes
        StallMidBody,     // announces the whole length, sends half, then stays silent
        SlowTrickle,      // the body in small pieces with pauses (SetTrickle)
        NoContentLength,  // 200 without Content-Length, the body, then closes
        Redirect,         // 302 with "Location: "
        NotFound,         // 404 with Content-Length and the body
        SplitHead,        // the head in two sends with a pause between
        LongHead,         // a head longer than 1,023 bytes
        SilentHead,       // reads the request, never answers
        DropAt,           // the body up to stream offset SetDropAt, then closes
        RefuseAtOnce,     // reads the request and closes without an answer
        ServerError,      // 500 with Content-Length and the body
        ContentLocation,  // 200 whose head also carries "Content-Location: "
        DecoyLength,      // 200 with "X-Original-Content-Length: 30000" before the real length
        HeadOnly,         // the 200 head announcing the whole body, then closes
        HeadThenSilence,  // the 200 head, then nothing
        Chunked,          // 200 with "Transfer-Encoding: chunked", the wire from SetChunks, a close
    };
    // Chunked: the body's wire, piece by piece. Called with the body and the piece's index, it
    // stores the next bytes to send in *wire (chunk lines included): true while more follow, false
    // with the last piece (which may be empty). Pieces go out as they come (TCP may join or split
    // them); a closed connection or the server's end stops the writing. Each connection writes with
    // its own copy of the writer (and of what it captured).
    using ChunkWriter =
        std::function<bool(const std::vector<uint8_t>& body, size_t index, std::string* wire)>;

    FaultHttpServer(std::vector<uint8_t> body, Mode mode = Mode::Normal);
    ~FaultHttpServer();
    FaultHttpServer(const FaultHttpServer&) = delete;
    FaultHttpServer& operator=(const FaultHttpServer&) = delete;

    bool Ok() const { return listenSocket_ >= 0; }
    int Port() const { return port_; }
    // "http://127.0.0.1:<port>" + path.
    std::string Url(const std::string& path = "/video.flv") const;

    // The modes of the connections in order; the last one serves every later connection.
    void SetModes(std::vector<Mode> modes);
    void SetRanges(bool honour);
    void SetStartQuery(bool honour);
    // DropAt: where the body ends.
    void SetDropAt(size_t offset);
    // SlowTrickle: `bytes` every `intervalMs`.
    void SetTrickle(size_t bytes, int intervalMs);
    // Chunked: the wire of the body, and the pause after each piece (ms, default none).
    void SetChunks(ChunkWriter writer, int pauseMs = 0);
    // Size of each send of the body (default 16384).
    void SetSendSize(size_t bytes);

    // The bytes of the last request head received (up to and including the empty line).
    std::string LastRequest() const;
    // Every request head received, in order.
    std::vector<std::string> Requests() const;
    int Connections() const { return connections_.load(); }

  private:
    void AcceptLoop();
    void Serve(int socket, Mode mode);
    bool SendAll(int socket, const uint8_t* data, size_t size);
    // Sleeps up to `ms`; false if the server is stopping.
    bool Pause(int ms);

    std::vector<uint8_t> body_;
    std::vector<Mode> modes_;  // guarded by mutex_
    std::atomic<bool> ranges_{false};
    std::atomic<bool> startQuery_{false};
    std::atomic<size_t> dropAt_{0};
    int listenSocket_ = -1;
    int port_ = 0;
    std::atomic<bool> stopping_{false};
    std::atomic<int> connections_{0};
    std::atomic<size_t> trickleBytes_{512};
    std::atomic<int> trickleIntervalMs_{20};
    std::atomic<size_t> sendSize_{16384};
    ChunkWriter chunkWriter_;  // guarded by mutex_
    int chunkPauseMs_ = 0;     // guarded by mutex_
    mutable std::mutex mutex_;
    std::condition_variable stopCv_;
    std::vector<std::string> requests_;
    std::vector<int> clientSockets_;
    std::vector<std::thread> clientThreads_;
    std::thread acceptThread_;
};
