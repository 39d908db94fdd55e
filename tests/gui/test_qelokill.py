"""A "qelokill:" link opens its address with the desktop's default handler (a stand-in handler
registered in the test's own XDG folders) and both processes end."""
import os
import stat
import sys

from qelozy_gui import Session, check, run, wait_until


def register_handler(s, record):
    """Makes a script that records its argument the default handler of http and https."""
    script = os.path.join(s.root, "record-address.sh")
    with open(script, "w") as f:
        f.write('#!/bin/sh\nprintf "%%s\\n" "$1" >> "%s"\n' % record)
    os.chmod(script, stat.S_IRWXU)
    applications = os.path.join(s.env["XDG_DATA_HOME"], "applications")
    os.makedirs(applications, exist_ok=True)
    with open(os.path.join(applications, "qelozy-test-browser.desktop"), "w") as f:
        f.write("[Desktop Entry]\nType=Application\nName=Test browser\nExec=%s %%u\n"
                "MimeType=x-scheme-handler/http;x-scheme-handler/https;\n" % script)
    with open(os.path.join(s.env["XDG_CONFIG_HOME"], "mimeapps.list"), "w") as f:
        f.write("[Default Applications]\nx-scheme-handler/http=qelozy-test-browser.desktop\n"
                "x-scheme-handler/https=qelozy-test-browser.desktop\n")


def test():
    s = Session("qelokill", accepted=True)
    record = os.path.join(s.root, "opened.txt")
    register_handler(s, record)
    s.start_service()
    player = s.start()
    menu_pid = s.pid_of("menu")
    s.wait_trace("page-loaded", pid=menu_pid, detail="/GetHomePage.php?")
    s.activate(s.find(menu_pid, "link", "Help"))
    s.activate(s.find(menu_pid, "link", "Get the latest version"))
    player.wait(15)
    check(player.returncode == 25, "the player ended with %s" % player.returncode)
    check(s.wait_trace("exit", pid=menu_pid).detail == "25", "the menu's exit status")
    opened = wait_until(lambda: os.path.exists(record) and open(record).read(), 10,
                        "the handler to be started")
    check(opened.strip() == "http://127.0.0.1:8380/qelomedia3.0/help.html",
          "the handler got %r" % opened)
    check(not s.trace("message"), "a message was shown: %s" % s.trace("message"))


if __name__ == "__main__":
    sys.exit(run(test))
