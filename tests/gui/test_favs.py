"""myFavs from the home page: "Add to myFavs" shows the playlists to pick one; a playlist created
through the page's form receives the video and its thumbnail. The playlist's page shows the row
with its picture; the row plays the video, and after playback the menu comes back on that playlist
page. A second video joins through the add mode; deleting videos one by one removes the playlist's
file, and deleting the last playlist shows the home page.

The helpers above test() serve the other myFavs tests too."""
import os
import subprocess
import sys
import time

import pyatspi

from qelozy_gui import Session, check, crop, run, wait_until

HOME = "/qelomedia3.0/GetHomePage.php"


# ---- shared by the myFavs tests ------------------------------------------------------------------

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


def wait_count(s, pid, role, name, count, timeout=15):
    """Waits until exactly `count` showing nodes have this role and name; returns them."""
    def counted():
        found = s.nodes(pid, role, name)
        return found if len(found) == count else None
    return wait_until(counted, timeout, "%d %s %r" % (count, role, name))


def wait_text(s, pid, text, timeout=15):
    """Waits until a showing node of the process holds `text`."""
    wait_until(lambda: any(text in t for t in s.texts(pid)), timeout, "the text %r" % text)


def type_into(s, node, text):
    """Clicks into a field of the page and types `text` as a user would."""
    box = node.queryComponent().getExtents(pyatspi.DESKTOP_COORDS)
    subprocess.run(["xdotool", "mousemove", str(box.x + box.width // 2),
                    str(box.y + box.height // 2), "click", "1"], check=True, env=s.env)
    wait_until(lambda: node.getState().contains(pyatspi.STATE_FOCUSED), 5, "the field's focus")
    subprocess.run(["xdotool", "type", "--delay", "30", text], check=True, env=s.env)
    try:
        wait_until(lambda: node.queryText().getText(0, -1) == text, 5, "the field")
    except Exception:
        check(False, "the field holds %r instead of %r" % (node.queryText().getText(0, -1), text))


def create_playlist(s, pid, name):
    """Types a name into the playlists page's form and presses its Create button."""
    type_into(s, s.find(pid, "entry", "New playlist name"), name)
    s.press(pid, "Create")


def add_to_favourites(s, pid, index=0):
    """Activates the index-th "Add to myFavs" link of the page shown; the add mode follows."""
    links = wait_until(lambda: (lambda found: found if len(found) > index else None)(
        s.nodes(pid, "link", "Add to myFavs")), 15, "Add to myFavs links")
    s.activate(links[index])
    s.find(pid, "entry", "New playlist name")
    if read_index(s):
        wait_text(s, pid, "Add to existing playlists:")


def check_no_script_ran(s, pid):
    """The scripts of the hostile names would retitle the page ("pwned:Back"), follow the link
    "qelofav:pwned" or open a dialog: none of that happened."""
    titles = [t.detail for t in s.trace("title", pid=pid)]
    links = [t.detail for t in s.trace("link", pid=pid)]
    check(not any("pwned" in t for t in titles), "a script set the title: %s" % titles)
    check(not any(l.startswith("qelofav:pwned") for l in links),
          "a script followed a link: %s" % links)
    check(not s.nodes(pid, "dialog") and not s.nodes(pid, "alert"), "a script opened a dialog")


def start_browsing(s):
    s.start()
    player_pid = s.pid_of("player")
    menu_pid = s.pid_of("menu")
    s.wait_trace("page-loaded", pid=menu_pid, detail=HOME + "?")
    return player_pid, menu_pid


# ---- this test -----------------------------------------------------------------------------------

def row_picture(s, pid, video_name):
    """The pixels left of the video's name link, where its thumbnail stands."""
    link = s.find(pid, "link", video_name)
    window = s.shown_window("QeloZyMenu")
    box = link.queryComponent().getExtents(pyatspi.WINDOW_COORDS)
    check(box.x >= 80, "no room for a thumbnail left of the name (x=%d)" % box.x)
    shot = s.screenshot(window)
    return crop(shot, box.x - 80, max(0, box.y + box.height // 2 - 20), 76, 40)


def colours(pixels):
    return len(set(pixels[i:i + 3] for i in range(0, len(pixels) - 2, 3)))


def test():
    s = Session("favs", accepted=True)
    s.start_service()
    player_pid, menu_pid = start_browsing(s)

    # 1. Add to myFavs, then a new playlist through the form.
    add_to_favourites(s, menu_pid, 0)
    s.find(menu_pid, "frame", "myFavs")
    create_playlist(s, menu_pid, "My Fav!")
    s.find(menu_pid, "link", "My Fav!")
    wait_text(s, menu_pid, "1 Videos")
    check(read_index(s) == "My+Fav%21$#$#", "index %r" % read_index(s))
    check(os.path.getsize(os.path.join(images_folder(s), "101.jpg")) > 0, "no thumbnail 101.jpg")
    with open(playlist_path(s, "My+Fav%21")) as f:
        record = f.read()
    check(record.startswith("videoid=testsrc|videoname=Test Source|") and
          record.endswith("##@@101$#$#"), "record %r" % record)

    # 2. The playlist's page: the row with its picture; the row plays the video, and the menu
    # comes back on this page.
    s.activate(s.find(menu_pid, "link", "My Fav!"))
    s.find(menu_pid, "frame", "myFavs: My+Fav%21")
    wait_text(s, menu_pid, "Playlist:")
    picture = row_picture(s, menu_pid, "Test Source")
    check(colours(picture) > 20, "the row's thumbnail is blank (%d colours)" % colours(picture))
    started = s.wait_trace("start", pid=menu_pid).ms
    s.activate(s.find(menu_pid, "link", "Test Source"))
    check(s.menu_exit(after=started) == "status=0", "the menu did not hand the video over")
    played = s.wait_trace("play-request", pid=player_pid, after=started)
    check(played.detail == "testsrc", "the player opened %r" % played.detail)
    s.wait_trace("first-frame", pid=player_pid, timeout=30, after=started)
    s.press(player_pid, "Stop")
    stopped = s.wait_trace("stop", pid=player_pid, after=started).ms
    menu_pid = s.pid_of("menu", after=stopped)
    s.find(menu_pid, "frame", "myFavs: My+Fav%21")
    s.find(menu_pid, "link", "Test Source")

    # 3. A second video through the add mode, then deleting videos and the playlist.
    s.menu_command(menu_pid, "Home")
    s.wait_trace("page-loaded", pid=menu_pid, detail=HOME, after=stopped)
    add_to_favourites(s, menu_pid, 1)
    s.activate(s.find(menu_pid, "link", "My Fav!"))
    wait_text(s, menu_pid, "2 Videos")
    check(os.path.getsize(os.path.join(images_folder(s), "102.jpg")) > 0, "no thumbnail 102.jpg")

    s.activate(s.find(menu_pid, "link", "My Fav!"))
    wait_count(s, menu_pid, "link", "Delete", 2)
    s.find(menu_pid, "link", "Moving Test Source")
    s.activate(s.nodes(menu_pid, "link", "Delete")[0])
    wait_count(s, menu_pid, "link", "Delete", 1)
    s.find(menu_pid, "link", "Moving Test Source")
    check(not s.nodes(menu_pid, "link", "Test Source"), "the deleted video is still shown")
    s.find(menu_pid, "frame", "myFavs: My+Fav%21")

    s.activate(s.find(menu_pid, "link", "Delete"))
    # No video left: no file, and the playlists page instead of an empty playlist.
    wait_until(lambda: not os.path.exists(playlist_path(s, "My+Fav%21")), 10,
               "the playlist file to go")
    s.find(menu_pid, "frame", "myFavs")
    wait_text(s, menu_pid, "0 Videos")
    deleted = time.monotonic() * 1000.0
    s.activate(s.find(menu_pid, "link", "Delete"))
    s.wait_trace("page-loaded", pid=menu_pid, detail=HOME, after=deleted)
    check(not os.path.exists(os.path.join(playlists_folder(s), "QeloPlayLists")),
          "the index is still there")
    left = set(os.listdir(playlists_folder(s))) - {"db", "idx"}
    check(not left, "playlist files left: %s" % sorted(left))


if __name__ == "__main__":
    sys.exit(run(test))
