"""Playlist names through the forms: renaming in the rename view moves the playlist (index entry,
file and page) and keeps its videos; a name already taken is refused with a message. Names with
'+', '%', '!', '&', blanks, non-ASCII letters and HTML metacharacters are stored form-encoded as
the form sent them, name their file, and show as typed on the pages, in the rename view and in the
title; the hostile ones (and a hostile video record) show as text and run no script. Names that
cannot be a playlist's are refused with the reason, and a 250-character name leaves every control
within the window."""
import os
import sys

import time

from favs_steps import (TAKEN, add_to_favourites, check_no_script_ran, check_within_window,
                        create_playlist, expect_message, playlist_path, read_index)
from qelozy_gui import Session, check, run, wait_until


def form_encoded(text):
    """What a form sends for `text`: these bytes as they are, a blank as '+', the rest %XX."""
    keep = b"*-._0123456789ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz"
    out = ""
    for byte in text.encode("utf-8"):
        out += chr(byte) if byte in keep else "+" if byte == 0x20 else "%%%02X" % byte
    return out


def rename(s, pid, row, new_name):
    """Types the new name into the row-th field of the rename view and presses its button."""
    s.activate(s.find(pid, "link", "Rename or delete playlists"))
    buttons = wait_until(lambda: s.nodes(pid, "push button", "Rename"), 15, "Rename buttons")
    fields = [e for e in s.nodes(pid, "entry") if e.name != "New playlist name"]
    check(len(fields) == len(buttons), "%d fields, %d buttons" % (len(fields), len(buttons)))
    s.type_into(fields[row], new_name)
    s.activate(buttons[row])


