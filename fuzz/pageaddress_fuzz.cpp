// Page addresses and titles as the page view reports them, and the window geometry value read
// back from the settings file.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>

#include "shell/frame/WindowGeometry.h"
#include "shell/menu/PageNavigation.h"

namespace {

class QuietHost : public NavigationHost {
  public:
    void SetCaption(const std::string& caption) override { caption_ = caption; }
    void SetSoftkeys(SoftkeyBar) override {}
    void EnableMenuItem(ShellCommand, bool) override {}
    void NavigateTo(const std::string&) override {}
    void SetBusyCursor(bool) override {}
    void EnsureImage(const char*) override {}
    std::string caption_;
};

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    const std::string text(reinterpret_cast<const char*>(data), size);
    QuietHost host;
    PageNavigation navigation(host, [](const char* path) {
        return std::string("http://127.0.0.1:8380/qelomedia3.0") + path;
    });
    navigation.OnBeforeNavigate(text);
    navigation.OnNavigateComplete(text);
    navigation.OnTitle(text);
    // The caption is at most 63 characters of at most 4 bytes each.
    if (host.caption_.size() > kMaxCaptionCharacters * 4) std::abort();
    navigation.Back();
    navigation.Back();
    if (navigation.History().size() > 1) std::abort();
    if (auto geometry = ParseWindowGeometry(text)) {
        if (ParseWindowGeometry(FormatWindowGeometry(*geometry))->width != geometry->width)
            std::abort();
    }
    return 0;
}
