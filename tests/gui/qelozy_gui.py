"""Drives the real QeloZy program the way a user or an assistive tool does: through its
accessibility tree (AT-SPI), screenshots of its X windows, the sound SDL's disk driver captures,
and the time stamps the program prints with QELOZY_TRACE=1.

Every test runs under its own `xvfb-run` and `dbus-run-session` (see tests/gui/CMakeLists.txt), with
its own data folder, runtime folder and XDG folders in a temporary directory, and stops the demo
service and every process it started.

Without a display, a session bus or pyatspi a test is skipped (exit 77), except under CI=true,
where it fails.
"""
import atexit
import os
import re
import shutil
import signal
import socket
import struct
import subprocess
import sys
import tempfile
import time
import urllib.parse

SKIP = 77
BUILD = os.environ.get("QELOZY_BUILD_DIR", "build")
SOURCE = os.environ.get("QELOZY_SOURCE_DIR", ".")
CONTENT = os.environ.get("QELOZY_CONTENT_DIR", os.path.join(BUILD, "gui-content"))
SERVICE_PORT = 8380  # the built-in server list points here
SERVICE = "/qelomedia3.0"  # the service's pages, tuning file and stream locations live below it
HOME = SERVICE + "/GetHomePage.php"
ONE_PIXEL_GIF = b"GIF89a\x01\x00\x01\x00\x00\x00\x00;"

# Bytes per second of the captured sound: 16-bit mono at the player's output rate.
AUDIO_RATE = 24000
AUDIO_BYTES_PER_SECOND = AUDIO_RATE * 2


def unavailable(reason):
    """The environment lacks what GUI tests need: fail under CI, skip elsewhere."""
    if os.environ.get("CI") == "true":
        print("FAIL (CI): " + reason, file=sys.stderr)
        sys.exit(1)
    print("SKIP: " + reason, file=sys.stderr)
    sys.exit(SKIP)


try:
    import pyatspi
except ImportError:
    unavailable("python3-pyatspi is not installed")
try:
    from Xlib import X, display as xdisplay, protocol
except ImportError:
    unavailable("python3-xlib is not installed")


class Failure(AssertionError):
    pass


def check(condition, message):
    if not condition:
        raise Failure(message)


def wait_until(predicate, timeout, what, interval=0.1):
    deadline = time.monotonic() + timeout
    while True:
        value = predicate()
        if value:
            return value
        if time.monotonic() >= deadline:
            raise Failure("timed out after %.1fs waiting for %s" % (timeout, what))
        time.sleep(interval)


class TraceLine:
    def __init__(self, ms, pid, event, detail):
        self.ms, self.pid, self.event, self.detail = ms, pid, event, detail

    def __repr__(self):
        return "%.1f %d %s %s" % (self.ms, self.pid, self.event, self.detail)


