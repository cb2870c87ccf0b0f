#!/usr/bin/env python3
"""make release: builds every shipped file for one data server and packs them.

Usage: release.py [-DORVANTA_<SETTING>=<value> | -UORVANTA_<SETTING>]...

Builds the linux, win64 and win32 presets into build/release-<preset>, tests
off, with the given data server settings (make release passes each setting
given to it, and unsets the others so they take their defaults). Then it
checks each file's facts against the version and the server, splits each
file's debugging information out, strips it, and writes release/: the Windows
zip, the Linux tarball, the debugging tarball and SHA256SUMS over them.

The archives are the same bytes for the same commit, settings and toolchain:
their members come in a fixed order, owned by 0/0, with fixed modes, every
one stamped with SOURCE_DATE_EPOCH (make sets it to the last commit's time),
and the gzip streams carry no name or time. Without SOURCE_DATE_EPOCH (no
git, and none in the environment) the stamp is 1980-01-01 00:00:00 UTC, the
earliest time a zip archive holds.
"""

import gzip
import hashlib
import io
import os
import re
import shutil
import stat
import string
import subprocess
import sys
import tarfile
import textwrap
import time
import zipfile
from pathlib import Path

ROOT = Path(__file__).resolve().parent.parent
RELEASE = ROOT / "release"
STAGE = ROOT / "build" / "release-stage"
PRESETS = ("linux", "win64", "win32")
WINDOWS_PRESETS = ("win64", "win32")
ZIP_EARLIEST_EPOCH = 315532800
FALLBACK_EPOCH = ZIP_EARLIEST_EPOCH
SIGNATURES_BEGIN = "<!-- signatures -->"
SIGNATURES_END = "<!-- /signatures -->"
HEADER = "include/orvanta.h"
CHANGELOG = "CHANGELOG.md"

# What each preset ships: where its install puts a file (under the preset's
# dist platform folder), where the file goes in its archive's platform
# folder, and its build, as the file's facts name it. The modules in kit/
# are built for the kit's server on the user's machine, on the demo's ports;
# the others for the release's data server.
KIT_FOLDER = "kit/"
WINDOWS_FILES = (
    ("request/orvanta.dll", "request/orvanta.dll", "request"),
    ("streaming/orvanta.dll", "streaming/orvanta.dll", "streaming"),
    ("kit/request/orvanta.dll", "kit/request/orvanta.dll", "request"),
    ("kit/streaming/orvanta.dll", "kit/streaming/orvanta.dll", "streaming"),
    ("bin/orvanta-host.exe", "orvanta-host.exe", "host"),
)
SHIPPED = {
    "linux": (
        ("request/orvanta.so", "request/orvanta.so", "request"),
        ("streaming/orvanta.so", "streaming/orvanta.so", "streaming"),
        ("bin/orvanta-host", "orvanta-host", "host"),
        ("bin/orvanta-server", "orvanta-server", "server"),
    ),
    # The kit's data server is built for 64-bit Windows alone.
    "win64": WINDOWS_FILES + (("bin/orvanta-server.exe", "orvanta-server.exe", "server"),),
    "win32": WINDOWS_FILES,
}
PROGRAMS = ("host", "server")

# bfd writes SOURCE_DATE_EPOCH, or else the current time, into the header of
# a PE file it rewrites: 0 keeps the header as the linker wrote it.
BINUTILS_ENVIRONMENT = dict(os.environ, SOURCE_DATE_EPOCH="0")


class Release_Error(Exception):
    pass


def run(command, **options):
    try:
        return subprocess.run([str(part) for part in command], check=True, cwd=ROOT, **options)
    except subprocess.CalledProcessError as error:
        raise Release_Error(f"{' '.join(map(str, command))} failed (exit {error.returncode})")
    except FileNotFoundError:
        raise Release_Error(f"{command[0]} is not installed")


def output_of(command, **options):
    return run(command, stdout=subprocess.PIPE, text=True, **options).stdout


