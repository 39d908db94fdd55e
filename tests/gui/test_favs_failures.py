"""myFavs when the service fails: without the playlists page's text ("/Playlist.php") the home page
is shown; without the playlist page's styles ("/GetCSSforPlaylist.php") the channels page."""
import os
import sys
import time
import urllib.parse

from qelozy_gui import SERVICE_PORT, Session, check, run

SERVICE = "/qelomedia3.0"
HOME = SERVICE + "/GetHomePage.php"
CHANNELS = SERVICE + "/GetNewChannels.php"
GIF = b"GIF89a\x01\x00\x01\x00\x00\x00\x00;"


def stand_in(state):
    def answer(path):
        parts = urllib.parse.urlsplit(path)
        state["asked"].append(parts.path)
        if parts.path == HOME:
            return 200, "<html><head><title>Zy:Channels</title></head><body>Home</body></html>"
        if parts.path == CHANNELS:
            return 200, "<html><head><title>Channels:Back</title></head><body>All</body></html>"
        if parts.path == SERVICE + "/Playlist.php" and state["playlists"]:
            return 200, "<html><head><style>.hrefclass{}</style></head>"
        if parts.path in (SERVICE + "/img/Delete.gif", SERVICE + "/buff.gif"):
            return 200, GIF
        if parts.path == "/idx":  # the server list, asked for once the built-in one is used up
            return 200, "http://127.0.0.1:%d\r\n" % SERVICE_PORT
        return 404, ""
    return answer


def test():
    s = Session("favs-failures", accepted=True)
    playlists = os.path.join(s.home, "playlists")
    with open(os.path.join(playlists, "QeloPlayLists"), "w") as f:
        f.write("Fav$#$#")
    with open(os.path.join(playlists, "Fav"), "w") as f:
        f.write("videoid=v1|videoname=First|thumbimg=http://127.0.0.1/none.jpg|##@@101$#$#")
    state = {"playlists": False, "asked": []}
    s.start_stub_service(stand_in(state))
    s.start()
    menu_pid = s.pid_of("menu")
    s.wait_trace("page-loaded", pid=menu_pid, detail=HOME + "?")

    asked = time.monotonic() * 1000.0
    s.menu_command(menu_pid, "myFavs")
    loaded = s.wait_trace("page-loaded", pid=menu_pid, after=asked)
    check(loaded.detail.endswith(HOME), "after a failed /Playlist.php: %s" % loaded.detail)
    check(SERVICE + "/Playlist.php" in state["asked"], "the playlists page text was not asked")
    s.find(menu_pid, "frame", "Zy")

    state["playlists"] = True
    s.menu_command(menu_pid, "myFavs")
    s.find(menu_pid, "frame", "myFavs")
    asked = time.monotonic() * 1000.0
    s.activate(s.find(menu_pid, "link", "Fav"))
    loaded = s.wait_trace("page-loaded", pid=menu_pid, after=asked)
    check(loaded.detail.endswith(CHANNELS),
          "after a failed /GetCSSforPlaylist.php: %s" % loaded.detail)
    s.find(menu_pid, "frame", "Channels")


if __name__ == "__main__":
    sys.exit(run(test))
