// What the engine tells the application about a playback, through one interface: the first
// picture, the volume, buffering progress, pause and resume, errors and the end. The engine calls
// these on its own threads (named at each); an implementation hands them on to its UI thread and
// returns at once, without calling back into the player. Each has an empty default, so a listener
// overrides only what it needs.
#pragma once

#include <cstdint>

// How far a playback got towards playing: opening the stream, downloading the preload, filling the
// queue of samples.
enum class BufferingStage { Connecting, Loading, Buffering };

struct BufferingProgress {
    BufferingStage stage = BufferingStage::Connecting;
    // Connecting: 0. Loading: bytes downloaded of INITIAL_PRELOAD. Buffering: samples queued of
    // PLAYER_QUEUE_TARGET. Not clamped: the stream may run past the preload before the download
    // thread reports it.
    int percent = 0;
    // The player is buffering (before the start, or after the queue ran low): the queue fills and
    // nothing plays.
    bool buffering = false;
    // The stream is live: it has no end to measure against, so a name bar says "Live" where a
    // file's percentage would go.
    bool live = false;
    // The live stream's connection ended and is being asked for again.
    bool reconnecting = false;

    bool operator==(const BufferingProgress&) const = default;
};

class PlayerEvents {
  public:
    // Playback thread, once per playback: the video is about to show (its decoder opened, so the
    // first picture follows).
    virtual void OnFirstPicture() {}
    // Playback thread: the volume in percent the indicator shows (VOLUME_PERCENT_LOWERED as
    // playback starts, VOLUME_PERCENT_IDLE once it ended).
    virtual void OnVolumeChanged(float /*percent*/) {}
    // Playback thread (Connecting: whoever opens the playback): the progress changed. Every change
    // comes at once while the player buffers; while it plays, a new percentage at most every
    // 250 ms.
    virtual void OnBufferingProgress(const BufferingProgress& /*progress*/) {}
    // Playback thread, once per pause as the player comes to hold: whether the video was full
    // screen (the task bar comes back; the window is the application's to move).
    virtual void OnPaused(bool /*fullScreen*/) {}
    // Playback thread, as a held player goes on.
    virtual void OnResumed(bool /*fullScreen*/) {}
    // Playback thread: the player stopped on an error (a PlayerError and its argument).
    virtual void OnError(int /*code*/, int /*argument*/) {}
    // The thread that called Play, after the playback thread ended: the playback is over.
    virtual void OnPlaybackEnded() {}
    // The audio device's thread: a block of sound finished playing (its time stamp).
    virtual void OnAudioBufferDone(uint32_t /*timestamp*/) {}

  protected:
    ~PlayerEvents() = default;
};
