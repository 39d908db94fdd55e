"""Playlist names through the forms: renaming in the rename view moves the playlist (index entry,
file and page) and keeps its videos; a name already taken is refused with a message. Names with
'+', '%', '!', blanks, non-ASCII letters and HTML metacharacters are stored form-encoded as the
form sent them, name their file, show as typed on the pages and as stored in the title; the
hostile ones (and a hostile video record) show as text and run no script."""
import os
import sys

from favs_steps import (add_to_favourites, check_no_script_ran, create_playlist, playlist_path,
                        read_index)
from qelozy_gui import Session, check, run, wait_until

TAKEN = "Please choose a different name for the playlist!!!"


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
    s.find(menu_pid, "frame", "myFavs: Road+Trip%21")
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

    # 5. Names that need encoding and escaping, each created with a video.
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
    check(read_index(s) == "Road+Trip%21$#$#Other$#$#" +
          "".join(form_encoded(n) + "$#$#" for n in names), "index %r" % read_index(s))

    # The add mode and the rename view show them too.
    s.menu_command(menu_pid, "Home")
    add_to_favourites(s, menu_pid, 0)
    for name in names:
        s.find(menu_pid, "link", name)
    s.activate(s.find(menu_pid, "link", "Rename or delete playlists"))
    for name in names:
        s.wait_text(menu_pid, form_encoded(name))

    # A hostile video in a hostile playlist: its page shows both as text.
    hostile = names[1]
    with open(playlist_path(s, form_encoded(hostile)), "a") as f:
        f.write("videoid=\" onmouseover=\"document.title='pwned:Back'|videoname=<img src=y "
                "onerror=\"location='qelofav:pwned'\">|##@@999$#$#")
    s.menu_command(menu_pid, "myFavs")
    s.activate(s.find(menu_pid, "link", hostile))
    s.find(menu_pid, "frame", "myFavs: " + form_encoded(hostile))
    s.wait_text(menu_pid, hostile)
    s.find(menu_pid, "link", "<img src=y onerror=\"location='qelofav:pwned'\">")
    s.find(menu_pid, "link", "Moving Test Source")
    for name in names[2:]:
        s.menu_command(menu_pid, "myFavs")
        s.activate(s.find(menu_pid, "link", name))
        s.find(menu_pid, "frame", "myFavs: " + form_encoded(name))
        s.wait_text(menu_pid, name)
    check_no_script_ran(s, menu_pid)
    messages = s.trace("message", pid=menu_pid)
    check(len(messages) == 1, "messages: %s" % messages)


if __name__ == "__main__":
    sys.exit(run(test))
