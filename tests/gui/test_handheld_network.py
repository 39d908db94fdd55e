"""NetworkManager's connectivity before a page loads: with no network at all a page on a server
outside the local network is replaced by the offline page at once, with the reason "No network
connection." and without any attempt to reach the server, also on Retry; the demo service on
127.0.0.1 loads all the same. Limited connectivity does not stop a page: Retry then loads it."""
import http.server
import sys
import threading
import time

import dbus

from qelozy_gui import HOME, ServiceRoutes, Session, check, run, stand_in_page

MOCK = "org.freedesktop.DBus.Mock"
FAR = "198.51.100.1"  # outside every local range (TEST-NET-2)
NONE, LIMITED = 1, 3
DISCONNECTED = 20


def far_server(s):
    """A page server on FAR; returns (port, the paths it was asked for)."""
    asked = []

    class Handler(http.server.BaseHTTPRequestHandler):
        def do_GET(self):
            asked.append(self.path)
            body = stand_in_page("Far page", "<p>far away</p>").encode()
            self.send_response(200)
            self.send_header("Content-Type", "text/html; charset=utf-8")
            self.send_header("Content-Length", str(len(body)))
            self.end_headers()
            self.wfile.write(body)

        def log_message(self, *args):
            pass

    server = http.server.ThreadingHTTPServer((FAR, 0), Handler)
    thread = threading.Thread(target=server.serve_forever, daemon=True)
    thread.start()
    s.stubs.append((server, thread))
    return server.server_address[1], asked


def test():
    s = Session("handheld-network", accepted=True)
    s.add_far_address(FAR)
    s.start_system_bus()
    network = s.start_mock("networkmanager", {"Connectivity": dbus.UInt32(NONE),
                                              "State": dbus.UInt32(DISCONNECTED)})
    port, asked = far_server(s)
    far = "http://%s:%d/far.html" % (FAR, port)
    s.start_stub_service(ServiceRoutes(
        {HOME: stand_in_page("Channels", '<a href="%s">Far page</a>' % far)}))
    # The service on 127.0.0.1 needs no network.
    _, _, menu_pid = s.start_browsing()

    before = s.trace()[-1].ms
    clicked = time.monotonic()
    s.activate(s.find(menu_pid, "link", "Far page"))
    failed = s.wait_trace("page-failed", pid=menu_pid, after=before, detail=far, timeout=3)
    s.wait_text(menu_pid, "No network connection.", timeout=3)
    check(time.monotonic() - clicked < 3, "the offline page took %.1f s" %
          (time.monotonic() - clicked))
    s.activate(s.find(menu_pid, "link", "Retry"))
    failed = s.wait_trace("page-failed", pid=menu_pid, after=failed.ms, detail=far, timeout=3)
    check(not asked, "the far server was asked %r without a network" % asked)

    network.SetConnectivity(dbus.UInt32(LIMITED), dbus_interface=MOCK)
    s.activate(s.find(menu_pid, "link", "Retry"))
    s.wait_trace("page-loaded", pid=menu_pid, after=failed.ms, detail=far, timeout=10)
    s.find(menu_pid, "document web", "Far page")
    check(asked == ["/far.html"], "the far server was asked %r" % asked)


if __name__ == "__main__":
    sys.exit(run(test))
