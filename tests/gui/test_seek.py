"""Seeking in the playback screen: the seek keys and the seek bar of the 60-second moving test
source. Right three times goes 30 s on: the position line says so and the picture is the video's at
that time (compared with the ffmpeg command's decode of the same file, not by reading digits);
setting the bar's value through the accessibility tree to 50 s does the same. A video played from
a playlist and stopped part way is offered again from there ("Resume at m:ss" in its row). The live
stream shows no bar."""
import os
import re
import subprocess
import sys
import time

from qelozy_gui import CONTENT, HOME, Session, check, crop, run, wait_until

VIDEO = os.path.join(CONTENT, "videos", "testsrc2.flv")
# Brighter than the black around the picture (sum of the three channels).
LIT = 90
# Pictures of the file are looked for this far (seconds) around the position shown.
SEARCH = 2.5


def picture_box(shot, area):
    """The lit part of the video area `area` (x, y, w, h) of a screenshot, as (x, y, w, h)."""
    width, _, data = shot
    ax, ay, aw, ah = area
    xs, ys = [], []
    for y in range(ay, ay + ah, 2):
        row = data[(y * width + ax) * 3:(y * width + ax + aw) * 3]
        lit = [x for x in range(0, aw, 2) if sum(row[x * 3:x * 3 + 3]) > LIT]
        if lit:
            xs += (lit[0], lit[-1])
            ys.append(y)
    check(xs, "no picture shows")
    return ax + min(xs), min(ys), max(xs) - min(xs) + 1, max(ys) - min(ys) + 1


def decoded_frames(start, seconds, w, h):
    """The file's pictures from `start` on for `seconds`, each scaled to w x h: [(time, rgb)]."""
    out = subprocess.run(["ffmpeg", "-nostdin", "-hide_banner", "-loglevel", "info", "-ss",
                          "%.3f" % start, "-i", VIDEO, "-t", "%.3f" % seconds, "-an", "-vf",
                          "scale=%d:%d:flags=bilinear,showinfo" % (w, h), "-f", "rawvideo",
                          "-pix_fmt", "rgb24", "-"], capture_output=True, check=True)
    times = [float(t) for t in re.findall(r"pts_time:([0-9.]+)", out.stderr.decode())]
    size = w * h * 3
    pictures = [out.stdout[i:i + size] for i in range(0, len(out.stdout), size)]
    check(pictures and len(times) == len(pictures), "ffmpeg decoded no pictures")
    return [(start + t, p) for t, p in zip(times, pictures)]


def sampled_difference(a, b, step=29):
    count = min(len(a), len(b))
    return sum(abs(a[i] - b[i]) for i in range(0, count, step)) / max(1, len(range(0, count, step)))


