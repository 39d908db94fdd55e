"""What the page view keeps: a service's cookie set before a video is still there in the menu
process that comes back after it, and the view's cookies, storage and caches live in the data
folder; nothing appears in the XDG data or cache folders."""
import os
import sys

from qelozy_gui import (HOME, SERVICE, SERVICE_PORT, ServiceRoutes, Session, check, run,
                        stand_in_page)

TUNING = "USE_TCP_BASED;0;\r\nCONNECTION_OPEN_TIMEOUT;5000;\r\n"
REMOVED_TEXT = "Video has been removed from the content server!!!"
# The cookie is written by the page itself, so that the stand-in needs no header of its own; the
# page that shows it lists the cookies the view sends with its own address.
SET_PAGE = stand_in_page(
    "Set:Back", '<p id="c">waiting</p><script>document.cookie="qelo=kept; max-age=3600; path=/";'
    'document.getElementById("c").textContent="cookie written";</script>')
SHOW_PAGE = stand_in_page(
    "Show:Back", '<p id="c">reading</p><script>document.getElementById("c").textContent='
    '"cookies=[" + document.cookie + "]";</script>')
HOME_PAGE = stand_in_page(
    "Zy:Channels", '<p><a href="%s/set.php">Set</a></p><p><a href="%s/show.php">Show</a></p>'
    '<p><a href="qeloplay:gone|Gone">Gone</a></p>' % (SERVICE, SERVICE))


def files_under(folder):
    found = []
    for root, _, names in os.walk(folder):
        found.extend(os.path.join(root, name) for name in names)
    return found


def test():
    s = Session("page-data", accepted=True)
    cache = os.path.join(s.root, "xdg-cache")
    os.makedirs(cache)
    s.env["XDG_CACHE_HOME"] = cache
    s.start_stub_service(ServiceRoutes(
        {HOME: HOME_PAGE, SERVICE + "/set.php": SET_PAGE, SERVICE + "/show.php": SHOW_PAGE},
        tuning=TUNING, server_list=True,
        locations={"gone": "http://127.0.0.1:%d/videos/gone.flv" % SERVICE_PORT}))
    s.start()
    player_pid = s.pid_of("player")
    menu_pid = s.pid_of("menu")
    s.wait_trace("page-loaded", pid=menu_pid, detail=HOME)

    s.activate(s.find(menu_pid, "link", "Set"))
    s.wait_text(menu_pid, "cookie written")
    written = s.trace()[-1].ms
    s.press(menu_pid, "Back")
    s.wait_trace("page-loaded", pid=menu_pid, after=written, detail=HOME)

    # A video ends the menu process; the one after it reads the cookie.
    started = s.trace()[-1].ms
    s.activate(s.find(menu_pid, "link", "Gone"))
    shown = s.wait_trace("message", pid=player_pid, after=started)
    check(shown.detail.endswith("|" + REMOVED_TEXT), "message %r" % shown.detail)
    s.press(player_pid, "OK")
    menu_pid = s.pid_of("menu", after=shown.ms)
    s.wait_trace("page-loaded", pid=menu_pid, detail=HOME)
    s.activate(s.find(menu_pid, "link", "Show"))
    s.wait_text(menu_pid, "cookies=[")
    shown_cookies = [t for t in s.texts(menu_pid) if "cookies=[" in t]
    check(any("qelo=kept" in t for t in shown_cookies),
          "the cookie did not survive the video: %r" % shown_cookies)

    s.stop()
    outside = files_under(os.path.join(s.root, "xdg-data")) + files_under(cache)
    check(not outside, "written outside the data folder: %r" % outside)
    check(os.path.isfile(os.path.join(s.home, "pageview", "cookies.sqlite")),
          "no cookie store in the data folder")


if __name__ == "__main__":
    sys.exit(run(test))
