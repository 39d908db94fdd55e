"""A stream that slows down during playback: once the fast part has played, the player goes back to
buffering and the name bar shows the queue filling up again, a percentage that moves at least
twice a second, while the video stays on screen; Stop still ends it at once. A stream that then
all but stops (a byte now and then) leaves no percentage standing in the name bar: the video's
name comes back."""
import os
import sys
import time

from qelozy_gui import (HOME, ServiceRoutes, Session, check, make_flv, run, stand_in_page,
                        wait_until)

# A preload well within the fast part.
TUNING = "USE_TCP_BASED;1;\r\nINITIAL_PRELOAD;65536;\r\n"
SECONDS = 30
FAST_SHARE = 0.5  # of the file, sent at once
SLOW_SHARE = 0.4  # of the stream's own rate, for the rest


def slowing_server(s):
    """Serves a video: its first half at once, then the rest in small pieces at less than the
    video's own rate. Returns the port."""
    # Many small packets per second, so that the queue of 600 holds only a few seconds.
    video = make_flv(os.path.join(s.root, "slow.flv"), SECONDS, "96x64", 30, 44100)
    data = open(video, "rb").read()
    fast = int(len(data) * FAST_SHARE)
    piece = 512
    interval = piece / (len(data) / SECONDS * SLOW_SHARE)

    def answer(connection, request):
        connection.sendall(b"HTTP/1.1 200 OK\r\nContent-Length: %d\r\n\r\n" % len(data)
                           + data[:fast])
        for at in range(fast, len(data), piece):
            time.sleep(interval)
            connection.sendall(data[at:at + piece])

    return s.stream_server(answer)


def trickling_server(s):
    """Serves a video: its first part at once, then a byte every half second (the connection lives,
    the queue does not move). Returns the port."""
    video = make_flv(os.path.join(s.root, "trickle.flv"), 20, "96x64", 60, 44100)
    data = open(video, "rb").read()
    fast = int(len(data) * 0.5)

    def answer(connection, request):
        connection.sendall(b"HTTP/1.1 200 OK\r\nContent-Length: %d\r\n\r\n" % len(data)
                           + data[:fast])
        for at in range(fast, len(data)):
            time.sleep(0.5)
            connection.sendall(data[at:at + 1])

    return s.stream_server(answer)


def stand_in(slow_port, trickle_port):
    links = ('<p><a href="qeloplay:slow|Slow video">Slow</a></p>'
             '<p><a href="qeloplay:trickle|Trickle video">Trickle</a></p>')
    return ServiceRoutes(
        {HOME: stand_in_page("Zy:Channels", links)}, tuning=TUNING,
        locations={"slow": "http://127.0.0.1:%d/videos/slow.flv" % slow_port,
                   "trickle": "http://127.0.0.1:%d/videos/trickle.flv" % trickle_port})


def percent_labels(s, pid):
    return [n.name for n in s.nodes(pid, "label") if "%" in (n.name or "")]


def test():
    s = Session("rebuffer", accepted=True)
    s.start_stub_service(stand_in(slowing_server(s), trickling_server(s)))
    s.start()
    player_pid = s.pid_of("player")
    menu_pid = s.pid_of("menu")
    s.wait_trace("page-loaded", pid=menu_pid, detail=HOME)
    started = s.wait_trace("start", pid=menu_pid).ms
    s.activate(s.find(menu_pid, "link", "Slow"))
    shown = s.wait_trace("video-shown", pid=player_pid, after=started, timeout=30)

    # The fast half plays; then the queue runs low and fills again, shown in the name bar.
    def namebar():
        return [t for t in s.trace("progress", pid=player_pid)
                if t.ms > shown.ms and t.detail.endswith(" namebar")]
    deadline = time.time() + SECONDS
    while len(namebar()) < 4 and time.time() < deadline:
        time.sleep(0.2)
    steps = namebar()
    check(len(steps) >= 4, "no rebuffering progress in the name bar: %s" % steps)
    check(all("%" in t.detail for t in steps), "progress without a percentage: %s" % steps)
    gaps = [b.ms - a.ms for a, b in zip(steps, steps[1:])]
    check(max(gaps) <= 1000, "the name bar's progress stood still for %.0f ms" % max(gaps))
    check(s.find(player_pid, "push button", "Stop") is not None, "the video left the screen")

    s.press(player_pid, "Stop")
    stop = s.wait_trace("stop", pid=player_pid, after=shown.ms)
    back = s.wait_trace("menu-start", pid=player_pid, after=stop.ms)
    check(back.ms - stop.ms <= 1500, "the menu came back %.0f ms after Stop" % (back.ms - stop.ms))

    # The trickle: the first part plays, the player buffers again and its percentage stands
    # still; the name bar goes back to the video's name instead of showing it.
    menu_pid = s.pid_of("menu", after=back.ms)
    s.activate(s.find(menu_pid, "link", "Trickle"))
    shown = s.wait_trace("video-shown", pid=player_pid, after=back.ms, timeout=30)
    standing = wait_until(lambda: percent_labels(s, player_pid), 30,
                          "the name bar to show the buffering again")
    since = time.monotonic()
    wait_until(lambda: not percent_labels(s, player_pid), 4,
               "the standing percentage %s to leave the name bar" % standing)
    check(time.monotonic() - since >= 0.5, "the percentage did not show at all")
    s.find(player_pid, "label", "Trickle video", timeout=1)
    check(s.find(player_pid, "push button", "Pause") is not None, "the video left the screen")
    check(not s.trace("menu-start", pid=player_pid)[-1].ms > shown.ms, "the video ended")


if __name__ == "__main__":
    sys.exit(run(test))
