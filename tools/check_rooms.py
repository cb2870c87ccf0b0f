#!/usr/bin/env python3
"""make lint (through tools/lint.sh): every source file's includes are ones
its room may use, as the rooms table of docs/architecture.md says, so the map
and the tree cannot disagree.

The table. In docs/architecture.md, the table whose header is
"| room | may include | system headers |", one row a room:
  - the first cell names the room in backquotes: "`dir/`" holds the files
    directly in dir, "`dir/*/`" those directly in any folder inside dir, and a
    path ("`dir/main.cpp`", "`dir/console_*.cpp`") the files it matches; a
    file goes by its most exact row (a path before a folder, a folder before
    "*/"). "at most N source files" bounds the files directly in the folder.
  - the second cell lists, between commas, what a quoted include may name:
    "`dir/`" (anything below dir), "`dir/file.h`", "its own folder" (the
    including file's folder), or "nothing".
  - the third cell lists which headers in angle brackets it may include:
    the classes of HEADER_CLASSES, "`<name>`" for one header, or "nothing".
Text in parentheses is a note. A quoted include is looked up as the compiler
does, in the file's folder first, then on the include path (the root,
include/, platform/, platform's system folders).
Prints each breach as "file:line: includes X, which room Y does not allow
(docs/architecture.md)"; fails on any, and on a row it cannot read.
Usage: check_rooms.py [--root DIR]
"""
import fnmatch
from collections import namedtuple
import posixpath
import re
import sys
from pathlib import Path

from check_architecture import Listed_Files

DOCUMENT = "docs/architecture.md"
TABLE_HEADER = ("room", "may include", "system headers")
ENDINGS = (".c", ".cc", ".cpp", ".h", ".hpp")
INCLUDE_PATH = ("", "include", "platform", "platform/posix", "platform/win32")
C_HEADERS = {f"{name}.h" for name in (
    "assert complex ctype errno fenv float inttypes iso646 limits locale math setjmp signal stdalign "
    "stdarg stdatomic stdbool stddef stdint stdio stdlib stdnoreturn string tgmath threads time uchar "
    "wchar wctype").split()}
LIBRARIES = {
    "Asio": lambda h: h == "asio.hpp" or h.startswith("asio/"),
    "uthash": lambda h: h == "uthash.h",
    "nlohmann JSON": lambda h: h.startswith("nlohmann/"),
    "GoogleTest": lambda h: h.startswith(("gtest/", "gmock/")),
    "Google Benchmark": lambda h: h.startswith("benchmark/"),
    "libcurl": lambda h: h.startswith("curl/"),
    "libFuzzer": lambda h: h.startswith("fuzzer/"),
}
HEADER_CLASSES = {
    "the C++ standard library": lambda h: "." not in h and "/" not in h,
    "the C standard library": lambda h: h in C_HEADERS,
    # POSIX's and Windows' own: a header of neither standard library nor of
    # a library named above.
    "the system's own": lambda h: ("." in h or "/" in h) and h not in C_HEADERS and not any(
        named(h) for named in LIBRARIES.values()),
    **LIBRARIES,
}
INCLUDE_LINE = re.compile(r'\s*#\s*include\s*([<"])([^>"]+)[>"]')


# quoted: folders (ending in "/"), files, and "" for the file's own folder;
# angle: names of HEADER_CLASSES and single "<name>" headers.
Room = namedtuple("Room", "patterns quoted angle file_limit")


def Without_Notes(cell):
    """The cell without its notes in parentheses, nested ones included."""
    while True:
        bare = re.sub(r"\([^()]*\)", "", cell)
        if bare == cell:
            return cell
        cell = bare


def Cell_Items(cell):
    """The items of a cell between commas."""
    return [item.strip() for item in Without_Notes(cell).split(",") if item.strip()]


