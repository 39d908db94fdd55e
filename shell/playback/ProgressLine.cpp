#include "shell/playback/ProgressLine.h"

void ProgressLine::Report(const BufferingProgress& progress, uint32_t nowMs) {
    // A repeated report renews nothing: the line has not moved.
    if (last_ && *last_ == progress) return;
    last_ = progress;
    changedAtMs_ = nowMs;
}

std::optional<BufferingProgress> ProgressLine::Shown(uint32_t nowMs) const {
    if (!last_ || !last_->buffering) return std::nullopt;
    // (Tick arithmetic: correct across the 32-bit wrap.)
    if (nowMs - changedAtMs_ >= staleAfterMs_) return std::nullopt;
    return last_;
}

std::string NameBarName(const std::string& name, bool live, bool reconnecting) {
    if (!live) return name;
    const char* const word = reconnecting ? kReconnectingText : kLiveText;
    return name.empty() ? word : name + " - " + word;
}

std::string LiveProgressLine(const std::string& stage, bool reconnecting) {
    return reconnecting ? kReconnectingText : stage + " " + kLiveText;
}