class Session:
    """One run of the program against the demo service, in a folder of its own."""

    last = None  # the session of the running test, stopped and reported by run()

    def __init__(self, name, accepted=False):
        if not os.environ.get("DISPLAY"):
            unavailable("no DISPLAY (run under xvfb-run)")
        if not os.environ.get("DBUS_SESSION_BUS_ADDRESS"):
            unavailable("no session bus (run under dbus-run-session)")
        self.name = name
        self.root = tempfile.mkdtemp(prefix="qelozy-gui-%s-" % name)
        self.home = os.path.join(self.root, "data")
        self.runtime = os.path.join(self.root, "run")
        for folder in (self.home, self.runtime, os.path.join(self.root, "xdg-data"),
                       os.path.join(self.root, "xdg-config")):
            os.makedirs(folder, mode=0o700, exist_ok=True)
        self.audio = os.path.join(self.root, "audio.raw")
        self.trace_path = os.path.join(self.root, "trace.log")
        self.service = None
        self.processes = []
        self.stubs = []
        self.sockets = []
        self.buses = []
        self._display = None
        self.env = dict(os.environ)
        self.env.update({
            "QELOZY_HOME": self.home,
            "XDG_RUNTIME_DIR": self.runtime,
            "XDG_DATA_HOME": os.path.join(self.root, "xdg-data"),
            "XDG_CONFIG_HOME": os.path.join(self.root, "xdg-config"),
            "QELOZY_TRACE": "1",
            "SDL_AUDIODRIVER": "disk",
            "SDL_DISKAUDIOFILE": self.audio,
            "GDK_BACKEND": "x11",
            "NO_AT_BRIDGE": "0",
        })
        if accepted:
            self.accept_terms_beforehand()
        atexit.register(self.stop)
        Session.last = self

    # ---- processes ---------------------------------------------------------------------------

    def accept_terms_beforehand(self):
        """A data folder whose terms were accepted on an earlier run."""
        os.makedirs(os.path.join(self.home, "playlists"), exist_ok=True)
        with open(os.path.join(self.home, "playlists", "db"), "w") as db:
            db.write("EulaAgreement3#$#$")

    def start_service(self, content=CONTENT):
        check(os.path.isdir(content), "no demo content in %s" % content)
        self.wait_for_port()
        log = open(os.path.join(self.root, "service.log"), "w")
        self.service = subprocess.Popen(
            [os.path.join(BUILD, "tools", "qelozy-service"), "--port", str(SERVICE_PORT),
             "--bind", "127.0.0.1", "--content", content],
            stdout=log, stderr=subprocess.STDOUT)
        wait_until(lambda: "listening on" in open(log.name).read(), 10, "the demo service")

    def wait_for_port(self, timeout=180):
        """Waits while another program (outside this test's own network) holds the port."""
        def free():
            probe = socket.socket()
            try:
                return probe.connect_ex(("127.0.0.1", SERVICE_PORT)) != 0
            finally:
                probe.close()
        try:
            wait_until(free, timeout, "port %d to be free" % SERVICE_PORT, interval=0.5)
        except Failure:
            unavailable("port %d is taken by another program" % SERVICE_PORT)

    def start_stub_service(self, answer):
        """A stand-in service on the built-in port: `answer(path)` gives (status, body) for a
        request path with its query (a ServiceRoutes, or a function of a test's own)."""
        import http.server
        import threading

        class Handler(http.server.BaseHTTPRequestHandler):
            def do_GET(self):
                status, body = answer(self.path)
                if isinstance(body, str):
                    body = body.encode()
                self.send_response(status)
                self.send_header("Content-Type", "text/html; charset=utf-8")
                self.send_header("Content-Length", str(len(body)))
                self.end_headers()
                self.wfile.write(body)

            def log_message(self, *args):
                pass

        self.wait_for_port()
        server = http.server.ThreadingHTTPServer(("127.0.0.1", SERVICE_PORT), Handler)
        thread = threading.Thread(target=server.serve_forever, daemon=True)
        thread.start()
        self.stubs.append((server, thread))
        return server

    def silent_server(self):
        """A port on 127.0.0.1 that accepts connections and never answers; returns the port."""
        listener = socket.socket()
        listener.bind(("127.0.0.1", 0))
        listener.listen(16)
        self.sockets.append(listener)
        return listener.getsockname()[1]

    def stream_server(self, answer):
        """A raw HTTP server on 127.0.0.1 for streams that misbehave: for each connection, one at a
        time, `answer(connection, request)` gets the socket and the request head and writes what
        it likes. Returns the port."""
        import threading

        listener = socket.socket()
        listener.bind(("127.0.0.1", 0))
        listener.listen(16)
        self.sockets.append(listener)

        def serve():
            while True:
                try:
                    connection, _ = listener.accept()
                except OSError:
                    return
                with connection:
                    request = b""
                    while b"\r\n\r\n" not in request:
                        chunk = connection.recv(4096)
                        if not chunk:
                            break
                        request += chunk
                    try:
                        answer(connection, request)
                    except OSError:
                        pass

        threading.Thread(target=serve, daemon=True).start()
        return listener.getsockname()[1]

    # ---- the system bus and the handheld's services on it ---------------------------------------

    def start_system_bus(self):
        """A system bus of the test's own (python-dbusmock's mocks run on it); the program finds it
        through DBUS_SYSTEM_BUS_ADDRESS. Call before the program starts."""
        try:
            import dbusmock  # noqa: F401
        except ImportError:
            unavailable("python3-dbusmock is not installed")
        config = os.path.join(self.root, "system-bus.conf")
        with open(config, "w") as f:
            f.write('<!DOCTYPE busconfig PUBLIC "-//freedesktop//DTD D-Bus Bus Configuration 1.0//EN"'
                    ' "http://www.freedesktop.org/standards/dbus/1.0/busconfig.dtd">\n'
                    "<busconfig><type>system</type><listen>unix:dir=%s</listen>"
                    '<policy context="default"><allow send_destination="*" eavesdrop="true"/>'
                    '<allow eavesdrop="true"/><allow own="*"/></policy></busconfig>\n' % self.root)
        lines = subprocess.run(["dbus-daemon", "--fork", "--print-address=1", "--print-pid=1",
                                "--config-file=" + config], check=True, capture_output=True,
                               text=True).stdout.split()
        address, pid = lines[0], int(lines[1])
        self.buses.append(pid)
        # dbusmock's helpers read the address from this process's environment.
        os.environ["DBUS_SYSTEM_BUS_ADDRESS"] = address
        self.env["DBUS_SYSTEM_BUS_ADDRESS"] = address

    def start_mock(self, template, parameters=None):
        """Starts a dbusmock template (`ofono`, `logind`, `networkmanager`) on the test's system
        bus; returns its main object."""
        import dbusmock
        log = open(os.path.join(self.root, "mock-%s.log" % template), "w")
        daemon, main = dbusmock.DBusTestCase.spawn_server_template(
            template, parameters or {}, stdout=log, system_bus=True)
        self.processes.append(daemon)
        return main

    def start_mock_service(self, name, path, interface):
        """A bare dbusmock object owning `name` on the test's system bus (a service without a
        template); returns it."""
        import dbusmock
        log = open(os.path.join(self.root, "mock-%s.log" % name), "w")
        daemon = dbusmock.DBusTestCase.spawn_server(name, path, interface, system_bus=True,
                                                    stdout=log)
        self.processes.append(daemon)
        return dbusmock.DBusTestCase.get_dbus(system_bus=True).get_object(name, path)

    def add_far_address(self, address):
        """Gives the test's own loopback an address outside this machine's and the local network's
        ranges, so that a server of the test stands for one on the internet. Only in a network of
        the test's own (run-gui-test.sh makes one where the system allows it)."""
        if os.environ.get("QELOZY_GUI_OWN_NETWORK") != "1":
            unavailable("no network namespace of the test's own")
        result = subprocess.run(["ip", "addr", "add", address + "/32", "dev", "lo"],
                                capture_output=True, text=True)
        if result.returncode != 0:
            unavailable("cannot add %s to the loopback: %s" % (address, result.stderr.strip()))

    def play_first_video(self, menu_pid, player_pid, link="Test Source"):
        """Picks a video of the demo service's home page and waits for its first picture and the
        Pause soft key."""
        s_after = self.trace()[-1].ms if self.trace() else 0.0
        self.activate(self.find(menu_pid, "link", link))
        self.wait_trace("first-frame", pid=player_pid, timeout=30, after=s_after)
        self.find(player_pid, "push button", "Pause")

    def start_browsing(self, after=0.0):
        """Starts the program with the terms accepted and waits for the menu's home page; returns
        (player process, player pid, menu pid). `after`: trace time of an earlier run's end."""
        player = self.start()
        player_pid = self.pid_of("player", after=after)
        menu_pid = self.pid_of("menu", after=after)
        self.wait_trace("page-loaded", pid=menu_pid, after=after, detail=HOME + "?")
        return player, player_pid, menu_pid

    def start(self, *args):
        """Starts QeloZy (the player process unless an argument is given); returns the Popen."""
        err = open(self.trace_path, "a")
        process = subprocess.Popen([os.path.join(BUILD, "tools", "QeloZy")] + list(args),
                                   env=self.env, stdout=err, stderr=subprocess.STDOUT)
        self.processes.append(process)
        return process

    def stop(self):
        for pid in set(t.pid for t in self.trace("start")):
            try:
                os.kill(pid, signal.SIGKILL)
            except OSError:
                pass
        for process in self.processes:
            if process.poll() is None:
                process.kill()
            process.wait()
        self.processes = []
        if self.service and self.service.poll() is None:
            self.service.terminate()
            try:
                self.service.wait(5)
            except subprocess.TimeoutExpired:
                self.service.kill()
                self.service.wait()
        self.service = None
        for server, thread in self.stubs:
            server.shutdown()
            server.server_close()
            thread.join()
        self.stubs = []
        for listener in self.sockets:
            listener.close()
        self.sockets = []
        # The mocks on a bus end with it.
        for pid in self.buses:
            try:
                os.kill(pid, signal.SIGTERM)
            except OSError:
                pass
        self.buses = []

    def alive(self, pid):
        try:
            with open("/proc/%d/stat" % pid) as stat:
                return stat.read().split(") ")[1][0] != "Z"
        except OSError:
            return False

    # ---- trace -------------------------------------------------------------------------------

    def trace(self, event=None, pid=None):
        lines = []
        try:
            text = open(self.trace_path, errors="replace").read()
        except OSError:
            return lines
        for line in text.splitlines():
            match = re.match(r"qelozy-trace (\S+) (\d+) (\S+) ?(.*)$", line)
            if not match:
                continue
            entry = TraceLine(float(match.group(1)), int(match.group(2)), match.group(3),
                              match.group(4))
            if (event is None or entry.event == event) and (pid is None or entry.pid == pid):
                lines.append(entry)
        return lines

    def wait_trace(self, event, timeout=20, pid=None, after=0.0, detail=None):
        def found():
            for entry in self.trace(event, pid):
                if entry.ms > after and (detail is None or detail in entry.detail):
                    return entry
            return None
        return wait_until(found, timeout, "trace event %s %s" % (event, detail or ""))

    def pid_of(self, role, after=0.0, timeout=20):
        return self.wait_trace("start", timeout, after=after, detail=role).pid

    def menu_exit(self, after=0.0, timeout=20):
        return self.wait_trace("menu-exit", timeout, after=after).detail

    def dump_trace(self):
        print("---- trace of %s" % self.name, file=sys.stderr)
        for entry in self.trace():
            print(entry, file=sys.stderr)

    # ---- accessibility tree ------------------------------------------------------------------

    def app(self, pid):
        for app in pyatspi.Registry.getDesktop(0):
            try:
                if app is not None and app.get_process_id() == pid:
                    return app
            except Exception:
                continue
        return None

    def walk(self, pid):
        """Every node of the process's tree, depth first in document order; a node that goes away
        while it is read ends only its own branch."""
        def descend(node, depth):
            if node is None or depth > 60:
                return
            yield node
            try:
                children = list(node)
            except Exception:
                return
            for child in children:
                yield from descend(child, depth + 1)
        yield from descend(self.app(pid), 0)

    def nodes(self, pid, role, name=None, contains=None, showing=True):
        """The nodes of the process with this role (and name, or a name containing `contains`),
        in document order; only showing ones unless `showing` is False."""
        return list(self.matching(pid, role, name, contains, showing))

    def matching(self, pid, role, name=None, contains=None, showing=True):
        """The nodes that `nodes` lists, one at a time (a search can stop at the first)."""
        for node in self.walk(pid):
            try:
                if node.getRoleName() == role and (name is None or node.name == name) and \
                        (contains is None or contains in (node.name or "")) and \
                        (not showing or node.getState().contains(pyatspi.STATE_SHOWING)):
                    yield node
            except Exception:
                continue

    def find(self, pid, role, name=None, timeout=15, contains=None):
        """The first showing node of the process with this role and name."""
        return wait_until(lambda: next(self.matching(pid, role, name, contains), None), timeout,
                          "%s %r in process %d" % (role, name or contains, pid), interval=0.2)

    def texts(self, pid):
        """Every text the process's nodes hold (names and text contents)."""
        found = []
        for node in self.walk(pid):
            try:
                if node.name:
                    found.append(node.name)
                text = node.queryText()
                found.append(text.getText(0, text.characterCount))
            except Exception:
                continue
        return found

    def wait_count(self, pid, role, name, count, timeout=15):
        """Waits until exactly `count` showing nodes have this role and name; returns them."""
        def counted():
            found = self.nodes(pid, role, name)
            return found if len(found) == count else None
        return wait_until(counted, timeout, "%d %s %r" % (count, role, name))

    def wait_text(self, pid, text, timeout=15):
        """Waits until a showing node of the process holds `text`."""
        wait_until(lambda: any(text in t for t in self.texts(pid)), timeout, "the text %r" % text)

    def extents(self, pid, role, name=None, contains=None):
        """Where the first showing node with this role and name (or a name containing
        `contains`) lies in its window, as (x, y, width, height)."""
        box = self.find(pid, role, name, contains=contains).queryComponent().getExtents(
            pyatspi.WINDOW_COORDS)
        return box.x, box.y, box.width, box.height

    def activate(self, node):
        action = node.queryAction()
        names = [action.getName(i) for i in range(action.nActions)]
        for preferred in ("click", "jump", "press", "activate"):
            if preferred in names:
                action.doAction(names.index(preferred))
                return
        check(action.nActions > 0, "%s %r has no action" % (node.getRoleName(), node.name))
        action.doAction(0)

    def press(self, pid, label, role="push button", timeout=15):
        self.activate(self.find(pid, role, label, timeout))

    def menu_command(self, pid, label):
        """Opens the Menu soft key's popup and activates an item."""
        self.press(pid, "Menu", role="toggle button")
        self.activate(self.find(pid, "menu item", label))

    def type_into(self, node, text):
        """Clicks into a field of the page and types `text` as a user would."""
        box = node.queryComponent().getExtents(pyatspi.DESKTOP_COORDS)
        subprocess.run(["xdotool", "mousemove", str(box.x + box.width // 2),
                        str(box.y + box.height // 2), "click", "1"], check=True, env=self.env)
        wait_until(lambda: node.getState().contains(pyatspi.STATE_FOCUSED), 5, "the field's focus")
        subprocess.run(["xdotool", "type", "--delay", "30", text], check=True, env=self.env)
        try:
            wait_until(lambda: node.queryText().getText(0, -1) == text, 5, "the field")
        except Exception:
            check(False, "the field holds %r instead of %r" % (node.queryText().getText(0, -1),
                                                                text))

    def sensitive(self, node):
        return node.getState().contains(pyatspi.STATE_SENSITIVE)

    def menu_item_sensitive(self, pid, label):
        """Whether the popup's item is enabled (found also while the popup is closed)."""
        item = wait_until(lambda: next(self.matching(pid, "menu item", label, showing=False), None),
                          10, "menu item %s" % label)
        return self.sensitive(item)

    # ---- X windows ---------------------------------------------------------------------------

    def x(self):
        if self._display is None:
            self._display = xdisplay.Display()
        return self._display

    def windows(self, wm_class):
        """Top-level windows with this WM_CLASS class, as (id, viewable)."""
        found = []
        dpy = self.x()

        def walk(window, depth):
            try:
                wm = window.get_wm_class()
                if wm and wm[1] == wm_class:
                    viewable = window.get_attributes().map_state == X.IsViewable
                    found.append((window.id, viewable))
                if depth < 3:
                    for child in window.query_tree().children:
                        walk(child, depth + 1)
            except Exception:
                pass
        walk(dpy.screen().root, 0)
        return found

    def shown_window(self, wm_class, timeout=15):
        def shown():
            for wid, viewable in self.windows(wm_class):
                if viewable:
                    return wid
            return None
        return wait_until(shown, timeout, "a shown %s window" % wm_class)

    def close_window(self, wid):
        """Asks the window to close, as a window manager does (WM_DELETE_WINDOW)."""
        dpy = self.x()
        window = dpy.create_resource_object("window", wid)
        protocols = dpy.intern_atom("WM_PROTOCOLS")
        delete = dpy.intern_atom("WM_DELETE_WINDOW")
        event = protocol.event.ClientMessage(window=window, client_type=protocols,
                                             data=(32, [delete, X.CurrentTime, 0, 0, 0]))
        window.send_event(event)
        dpy.flush()

    def geometry(self, wid):
        window = self.x().create_resource_object("window", wid)
        g = window.get_geometry()
        return g.width, g.height

    def focused_window(self):
        return self.x().get_input_focus().focus

    def key(self, keysym):
        """Presses and releases a key on the focused window (xdotool maps unusual keys)."""
        subprocess.run(["xdotool", "key", "--clearmodifiers", keysym], check=True,
                       env=self.env)

    def screenshot(self, wid, path=None):
        """The window's pixels as (width, height, RGB bytes)."""
        out = subprocess.run(["import", "-window", "0x%x" % wid, "-depth", "8", "rgb:-"],
                             check=True, capture_output=True).stdout
        width, height = self.geometry(wid)
        check(len(out) == width * height * 3, "screenshot of unexpected size")
        if path:
            subprocess.run(["import", "-window", "0x%x" % wid, path], check=True)
        return width, height, out

    # ---- sound -------------------------------------------------------------------------------

    def audio_size(self):
        try:
            return os.path.getsize(self.audio)
        except OSError:
            return 0

    def audio_rms(self, start, end):
        """Root mean square of the captured 16-bit samples in bytes [start, end)."""
        with open(self.audio, "rb") as f:
            f.seek(start)
            data = f.read(max(0, end - start))
        count = len(data) // 2
        if count == 0:
            return 0.0
        samples = struct.unpack("<%dh" % count, data[:count * 2])
        return (sum(s * s for s in samples) / count) ** 0.5


# ---- the screen ------------------------------------------------------------------------------

def screen_size(s):
    root = s.x().screen().root
    g = root.get_geometry()
    return g.width, g.height


def set_screen_size(s, width, height):
    """Resizes the X screen as a rotation does: a mode of the new size on the one output, and the
    screen shrunk or grown to it (Xvfb keeps a screen within its starting size)."""
    s.x()  # a client stays connected: the server would reset (and forget the mode) between them
    listing = subprocess.run(["xrandr"], check=True, capture_output=True, text=True,
                             env=s.env).stdout
    output = next(line.split()[0] for line in listing.splitlines() if " connected" in line)
    name = "%dx%d" % (width, height)
    if name not in listing.split():
        # A new mode lasts only as long as the xrandr that made it unless an output holds it.
        subprocess.run(["xrandr", "--newmode", name, "0", str(width), str(width), str(width),
                        str(width), str(height), str(height), str(height), str(height)],
                       check=True, env=s.env)
        subprocess.run(["xrandr", "--addmode", output, name], check=True, env=s.env)
    subprocess.run(["xrandr", "--output", output, "--mode", name, "--fb", name], check=True,
                   env=s.env)
    check(screen_size(s) == (width, height),
          "the screen is %dx%d, not %s" % (screen_size(s) + (name,)))


# ---- stand-ins for the service and its streams --------------------------------------------------

def stand_in_page(title, body):
    """A service page as the menu reads it: the title picks the caption and the soft keys."""
    return "<html><head><title>%s</title></head><body>%s</body></html>" % (title, body)


class ServiceRoutes:
    """What a stand-in service (Session.start_stub_service) answers: `pages` by path, the tuning
    file (config.php) if given, a stream location for each video link of `locations`
    (getflvpath.php), a one-pixel GIF for each path of `gifs`, and with `server_list` the server
    list (/idx) naming the stand-in itself; 404 for anything else. `asked` collects every path
    asked, without its query. A test may change `pages` while the program runs."""

    def __init__(self, pages, tuning=None, locations=None, gifs=(SERVICE + "/buff.gif",),
                 server_list=False):
        self.pages = dict(pages)
        self.tuning = tuning
        self.locations = dict(locations or {})
        self.gifs = set(gifs)
        self.server_list = server_list
        self.asked = []

    def __call__(self, path):
        parts = urllib.parse.urlsplit(path)
        self.asked.append(parts.path)
        if parts.path in self.pages:
            return 200, self.pages[parts.path]
        if self.tuning is not None and parts.path == SERVICE + "/config.php":
            return 200, self.tuning
        if parts.path in self.gifs:
            return 200, ONE_PIXEL_GIF
        # The server list is asked for once the built-in one is used up.
        if self.server_list and parts.path == "/idx":
            return 200, "http://127.0.0.1:%d\r\n" % SERVICE_PORT
        if parts.path == SERVICE + "/getflvpath.php":
            link = urllib.parse.parse_qs(parts.query).get("link", [""])[0]
            if link in self.locations:
                return 200, self.locations[link]
        return 404, ""


def make_flv(path, seconds, size, fps, rate):
    """Writes an FLV of the test pattern (Sorenson H.263, `size` at `fps` pictures a second) and a
    1 kHz tone (MP3, mono, `rate` Hz), `seconds` long, to `path`; returns the path."""
    subprocess.run(["ffmpeg", "-nostdin", "-y", "-loglevel", "error", "-f", "lavfi", "-i",
                    "testsrc=size=%s:rate=%d" % (size, fps), "-f", "lavfi", "-i",
                    "sine=frequency=1000:sample_rate=%d" % rate, "-t", str(seconds), "-c:v", "flv1",
                    "-c:a", "libmp3lame", "-ar", str(rate), "-ac", "1", "-f", "flv", path],
                   check=True)
    return path


# ---- pictures --------------------------------------------------------------------------------

def crop(shot, x, y, w, h):
    width, _, data = shot
    rows = []
    for row in range(y, y + h):
        start = (row * width + x) * 3
        rows.append(data[start:start + w * 3])
    return b"".join(rows)


def mean(pixels):
    return sum(pixels) / max(1, len(pixels))


def difference(a, b):
    """Mean absolute difference of two equally sized pixel blocks (0..255)."""
    count = min(len(a), len(b))
    step = 7  # sampling keeps this quick on large pictures
    total = sum(abs(a[i] - b[i]) for i in range(0, count, step))
    return total / max(1, len(range(0, count, step)))


def run(test):
    """Runs one test function and returns the process status for ctest; a failure prints the
    program's trace."""
    try:
        test()
    except Failure as failure:
        print("FAIL: %s" % failure, file=sys.stderr)
        if Session.last:
            Session.last.dump_trace()
        return 1
    finally:
        if Session.last:
            Session.last.stop()
    # A passing run leaves nothing behind; a failing one keeps its folder (trace, audio, pictures).
    if Session.last:
        shutil.rmtree(Session.last.root, ignore_errors=True)
    print("PASS")
    return 0
