#include "shell/process/ProcessEntry.h"

#include <glib-unix.h>
#include <gtk/gtk.h>
#include <limits.h>
#include <signal.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <string>

#include "net/PageDownloader.h"
#include "platform/MainWindowMessages.h"
#include "platform/Processes.h"
#include "platform/Tick.h"
#include "platform/gtk/GtkInit.h"
#include "platform/gtk/GtkQuestionBox.h"
#include "platform/gtk/GtkUiThread.h"
#include "platform/gtk/X11Windows.h"
#include "platform/webkit/WebKitHtmlView.h"
#include "settings/SettingsStore.h"
#include "shell/ShellIds.h"
#include "shell/Trace.h"
#include "shell/process/DirectLocation.h"
#include "shell/process/HandheldServices.h"
#include "shell/process/ProcessModel.h"
#include "shell/process/ProcessWindow.h"

namespace {

constexpr int kActivateAttempts = 25;
constexpr int kActivateRetryMs = 100;
constexpr int kNoDisplayExitStatus = 2;

// A second start: bring the running player to the front, or have it play `location` (left in the
// settings for it). True when it was asked to.
bool ActivateRunningInstance(const std::string& location) {
    if (!location.empty()) {
        SettingsStore settings;
        settings.WriteValue(kOpenLocationValue, location);
    }
    const WindowRequest request =
        location.empty() ? WindowRequest::Activate : WindowRequest::OpenLocation;
    for (int attempt = 0; attempt < kActivateAttempts; ++attempt) {
        const uint32_t window = FindWindowByClass(kPlayerWindowClass);
        if (window && SendWindowRequest(window, request)) return true;
        SleepMs(kActivateRetryMs);
    }
    return false;
}

void MakeDataFolders() {
    const std::string folder = SettingsStore::ProgramFolder();
    // Each level in turn: the data folder may not exist yet on a first start.
    for (size_t slash = folder.find('/', 1); slash != std::string::npos;
         slash = folder.find('/', slash + 1))
        mkdir(folder.substr(0, slash).c_str(), 0700);
    mkdir(SettingsStore::PlaylistsFolder().c_str(), 0700);
    mkdir(SettingsStore::ImagesFolder().c_str(), 0700);
}

gboolean OnQuitSignal(gpointer window) {
    static_cast<ProcessWindow*>(window)->QuitOnRequest();
    return G_SOURCE_REMOVE;  // (not reached)
}

// --help, --version and bad arguments end the start here: their exit status, or -1 to run on.
int AnswerWithoutRunning(const StartRequest& request) {
    switch (request.action) {
        case StartAction::PrintHelp:
            std::fputs(UsageText().c_str(), stdout);
            return 0;
        case StartAction::PrintVersion:
            std::fputs(VersionText().c_str(), stdout);
            return 0;
        case StartAction::BadArguments:
            if (!request.offending.empty() && request.offending[0] != '-')
                std::fprintf(stderr,
                             "QeloZy: cannot play '%s': not a file or a file://, http:// or "
                             "https:// address\n%s",
                             request.offending.c_str(), UsageText().c_str());
            else
                std::fprintf(stderr, "QeloZy: unknown argument '%s'\n%s", request.offending.c_str(),
                             UsageText().c_str());
            return kUsageExitStatus;
        case StartAction::RunPlayer:
        case StartAction::RunMenu:
            break;
    }
    return -1;
}

// One player per user: a second start brings the first to the front, or hands it its location.
// The exit status when this start ends here, or -1 to run on.
int TakePlayerInstance(const std::string& location) {
    const InstanceLock lock = AcquireInstanceLock(kInstanceLockName);
    if (lock == InstanceLock::Failed) {
        std::fprintf(stderr, "QeloZy: cannot create the instance lock in %s\n",
                     RuntimeFolder().c_str());
        return kNoDisplayExitStatus;
    }
    if (lock == InstanceLock::HeldByAnother && InitGtk() && ActivateRunningInstance(location)) {
        if (!location.empty()) {
            Trace("location-handed", location);
            std::fprintf(stderr, "QeloZy is already running: it plays %s\n", location.c_str());
            return LOCATION_HANDED_EXIT_STATUS;
        }
        Trace("activated-running");
        std::fputs("QeloZy is already running: its window was brought to the front\n", stderr);
        return ALREADY_RUNNING_EXIT_STATUS;
    }
    // Free, or the running one shows no window to bring forward: start anyway.
    return -1;
}

// Message boxes and questions belong to the process's window while it shows; the trace records
// each for the tests.
void InstallDialogs(ProcessWindow* window) {
    const auto visibleToplevel = [window]() -> GtkWindow* {
        GtkWindow* toplevel = window->Toplevel();
        return toplevel && gtk_widget_get_visible(GTK_WIDGET(toplevel)) ? toplevel : nullptr;
    };
    InstallGtkMessageBoxes(visibleToplevel,
                           [](const std::string& text, const std::string& caption) {
                               Trace("message", caption + "|" + text);
                           });
    InstallGtkQuestionBoxes(visibleToplevel,
                            [](const std::string& text, const std::string& caption, bool yes) {
                                Trace("question", caption + "|" + text + (yes ? "|Yes" : "|No"));
                            });
}

// The start's location made absolute against the folder it was started in; empty without one.
std::string LocationToPlay(const StartRequest& request) {
    if (request.location.empty()) return {};
    char folder[PATH_MAX];
    const char* current = getcwd(folder, sizeof folder) ? folder : "/";
    return PlayableLocation(request.location, current).value_or(std::string());
}

}  // namespace

int ProcessEntry(int argc, char** argv) {
    const StartRequest request = StartRequestFromArguments(argc, argv);
    if (const int status = AnswerWithoutRunning(request); status >= 0) return status;
    const ProcessRole role = RoleOf(request.action);
    // The windows are found and brought to the front as X11 windows (XWayland on a Wayland
    // desktop) unless the user chose a back-end.
    setenv("GDK_BACKEND", "x11", 0);
    WebKitHtmlView::PlaceEngineCaches(SettingsStore::ProgramFolder());
    Trace("start", role == ProcessRole::Player ? "player" : "menu");
    g_set_prgname("qelozy");
    g_set_application_name("QeloZy");

    const std::string location = LocationToPlay(request);
    if (role == ProcessRole::Player) {
        if (const int status = TakePlayerInstance(location); status >= 0) return status;
    }
    if (!InitGtk()) {
        std::fprintf(stderr, "QeloZy: cannot open a display (set DISPLAY)\n");
        return role == ProcessRole::Menu ? WINDOW_FAILED_EXIT_STATUS : kNoDisplayExitStatus;
    }
    MarkUiThread();
    MakeDataFolders();

    // Kept for the process's life (it ends through EndProcess): other threads use them until then.
    static HandheldServices services = MakeHandheldServices();
    SetConnectivity(services.connectivity.get());
    static const std::unique_ptr<ProcessWindow> processWindow =
        CreateProcessWindow(role, services, location);
    ProcessWindow* const window = processWindow.get();
    InstallMainWindowDispatch(
        [window](uint32_t message, intptr_t argument) { window->OnMessage(message, argument); });
    InstallDialogs(window);
    g_unix_signal_add(SIGTERM, OnQuitSignal, window);
    g_unix_signal_add(SIGINT, OnQuitSignal, window);
    signal(SIGPIPE, SIG_IGN);

    if (!window->Create()) {
        std::fprintf(stderr, "QeloZy: the main window could not be made\n");
        return role == ProcessRole::Menu ? WINDOW_FAILED_EXIT_STATUS : kNoDisplayExitStatus;
    }
    gtk_main();
    return 0;
}
