// Link and form targets from pages: the dispatcher's prefix matching and payload cuts, the
// un-escaping of non-ASCII bytes, the browser address check and the local-page base.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>

#include "platform/HtmlTargets.h"
#include "shell/commands/LinkDispatcher.h"

namespace {

// Counts calls and checks that every payload handed on is part of the target.
class CheckingCommands : public LinkCommands {
  public:
    explicit CheckingCommands(const std::string& target) : target_(target) {}
    void PlayVideo(const std::string&, const std::string& link) override { Seen(link); }
    void KeepFavourite(const std::string&) override { ++calls_; }
    void ShowPlaylists(int mode) override {
        if (mode < 1 || mode > 4) std::abort();
        ++calls_;
    }
    void AddFavouriteTo(const std::string& p) override { Seen(p); }
    void RenamePlaylist(const std::string& p) override { Seen(p); }
    void DeletePlaylist(const std::string& p) override { Seen(p); }
    void DeleteVideo(const std::string& p) override { Seen(p); }
    void PlayFromPlaylist(const std::string& p) override { Seen(p); }
    void OpenPlaylist(const std::string&) override { ++calls_; }
    std::string CurrentPlaylist() const override { return "current"; }
    void OpenInBrowserAndQuit(const std::string& p) override {
        Seen(p);
        (void)IsWebAddress(p);
    }
    void CreatePlaylist(const std::string& p) override {
        if (p.find("newname=") == std::string::npos) std::abort();
        Seen(p);
    }
    int Calls() const { return calls_; }

  private:
    void Seen(const std::string& payload) {
        ++calls_;
        if (payload.size() > target_.size()) std::abort();
    }
    const std::string& target_;
    int calls_ = 0;
};

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    const std::string raw(reinterpret_cast<const char*>(data), size);
    const std::string target = TargetAsWritten(raw, true);
    if (target.size() > raw.size()) std::abort();
    CheckingCommands commands(raw);
    const bool handled = OnLinkClicked(target, commands);
    if (handled != (commands.Calls() > 0)) std::abort();
    if (UnescapeHighBytes(raw).size() > raw.size()) std::abort();
    const PlayPayload play = SplitPlayPayload(raw);
    if (play.link.size() > raw.size()) std::abort();
    return 0;
}
