// The player process: what the user starts. It shows the splash while the menu process starts
// behind it, then plays what the menu hands over on its playback screen and waits out of sight
// while the menu is shown. A second start of the program brings the menu (or, without one, the
// player) to the front. Exit, closing the window, or a menu that quits all end both processes.
//
// Threads: UI thread.
#pragma once

#include <memory>
#include <string>

#include "settings/SettingsStore.h"
#include "shell/frame/MainFrame.h"
#include "shell/menu/PageView.h"
#include "shell/playback/PlaybackScreen.h"
#include "shell/process/ProcessWindow.h"
#include "stream/TuningConfig.h"

class PlayerProcess : public ProcessWindow, public FrameEvents {
  public:
    // The services are the process's and outlive this object. A `location` (absolute) plays at
    // once, without the splash; the menu starts when it ends, on the home page.
    PlayerProcess(HandheldServices& services, std::string location);
    ~PlayerProcess() override;
    PlayerProcess(const PlayerProcess&) = delete;
    PlayerProcess& operator=(const PlayerProcess&) = delete;

    bool Create() override;
    void OnMessage(uint32_t message, intptr_t argument) override;
    [[noreturn]] void QuitOnRequest() override;
    GtkWindow* Toplevel() const override { return frame_.Toplevel(); }

    void OnCommand(int command) override;
    bool OnKey(bool press, uint32_t key) override;
    bool OnKeyPress(guint keyval) override;
    [[noreturn]] void OnClose() override;
    void OnMapped() override {}
    void OnLocationDropped(const std::string& location) override;

  private:
    void FinishStart();
    void StartWithLocation();
    void OnActivateRequest(uint32_t time);
    // A second start left a location to play.
    void OnOpenLocationRequest();
    void OnMenuShown();
    // Ends both processes. Does not return.
    [[noreturn]] void QuitAll();

    HandheldServices& services_;
    const std::string location_;
    SettingsStore settings_;
    // The tuning in force: loaded at start-up; page downloads use it, each playback copies it.
    Tuning tuning_;
    MainFrame frame_;
    std::unique_ptr<PageView> pages_;
    std::unique_ptr<PlaybackScreen> screen_;
    guint splashTimer_ = 0;
};
