// The menu process: the window that shows the service's pages and the playlists. It starts on the
// terms of service (until they are accepted), else on the page the user left when a video started
// (and Back leads through the same pages as before the video), else on the home page; a video
// picked in it is handed over to the player process, which plays it and starts a new menu process
// afterwards (HandOverVideo). Exit, Decline and closing the window end both processes.
//
// Threads: UI thread.
#pragma once

#include <memory>
#include <string>

#include "settings/SettingsStore.h"
#include "shell/frame/MainFrame.h"
#include "shell/menu/PageView.h"
#include "shell/process/ProcessWindow.h"
#include "stream/TuningConfig.h"

struct HandheldServices;

class MenuProcess : public ProcessWindow, public FrameEvents {
  public:
    // The services are the process's and outlive this object.
    explicit MenuProcess(HandheldServices& services);
    ~MenuProcess() override;
    MenuProcess(const MenuProcess&) = delete;
    MenuProcess& operator=(const MenuProcess&) = delete;

    bool Create() override;
    // No private message is meant for the menu process: it neither plays nor starts processes.
    void OnMessage(uint32_t, intptr_t) override {}
    [[noreturn]] void QuitOnRequest() override;
    GtkWindow* Toplevel() const override { return frame_.Toplevel(); }

    void OnCommand(int command) override;
    bool OnKey(bool press, uint32_t key) override;
    bool OnKeyPress(guint keyval) override;
    [[noreturn]] void OnClose() override;
    void OnMapped() override;
    // A dropped location is handed over as a picked video is.
    void OnLocationDropped(const std::string& location) override;

  private:
    void ShowWhenTheSplashEnds();
    void StartMenuContent();
    void ShowTermsOfService();
    void AcceptTerms();
    // "Open Location…": the location typed in is handed over (no terms needed to play it).
    void OpenLocation();
    // A second start of the program left a location to play: it is handed over.
    void OnOpenLocationRequest();
    std::string HomeAddressWithQuery();
    // The video goes to the player process: this process ends. Does not return.
    [[noreturn]] void HandOverVideo(const std::string& title, const std::string& link);
    // Ends both processes. Does not return.
    [[noreturn]] void QuitAll();

    SettingsStore settings_;
    // The tuning in force: loaded at start-up; page downloads use it, each playback copies it.
    Tuning tuning_;
    MainFrame frame_;
    HandheldServices& services_;
    std::unique_ptr<PageView> pages_;
    guint revealTimer_ = 0;
    bool menuShownSignalSent_ = false;
};
