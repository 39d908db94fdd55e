// What the name bar's status line shows while a video is on the screen: the video's name, or the
// player's buffering progress while it buffers and its reports keep that progress current. A
// percentage that no report has changed for a while goes: a stream that fills the queue at once
// can leave its last "Buffering" report standing while the picture plays.
//
// Threads: any one thread (the UI thread); times are the caller's millisecond ticks.
#pragma once

#include <cstdint>
#include <optional>
#include <string>

#include "engine/PlayerEvents.h"

// How long a percentage may stand without a change.
constexpr uint32_t kProgressStaleMs = 1500;

class ProgressLine {
  public:
    explicit ProgressLine(uint32_t staleAfterMs = kProgressStaleMs) : staleAfterMs_(staleAfterMs) {}

    // A report of the player at `nowMs`.
    void Report(const BufferingProgress& progress, uint32_t nowMs);
    // A new video: no report yet.
    void Reset() { last_.reset(); }
    // The progress to show at `nowMs`; nothing: the video's name.
    std::optional<BufferingProgress> Shown(uint32_t nowMs) const;
    // The last report was of a live stream.
    bool Live() const { return last_ && last_->live; }
    // The last report was of a live stream whose connection is being asked for again.
    bool Reconnecting() const { return last_ && last_->reconnecting; }

  private:
    uint32_t staleAfterMs_;
    std::optional<BufferingProgress> last_;
    uint32_t changedAtMs_ = 0;  // when last_ took its value
};

// The word a live stream shows where a file shows its percentage.
constexpr const char kLiveText[] = "Live";
// What a live stream shows instead while its connection is asked for again.
constexpr const char kReconnectingText[] = "Reconnecting\u2026";
// The name bar's line for the video `name` while no progress shows: a live stream says so, or
// that it is reconnecting.
std::string NameBarName(const std::string& name, bool live, bool reconnecting = false);
// The line of a progress `stage` ("Buffering"...) of a live stream: "Buffering Live", or
// "Reconnecting…" while it reconnects.
std::string LiveProgressLine(const std::string& stage, bool reconnecting = false);
