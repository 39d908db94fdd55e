#include "shell/playback/PlaybackRunner.h"

#include "engine/PlaybackPipeline.h"
#include "engine/PlaybackStats.h"
#include "engine/Player.h"
#include "engine/VideoRenderer.h"
#include "net/NetworkSource.h"
#include "platform/MessageBox.h"
#include "platform/Tick.h"
#include "shell/Trace.h"
#include "shell/playback/PlaybackTexts.h"
#include "stream/StreamBuffer.h"

namespace {
// Addresses and stream locations are taken up to this many bytes.
constexpr size_t kMaxAddressBytes = 1023;
constexpr int kShutdownSliceMs = 10;
}  // namespace

PlaybackRunner::PlaybackRunner(PlaybackHost& host, Window* fullScreenWindow, Window* videoWindow,
                               StreamResolver resolver)
    : host_(host),
      fullScreenWindow_(fullScreenWindow),
      videoWindow_(videoWindow),
      resolver_(std::move(resolver)) {}

PlaybackRunner::~PlaybackRunner() {
    Stop();
    if (thread_.joinable()) thread_.join();
}

int PlaybackRunner::OpenVideoRequest(bool fullScreen, const std::string& link,
                                     const std::string& resolverAddress) {
    {
        std::lock_guard lock(mutex_);
        if (pipeline_ && pipeline_->player) {
            pipeline_->player->Pause(false);
            if (IVideoRenderer* renderer = pipeline_->player->VideoRenderer())
                renderer->SetFullScreen(fullScreen);
            return 0;
        }
    }
    auto request = std::make_shared<Request>();
    request->link = link;
    request->resolverAddress = resolverAddress.substr(0, kMaxAddressBytes);
    {
        std::lock_guard lock(mutex_);
        current_ = request;
    }
    busy_ = true;
    threads_.fetch_add(1);
    // An earlier opening that Stop left behind finishes first: the stream ring is one per process.
    std::thread previous = std::move(thread_);
    thread_ = std::thread(&PlaybackRunner::PlayThread, this, request, std::move(previous));
    return 0;
}

void PlaybackRunner::PlayThread(std::shared_ptr<Request> request, std::thread previous) {
    if (previous.joinable()) previous.join();
    busy_ = true;
    if (!request->cancelled) RunRequest(*request);
    {
        std::lock_guard lock(mutex_);
        if (current_ == request) busy_ = false;
    }
    SleepMs(100);
    ReportEnd(*request);
    threads_.fetch_sub(1);
}

void PlaybackRunner::RunRequest(Request& request) {
    Trace("resolve-start");
    std::string location = resolver_(request.resolverAddress);
    if (request.cancelled) return;
    if (location.empty()) {
        ShowMessageBox(kVideoRemovedText, kPlaybackCaption);
        return;
    }
    host_.ShowProvider(ProviderLabel(request.link));
    if (location.size() > kMaxAddressBytes) location.resize(kMaxAddressBytes);

    auto* pipeline =
        new CPlaybackPipeline(this, fullScreenWindow_, videoWindow_, &MakeNetworkSource);
    g_playbackStats.Reset();
    lastError_ = 0;
    Trace("open-start", location);
    const int result = pipeline->Open(location.c_str());
    Trace("open-end", std::to_string(result));
    if (result != 0 || request.cancelled) {
        delete pipeline;
        if (result != 0 && !request.cancelled) ShowMessageBox(OpenErrorText(result), "");
        return;
    }
    if (IVideoRenderer* renderer = pipeline->player->VideoRenderer())
        renderer->SetFullScreen(false);
    {
        std::lock_guard lock(mutex_);
        if (request.cancelled) {
            delete pipeline;
            return;
        }
        pipeline_ = pipeline;
    }
    host_.PlaybackOpened();
    pipeline->player->Play();
    Trace("play-end");
    // A stream that ended early after every resume failed is no normal end: say why it stopped.
    if (g_streamBuffer.downloadTruncated.load() && !request.cancelled)
        ShowMessageBox(OpenErrorText(ERR_NET_SEND), "");
    {
        std::lock_guard lock(mutex_);
        pipeline_ = nullptr;
    }
    delete pipeline;
}

void PlaybackRunner::ReportEnd(Request& request) {
    if (!request.endReported.exchange(true)) host_.PlaybackEnded();
}

void PlaybackRunner::Stop() {
    std::shared_ptr<Request> request;
    bool opening = false;
    {
        std::lock_guard lock(mutex_);
        request = current_;
        if (!request) return;
        request->cancelled = true;
        g_streamBuffer.stopRequested.store(1);
        if (pipeline_ && pipeline_->player)
            pipeline_->player->Stop();
        else
            opening = true;
    }
    // An opening may wait on a silent server: the user gets the menu back now, and the thread
    // ends by itself.
    if (opening) {
        busy_ = false;
        ReportEnd(*request);
    }
}

bool PlaybackRunner::Pause(bool pause) {
    std::lock_guard lock(mutex_);
    if (!pipeline_ || !pipeline_->player) return false;
    pipeline_->player->Pause(pause);
    return true;
}

bool PlaybackRunner::WithPlayer(const std::function<void(CPlayer&)>& work) {
    std::lock_guard lock(mutex_);
    if (!pipeline_ || !pipeline_->player) return false;
    work(*pipeline_->player);
    return true;
}

bool PlaybackRunner::Shutdown(int timeoutMs) {
    Stop();
    const uint32_t start = GetTickCountMs();
    for (;;) {
        bool running;
        {
            std::lock_guard lock(mutex_);
            running = pipeline_ != nullptr;
        }
        if (!running && !busy_) break;
        if (static_cast<int32_t>(GetTickCountMs() - start) >= timeoutMs) return false;
        SleepMs(kShutdownSliceMs);
    }
    return true;
}

void PlaybackRunner::OnError(int code, int) {
    int expected = 0;
    lastError_.compare_exchange_strong(expected, code);
}
