"""Takes the README's picture of the real window: the home page and a video playing, side by side.
Run by scripts/readme-screenshot.sh under a virtual display and a private session bus."""
import os
import subprocess
import sys
import time

sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "tests", "gui"))
from qelozy_gui import Session, wait_until  # noqa: E402


def painted(s, window):
    """True once the page shows more than a blank background: a first start paints late while the
    page view's caches are made."""
    width, height, pixels = s.screenshot(window)
    page = pixels[:width * (height * 3 // 4) * 3]  # above the soft keys and the progress line
    return len(set(page[i:i + 3] for i in range(0, len(page), 3 * 97))) > 8


def main():
    output = sys.argv[1]
    s = Session("readme", accepted=True)
    try:
        s.start_service()
        s.start()
        player_pid = s.pid_of("player")
        menu_pid = s.pid_of("menu")
        s.wait_trace("page-loaded", pid=menu_pid, detail="/GetHomePage.php?")
        menu = s.shown_window("QeloZyMenu")
        wait_until(lambda: painted(s, menu), 20, "the home page to be painted")
        time.sleep(1.0)
        home = os.path.join(s.root, "home.png")
        s.screenshot(menu, home)
        s.activate(s.find(menu_pid, "link", "HD Moving Test Source"))
        s.wait_trace("first-frame", pid=player_pid, timeout=30)
        # The pointer rests in the corner, not over the picture.
        subprocess.run(["xdotool", "mousemove", "0", "0"], check=True, env=s.env)
        time.sleep(2.0)
        playing = os.path.join(s.root, "playing.png")
        s.screenshot(s.shown_window("QeloZy"), playing)
        subprocess.run(["convert", home, "-bordercolor", "white", "-border", "8", playing,
                        "-bordercolor", "white", "-border", "8", "+append", "-strip", output],
                       check=True)
    finally:
        s.stop()


if __name__ == "__main__":
    main()
