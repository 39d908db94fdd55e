"""The service stops while the program runs. A page that cannot load shows the program's own
offline page (its colours, the reason in words, the address, Retry), with the caption, Back, Home
and myFavs usable; Retry and F5 load the failed page again without a second history entry. A video
picked meanwhile is a network failure, not a removed video, and the menu that comes back shows the
offline page in place of the page it returns to."""
import subprocess
import sys

from qelozy_gui import (HOME, SERVICE, SERVICE_PORT, Session, check, crop, mean, run,
                        wait_until)

NETWORK_TEXT = "Network connectivity is very low!!! Please try after sometime."
CHANNELS = "http://127.0.0.1:%d%s/GetNewChannels.php" % (SERVICE_PORT, SERVICE)
# The offline page's background (the program's page colour), as the screenshot shows it.
PAGE_COLOUR = (0x10, 0x20, 0x30)


def stop_service(s):
    s.service.terminate()
    s.service.wait(10)
    s.service = None


def failed_after(s, pid, after, address):
    """Waits for the failed load of `address` after trace time `after`; returns its trace line."""
    return s.wait_trace("page-failed", pid=pid, after=after, detail=address)


def check_offline_page(s, pid, address):
    """The offline page shows in the window of process `pid` for `address`."""
    s.find(pid, "heading", "Not connected")
    s.find(pid, "document web", "Not connected")
    s.wait_text(pid, "is not running or refused the connection")
    s.wait_text(pid, address)
    s.find(pid, "link", "Retry")
    check(not any("Could not connect" in t for t in s.texts(pid)), "the engine's error page shows")
    wait_until(lambda: s.find(pid, "frame", contains="").name == "Not connected", 10,
               "the caption of the offline page")
    for label in ("Home", "Back", "myFavs"):
        check(s.menu_item_sensitive(pid, label), "%s is disabled on the offline page" % label)
    s.find(pid, "push button", "Back")


def check_page_colour(s, wm_class):
    window = s.shown_window(wm_class)
    shot = s.screenshot(window)
    # Below the text, above the soft keys: the page's own background, not the engine's white.
    block = crop(shot, 20, 300, 200, 100)
    for channel, wanted in enumerate(PAGE_COLOUR):
        got = mean(block[channel::3])
        check(abs(got - wanted) < 12, "the offline page's colour channel %d is %.0f, not %d"
              % (channel, got, wanted))


def test():
    s = Session("service-down", accepted=True)
    s.start_service()
    player, player_pid, menu_pid = s.start_browsing()
    s.find(menu_pid, "document web", "Zy")

    # A link followed while the service is gone.
    stop_service(s)
    clicked = s.trace()[-1].ms
    s.activate(s.find(menu_pid, "link", "All channels"))
    first = failed_after(s, menu_pid, clicked, CHANNELS)
    check_offline_page(s, menu_pid, CHANNELS)
    check_page_colour(s, "QeloZyMenu")

    # F5 and Retry try the failed page again.
    subprocess.run(["xdotool", "windowfocus", "--sync", str(s.shown_window("QeloZyMenu"))],
                   check=True, env=s.env)
    s.key("F5")
    again = failed_after(s, menu_pid, first.ms, CHANNELS)
    s.activate(s.find(menu_pid, "link", "Retry"))
    retried = failed_after(s, menu_pid, again.ms, CHANNELS)
    s.start_service()
    s.activate(s.find(menu_pid, "link", "Retry"))
    s.wait_trace("page-loaded", pid=menu_pid, after=retried.ms, detail=CHANNELS)
    s.find(menu_pid, "document web", "Channels")
    # The tries left one entry of the page in the history: Back goes to the page before it.
    loaded = s.trace()[-1].ms
    s.press(menu_pid, "Back")
    back = s.wait_trace("before-navigate", pid=menu_pid, after=loaded)
    check(HOME in back.detail, "Back after the tries went to %s, not home" % back.detail)
    s.wait_trace("page-loaded", pid=menu_pid, after=back.ms, detail=HOME)

    # A video picked while the service is gone: no answer is a network failure.
    stop_service(s)
    picked = s.trace()[-1].ms
    s.activate(s.find(menu_pid, "link", "Test Source"))
    shown = s.wait_trace("message", pid=player_pid, after=picked, timeout=30)
    check(shown.detail.endswith("|" + NETWORK_TEXT),
          "message %r instead of the network's" % shown.detail)
    s.press(player_pid, "OK")
    menu_pid = s.pid_of("menu", after=shown.ms)
    # The menu returns to the page it left, which cannot load now.
    failed_after(s, menu_pid, shown.ms, HOME)
    check_offline_page(s, menu_pid, "GetHomePage.php")


if __name__ == "__main__":
    sys.exit(run(test))
