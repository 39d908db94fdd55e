#!/usr/bin/env python3
"""Fails when an #include goes against the layer direction.

Each top folder may include its own headers and those of the folders listed for it; system headers
(<...>) are not checked. Usage: check-includes.py [ROOT]
"""
import pathlib
import re
import sys

# folder -> folders it may include besides itself
ALLOWED = {
    "base": set(),
    "platform": {"base"},
    "stream": {"platform", "base"},
    "settings": {"platform", "base"},
    "engine": {"stream", "platform", "base"},
    "net": {"settings", "stream", "platform", "base"},
    "playlists": {"net", "settings", "stream", "platform", "base"},
    "shell": {"engine", "playlists", "net", "settings", "stream", "platform", "base", "resources"},
    "resources": set(),
    "tools": {"shell", "engine", "playlists", "net", "settings", "stream", "platform", "base"},
    "fuzz": {"tools", "shell", "engine", "playlists", "net", "settings", "stream", "platform", "base"},
    "tests": {"tools", "shell", "engine", "playlists", "net", "settings", "stream", "platform",
              "base", "support", "service"},
}
# Files in these folders include tests' own helpers by their short folder names.
TEST_LOCAL = {"support", "service"}
# Only platform back-ends and the shell see the toolkit, sound and HTTP libraries.
TOOLKIT = re.compile(r"#\s*include\s*<(gtk/|gdk/|glib|gio/|webkit2/|SDL|curl/)")
TOOLKIT_OK = {"shell", "tools", "tests", "fuzz"}
TOOLKIT_OK_PLATFORM = ("platform/gtk/", "platform/webkit/", "platform/sdl/", "platform/curl/",
                       "platform/dbus/")

INCLUDE = re.compile(r'^\s*#\s*include\s*"([^"]+)"')


def check(root: pathlib.Path) -> list[str]:
    problems = []
    for path in sorted(root.rglob("*")):
        if path.suffix not in {".h", ".hpp", ".cpp", ".c", ".cc"} or not path.is_file():
            continue
        rel = path.relative_to(root)
        top = rel.parts[0]
        if top not in ALLOWED:
            continue
        allowed = ALLOWED[top] | {top}
        for number, line in enumerate(path.read_text(errors="replace").splitlines(), 1):
            match = INCLUDE.match(line)
            if match:
                target = match.group(1).split("/")[0]
                if top == "tests" and target in TEST_LOCAL:
                    continue
                if target not in allowed:
                    problems.append(f"{rel}:{number}: {top}/ may not include {match.group(1)}")
            elif TOOLKIT.match(line):
                if top in TOOLKIT_OK or str(rel).startswith(TOOLKIT_OK_PLATFORM):
                    continue
                problems.append(f"{rel}:{number}: {top}/ may not include {line.strip()[9:]}")
    return problems


def main() -> int:
    root = pathlib.Path(sys.argv[1] if len(sys.argv) > 1 else pathlib.Path(__file__).parent.parent)
    problems = check(root.resolve())
    for problem in problems:
        print(problem)
    if problems:
        print(f"check-includes: {len(problems)} include(s) against the layer direction")
        return 1
    print("check-includes: every include follows the layer direction")
    return 0


if __name__ == "__main__":
    sys.exit(main())
