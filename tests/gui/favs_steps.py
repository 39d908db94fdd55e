"""Steps the myFavs tests share: the playlist files in the data folder, the playlists page's form,
the "Add to myFavs" links, and the check that hostile names ran no script."""
import os

from qelozy_gui import check, wait_until


def playlists_folder(s):
    return os.path.join(s.home, "playlists")


def images_folder(s):
    return os.path.join(s.home, "images")


def read_index(s):
    try:
        with open(os.path.join(playlists_folder(s), "QeloPlayLists"), "rb") as f:
            return f.read().decode("utf-8", "replace")
    except OSError:
        return ""


def playlist_path(s, stored):
    return os.path.join(playlists_folder(s), stored)


def create_playlist(s, pid, name):
    """Types a name into the playlists page's form and presses its Create button."""
    s.type_into(s.find(pid, "entry", "New playlist name"), name)
    s.press(pid, "Create")


def add_to_favourites(s, pid, index=0):
    """Activates the index-th "Add to myFavs" link of the page shown; the add mode follows."""
    links = wait_until(lambda: (lambda found: found if len(found) > index else None)(
        s.nodes(pid, "link", "Add to myFavs")), 15, "Add to myFavs links")
    s.activate(links[index])
    s.find(pid, "entry", "New playlist name")
    if read_index(s):
        s.wait_text(pid, "Add to existing playlists:")


def check_no_script_ran(s, pid):
    """The scripts of the hostile names would retitle the page ("pwned:Back"), follow the link
    "qelofav:pwned" or open a dialog: none of that happened."""
    titles = [t.detail for t in s.trace("title", pid=pid)]
    links = [t.detail for t in s.trace("link", pid=pid)]
    check(not any("pwned" in t for t in titles), "a script set the title: %s" % titles)
    check(not any(l.startswith("qelofav:pwned") for l in links),
          "a script followed a link: %s" % links)
    check(not s.nodes(pid, "dialog") and not s.nodes(pid, "alert"), "a script opened a dialog")
