"""Figures of the application, read from the program's own time stamps (QELOZY_TRACE=1):
start to home page shown, link to first drawn frame, and the memory (PSS) of the whole application
(both processes and WebKit's helper processes) while a video plays and while a page is shown.
Run by scripts/figures.sh under a virtual display and a private session bus."""
import json
import os
import sys
import time

sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "tests", "gui"))
from qelozy_gui import Session  # noqa: E402


def descendants(root):
    """`root` and every process below it."""
    children = {}
    for entry in os.listdir("/proc"):
        if not entry.isdigit():
            continue
        try:
            with open("/proc/%s/stat" % entry) as stat:
                ppid = int(stat.read().rsplit(")", 1)[1].split()[1])
        except (OSError, ValueError, IndexError):
            continue
        children.setdefault(ppid, []).append(int(entry))
    found, queue = [], [root]
    while queue:
        pid = queue.pop()
        found.append(pid)
        queue.extend(children.get(pid, []))
    return found


def pss_kb(pids):
    total = 0
    for pid in pids:
        try:
            with open("/proc/%d/smaps_rollup" % pid) as rollup:
                for line in rollup:
                    if line.startswith("Pss:"):
                        total += int(line.split()[1])
        except OSError:
            pass
    return total


def breakdown(pids):
    """"name:PSS kB" of each process, for the report."""
    parts = []
    for pid in pids:
        try:
            name = open("/proc/%d/comm" % pid).read().strip()
        except OSError:
            continue
        parts.append("%s:%d" % (name, pss_kb([pid])))
    return " ".join(parts)


def one_run(index):
    s = Session("figures-%d" % index, accepted=True)
    s.start_service()
    s.start()
    player_pid = s.pid_of("player")
    start = s.wait_trace("start", pid=player_pid)
    menu_pid = s.pid_of("menu")
    loaded = s.wait_trace("page-loaded", pid=menu_pid, detail="/GetHomePage.php?")
    shown = s.wait_trace("window-shown", pid=menu_pid)
    home_ms = max(loaded.ms, shown.ms)
    time.sleep(2.0)
    page_kb = pss_kb(descendants(player_pid))
    page_processes = len(descendants(player_pid))
    print("page: " + breakdown(descendants(player_pid)), file=sys.stderr)
    s.activate(s.find(menu_pid, "link", "Moving Test Source"))
    link = s.wait_trace("link", pid=menu_pid, detail="qeloplay:")
    frame = s.wait_trace("first-frame", pid=player_pid, timeout=30)
    # Where the time from the link to the first frame went, step by step.
    steps = [t for t in s.trace() if link.ms <= t.ms <= frame.ms]
    print("link to frame: " + " ".join("%s%s+%.0f" % (t.event, ("(" + t.detail + ")") if t.event == "progress" else "", t.ms - link.ms) for t in steps),
          file=sys.stderr)
    time.sleep(3.0)
    video_kb = pss_kb(descendants(player_pid))
    video_processes = len(descendants(player_pid))
    print("video: " + breakdown(descendants(player_pid)), file=sys.stderr)
    s.stop()
    return {
        "start_to_home_ms": round(home_ms - start.ms),
        "start_to_home_loaded_ms": round(loaded.ms - start.ms),
        "link_to_first_frame_ms": round(frame.ms - link.ms),
        "pss_page_kb": page_kb, "processes_page": page_processes,
        "pss_video_kb": video_kb, "processes_video": video_processes,
    }


def main():
    runs = int(sys.argv[1]) if len(sys.argv) > 1 else 3
    results = [one_run(i) for i in range(runs)]
    summary = {key: sorted(r[key] for r in results)[len(results) // 2] for key in results[0]}
    summary["runs"] = runs
    summary["splash_ms"] = 2000
    for r in results:
        print(json.dumps(r), file=sys.stderr)
    print(json.dumps(summary))


if __name__ == "__main__":
    main()