def source_date_epoch():
    value = os.environ.get("SOURCE_DATE_EPOCH")
    if value is None:
        print(f"release: SOURCE_DATE_EPOCH is not set (no git): every member is stamped {FALLBACK_EPOCH}")
        return FALLBACK_EPOCH
    if not value.isdigit():
        raise Release_Error(f"SOURCE_DATE_EPOCH '{value}' is not a count of seconds")
    return int(value)


def signature_table():
    readme = (ROOT / "README.md").read_text()
    begin, end = readme.find(SIGNATURES_BEGIN), readme.find(SIGNATURES_END)
    if begin < 0 or end < begin:
        raise Release_Error(f"README.md has no signature table between {SIGNATURES_BEGIN} and {SIGNATURES_END}")
    return readme[begin + len(SIGNATURES_BEGIN):end].strip("\n")


def read_facts(path):
    facts = {}
    for line in path.read_text().splitlines():
        name, _, value = line.partition("=")
        facts[name] = value
    return facts


def build(preset, settings):
    """Configures, builds and installs one preset; returns its facts (release.txt)."""
    folder = ROOT / "build" / f"release-{preset}"
    print(f"== {preset}: {folder.relative_to(ROOT)}", flush=True)
    run(["cmake", "--preset", preset, "-B", folder, "-DORVANTA_TESTS=OFF", *settings], stdout=subprocess.DEVNULL)
    run(["cmake", "--build", folder])
    staging = folder / "staging"
    shutil.rmtree(staging, ignore_errors=True)
    run(["cmake", "--install", folder, "--prefix", staging], stdout=subprocess.DEVNULL)
    facts = read_facts(folder / "release.txt")
    facts["folder"] = folder
    facts["installed"] = staging / facts["dist_platform"]
    installed = sorted(str(path.relative_to(staging)) for path in staging.rglob("*") if not path.is_dir())
    expected = sorted(f"{facts['dist_platform']}/{source}" for source, _, _ in SHIPPED[preset])
    if installed != expected:
        raise Release_Error(f"{preset} installs {installed}, where the release expects {expected}")
    return facts


def release_target(facts):
    """The version, label and servers, the kit's included, which every preset must agree on."""
    keys = ("version", "label", "http_server", "stream_server", "kit_http_server", "kit_stream_server")
    targets = {preset: tuple(facts[preset][key] for key in keys) for preset in PRESETS}
    if len(set(targets.values())) != 1:
        raise Release_Error(f"the presets were built for different targets: {targets}")
    return dict(zip(keys, targets[PRESETS[0]]))


class Shipped:
    """One shipped file: where it was built and staged, and what it must be."""

    def __init__(self, preset, facts, source, path, build_name, archive):
        self.preset = preset
        self.facts = facts
        self.built = facts["installed"] / source
        self.build = build_name
        self.mode = 0o755 if build_name in PROGRAMS else 0o644
        # The part of the release it goes into ("windows", or the Linux
        # platform), its path there, and where it is staged.
        self.archive = archive
        self.path = path if preset == "linux" else f"{preset}/{path}"
        self.shipped = STAGE / "files" / archive / self.path
        self.debug = STAGE / "debug" / archive / f"{self.path}.debug"

    def servers(self, target):
        """Its data servers, each with its protocol as info names it."""
        kit = "kit_" if self.path.startswith(f"{self.preset}/{KIT_FOLDER}") else ""
        servers = []
        if self.build != "streaming":
            servers.append((target[f"{kit}http_server"], "HTTP"))
        if self.build != "request":
            servers.append((target[f"{kit}stream_server"], "stream"))
        return servers


def split_debug(file):
    """Keeps the file's debugging information apart, then strips the file and links it to it."""
    tools = [file.facts[tool] for tool in ("objcopy", "strip")]
    if not all(tools):
        raise Release_Error(f"the {file.preset} build found no objcopy or strip")
    objcopy, strip = tools
    file.shipped.parent.mkdir(parents=True, exist_ok=True)
    file.debug.parent.mkdir(parents=True, exist_ok=True)
    run([objcopy, "--only-keep-debug", file.built, file.debug], env=BINUTILS_ENVIRONMENT)
    run([strip, "--strip-all", "-o", file.shipped, file.built], env=BINUTILS_ENVIRONMENT)
    run([objcopy, f"--add-gnu-debuglink={file.debug}", file.shipped], env=BINUTILS_ENVIRONMENT)


