"""The README's run command on a display without a session bus leaves nothing behind: it runs under
a session bus of its own, and once the user has quit QeloZy, no process that the command or QeloZy
started (the service, the menu process, the page view's helpers, the session and accessibility
buses) is left, neither in the command's process group nor anywhere else."""
import os
import signal
import subprocess
import sys
import tempfile
import time
import uuid

from qelozy_gui import BUILD, CONTENT, SOURCE, check, run, wait_until

TOKEN_NAME = "QELOZY_LEAK_CHECK"


def processes():
    """(pid, pgid, environment bytes, command line) of every process that can be read."""
    found = []
    for name in os.listdir("/proc"):
        if not name.isdigit():
            continue
        pid = int(name)
        try:
            with open("/proc/%d/environ" % pid, "rb") as environ:
                environment = environ.read()
            with open("/proc/%d/cmdline" % pid, "rb") as cmdline:
                command = cmdline.read().replace(b"\0", b" ").decode(errors="replace").strip()
            with open("/proc/%d/stat" % pid) as stat:
                fields = stat.read().rsplit(")", 1)[1].split()
            if fields[0] == "Z":
                continue
            found.append((pid, os.getpgid(pid), environment, command))
        except (OSError, IndexError):
            continue
    return found


def ours(token, group):
    """What the command started: processes with its token in their environment or in its group."""
    marker = ("%s=%s" % (TOKEN_NAME, token)).encode()
    return [(pid, command) for pid, pgid, environment, command in processes()
            if pgid == group or marker in environment.split(b"\0")]


def test():
    root = tempfile.mkdtemp(prefix="qelozy-gui-leaves-nothing-")
    token = uuid.uuid4().hex
    env = dict(os.environ)
    # A machine without a session bus: the run command must bring its own.
    env.pop("DBUS_SESSION_BUS_ADDRESS", None)
    env.update({
        TOKEN_NAME: token,
        "QELOZY_HOME": os.path.join(root, "data"),
        "XDG_RUNTIME_DIR": os.path.join(root, "run"),
        "QELOZY_TRACE": "1",
        "SDL_AUDIODRIVER": "dummy",
        "QELOZY_BUILD_DIR": BUILD,
        "QELOZY_CONTENT_DIR": CONTENT,
        "NO_AT_BRIDGE": "0",
        "GDK_BACKEND": "x11",
    })
    os.makedirs(env["XDG_RUNTIME_DIR"], mode=0o700)
    output_path = os.path.join(root, "run.log")
    output = open(output_path, "w")
    command = subprocess.Popen(["bash", os.path.join(SOURCE, "scripts", "run.sh")], env=env,
                               stdout=output, stderr=subprocess.STDOUT, start_new_session=True)
    group = command.pid

    def log():
        return open(output_path, errors="replace").read()

    try:
        # The program is up with its menu and the page view: the terms of a first start show.
        wait_until(lambda: "terms-shown" in log() or command.poll() is not None, 240,
                   "the terms page of the run command's QeloZy")
        check(command.poll() is None, "the run command ended early:\n" + log())
        running = ours(token, group)
        names = " ".join(c for _, c in running)
        check("dbus-daemon" in names, "no session bus of the command's own: %s" % names)
        players = [pid for pid, c in running
                   if c.split(" ")[0].endswith("/QeloZy") and "QeloZy.exe" not in c]
        check(len(players) == 1, "not one player process: %s" % running)
        # The user quits (as Exit or closing the window does).
        os.kill(players[0], signal.SIGTERM)
        status = command.wait(60)
        check(status == 0, "the run command ended with %d:\n%s" % (status, log()))

        def gone():
            return not ours(token, group)
        try:
            wait_until(gone, 10, "the end of everything the command started")
        except AssertionError:
            check(False, "left running: %s" % ours(token, group))
    finally:
        for pid, _ in ours(token, group):
            try:
                os.kill(pid, signal.SIGKILL)
            except OSError:
                pass
        if command.poll() is None:
            command.kill()
            command.wait()
        output.close()


if __name__ == "__main__":
    sys.exit(run(test))