def Read_Rooms(text):
    """The rooms of the table, and what of it could not be read."""
    rooms, problems = [], []
    in_table = False
    for line in text.splitlines():
        cells = [c.strip() for c in line.strip().strip("|").split("|")] if line.startswith("|") else None
        if cells is None:
            in_table = False
            continue
        if tuple(cells) == TABLE_HEADER:
            in_table = True
            continue
        if not in_table or set(cells[0]) <= {"-", ":"}:
            continue
        if len(cells) != 3:
            problems.append(f"a row of the rooms table has {len(cells)} cells: {line}")
            continue
        patterns = re.findall(r"`([^`]+)`", Without_Notes(cells[0]))
        limit = re.search(r"at most (\d+) source files", cells[0])
        label = patterns[0] if patterns else "?"
        quoted, angle = [], []
        for item in Cell_Items(cells[1]):
            token = re.fullmatch(r"`([^`<>]+)`", item)
            if token:
                quoted.append(token.group(1))
            elif item == "its own folder":
                quoted.append("")
            elif item != "nothing":
                problems.append(f"room {label}: cannot read \"{item}\"")
        for item in Cell_Items(cells[2]):
            token = re.fullmatch(r"`(<[^>]+>)`", item)
            if token or item in HEADER_CLASSES:
                angle.append(token.group(1) if token else item)
            elif item != "nothing":
                problems.append(f"room {label}: cannot read \"{item}\"")
        if not patterns:
            problems.append(f"a row of the rooms table names no room: {line}")
            continue
        rooms.append(Room(patterns, quoted, angle, int(limit.group(1)) if limit else None))
    if not rooms:
        problems.append("has no rooms table (| room | may include | system headers |)")
    return rooms, problems


def Pattern_Match(pattern, path):
    """How exactly pattern holds path (higher is more exact), or None."""
    folder = posixpath.dirname(path) + "/"
    if not pattern.endswith("/"):
        if pattern == path:
            return 4
        if posixpath.dirname(pattern) != posixpath.dirname(path):
            return None
        return 3 if fnmatch.fnmatchcase(posixpath.basename(path), posixpath.basename(pattern)) else None
    if pattern == folder:
        return 2
    if pattern.endswith("*/") and folder.startswith(pattern[:-2]) and \
            folder[len(pattern) - 2:].count("/") == 1:
        return 1
    return None


def Room_Of(rooms, path):
    best, best_rank, name = None, 0, None
    for room in rooms:
        for pattern in room.patterns:
            rank = Pattern_Match(pattern, path)
            if rank and rank > best_rank:
                best, best_rank = room, rank
                name = pattern if rank > 2 else posixpath.dirname(path) + "/"
    return best, name


def Resolve(root, path, name):
    """The file a quoted include names, as the compiler finds it; the name
    as written when no file is."""
    for folder in (posixpath.dirname(path), *INCLUDE_PATH):
        candidate = posixpath.normpath(posixpath.join(folder, name))
        if (root / candidate).is_file():
            return candidate
    return name


def Allows(room, path, form, name, root):
    if form == "<":
        return any(name == a[1:-1] if a.startswith("<") else HEADER_CLASSES[a](name) for a in room.angle)
    target = Resolve(root, path, name)
    own_folder = posixpath.dirname(path) + "/"
    for allowed in room.quoted:
        if allowed == "":
            if posixpath.dirname(target) + "/" == own_folder:
                return True
        elif target == allowed or (allowed.endswith("/") and target.startswith(allowed)):
            return True
    return False


def main(argv):
    root = Path(argv[argv.index("--root") + 1]).resolve() if "--root" in argv else \
        Path(__file__).resolve().parent.parent
    rooms, problems = Read_Rooms((root / DOCUMENT).read_text())
    breaches = [f"{DOCUMENT}: {p}" for p in problems]
    for room in rooms:
        for allowed in room.quoted:
            if allowed and not allowed.endswith("/") and not (root / allowed).is_file():
                breaches.append(f"{DOCUMENT}: room {room.patterns[0]} allows {allowed}, which does not exist")
    files = [f for f in Listed_Files(root=root) if f.endswith(ENDINGS) and not f.startswith("build/")]
    for path in files:
        room, name = Room_Of(rooms, path)
        if room is None:
            breaches.append(f"{path}: in no room of the rooms table ({DOCUMENT})")
            continue
        lines = (root / path).read_text(errors="replace").splitlines()
        for number, line in enumerate(lines, 1):
            match = INCLUDE_LINE.match(line)
            if match and not Allows(room, path, match.group(1), match.group(2), root):
                written = f"<{match.group(2)}>" if match.group(1) == "<" else f'"{match.group(2)}"'
                breaches.append(
                    f"{path}:{number}: includes {written}, which room {name} does not allow ({DOCUMENT})")
    for room in rooms:
        if room.file_limit is None:
            continue
        for pattern in (p for p in room.patterns if p.endswith("/") and "*" not in p):
            count = sum(1 for f in files if posixpath.dirname(f) + "/" == pattern)
            if count > room.file_limit:
                breaches.append(f"{pattern}: {count} source files, more than {room.file_limit} ({DOCUMENT})")
    for breach in breaches:
        print(breach)
    print(f"== rooms: {len(files)} source files in {len(rooms)} rooms, {len(breaches)} breaches")
    return 1 if breaches else 0


if __name__ == "__main__":
    sys.exit(main(sys.argv))