def info_fields(host, path):
    result = subprocess.run([str(host), "info", str(path)], stdout=subprocess.PIPE,
                            stderr=subprocess.STDOUT, text=True, cwd=ROOT)
    fields = {}
    for line in result.stdout.splitlines():
        name, colon, value = line.partition(":")
        if colon:
            fields.setdefault(name.strip(), []).append(value.strip())
    return result.returncode, result.stdout, fields


def check_facts(files, target):
    """Reads every shipped file's facts with the Linux orvanta-host and stops at one that differs."""
    host = next(file.shipped for file in files if file.preset == "linux" and file.build == "host")
    for file in files:
        status, text, fields = info_fields(host, file.shipped)
        name = f"{file.archive}/{file.path}"
        if status != 0:
            raise Release_Error(f"orvanta-host info {name} failed (exit {status}):\n{text}")
        servers = sorted(part for value in fields.get("server", []) for part in value.split(" and "))
        found = {
            "build": fields.get("build", []),
            "version": fields.get("version", []),
            "platform": [value.split(" ")[0] for value in fields.get("platform", [])],
            "server": servers,
        }
        wanted = {
            "build": [file.build],
            "version": [target["version"]],
            "platform": [file.facts["platform"]],
            "server": sorted(f"{server} ({protocol})" for server, protocol in file.servers(target)),
        }
        for field, value in wanted.items():
            if found[field] != value:
                raise Release_Error(f"orvanta-host info {name}: {field} {found[field]}, where the release "
                                    f"is {value}:\n{text}")


def build_id(file):
    notes = output_of([file.facts["readelf"], "--notes", file.shipped])
    match = re.search(r"Build ID: ([0-9a-f]{3,})", notes)
    if not match:
        raise Release_Error(f"{file.archive}/{file.path} has no build id")
    return match.group(1)


def image_base(file):
    headers = output_of([file.facts["objdump"], "--private-headers", file.shipped])
    match = re.search(r"^ImageBase\s+([0-9a-fA-F]+)$", headers, re.MULTILINE)
    if not match:
        raise Release_Error(f"{file.archive}/{file.path} has no image base")
    return match.group(1)


def package_of(path):
    """The Debian package that holds a file, and its version."""
    real = os.path.realpath(path)
    owners = output_of(["dpkg-query", "--search", real]).splitlines()[0].rpartition(": ")[0]
    package = owners.split(", ")[0].split(":")[0]
    version = output_of(["dpkg-query", "--show", "--showformat=${Version}", package])
    return package, version


# Each third party's code in the shipped files, which files hold it, and what
# of it the build used: the Debian packages holding those have its licence in
# their copyright files. Taken from the machine at release time, the notices
# are those of the very packages the release was built with.
def third_parties(facts):
    compilers = [facts[preset]["cxx_compiler"] for preset in WINDOWS_PRESETS]

    def runtime(*libraries):
        return [output_of([compiler, f"-print-file-name={library}"]).strip()
                for compiler in compilers for library in libraries]

    return (
        ("uthash", "", "every module (request and streaming, Linux and Windows)", ["/usr/include/uthash.h"]),
        ("Asio", "", "orvanta-server and orvanta-server.exe", ["/usr/include/asio.hpp"]),
        ("nlohmann JSON", "", "orvanta-server and orvanta-server.exe (its API's JSON)",
         ["/usr/include/nlohmann/json.hpp"]),
        ("The MinGW-w64 runtime and winpthreads", "", "every Windows file, linked in statically",
         runtime("libmingwex.a", "libwinpthread.a")),
        ("GCC's runtime libraries", " libgcc and libstdc++, under the GCC Runtime Library Exception "
         "(whose text the copyright file below holds)", "every Windows file, linked in statically",
         runtime("libgcc.a", "libstdc++.a")),
    )


