// Building the playlist pages from the playlist files: the command's own work from the files to
// the page text handed to the view, with the service's text already at hand (its download and the
// view's layout are not part of it). A playlist of 200 videos as the demo service's links make
// them; the playlists page over 1 and over 200 such playlists.
#include <benchmark/benchmark.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>

#include "platform/HtmlView.h"
#include "playlists/PlaylistCommands.h"
#include "playlists/PlaylistStore.h"
#include "settings/ProgramFolder.h"
#include "settings/SettingsStore.h"

namespace {

// Number of entries written to each playlist file; the text of each opened playlist page grows
// with it.
constexpr int kVideos = 200;
// The stubbed service returns this for every fetch, so each page build starts from the same head
// and style text and makes no network request.
constexpr char kPageStart[] =
    "<html><head><style type=\"text/css\">.hrefclass{color:#ffcc33}.rowclass{}.col1class{}"
    ".col2class{}.col3class{}.col4class{}.imgclass{}.verysmall{}</style></head>";

// Counts only the page bytes that reach EndOfSource: AddText accumulates into pending_,
// EndOfSource adds its length to bytes and drops it, and Clear discards text that was never ended.
class TextView : public HtmlView {
  public:
    void Clear() override { pending_.clear(); }
    void AddText(const std::string& html) override { pending_ += html; }
    void EndOfSource() override {
        bytes += pending_.size();
        pending_.clear();
    }
    void Navigate(const std::string&) override {}
    void ScrollStep(bool) override {}
    void RunScript(const std::string&) override {}
    // Running total over all iterations; PlaylistPage200Videos divides it by the iteration count.
    std::size_t bytes = 0;

  private:
    std::string pending_;
};

// Every window call does nothing, so only the building of the page text is measured.
class QuietWindow : public PlaylistWindow {
  public:
    void SetCaption(const std::string&) override {}
    void ShowBlankPage() override {}
    void EnablePageCommands() override {}
    void NavigateTo(const std::string&) override {}
    void SetCurrentPage(const std::string&) override {}
};

// A scratch program folder with `playlists` playlists of kVideos videos each.
class Fixture {
  public:
    // Creates a unique directory under /tmp and points the program folder at it. It then writes
    // one file per playlist, all with the same kVideos entries, and an index QeloPlayLists that
    // names each playlist followed by "$#$#". For example, with playlists = 2 the index reads
    // "My+Fav%21+0$#$#My+Fav%21+1$#$#".
    explicit Fixture(int playlists) {
        char pattern[] = "/tmp/qelozy-bench-favs-XXXXXX";
        folder_ = mkdtemp(pattern);
        std::filesystem::create_directories(folder_ + "/playlists");
        std::filesystem::create_directories(folder_ + "/images");
        SetProgramFolderForTesting(folder_);
        std::string videos;
        for (int i = 0; i < kVideos; ++i) {
            const std::string id = "video" + std::to_string(i);
            // Fields are separated by '|' and each entry ends with "$#$#"; the number after "##@@"
            // is 101 plus the index, so entry 0 carries 101.
            videos += "videoid=" + id + "|videoname=Moving Test Source number " +
                      std::to_string(i) + "|thumbimg=http://127.0.0.1:8380/qelomedia3.0/thumbs/" +
                      id + ".jpg|provider=Zy-Videos|duration=1:00##@@" + std::to_string(101 + i) +
                      "$#$#";
        }
        std::string index;
        for (int p = 0; p < playlists; ++p) {
            const std::string name = "My+Fav%21+" + std::to_string(p);
            index += name + "$#$#";
            std::ofstream(folder_ + "/playlists/" + name, std::ios::binary) << videos;
        }
        std::ofstream(folder_ + "/playlists/QeloPlayLists", std::ios::binary) << index;
    }
    ~Fixture() {
        // The setting is cleared before the directory is removed, so it does not keep naming a
        // deleted folder.
        SetProgramFolderForTesting("");
        std::filesystem::remove_all(folder_);
    }

    PlaylistCommands& Commands() { return commands_; }
    TextView view;

  private:
    // Fetching always succeeds with kPageStart, and pageUrl hands the path back unchanged.
    static PlaylistService Service() {
        PlaylistService service;
        service.fetchPage = [](const char*, std::string* text) {
            *text = kPageStart;
            return true;
        };
        service.pageUrl = [](const char* path) { return std::string(path); };
        return service;
    }

    std::string folder_;
    PlaylistStore store_;
    SettingsStore settings_;
    QuietWindow window_;
    // Declared last, so the store, settings, view and window it refers to are constructed before
    // it and destroyed after it.
    PlaylistCommands commands_{store_,  settings_, view,
                               window_, Service(), "file:///home/user/.local/share/qelozy/images/"};
};

void PlaylistPage200Videos(benchmark::State& state) {
    Fixture fixture(1);
    for (auto _ : state) fixture.Commands().OpenPlaylist("My+Fav%21+0");
    // Average page size per open: all bytes the view received, divided by the number of
    // iterations.
    state.counters["page_bytes"] =
        static_cast<double>(fixture.view.bytes) / static_cast<double>(state.iterations());
}
BENCHMARK(PlaylistPage200Videos)->Unit(benchmark::kMicrosecond);

void PlaylistsPage(benchmark::State& state) {
    Fixture fixture(static_cast<int>(state.range(0)));
    // The argument is the playlist count, so the two runs compare the playlists page over 1 and
    // over 200 entries.
    for (auto _ : state) fixture.Commands().ShowPlaylists(PLAYLISTS_VIEW);
}
BENCHMARK(PlaylistsPage)->Arg(1)->Arg(200)->Unit(benchmark::kMicrosecond);

}  // namespace
