"""Failures in the user's words: a link the resolver does not know, a stream location that
answers 404, and a stream that keeps breaking off (every resume fails); the menu comes back after
each. Stop while a stream opens against a server that never answers gives the menu back within
1.5 s."""
import os
import sys

from qelozy_gui import (HOME, SERVICE_PORT, ServiceRoutes, Session, check, make_flv, run,
                        stand_in_page)

# The curl transport reports any status but 200 as a missing video.
TUNING = "USE_TCP_BASED;0;\r\nCONNECTION_OPEN_TIMEOUT;5000;\r\n"
LINKS = (("unknown", "Unknown"), ("gone", "Gone"), ("cut", "Cut"), ("silent", "Silent"))


def cutting_server(s):
    """A stream server that announces a whole video, sends its first 40 % and hangs up; a resume
    (a Range request) gets its 206 head and nothing more. Returns the port."""
    video = make_flv(os.path.join(s.root, "cut.flv"), 6, "176x144", 15, 22050)
    data = open(video, "rb").read()

    def answer(connection, request):
        if b"Range: bytes=" in request:
            start = int(request.split(b"Range: bytes=")[1].split(b"-")[0])
            connection.sendall(b"HTTP/1.1 206 Partial Content\r\nContent-Range: bytes "
                               b"%d-%d/%d\r\nContent-Length: %d\r\n\r\n"
                               % (start, len(data) - 1, len(data), len(data) - start))
        else:
            connection.sendall(b"HTTP/1.1 200 OK\r\nContent-Length: %d\r\n\r\n"
                               % len(data) + data[:len(data) * 4 // 10])

    return s.stream_server(answer)


def stand_in(silent_port, cut_port):
    links = "".join('<p><a href="qeloplay:%s|%s">%s</a></p>' % (link, title, title)
                    for link, title in LINKS)
    return ServiceRoutes(
        {HOME: stand_in_page("Zy:Channels", links)}, tuning=TUNING, server_list=True,
        locations={"gone": "http://127.0.0.1:%d/videos/gone.flv" % SERVICE_PORT,
                   "cut": "http://127.0.0.1:%d/videos/cut.flv" % cut_port,
                   "silent": "http://127.0.0.1:%d/videos/silent.flv" % silent_port})


def answer_dialog(s, player_pid, text, after):
    """The player tells `text`; OK closes it and the menu comes back (its pid)."""
    shown = s.wait_trace("message", pid=player_pid, after=after)
    check(shown.detail.endswith("|" + text), "message %r instead of %r" % (shown.detail, text))
    s.press(player_pid, "OK")
    return s.pid_of("menu", after=shown.ms)


def test():
    s = Session("failures", accepted=True)
    silent_port = s.silent_server()
    cut_port = cutting_server(s)
    s.start_stub_service(stand_in(silent_port, cut_port))
    s.start()
    player_pid = s.pid_of("player")
    menu_pid = s.pid_of("menu")
    s.wait_trace("page-loaded", pid=menu_pid, detail=HOME)

    for label, text in (("Unknown", "Video removed from content server!!!"),
                        ("Gone", "Video has been removed from the content server!!!"),
                        ("Cut", "Network connectivity is very low!!! Please try after sometime.")):
        started = s.wait_trace("start", pid=menu_pid).ms
        s.activate(s.find(menu_pid, "link", label))
        menu_pid = answer_dialog(s, player_pid, text, started)
        s.wait_trace("page-loaded", pid=menu_pid, detail=HOME)

    started = s.wait_trace("start", pid=menu_pid).ms
    s.activate(s.find(menu_pid, "link", "Silent"))
    s.wait_trace("open-start", pid=player_pid, after=started, detail=str(silent_port))
    s.press(player_pid, "Stop")
    stop = s.wait_trace("stop", pid=player_pid, after=started)
    back = s.wait_trace("menu-start", pid=player_pid, after=stop.ms)
    check(back.ms - stop.ms <= 1500, "the menu came back %.0f ms after Stop" % (back.ms - stop.ms))
    menu_pid = s.pid_of("menu", after=stop.ms)
    s.wait_trace("page-loaded", pid=menu_pid, detail=HOME)
    check(not s.trace("message", pid=player_pid) or
          all(m.ms < stop.ms for m in s.trace("message", pid=player_pid)),
          "a stopped opening told the user about a failure")


if __name__ == "__main__":
    sys.exit(run(test))