def third_party_notices(facts, version):
    rule = "=" * 78
    summary, sections = [], []
    for number, (name, note, where, used) in enumerate(third_parties(facts), 1):
        # Packages of one party (the same files for each architecture) mostly share one text.
        texts = {}
        for package, package_version in sorted({package_of(path) for path in used}):
            copyright_file = Path("/usr/share/doc") / package / "copyright"
            if not copyright_file.is_file():
                raise Release_Error(f"{copyright_file} is missing: the notices need the licence of {package}")
            texts.setdefault(copyright_file.read_text(), []).append(f"{package} {package_version}")
        packages = ", ".join(sum(texts.values(), []))
        summary.append(textwrap.fill(f"{number}. {name}{note}: in {where}. From {packages}.",
                                     width=78, subsequent_indent="   ", break_on_hyphens=False))
        for text, packages in texts.items():
            heading = textwrap.fill(f"{number}. {name}: the copyright file of {', '.join(packages)}", width=78,
                                    break_on_hyphens=False)
            sections.append(f"{rule}\n{heading}\n{rule}\n\n{text.rstrip()}\n")
    return (f"Third-party notices of orvanta {version}\n\n"
            "The files of this release hold code of these parties, each under its own\n"
            "licence. Each party's text below is the copyright file of the Debian\n"
            "package the release was built with, as it stands.\n\n"
            + "\n".join(summary) + "\n\n\n" + "\n\n".join(sections))


class Member:
    def __init__(self, name, data=None, mode=0o644, target=None):
        self.name, self.data, self.mode, self.target = name, data, mode, target


def with_folders(members):
    """The members with every folder above them, in the one order every archive uses."""
    folders = {str(parent) for member in members for parent in Path(member.name).parents} - {"."}
    return sorted(members + [Member(folder, mode=0o755) for folder in folders], key=lambda member: member.name)


def write_tar_gz(path, members, epoch):
    with open(path, "wb") as raw, \
            gzip.GzipFile(filename="", mode="wb", fileobj=raw, mtime=0, compresslevel=9) as compressed, \
            tarfile.open(fileobj=compressed, mode="w", format=tarfile.PAX_FORMAT) as archive:
        for member in with_folders(members):
            info = tarfile.TarInfo(member.name)
            info.mtime, info.mode = epoch, member.mode
            info.uid = info.gid = 0
            info.uname = info.gname = ""
            if member.target is not None:
                info.type, info.linkname = tarfile.SYMTYPE, member.target
                archive.addfile(info)
            elif member.data is None:
                info.type = tarfile.DIRTYPE
                archive.addfile(info)
            else:
                info.size = len(member.data)
                archive.addfile(info, io.BytesIO(member.data))


def write_zip(path, members, epoch):
    stamp = time.gmtime(max(epoch, ZIP_EARLIEST_EPOCH))[:6]
    with zipfile.ZipFile(path, "w") as archive:
        for member in with_folders(members):
            folder = member.data is None
            info = zipfile.ZipInfo(member.name + ("/" if folder else ""), stamp)
            info.create_system = 3  # Unix, so unzip honours the modes.
            info.external_attr = ((stat.S_IFDIR if folder else stat.S_IFREG) | member.mode) << 16
            if folder:
                info.external_attr |= 0x10  # The MS-DOS folder attribute.
            archive.writestr(info, member.data or b"",
                             compress_type=zipfile.ZIP_STORED if folder else zipfile.ZIP_DEFLATED,
                             compresslevel=9)


def file_member(name, path, mode=0o644):
    return Member(name, Path(path).read_bytes(), mode)


