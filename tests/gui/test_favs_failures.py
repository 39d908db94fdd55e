"""myFavs when the service fails: the playlists are local, so without the playlists page's text
("/Playlist.php"), without the playlist page's styles ("/GetCSSforPlaylist.php") and with the
service stopped altogether, the pages are shown with the program's own start and styles: the
playlists with the create form and the rename link, a playlist with its videos. A playlist can
still be made."""
import os
import sys
import time

from favs_steps import create_playlist, playlists_folder, read_index
from qelozy_gui import (HOME, SERVICE, ServiceRoutes, Session, check, run, stand_in_page,
                        wait_until)

CHANNELS = SERVICE + "/GetNewChannels.php"
PLAYLISTS = SERVICE + "/Playlist.php"
STYLES = SERVICE + "/GetCSSforPlaylist.php"


def stop_stub_service(s):
    for server, thread in s.stubs:
        server.shutdown()
        server.server_close()
        thread.join(5)
    s.stubs = []


def find_past_no_server(s, pid, role, name):
    """Finds the node; the one "no server is reachable" message of a run, should it come up on
    the way, is closed (it belongs to the server list, not to myFavs)."""
    def found():
        if s.nodes(pid, "push button", "OK"):
            s.press(pid, "OK")
        return next(s.matching(pid, role, name), None)
    return wait_until(found, 20, "%s %r" % (role, name), interval=0.3)


def test():
    s = Session("favs-failures", accepted=True)
    with open(os.path.join(playlists_folder(s), "QeloPlayLists"), "w") as f:
        f.write("Fav$#$#")
    with open(os.path.join(playlists_folder(s), "Fav"), "w") as f:
        f.write("videoid=v1|videoname=First|thumbimg=http://127.0.0.1/none.jpg|##@@101$#$#")
    # Neither the playlists page's text nor the playlist page's styles.
    routes = ServiceRoutes({HOME: stand_in_page("Zy:Channels", "Home"),
                            CHANNELS: stand_in_page("Channels:Back", "All")},
                           gifs=(SERVICE + "/img/Delete.gif", SERVICE + "/buff.gif"),
                           server_list=True)
    s.start_stub_service(routes)
    s.start()
    menu_pid = s.pid_of("menu")
    s.wait_trace("page-loaded", pid=menu_pid, detail=HOME + "?")

    # Each row: the service's state, then the pages of myFavs as they must stay.
    for state in ("texts missing", "stopped"):
        if state == "stopped":
            stop_stub_service(s)
        asked = time.monotonic() * 1000.0
        s.menu_command(menu_pid, "myFavs")
        find_past_no_server(s, menu_pid, "entry", "New playlist name")
        s.find(menu_pid, "frame", "myFavs")
        s.find(menu_pid, "push button", "Create")
        s.find(menu_pid, "link", "Rename or delete playlists")
        s.activate(s.find(menu_pid, "link", "Fav"))
        find_past_no_server(s, menu_pid, "link", "First")
        s.find(menu_pid, "frame", "myFavs: Fav")
        s.find(menu_pid, "link", "Delete")
        left = [t.detail for t in s.trace("before-navigate", pid=menu_pid) if t.ms > asked]
        check(not left, "%s: myFavs was left for %s" % (state, left))
    check(PLAYLISTS in routes.asked and STYLES in routes.asked, "the service texts were not asked")

    # Offline, a playlist is still made through the program's own form.
    s.menu_command(menu_pid, "myFavs")
    create_playlist(s, menu_pid, "Later")
    s.find(menu_pid, "link", "Later")
    check(read_index(s) == "Fav$#$#Later$#$#", "index %r" % read_index(s))


if __name__ == "__main__":
    sys.exit(run(test))
