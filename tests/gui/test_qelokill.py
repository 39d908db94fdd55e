"""A "qelokill:" link opens its address with the desktop's default handler (a stand-in handler
registered in the test's own XDG folders) and both processes end. When no browser can be started,
a message names the configured download page (one the demo service serves), wrapped to fit the
window, and both processes end after OK."""
import os
import stat
import sys
import urllib.request

from qelozy_gui import SERVICE, SERVICE_PORT, Session, check, run, wait_until

DOWNLOAD_PAGE = "http://127.0.0.1:%d%s/download.html" % (SERVICE_PORT, SERVICE)


def register_handler(s, record, runnable=True):
    """Makes a script that records its argument the default handler of http and https; one that
    cannot be run when `runnable` is false (so no browser can be started)."""
    script = os.path.join(s.root, "record-address.sh")
    with open(script, "w") as f:
        f.write('#!/bin/sh\nprintf "%%s\\n" "$1" >> "%s"\n' % record)
    os.chmod(script, stat.S_IRWXU if runnable else stat.S_IRUSR)
    applications = os.path.join(s.env["XDG_DATA_HOME"], "applications")
    os.makedirs(applications, exist_ok=True)
    with open(os.path.join(applications, "qelozy-test-browser.desktop"), "w") as f:
        f.write("[Desktop Entry]\nType=Application\nName=Test browser\nExec=%s %%u\n"
                "MimeType=x-scheme-handler/http;x-scheme-handler/https;\n" % script)
    with open(os.path.join(s.env["XDG_CONFIG_HOME"], "mimeapps.list"), "w") as f:
        f.write("[Default Applications]\nx-scheme-handler/http=qelozy-test-browser.desktop\n"
                "x-scheme-handler/https=qelozy-test-browser.desktop\n")


def pick_latest_version(s, after=0.0):
    player = s.start()
    menu_pid = s.pid_of("menu", after=after)
    s.wait_trace("page-loaded", pid=menu_pid, after=after, detail="/GetHomePage.php?")
    s.activate(s.find(menu_pid, "link", "Help"))
    s.activate(s.find(menu_pid, "link", "Get the latest version"))
    return player, menu_pid


def both_end(s, player, menu_pid):
    player.wait(15)
    check(player.returncode == 25, "the player ended with %s" % player.returncode)
    check(s.wait_trace("exit", pid=menu_pid).detail == "25", "the menu's exit status")


def test():
    s = Session("qelokill", accepted=True)
    record = os.path.join(s.root, "opened.txt")
    register_handler(s, record)
    s.start_service()

    # The browser starts with the download page.
    player, menu_pid = pick_latest_version(s)
    both_end(s, player, menu_pid)
    opened = wait_until(lambda: os.path.exists(record) and open(record).read(), 10,
                        "the handler to be started")
    check(opened.strip() == DOWNLOAD_PAGE, "the handler got %r" % opened)
    check(not s.trace("message"), "a message was shown: %s" % s.trace("message"))

    # The page is there and says how to install.
    with urllib.request.urlopen(DOWNLOAD_PAGE, timeout=10) as answer:
        check(answer.status == 200 and b"cmake --install" in answer.read(),
              "the download page does not say how to install")

    # No browser can be started: the message names the page and fits the window.
    register_handler(s, record, runnable=False)
    after = s.trace("exit")[-1].ms
    player, menu_pid = pick_latest_version(s, after)
    shown = s.wait_trace("message", pid=menu_pid, after=after)
    check(shown.detail == "Zy|Please download new version from " + DOWNLOAD_PAGE,
          "the message was %r" % shown.detail)
    menu_window = s.shown_window("QeloZyMenu")
    dialog = s.find(menu_pid, "alert", None)
    box = dialog.queryComponent().getExtents(0)  # desktop coordinates
    window_width = s.geometry(menu_window)[0]
    check(0 < box.width <= window_width,
          "the message is %d pixels wide in a window of %d" % (box.width, window_width))
    s.press(menu_pid, "OK")
    both_end(s, player, menu_pid)
    check(open(record).read().strip() == DOWNLOAD_PAGE, "a browser was started after all")


if __name__ == "__main__":
    sys.exit(run(test))
