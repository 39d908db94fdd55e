"""Steps the myFavs tests share: the playlist files in the data folder, the playlists page's form,
the "Add to myFavs" links, the Yes/No questions before a deletion, the messages, the check that
every control lies within the window, and the check that hostile names ran no script."""
import os
import time

import pyatspi

from qelozy_gui import check, wait_until

TAKEN = "Please choose a different name for the playlist!!!"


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


def answer_question(s, pid, question, answer):
    """Waits for the Yes/No question with this text, checks that No is its default (what Enter
    answers), and answers it ("Yes" or "No")."""
    asked = time.monotonic() * 1000.0
    s.wait_text(pid, question)
    s.find(pid, "push button", "Yes")
    no = s.find(pid, "push button", "No")
    check(no.getState().contains(pyatspi.STATE_IS_DEFAULT), "No is not the default answer")
    s.press(pid, answer)
    told = s.wait_trace("question", pid=pid, after=asked)
    check(told.detail == "Zy|%s|%s" % (question, answer), "question %r" % told.detail)
    wait_until(lambda: not s.nodes(pid, "push button", "Yes"), 5, "the question to close")


def expect_message(s, pid, text, after):
    """Waits for the message box with this text (caption "Zy") and closes it."""
    shown = s.wait_trace("message", pid=pid, after=after)
    check(shown.detail == "Zy|" + text, "message %r, expected %r" % (shown.detail, text))
    s.press(pid, "OK")
    wait_until(lambda: not s.nodes(pid, "push button", "OK"), 5, "the message to close")


def check_within_window(s, pid, window, role, name=None, at_least=1):
    """Every node with this role (and name) lies inside the window's width: one the page pushed
    out to the right is not showing either, so the hidden ones are looked at too (those below the
    fold are within the width, and the page scrolls to them)."""
    width, _ = s.geometry(window)
    found = s.nodes(pid, role, name, showing=False)
    check(len(found) >= at_least, "%d %s %r, expected %d or more" % (len(found), role, name,
                                                                     at_least))
    for node in found:
        box = node.queryComponent().getExtents(pyatspi.WINDOW_COORDS)
        check(box.width > 0 and box.x >= 0 and box.x + box.width <= width,
              "%s %r lies at x=%d..%d, the window is %d wide" % (
                  role, node.name, box.x, box.x + box.width, width))
