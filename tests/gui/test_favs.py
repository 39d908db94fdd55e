"""myFavs from the home page: "Add to myFavs" shows the playlists to pick one; a playlist created
through the page's form receives the video and its thumbnail. The playlist's page shows the row
with its picture; the row plays the video, and after playback the menu comes back on that playlist
page. A second video joins through the add mode, the same one again is refused; every add names
the video and confirms it on the page. Each deletion asks first (No keeps everything); deleting
videos one by one removes the playlist's file, and deleting the last playlist shows the home page.
"""
import os
import sys
import time

import pyatspi

from favs_steps import (add_to_favourites, answer_question, create_playlist, expect_message,
                        images_folder, playlist_path, playlists_folder, read_index)
from qelozy_gui import HOME, Session, check, crop, run, wait_until


def row_picture(s, pid, video_name):
    """The pixels left of the video's name link, where its thumbnail stands (the thumbnail's
    own link carries the video's name too: the name link is the one further right)."""
    s.find(pid, "link", video_name)
    boxes = [node.queryComponent().getExtents(pyatspi.WINDOW_COORDS)
             for node in s.nodes(pid, "link", video_name)]
    box = max(boxes, key=lambda b: b.x)
    x, y, height = box.x, box.y, box.height
    window = s.shown_window("QeloZyMenu")
    check(x >= 80, "no room for a thumbnail left of the name (x=%d)" % x)
    shot = s.screenshot(window)
    return crop(shot, x - 80, max(0, y + height // 2 - 20), 76, 40)


def colours(pixels):
    return len(set(pixels[i:i + 3] for i in range(0, len(pixels) - 2, 3)))


def test():
    s = Session("favs", accepted=True)
    s.start_service()
    _, player_pid, menu_pid = s.start_browsing()

    # 1. Add to myFavs, then a new playlist through the form.
    add_to_favourites(s, menu_pid, 0)
    s.find(menu_pid, "frame", "myFavs")
    s.wait_text(menu_pid, 'Adding "Test Source": choose a playlist or make a new one.')
    create_playlist(s, menu_pid, "My Fav!")
    s.find(menu_pid, "link", "My Fav!")
    s.wait_text(menu_pid, "1 Videos")
    s.wait_text(menu_pid, "Added to My Fav!.")
    check(read_index(s) == "My+Fav%21$#$#", "index %r" % read_index(s))
    check(os.path.getsize(os.path.join(images_folder(s), "101.jpg")) > 0, "no thumbnail 101.jpg")
    with open(playlist_path(s, "My+Fav%21")) as f:
        record = f.read()
    check(record.startswith("videoid=testsrc|videoname=Test Source|") and
          record.endswith("##@@101$#$#"), "record %r" % record)

    # 2. The playlist's page: the row with its picture; the row plays the video, and the menu
    # comes back on this page.
    s.activate(s.find(menu_pid, "link", "My Fav!"))
    s.find(menu_pid, "frame", "myFavs: My Fav!")
    s.wait_text(menu_pid, "Playlist:")
    # Its controls are named for a screen reader: the table, the thumbnail's link, the delete.
    s.find(menu_pid, "table", "Playlist My Fav!")
    s.find(menu_pid, "link", "Play Test Source")
    s.find(menu_pid, "link", "Delete")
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
    s.find(menu_pid, "frame", "myFavs: My Fav!")
    s.find(menu_pid, "link", "Test Source")

    # 3. A second video through the add mode, then deleting videos and the playlist.
    s.menu_command(menu_pid, "Home")
    s.wait_trace("page-loaded", pid=menu_pid, detail=HOME, after=stopped)
    add_to_favourites(s, menu_pid, 1)
    s.wait_text(menu_pid, 'Adding "Moving Test Source": choose a playlist or make a new one.')
    s.activate(s.find(menu_pid, "link", "My Fav!"))
    s.wait_text(menu_pid, "2 Videos")
    s.wait_text(menu_pid, "Added to My Fav!.")
    check(os.path.getsize(os.path.join(images_folder(s), "102.jpg")) > 0, "no thumbnail 102.jpg")

    # The same video again: refused with a message, nothing added, no thumbnail number used.
    s.menu_command(menu_pid, "Home")
    add_to_favourites(s, menu_pid, 1)
    asked = time.monotonic() * 1000.0
    s.activate(s.find(menu_pid, "link", "My Fav!"))
    expect_message(s, menu_pid, "This video is already in My Fav!.", asked)
    s.wait_text(menu_pid, "2 Videos")
    check(not any("Added to" in t for t in s.texts(menu_pid)), "a refused add was confirmed")
    with open(playlist_path(s, "My+Fav%21")) as f:
        two = f.read()
    check(two.count("$#$#") == 2, "playlist %r" % two)
    check(not os.path.exists(os.path.join(images_folder(s), "103.jpg")), "a thumbnail was fetched")

    # Each deletion asks; No (the default) keeps everything.
    s.activate(s.find(menu_pid, "link", "My Fav!"))
    s.wait_count(menu_pid, "link", "Delete", 2)
    s.find(menu_pid, "link", "Moving Test Source")
    video_question = 'Delete the video "Test Source" from the playlist "My Fav!"?'
    refusals = [
        # (the page's menu command or None for the playlist page, question, a link that stays)
        (None, video_question, "Test Source"),
        ("myFavs", 'Delete the playlist "My Fav!" and its 2 videos?', "My Fav!"),
    ]
    for command, question, kept in refusals:
        if command:
            s.menu_command(menu_pid, command)
            s.wait_text(menu_pid, "2 Videos")
        s.activate(s.nodes(menu_pid, "link", "Delete")[0])
        answer_question(s, menu_pid, question, "No")
        s.find(menu_pid, "link", kept)
        with open(playlist_path(s, "My+Fav%21")) as f:
            check(f.read() == two, "No changed the playlist")
        check(read_index(s) == "My+Fav%21$#$#", "No changed the index: %r" % read_index(s))

    s.activate(s.find(menu_pid, "link", "My Fav!"))
    s.wait_count(menu_pid, "link", "Delete", 2)
    s.activate(s.nodes(menu_pid, "link", "Delete")[0])
    answer_question(s, menu_pid, video_question, "Yes")
    s.wait_count(menu_pid, "link", "Delete", 1)
    s.find(menu_pid, "link", "Moving Test Source")
    check(not s.nodes(menu_pid, "link", "Test Source"), "the deleted video is still shown")
    s.find(menu_pid, "frame", "myFavs: My Fav!")

    s.activate(s.find(menu_pid, "link", "Delete"))
    answer_question(s, menu_pid,
                    'Delete the video "Moving Test Source" from the playlist "My Fav!"?', "Yes")
    # No video left: no file, and the playlists page instead of an empty playlist.
    wait_until(lambda: not os.path.exists(playlist_path(s, "My+Fav%21")), 10,
               "the playlist file to go")
    s.find(menu_pid, "frame", "myFavs")
    s.wait_text(menu_pid, "0 Videos")
    deleted = time.monotonic() * 1000.0
    s.activate(s.find(menu_pid, "link", "Delete"))
    answer_question(s, menu_pid, 'Delete the playlist "My Fav!" and its 0 videos?', "Yes")
    s.wait_trace("page-loaded", pid=menu_pid, detail=HOME, after=deleted)
    check(not os.path.exists(os.path.join(playlists_folder(s), "QeloPlayLists")),
          "the index is still there")
    left = set(os.listdir(playlists_folder(s))) - {"db", "idx"}
    check(not left, "playlist files left: %s" % sorted(left))


if __name__ == "__main__":
    sys.exit(run(test))