def test():
    s = Session("favs-names", accepted=True)
    s.start_service()
    _, _, menu_pid = s.start_browsing()

    # 4. Rename a playlist with a video through the rename view.
    add_to_favourites(s, menu_pid, 0)
    create_playlist(s, menu_pid, "Road")
    s.find(menu_pid, "link", "Road")
    rename(s, menu_pid, 0, "Road Trip!")
    s.find(menu_pid, "link", "Road Trip!")
    s.wait_text(menu_pid, "1 Videos")
    check(read_index(s) == "Road+Trip%21$#$#", "index %r" % read_index(s))
    check(not os.path.exists(playlist_path(s, "Road")), "the old file is still there")
    with open(playlist_path(s, "Road+Trip%21")) as f:
        check(f.read().startswith("videoid=testsrc|"), "the videos did not move")
    s.activate(s.find(menu_pid, "link", "Road Trip!"))
    s.find(menu_pid, "frame", "myFavs: Road Trip!")
    s.find(menu_pid, "link", "Test Source")

    # Onto a name that is taken: refused with a message, nothing changes.
    s.menu_command(menu_pid, "myFavs")
    create_playlist(s, menu_pid, "Other")
    s.find(menu_pid, "link", "Other")
    before = s.wait_trace("link", pid=menu_pid, detail="favlistcreate").ms
    rename(s, menu_pid, 1, "Road Trip!")
    shown = s.wait_trace("message", pid=menu_pid, after=before)
    check(shown.detail == "Zy|" + TAKEN, "message %r" % shown.detail)
    s.press(menu_pid, "OK")
    s.find(menu_pid, "link", "Other")
    check(read_index(s) == "Road+Trip%21$#$#Other$#$#", "index %r" % read_index(s))

    # 5. Names that need encoding and escaping, each created with a video; the title shows each as
    # typed.
    names = [
        "Caf\u00e9 \u00fcber 5\u20ac 100% +1!",  # xdotool types capitals with accents in lower case
        "<img src=x onerror=\"document.title='pwned:Back'\">",
        "\"><script>location='qelofav:pwned'</script>",
        "<svg onload=alert('pwned')> & x onmouseover=alert(1)",
    ]
    for name in names:
        s.menu_command(menu_pid, "Home")
        add_to_favourites(s, menu_pid, 1)
        create_playlist(s, menu_pid, name)
        s.find(menu_pid, "link", name)
        stored = form_encoded(name)
        check(os.path.exists(playlist_path(s, stored)), "no playlist file %r" % stored)
        check((stored + "$#$#") in read_index(s), "%r is not in the index" % stored)
        s.activate(s.find(menu_pid, "link", name))
        s.find(menu_pid, "frame", "myFavs: " + name)
    check(read_index(s) == "Road+Trip%21$#$#Other$#$#" +
          "".join(form_encoded(n) + "$#$#" for n in names), "index %r" % read_index(s))

    # The add mode and the rename view show them too, as typed; the rename fields are named.
    s.menu_command(menu_pid, "Home")
    add_to_favourites(s, menu_pid, 0)
    for name in names:
        s.find(menu_pid, "link", name)
    s.activate(s.find(menu_pid, "link", "Rename or delete playlists"))
    for name in names + ["Road Trip!"]:
        s.find(menu_pid, "entry", "New name for " + name)
        s.wait_text(menu_pid, name)
    shown = s.texts(menu_pid)
    for name in names + ["Road Trip!"]:
        check(form_encoded(name) not in shown, "the rename view shows %r" % form_encoded(name))

    # A hostile video in a hostile playlist: its page shows both as text.
    hostile = names[1]
    with open(playlist_path(s, form_encoded(hostile)), "a") as f:
        f.write("videoid=\" onmouseover=\"document.title='pwned:Back'|videoname=<img src=y "
                "onerror=\"location='qelofav:pwned'\">|##@@999$#$#")
    s.menu_command(menu_pid, "myFavs")
    s.activate(s.find(menu_pid, "link", hostile))
    s.find(menu_pid, "frame", "myFavs: " + hostile)
    s.wait_text(menu_pid, hostile)
    s.find(menu_pid, "link", "<img src=y onerror=\"location='qelofav:pwned'\">")
    s.find(menu_pid, "link", "Moving Test Source")
    for name in names[2:]:
        s.menu_command(menu_pid, "myFavs")
        s.activate(s.find(menu_pid, "link", name))
        s.find(menu_pid, "frame", "myFavs: " + name)
        s.wait_text(menu_pid, name)
    check_no_script_ran(s, menu_pid)
    messages = s.trace("message", pid=menu_pid)
    check(len(messages) == 1, "messages: %s" % messages)

    # 6. Names refused, each with its reason; nothing changes.
    index = read_index(s)
    too_long = "x" * 256
    refusals = [
        # (form: "create" or the rename row, name typed, message)
        ("create", "Other", TAKEN),
        ("create", "", "Please type a name for the playlist."),
        ("create", "db", '"db" is the name of one of the program\'s own files. ' + TAKEN),
        ("create", "..", '".." cannot be a file name. ' + TAKEN),
        ("create", too_long, "The name is too long: a playlist name may take 255 bytes when "
                             "stored, this one takes 256. " + TAKEN),
        (1, "", "Please type a name for the playlist."),
        (1, too_long, "The name is too long: a playlist name may take 255 bytes when stored, "
                      "this one takes 256. " + TAKEN),
    ]
    for form, name, message in refusals:
        s.menu_command(menu_pid, "myFavs")
        asked = time.monotonic() * 1000.0
        if form == "create" and name:
            create_playlist(s, menu_pid, name)
        elif form == "create":
            s.find(menu_pid, "entry", "New playlist name")
            s.press(menu_pid, "Create")
        elif name:
            rename(s, menu_pid, form, name)
        else:
            s.activate(s.find(menu_pid, "link", "Rename or delete playlists"))
            s.activate(wait_until(lambda: s.nodes(menu_pid, "push button", "Rename"), 15,
                                  "Rename buttons")[form])
        expect_message(s, menu_pid, message, asked)
        check(read_index(s) == index, "%r changed the index: %r" % (name, read_index(s)))

    # 7. A 250-character name without a break: every control stays within the window.
    long_name = "L" * 250
    s.menu_command(menu_pid, "Home")
    add_to_favourites(s, menu_pid, 0)
    create_playlist(s, menu_pid, long_name)
    s.find(menu_pid, "link", long_name)
    window = s.shown_window("QeloZyMenu")
    width, _ = s.geometry(window)
    check(width <= 480, "the window is %d wide" % width)
    views = [
        # (how to get there, (role, name, at least) of the controls)
        (lambda: s.menu_command(menu_pid, "myFavs"),
         [("link", long_name, 1), ("link", "Delete", 7), ("entry", "New playlist name", 1)]),
        (lambda: s.activate(s.find(menu_pid, "link", "Rename or delete playlists")),
         [("push button", "Rename", 7), ("link", "Delete", 7), ("entry", None, 8)]),
        (lambda: (s.menu_command(menu_pid, "myFavs"),
                  s.activate(s.find(menu_pid, "link", long_name))),
         [("link", "Test Source", 1), ("link", "Delete", 1)]),
    ]
    for show, controls in views:
        show()
        s.find(menu_pid, controls[0][0], controls[0][1])
        for role, name, at_least in controls:
            check_within_window(s, menu_pid, window, role, name, at_least)
    s.find(menu_pid, "frame", "myFavs: " + long_name)


if __name__ == "__main__":
    sys.exit(run(test))
