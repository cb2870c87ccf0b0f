#!/usr/bin/env python3
"""The ctest test_names (native Linux builds): every test name pattern the
suite's tools give matches a test that exists, so a renamed or removed test
cannot leave a pattern that silently selects nothing.

Usage: check_test_names.py CTEST BUILD_DIR

The tests that exist are those `ctest --show-only=json-v1` lists for the build
folder, with their labels. The patterns, read from what git tracks:
  - the Makefile's LOADED_TESTS (make test-loaded's regular expression),
  - the literal -R, -E, -L and -LE arguments of ctest command lines in the
    Makefile, shell scripts and Markdown texts,
  - --gtest_filter= arguments anywhere,
  - test names cited as "Suite.TestName" in any text but the changelog,
    which tells of tests as they were.
A regular expression is checked branch by branch: each alternative of each
group must select a test (or a label) of its own, so one stale alternative
beside live ones is caught too. Prints each miss with its file and line;
fails on any.
"""
import fnmatch
import json
import re
import subprocess
import sys
from pathlib import Path

ROOT = Path(__file__).resolve().parent.parent
# ctest command lines are read from these files; a citation from any text.
COMMAND_FILES = re.compile(r"(^|/)(Makefile|[^/]+\.(sh|md))$|^\.ci/run$")
# A ctest option with a literal argument, quoted or not.
CTEST_OPTION = re.compile(r"""\s(-R|-E|-L|-LE)\s+(?:'([^']*)'|"([^"]*)"|([^\s'"]+))""")
GTEST_FILTER = re.compile(r"""--gtest_filter[= ](?:'([^']*)'|"([^"]*)"|([^\s'"]+))""")
# "Suite.TestName": a test's full name as ctest and GoogleTest print it.
CITATION = re.compile(r"\b([A-Z][A-Za-z0-9_]*)\.([A-Z][a-z0-9]+[A-Z][A-Za-z0-9_]*)\b")


def Tests_And_Labels(ctest, build_dir):
    listed = subprocess.run([ctest, "--test-dir", build_dir, "--show-only=json-v1"],
                            check=True, capture_output=True, text=True).stdout
    names, labels = [], set()
    for test in json.loads(listed)["tests"]:
        names.append(test["name"])
        for item in test.get("properties", []):
            if item["name"] == "LABELS":
                labels.update(item["value"])
    return names, sorted(labels)


def Tracked_Text_Files():
    listed = subprocess.run(["git", "ls-files", "--cached", "--others", "--exclude-standard"],
                            cwd=ROOT, check=True, capture_output=True, text=True).stdout.split()
    for name in sorted(listed):
        path = ROOT / name
        # This file shows the forms it reads, and cites no test.
        if not path.is_file() or name.startswith("build/") or path == Path(__file__).resolve():
            continue
        try:
            yield name, path.read_text().splitlines()
        except UnicodeDecodeError:
            continue


def Scanned(pattern):
    """Each character of the pattern that may open or close a group or part
    alternatives, with its index and the depth of groups around it: escapes
    and bracket expressions are skipped."""
    depth, i = 0, 0
    while i < len(pattern):
        c = pattern[i]
        if c == "\\":
            i += 2
            continue
        if c == "[":
            i = pattern.index("]", i + 2 if pattern[i + 1:i + 2] == "]" else i + 1)
        elif c in "()|":
            depth -= c == ")"
            yield i, c, depth
            depth += c == "("
        i += 1


def Branches(pattern):
    """The pattern's alternatives, each with one branch of every group: the
    regular expressions that each select only what one alternative adds."""
    cuts = [i for i, c, depth in Scanned(pattern) if c == "|" and depth == 0]
    bounds = zip([-1] + cuts, cuts + [len(pattern)])
    result = []
    for top in (pattern[a + 1:b] for a, b in bounds):
        group = [(i, c) for i, c, depth in Scanned(top) if depth == 0 and c in "()"]
        if not group:
            result.append(top)
            continue
        opening, closing = group[0][0], group[1][0]
        for inner in Branches(top[opening + 1:closing]):
            for rest in Branches(top[closing + 1:]):
                result.append(top[:opening] + "(" + inner + ")" + rest)
    return result


def Misses_Of_Expression(expression, candidates):
    return [branch for branch in Branches(expression)
            if not any(re.search(branch, c) for c in candidates)]


def main():
    names, labels = Tests_And_Labels(sys.argv[1], sys.argv[2])
    gtest_names = [n for n in names if "." in n]
    misses = []

    def Check(where, kind, expression, candidates):
        try:
            missed = Misses_Of_Expression(expression, candidates)
        except (re.error, ValueError, IndexError) as error:
            misses.append(f"{where}: {kind} '{expression}' cannot be read: {error}")
            return
        for branch in missed:
            shown = "" if branch == expression else f" (its branch '{branch}')"
            misses.append(f"{where}: {kind} '{expression}'{shown} selects no test that exists")

    checked = 0
    for name, lines in Tracked_Text_Files():
        for number, line in enumerate(lines, 1):
            where = f"{name}:{number}"
            if name == "Makefile":
                loaded = re.match(r"LOADED_TESTS\s*\??=\s*(.*)$", line)
                if loaded:
                    Check(where, "LOADED_TESTS", loaded.group(1).replace("$$", "$"), names)
                    checked += 1
            if COMMAND_FILES.search(name) and re.search(r"\bctest\b", line):
                for option, *values in CTEST_OPTION.findall(line):
                    value = next(v for v in values if v)
                    if "$" in value:
                        continue
                    Check(where, "ctest " + option, value, labels if "L" in option else names)
                    checked += 1
            for values in GTEST_FILTER.findall(line):
                value = next(v for v in values if v)
                if "$" in value:
                    continue
                wanted = value.split("-", 1)[0]
                for glob in filter(None, wanted.split(":")):
                    if not any(fnmatch.fnmatchcase(n, glob) for n in gtest_names):
                        misses.append(f"{where}: --gtest_filter '{glob}' selects no test that exists")
                    checked += 1
            for suite, test in CITATION.findall(line) if name != "CHANGELOG.md" else []:
                cited = f"{suite}.{test}"
                if cited not in names:
                    misses.append(f"{where}: {cited} is no test that exists")
                checked += 1
    for miss in misses:
        print(miss)
    print(f"test_names: {checked} patterns and citations against {len(names)} tests, "
          f"{len(misses)} stale")
    return 1 if misses else 0


if __name__ == "__main__":
    sys.exit(main())
