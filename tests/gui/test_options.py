"""The command line: --help and --version answer on stdout and end with 0; an unknown option or an
address this program does not play prints the usage on stderr and ends with 64. None of them opens a window, touches the data folder
or starts the menu process, even with a display to open one on and the service running."""
import os
import subprocess
import sys

from qelozy_gui import BUILD, Session, check, run

# (arguments, status, what stdout must hold, what stderr must hold); None: that stream stays empty.
CASES = [
    (["--help"], 0, ["Usage: QeloZy", "--help", "--version"], None),
    (["--version"], 0, ["QeloZy 3.0\n"], None),
    (["QeloZy.exe", "--help"], 0, ["Usage: QeloZy"], None),
    (["-h"], 64, None, ["'-h'", "Usage: QeloZy"]),
    (["QeloZy.exe", "extra"], 64, None, ["'extra'", "Usage: QeloZy"]),
    # Any other word is a location to play (test_location.py); an address of another scheme and
    # an unknown option beside a location are refused.
    (["ftp://127.0.0.1/x.flv"], 64, None, ["'ftp://127.0.0.1/x.flv'", "Usage: QeloZy"]),
    (["x.flv", "--fullscreen"], 64, None, ["'--fullscreen'", "Usage: QeloZy"]),
]


def test():
    s = Session("options")
    s.start_service()
    program = os.path.join(BUILD, "tools", "QeloZy")
    for arguments, status, out_has, err_has in CASES:
        shown = " ".join(arguments)
        try:
            done = subprocess.run([program] + arguments, env=s.env, capture_output=True,
                                  text=True, timeout=10)
        except subprocess.TimeoutExpired:
            check(False, "QeloZy %s still ran after 10 s (a window opened?)" % shown)
        check(done.returncode == status, "QeloZy %s: status %s" % (shown, done.returncode))
        for stream, wanted, name in ((done.stdout, out_has, "stdout"),
                                     (done.stderr, err_has, "stderr")):
            if wanted is None:
                check(stream == "", "QeloZy %s wrote on %s: %r" % (shown, name, stream))
                continue
            for text in wanted:
                check(text in stream, "QeloZy %s: %r not on %s: %r" % (shown, text, name, stream))
        # The trace of a start that ran a role would be on stderr; nothing ran.
        check("qelozy-trace" not in done.stderr, "QeloZy %s started a role" % shown)
        check(not s.windows("QeloZy") and not s.windows("QeloZyMenu"),
              "QeloZy %s left a window" % shown)
        check(not os.listdir(s.home), "QeloZy %s wrote into the data folder: %s" %
              (shown, os.listdir(s.home)))


if __name__ == "__main__":
    sys.exit(run(test))