def main(settings):
    for setting in settings:
        if not re.fullmatch(r"-(D[A-Z_]+=.*|U[A-Z_]+)", setting, re.DOTALL):
            raise Release_Error(f"not a setting: {setting} (see {__file__})")
    epoch = source_date_epoch()
    signatures = signature_table()
    for text in (HEADER, CHANGELOG):
        if not (ROOT / text).is_file():
            raise Release_Error(f"{text} is missing: every release carries it")

    facts = {preset: build(preset, settings) for preset in PRESETS}
    target = release_target(facts)
    version, label = target["version"], target["label"]
    suffix = f"-{label}" if label else ""
    linux_platform = facts["linux"]["platform"]
    windows_stem = f"orvanta-{version}-windows{suffix}"
    linux_stem = f"orvanta-{version}-{linux_platform}{suffix}"
    debug_stem = f"orvanta-{version}-debug{suffix}"
    archive_names = {"windows_archive": f"{windows_stem}.zip", "windows_folder": windows_stem,
                     "linux_archive": f"{linux_stem}.tar.gz", "debug_archive": f"{debug_stem}.tar.gz"}

    print("== splitting the debugging information out", flush=True)
    shutil.rmtree(STAGE, ignore_errors=True)
    files = [Shipped(preset, facts[preset], source, path, build_name,
                     linux_platform if preset == "linux" else "windows")
             for preset in PRESETS for source, path, build_name in SHIPPED[preset]]
    for file in files:
        split_debug(file)
        file.shipped.chmod(file.mode)
    check_facts(files, target)

    ports = {"kit_http_port": target["kit_http_server"].rpartition(":")[2],
             "kit_stream_port": target["kit_stream_server"].rpartition(":")[2]}
    readme = string.Template((ROOT / "tools/release-readme.txt.in").read_text()).substitute(
        target, signatures=signatures, **ports, **archive_names).encode()
    notices = third_party_notices(facts, version).encode()
    texts = [Member(HEADER, (ROOT / HEADER).read_bytes()), Member("README.txt", readme),
             Member(CHANGELOG, (ROOT / CHANGELOG).read_bytes()), Member("THIRD-PARTY-NOTICES.txt", notices)]

    # Each archive holds one folder of its own name, so extracting it in place spreads nothing.
    windows = [file_member(f"{windows_stem}/{file.path}", file.shipped, file.mode)
               for file in files if file.preset != "linux"]
    windows += [Member(f"{windows_stem}/{text.name}", text.data) for text in texts]
    # The demo runs the 64-bit kit files; its build wrote it for their ports.
    windows.append(file_member(f"{windows_stem}/demo.cmd", facts["win64"]["folder"] / "demo.cmd"))
    linux = [file_member(f"{linux_stem}/{file.path}", file.shipped, file.mode)
             for file in files if file.preset == "linux"]
    linux += [Member(f"{linux_stem}/{text.name}", text.data) for text in texts]

    bases = "\n".join(f"  windows/{file.path:<32} 0x{image_base(file)}" for file in files
                      if file.preset != "linux")
    debugging = string.Template((ROOT / "tools/release-debugging.txt.in").read_text()).substitute(
        version=version, image_bases=bases, **archive_names).encode()
    debug = [Member(f"{debug_stem}/DEBUGGING.txt", debugging)]
    debug += [file_member(f"{debug_stem}/{file.archive}/{file.path}.debug", file.debug) for file in files]
    for file in files:
        if file.preset == "linux":
            identity = build_id(file)
            debug.append(Member(f"{debug_stem}/{file.archive}/.build-id/{identity[:2]}/{identity[2:]}.debug",
                                mode=0o777, target=f"../../{file.path}.debug"))

    shutil.rmtree(RELEASE, ignore_errors=True)
    RELEASE.mkdir()
    write_zip(RELEASE / f"{windows_stem}.zip", windows, epoch)
    write_tar_gz(RELEASE / f"{linux_stem}.tar.gz", linux, epoch)
    write_tar_gz(RELEASE / f"{debug_stem}.tar.gz", debug, epoch)
    sums = "".join(f"{hashlib.sha256(path.read_bytes()).hexdigest()}  {path.name}\n"
                   for path in sorted(RELEASE.iterdir()))
    (RELEASE / "SHA256SUMS").write_text(sums)
    print(f"== release/ (stamped {time.strftime('%Y-%m-%d %H:%M:%S UTC', time.gmtime(epoch))})")
    print(sums, end="")


if __name__ == "__main__":
    try:
        main(sys.argv[1:])
    except Release_Error as error:
        print(f"release: {error}", file=sys.stderr)
        sys.exit(1)