def check_picture_at(s, window, area, seconds, what):
    """The picture in the window is the file's within a second of `seconds`."""
    shot = s.screenshot(window, os.environ.get("QELOZY_GUI_SHOTS") and
                        os.path.join(os.environ["QELOZY_GUI_SHOTS"], "seek-%s.png" % what))
    x, y, w, h = picture_box(shot, area)
    shown = crop(shot, x, y, w, h)
    start = max(0.0, seconds - SEARCH)
    scores = sorted((sampled_difference(shown, picture), at)
                    for at, picture in decoded_frames(start, 2 * SEARCH, w, h))
    best, at = scores[0]
    typical = scores[len(scores) // 2][0]
    check(best < typical / 2, "%s: the picture is like none of the file's around %.1f s "
          "(best %.1f, typical %.1f)" % (what, seconds, best, typical))
    check(abs(at - seconds) <= 1.0, "%s: the picture is the file's at %.2f s, not at %.1f s"
          % (what, at, seconds))


def position(s, pid):
    """The seek bar (showing) and the seconds its position line reads."""
    bar = s.find(pid, "slider", "Position")
    lines = [t for t in s.texts(pid) if re.fullmatch(r"\d+:\d\d / 1:00", t or "")]
    check(lines, "no position line of a minute-long video")
    minutes, seconds = lines[0].split(" / ")[0].split(":")
    return bar, int(minutes) * 60 + int(seconds)


def reading_within(s, pid, low, high):
    """The position line's seconds when they lie within [low, high] (low > 0), else None."""
    seconds = position(s, pid)[1]
    return seconds if low <= seconds <= high else None


def stored_playlist(s, name, record):
    """A playlist of one video in the data folder, as the program stores it."""
    folder = os.path.join(s.home, "playlists")
    os.makedirs(folder, exist_ok=True)
    with open(os.path.join(folder, "QeloPlayLists"), "w") as index:
        index.write(name + "$#$#")
    with open(os.path.join(folder, name), "w") as playlist:
        playlist.write(record + "$#$#")
    return os.path.join(folder, name)


def test():
    s = Session("seek", accepted=True)
    playlist = stored_playlist(
        s, "Seeking", "videoid=testsrc2|videoname=Moving Test Source|thumbimg=|duration=60##@@101")
    s.start_service()
    _, player_pid, menu_pid = s.start_browsing()

    s.play_first_video(menu_pid, player_pid, link="Moving Test Source")
    window = s.shown_window("QeloZy")
    subprocess.run(["xdotool", "windowfocus", "--sync", str(window)], check=True, env=s.env)
    area = s.extents(player_pid, "drawing area", "Video")
    bar, start = position(s, player_pid)
    check(start < 5, "the video starts at %d s" % start)

    # Three jumps of 10 s add up (the later presses start from the pending target).
    for _ in range(3):
        s.key("Right")
    jumped = wait_until(lambda: reading_within(s, player_pid, 30, start + 33), 10,
                        "the position line at about 30 s")
    # The video plays on from there (the line follows the pictures, not only the target).
    wait_until(lambda: position(s, player_pid)[1] > jumped, 10, "playing on after the jump")
    s.key("space")
    s.find(player_pid, "push button", "Play")
    time.sleep(1.0)
    shown = bar.queryValue().currentValue
    check(29 <= shown <= start + 36, "the bar stands at %.1f s after three jumps" % shown)
    check_picture_at(s, window, area, shown, "keys")

    # The bar set through its value interface: paused, the picture at 50 s shows.
    bar.queryValue().currentValue = 50.0
    wait_until(lambda: position(s, player_pid)[1] == 50, 10, "the position line at 50 s")
    time.sleep(1.0)
    check_picture_at(s, window, area, bar.queryValue().currentValue, "bar")

    # Home goes back to the start.
    s.key("Home")
    wait_until(lambda: position(s, player_pid)[1] <= 1, 10, "the position line at the start")

    # Played from a playlist and stopped at about 20 s: the row offers to resume there.
    stopped = s.trace()[-1].ms
    s.press(player_pid, "Stop")
    menu_pid = s.pid_of("menu", after=stopped)
    s.wait_trace("page-loaded", pid=menu_pid, after=stopped)
    s.menu_command(menu_pid, "myFavs")
    s.activate(s.find(menu_pid, "link", "Seeking"))
    s.find(menu_pid, "frame", "myFavs: Seeking")
    check(not s.nodes(menu_pid, "link", contains="Resume at"), "a video never played offers to "
          "resume")
    s.play_first_video(menu_pid, player_pid, link="Moving Test Source")
    s.key("Right")
    s.key("Right")
    wait_until(lambda: reading_within(s, player_pid, 20, 26), 10,
               "the position line at about 20 s")
    # Stopped once it plays on from there.
    at = wait_until(lambda: reading_within(s, player_pid, 21, 28), 10, "playing on after 20 s")
    stopped = s.trace()[-1].ms
    s.press(player_pid, "Stop")
    menu_pid = s.pid_of("menu", after=stopped)
    offer = s.find(menu_pid, "link", contains="Resume at 0:")
    resume = int(offer.name.split(":")[-1])
    check(at <= resume <= at + 2, "stopped at %d s, offered to resume at %d s" % (at, resume))
    with open(playlist) as record:
        check(record.read().startswith("resumeat=%d|videoid=testsrc2|" % resume),
              "the playlist does not keep the point")
    s.play_first_video(menu_pid, player_pid, link=offer.name)
    _, first = position(s, player_pid)
    check(resume <= first <= resume + 3, "resumed at %d s, not at %d s" % (first, resume))

    # A live stream has no duration to seek in: no bar.
    stopped = s.trace()[-1].ms
    s.press(player_pid, "Stop")
    menu_pid = s.pid_of("menu", after=stopped)
    s.find(menu_pid, "frame", "myFavs: Seeking")
    s.menu_command(menu_pid, "Home")
    s.wait_trace("page-loaded", pid=menu_pid, detail=HOME, after=stopped)
    s.play_first_video(menu_pid, player_pid, link="Live")
    time.sleep(1.5)
    check(not s.nodes(player_pid, "slider", "Position"), "the live stream shows a seek bar")


if __name__ == "__main__":
    sys.exit(run(test))
