"""First start: the splash, then the terms with Accept and Decline. Decline ends both processes
with the quit-all status and the terms come back on the next start; Accept is the default button
and has the focus, Tab and Shift+Tab go round Accept, Decline and the page one step at a time and
only through what is shown, and Enter accepts. Accept opens the home page with Back and Home
disabled and the window caption taken from the page title. Then ordinary links and Back, and Exit
from the menu."""
import sys

import pyatspi
from Xlib import X

from qelozy_gui import Session, check, run, wait_until

# What a screen reader lets the user act on: each of these needs a name it can speak.
CONTROLS = ("push button", "toggle button", "menu item", "link", "entry", "check box")


def check_named(s, pid, page):
    """The shown page is named `page` (its caption, without the soft-key word), and every
    control of the window has a name."""
    s.find(pid, "document web", page)
    unnamed = [(node.getRoleName(), i) for i, node in enumerate(s.walk(pid))
               if node.getRoleName() in CONTROLS and not (node.name or "").strip()]
    check(not unnamed, "controls without a name on %s: %r" % (page, unnamed))


# Each key and where the focus is afterwards: a soft key, or None for the page (whose view holds
# no node of the window's own).
TAB_STEPS = [
    ("Tab", "Decline"),
    ("Tab", None),
    ("Tab", "Accept"),
    ("shift+Tab", None),
    ("shift+Tab", "Decline"),
    ("shift+Tab", "Accept"),
]


def focused(s, pid):
    """(role, name, showing) of every focused node of the process."""
    found = []
    for node in s.walk(pid):
        try:
            state = node.getState()
            if state.contains(pyatspi.STATE_FOCUSED):
                found.append((node.getRoleName(), node.name,
                              state.contains(pyatspi.STATE_SHOWING)))
        except Exception:
            continue
    return found


def check_terms_keyboard(s, menu_pid):
    accept = s.find(menu_pid, "push button", "Accept")
    check(accept.getState().contains(pyatspi.STATE_IS_DEFAULT), "Accept is not the default")
    dpy = s.x()
    dpy.set_input_focus(dpy.create_resource_object("window", s.shown_window("QeloZyMenu")),
                        X.RevertToPointerRoot, X.CurrentTime)
    dpy.sync()
    wait_until(lambda: focused(s, menu_pid) == [("push button", "Accept", True)], 5,
               "the focus on Accept (it is on %s)" % focused(s, menu_pid))
    for key, where in TAB_STEPS:
        expected = [("push button", where, True)] if where else []
        s.key(key)
        try:
            wait_until(lambda: focused(s, menu_pid) == expected, 5, "")
        except AssertionError:
            check(False, "after %s the focus is on %s, not on %s" %
                  (key, focused(s, menu_pid), where or "the page"))


def test():
    s = Session("first-start")
    s.start_service()

    player = s.start()
    player_pid = s.pid_of("player")
    s.find(player_pid, "drawing area", "QeloZy splash")
    menu_pid = s.pid_of("menu")
    splash = s.wait_trace("splash-shown")
    menu_shown = s.wait_trace("window-shown", pid=menu_pid)
    check(menu_shown.ms - splash.ms >= 1900, "the menu showed itself before the splash ended")
    s.find(menu_pid, "push button", "Decline")
    check_named(s, menu_pid, "Terms of service")
    s.press(menu_pid, "Decline")
    check(s.wait_trace("exit", pid=menu_pid).detail == "25", "the menu's exit status")
    player.wait(10)
    check(player.returncode == 25, "the player ended with %s" % player.returncode)

    # The terms were not accepted: they come back.
    started = s.wait_trace("exit").ms
    player = s.start()
    menu_pid = s.pid_of("menu", after=started)
    s.wait_trace("window-shown", pid=menu_pid, after=started)
    check_terms_keyboard(s, menu_pid)
    s.key("Return")
    s.wait_trace("page-loaded", pid=menu_pid, detail="/GetHomePage.php?")
    s.find(menu_pid, "push button", "Channels")
    check(not s.menu_item_sensitive(menu_pid, "Back"), "Back is enabled on the home page")
    check(not s.menu_item_sensitive(menu_pid, "Home"), "Home is enabled on the home page")
    check(s.menu_item_sensitive(menu_pid, "VBox"), "VBox is disabled")
    # The home page's title is "Zy:Channels": the caption is the part before the colon.
    s.find(menu_pid, "frame", "Zy")
    check_named(s, menu_pid, "Zy")

    # Ordinary links: the page's title sets the caption and picks the soft keys; Back walks the
    # history.
    s.activate(s.find(menu_pid, "link", "All channels"))
    s.find(menu_pid, "frame", "Channels")
    s.find(menu_pid, "push button", "Back")
    check_named(s, menu_pid, "Channels")
    s.activate(s.find(menu_pid, "link", "Test Patterns"))
    s.find(menu_pid, "frame", "Test Patterns")
    # The thumbnails are links of their own, named by their video.
    check_named(s, menu_pid, "Test Patterns")
    s.wait_count(menu_pid, "link", "SMPTE Colour Bars", 2)
    check(s.menu_item_sensitive(menu_pid, "Back"), "Back is disabled away from home")
    loaded = s.wait_trace("page-loaded", pid=menu_pid, detail="/channel.php?id=patterns").ms
    s.press(menu_pid, "Back")
    s.wait_trace("page-loaded", pid=menu_pid, detail="/GetNewChannels.php", after=loaded)
    s.find(menu_pid, "frame", "Channels")
    s.press(menu_pid, "Back")
    s.find(menu_pid, "frame", "Zy")
    s.find(menu_pid, "push button", "Channels")
    s.menu_command(menu_pid, "Help")
    s.find(menu_pid, "frame", "Help")
    check_named(s, menu_pid, "Help")

    s.menu_command(menu_pid, "Exit")
    player.wait(10)
    check(player.returncode == 25, "Exit: the player ended with %s" % player.returncode)
    check(s.wait_trace("exit", pid=menu_pid).detail == "25", "Exit: the menu's exit status")


if __name__ == "__main__":
    sys.exit(run(test))
