#!/usr/bin/env python3
"""make lint (through tools/lint.sh): docs/architecture.md names every source
file of the library and the programs, and names none that is gone.

The rule. A source file is a .c, .cpp or .h file under common/, request/,
streaming/, platform/, server/, host/, program_text/ or include/. The document names it
when, in backquotes,
  - its path from the repository's root appears anywhere ("server/log.cpp"), or
  - a table row holds its path inside its top folder ("posix/net.cpp"), its
    file name ("net.cpp"), its name without the ending ("net"), or the
    "stem.h/.cpp" form, and that row belongs to its top folder: the row's
    first cell names the folder ("`host/`"), or else the nearest heading
    above the table does ("### request/ and streaming/"). A header goes with
    its .cpp of the same name: a row naming "chart.cpp" names chart.h too.
A name with an ending (".c", ".cpp", ".h") in backquotes must exist: a path
from the root as that file, a name in a table row as a file of that name or
path anywhere in the repository. Names with a placeholder ("<name>"), a
wildcard ("console_*.cpp") or only an ending (".cpp") are no file's.
Prints each miss as "docs/architecture.md: ..."; fails on any.
"""
import re
import subprocess
import sys
from pathlib import Path

ROOT = Path(__file__).resolve().parent.parent
DOCUMENT = "docs/architecture.md"
FOLDERS = ("common", "request", "streaming", "platform", "server", "host", "program_text", "include")
ENDINGS = (".c", ".cpp", ".h")


def Listed_Files(*folders, root=ROOT):
    """What git tracks and new files it does not ignore; outside a git tree,
    every file below the folders."""
    try:
        listed = subprocess.run(
            ["git", "ls-files", "--cached", "--others", "--exclude-standard", "--", *folders],
            cwd=root, check=True, capture_output=True, text=True).stdout.split()
    except (OSError, subprocess.CalledProcessError):
        tops = [root / f for f in folders] or [root]
        listed = [p.relative_to(root).as_posix() for top in tops if top.is_dir()
                  for p in top.rglob("*") if "build" not in p.relative_to(root).parts[:1]]
    return sorted(f for f in listed if (root / f).is_file())


def Source_Files():
    return [f for f in Listed_Files(*FOLDERS) if f.endswith(ENDINGS)]


def Tracked_Files():
    return Listed_Files()


def Folders_In(text):
    return {f for f in FOLDERS if re.search(r"(^|[\s`(])" + f + r"/", text)}


def Names_Of(token):
    """The names a backquoted token stands for: "a.h/.cpp" is a.h and a.cpp."""
    match = re.fullmatch(r"(.+)\.h/\.cpp", token)
    if match:
        return [match.group(1) + ".h", match.group(1) + ".cpp", match.group(1)]
    return [token]


def main():
    files = Source_Files()
    tracked = Tracked_Files()
    text = (ROOT / DOCUMENT).read_text()
    paths_named = set()
    row_names = {folder: set() for folder in FOLDERS}  # names in rows of each folder
    misses = []
    heading_folders = set()
    for line in text.splitlines():
        if line.startswith("#"):
            heading_folders = Folders_In(line)
            continue
        tokens = [t for t in re.findall(r"`([^`]+)`", line)
                  if "<" not in t and "*" not in t and not t.startswith(".")]
        for token in tokens:
            for name in Names_Of(token):
                if name.split("/")[0] in FOLDERS:
                    paths_named.add(name)
                    if name.endswith(ENDINGS) and not (ROOT / name).is_file():
                        misses.append(f"names {name}, which does not exist")
        if not line.startswith("|"):
            continue
        first_cell = line.split("|")[1]
        scope = Folders_In(first_cell) or heading_folders
        for token in tokens:
            for name in Names_Of(token):
                if name.endswith(ENDINGS):
                    for folder in scope:
                        row_names[folder].add(name.rsplit(".", 1)[0].rsplit("/", 1)[-1])
                    if name.split("/")[0] not in FOLDERS and not any(
                            f == name or f.endswith("/" + name) for f in tracked):
                        misses.append(f"a table row names {name}, which no file is")
                for folder in scope:
                    row_names[folder].add(name)
    for path in files:
        folder, inside = path.split("/", 1)
        base = inside.rsplit("/", 1)[-1]
        stem = base.rsplit(".", 1)[0]
        if path in paths_named or row_names[folder] & {inside, base, stem}:
            continue
        misses.append(f"does not name {path}")
    for miss in sorted(set(misses)):
        print(f"{DOCUMENT}: {miss}")
    print(f"== architecture: {len(files)} source files, {len(set(misses))} misses")
    return 1 if misses else 0


if __name__ == "__main__":
    sys.exit(main())
