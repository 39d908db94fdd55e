"""myFavs when the service fails: without the playlists page's text ("/Playlist.php") the home page
is shown; without the playlist page's styles ("/GetCSSforPlaylist.php") the channels page."""
import os
import sys
import time

from favs_steps import playlists_folder
from qelozy_gui import HOME, SERVICE, ServiceRoutes, Session, check, run, stand_in_page

CHANNELS = SERVICE + "/GetNewChannels.php"
PLAYLISTS = SERVICE + "/Playlist.php"


def test():
    s = Session("favs-failures", accepted=True)
    with open(os.path.join(playlists_folder(s), "QeloPlayLists"), "w") as f:
        f.write("Fav$#$#")
    with open(os.path.join(playlists_folder(s), "Fav"), "w") as f:
        f.write("videoid=v1|videoname=First|thumbimg=http://127.0.0.1/none.jpg|##@@101$#$#")
    # No playlists page text until the second myFavs.
    routes = ServiceRoutes({HOME: stand_in_page("Zy:Channels", "Home"),
                            CHANNELS: stand_in_page("Channels:Back", "All")},
                           gifs=(SERVICE + "/img/Delete.gif", SERVICE + "/buff.gif"),
                           server_list=True)
    s.start_stub_service(routes)
    s.start()
    menu_pid = s.pid_of("menu")
    s.wait_trace("page-loaded", pid=menu_pid, detail=HOME + "?")

    asked = time.monotonic() * 1000.0
    s.menu_command(menu_pid, "myFavs")
    loaded = s.wait_trace("page-loaded", pid=menu_pid, after=asked)
    check(loaded.detail.endswith(HOME), "after a failed /Playlist.php: %s" % loaded.detail)
    check(PLAYLISTS in routes.asked, "the playlists page text was not asked")
    s.find(menu_pid, "frame", "Zy")

    routes.pages[PLAYLISTS] = "<html><head><style>.hrefclass{}</style></head>"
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
