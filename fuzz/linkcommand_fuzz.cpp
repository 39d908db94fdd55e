// Link and form targets from pages: the dispatcher's prefix matching, payload cuts and form
// fields, the telling of playlist results, the un-escaping of non-ASCII bytes, the browser address
// check and the local-page base.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>

#include "platform/HtmlTargets.h"
#include "platform/MessageBox.h"
#include "platform/QuestionBox.h"
#include "shell/commands/LinkDispatcher.h"

namespace {

// Counts calls and checks that every payload handed on is part of the target and every mode is
// one of the playlists page's. Playlist changes answer what the input's length picks, so that
// every result is told at some point.
class CheckingCommands : public LinkCommands {
  public:
    explicit CheckingCommands(const std::string& target)
        : target_(target), result_(static_cast<PlaylistResult>(target.size() % 9)) {}
    void PlayVideo(const std::string&, const std::string& link) override { Seen(link); }
    void PlayFromPlaylist(const std::string&, const std::string& link, uint32_t) override {
        Seen(link);
    }
    void KeepFavourite(const std::string&) override { ++calls_; }
    PlaylistResult AddFavouriteTo(const std::string& p) override { return Changed(p); }
    PlaylistResult CreatePlaylist(const std::string& n) override {
        if (n.empty()) std::abort();
        return Changed(n);
    }
    // The old name is form-decoded (Latin-1 read as UTF-8 may grow it); the new one is as sent.
    PlaylistResult RenamePlaylist(const std::string& o, const std::string& n) override {
        if (o.empty() || n.empty()) std::abort();
        return Changed(n);
    }
    PlaylistResult DeletePlaylist(const std::string& p) override { return Changed(p); }
    PlaylistResult DeleteVideo(const std::string& p) override { return Changed(p); }
    void ShowPlaylists(PlaylistsMode mode) override {
        if (mode < PLAYLISTS_VIEW || mode > PLAYLISTS_AFTER_DELETE) std::abort();
        ++calls_;
    }
    void OpenPlaylist(const std::string&) override { ++calls_; }
    std::string CurrentPlaylist() const override { return "current"; }
    int CountVideos(const std::string& p) const override {
        ++calls_;
        return static_cast<int>(p.size());
    }
    std::string VideoName(const std::string& key) const override {
        ++calls_;
        return key;
    }
    void OpenInBrowserAndQuit(const std::string& p) override {
        Seen(p);
        (void)IsWebAddress(p);
    }
    int Calls() const { return calls_; }

  private:
    void Seen(const std::string& payload) {
        ++calls_;
        if (payload.size() > target_.size()) std::abort();
    }
    PlaylistResult Changed(const std::string& payload) {
        Seen(payload);
        return result_;
    }
    const std::string& target_;
    const PlaylistResult result_;
    mutable int calls_ = 0;
};

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    const std::string raw(reinterpret_cast<const char*>(data), size);
    const std::string target = TargetAsWritten(raw, true);
    if (target.size() > raw.size()) std::abort();
    static const MessageBoxHandler quiet =
        SetMessageBoxHandler([](const std::string&, const std::string&) {});
    (void)quiet;
    // Deletions are confirmed for some inputs and not for others.
    static const QuestionBoxHandler asked = SetQuestionBoxHandler(
        [](const std::string& text, const std::string&) { return text.size() % 2 == 0; });
    (void)asked;
    CheckingCommands commands(raw);
    const bool handled = OnLinkClicked(target, commands);
    // Only a create form without a name and an unconfirmed deletion are handled without a change:
    // the page stays (the deletion still looked at what it would delete).
    const LinkCommand* command = FindLinkCommand(target);
    if (!handled && commands.Calls() > 0) std::abort();
    if (handled && commands.Calls() == 0 && command->prefix != "favlistcreate" &&
        command->prefix != "favlistRename")
        std::abort();
    if (UnescapeHighBytes(raw).size() > raw.size()) std::abort();
    const PlayPayload play = SplitPlayPayload(raw);
    if (play.link.size() > raw.size()) std::abort();
    return 0;
}
