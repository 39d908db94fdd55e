"""The demo service's live stream: the "Live" link of the home page plays it (picture and sound),
the name bar says Live where a file shows its name or percentage, and Stop brings the menu back on
the home page."""
import sys
import time

from qelozy_gui import AUDIO_BYTES_PER_SECOND, Session, check, run, wait_until

SOUND_RMS = 300


def test():
    s = Session("live", accepted=True)
    s.start_service()
    player, player_pid, menu_pid = s.start_browsing()

    s.play_first_video(menu_pid, player_pid, link="Live")
    # The video's title, and that it is live.
    wait_until(lambda: s.nodes(player_pid, "label", "Zy TV - Live"), 10,
               "the name bar saying the stream is live")
    time.sleep(1.5)
    end = s.audio_size()
    check(s.audio_rms(end - AUDIO_BYTES_PER_SECOND, end) > SOUND_RMS, "no sound while live")

    stopped = s.wait_trace("first-frame", pid=player_pid).ms
    s.press(player_pid, "Stop")
    menu_pid = s.pid_of("menu", after=stopped)
    s.wait_trace("page-loaded", pid=menu_pid, detail="/GetHomePage.php?", after=stopped)
    check(player.poll() is None, "the player ended")


if __name__ == "__main__":
    sys.exit(run(test))
