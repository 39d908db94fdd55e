"""Failures in the user's words: a link the resolver does not know, a stream location that
answers 404, a stream that keeps breaking off (every resume fails), and an H.264 video without its
decoder configuration; the menu comes back after each. Stop while a stream opens against a server that never answers gives the menu back within
1.5 s."""
import os
import subprocess
import sys

from qelozy_gui import (HOME, SERVICE_PORT, ServiceRoutes, Session, check, make_flv, run,
                        stand_in_page)

# The curl transport reports any status but 200 as a missing video.
TUNING = "USE_TCP_BASED;0;\r\nCONNECTION_OPEN_TIMEOUT;5000;\r\n"
LINKS = (("unknown", "Unknown"), ("gone", "Gone"), ("cut", "Cut"), ("broken", "Broken"),
         ("silent", "Silent"))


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


def without_avc_configuration(path):
    """The FLV at `path` less its AVC decoder configuration tags (video codec 7, packet type 0)."""
    data = open(path, "rb").read()
    out = bytearray(data[:13])
    at = 13
    while at + 11 <= len(data):
        size = int.from_bytes(data[at + 1:at + 4], "big")
        end = at + 11 + size + 4
        body = data[at + 11:at + 11 + size]
        if not (data[at] == 9 and len(body) > 1 and body[0] & 0x0F == 7 and body[1] == 0):
            out += data[at:end]
        at = end
    return bytes(out)


def broken_server(s):
    """A stream server with an H.264 + AAC video whose decoder configuration is missing."""
    path = os.path.join(s.root, "broken-source.flv")
    subprocess.run(["ffmpeg", "-nostdin", "-y", "-loglevel", "error", "-f", "lavfi", "-i",
                    "testsrc=size=320x240:rate=25", "-f", "lavfi", "-i",
                    "sine=frequency=1000:sample_rate=44100", "-t", "3", "-c:v", "libx264",
                    "-pix_fmt", "yuv420p", "-c:a", "aac", "-f", "flv", path], check=True)
    data = without_avc_configuration(path)

    def answer(connection, request):
        connection.sendall(b"HTTP/1.1 200 OK\r\nContent-Length: %d\r\n\r\n" % len(data) + data)

    return s.stream_server(answer)


def stand_in(silent_port, cut_port, broken_port):
    links = "".join('<p><a href="qeloplay:%s|%s">%s</a></p>' % (link, title, title)
                    for link, title in LINKS)
    return ServiceRoutes(
        {HOME: stand_in_page("Zy:Channels", links)}, tuning=TUNING, server_list=True,
        locations={"gone": "http://127.0.0.1:%d/videos/gone.flv" % SERVICE_PORT,
                   "cut": "http://127.0.0.1:%d/videos/cut.flv" % cut_port,
                   "broken": "http://127.0.0.1:%d/videos/broken.flv" % broken_port,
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
    broken_port = broken_server(s)
    s.start_stub_service(stand_in(silent_port, cut_port, broken_port))
    s.start()
    player_pid = s.pid_of("player")
    menu_pid = s.pid_of("menu")
    s.wait_trace("page-loaded", pid=menu_pid, detail=HOME)

    for label, text in (("Unknown", "Video removed from content server!!!"),
                        ("Gone", "Video has been removed from the content server!!!"),
                        ("Cut", "Network connectivity is very low!!! Please try after sometime."),
                        ("Broken", "This video cannot be played "
                                   "(H.264: no decoder configuration record).")):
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
