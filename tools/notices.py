#!/usr/bin/env python3
"""Writes the third-party notices that an executable owes, from its link.

The linker map of the executable (GNU ld's -Map) names every archive member
and every object file that went into it. Whatever came from outside the build
folder is someone else's code linked in statically, and its licence has to go
with the executable:

  - a file that a Debian package installed (the C runtime's start-up objects,
    libstdc++, libgcc, the mingw-w64 runtime) is covered by that package's
    /usr/share/doc/<package>/copyright, which is copied whole;
  - a file that no package owns (Tcl/Tk built from source for Windows) must be
    named with --source, which gives the licence text from its source tree.

Shared libraries are not inside the executable: their packages carry their
own notices, so they are left out. A linked file that is neither the build's
own, nor a package's, nor named by --source stops the script, so that nothing
ships without its notice.

Usage:
  notices.py --map MAP --own DIR [--source WHAT TITLE FILE]... --out FILE
    WHAT is an archive's file name ("libtcl86.a") or one of its members
    ("libtcl86.a(deflate.o)"); the notice is added when WHAT was linked.
"""

import argparse
import os
import re
import subprocess
import sys
from pathlib import Path

RULE = "=" * 78


def linked_files(map_text):
    """(archives, objects) linked in: archives as {path: {members}}, objects
    as a set of paths, all taken from the map's member list and LOAD lines."""
    archives = {}
    objects = set()
    in_members = False
    for line in map_text.splitlines():
        if line.startswith("Archive member included"):
            in_members = True
            continue
        if in_members:
            if line and not line[0].isspace():
                match = re.match(r"^(.*\.a)\((.*)\)$", line.strip())
                if match:
                    archives.setdefault(match.group(1), set()).add(match.group(2))
                elif not line.startswith("/") and archives:
                    in_members = False  # the next section of the map
            continue
        match = re.match(r"^LOAD (.*\.o(bj)?)$", line.strip())
        if match:
            objects.add(match.group(1))
    return archives, objects


def owning_package(path):
    """The Debian package that installed `path`, or None."""
    real = os.path.realpath(path)
    candidates = [real]
    # Debian's merged /usr: dpkg may know a file under /lib rather than /usr/lib.
    if real.startswith("/usr/"):
        candidates.append(real[len("/usr"):])
    for candidate in candidates:
        result = subprocess.run(["dpkg-query", "-S", candidate], capture_output=True, text=True)
        if result.returncode == 0:
            return result.stdout.split(":", 1)[0].split(",")[0].strip()
    return None


def package_version(package):
    return subprocess.run(["dpkg-query", "-W", "-f=${Version}", package], capture_output=True,
                          text=True, check=True).stdout.strip()


def section(title, origin, text):
    return "%s\n%s\n%s\n%s\n\n%s\n" % (RULE, title, origin, RULE, text.rstrip("\n"))


def main():
    parser = argparse.ArgumentParser(description=__doc__.split("\n\n")[0])
    parser.add_argument("--map", required=True, type=Path)
    parser.add_argument("--own", required=True, type=Path, action="append",
                        help="a folder whose files are the project's own")
    parser.add_argument("--source", nargs=3, action="append", default=[],
                        metavar=("WHAT", "TITLE", "FILE"))
    parser.add_argument("--program", default="the program")
    parser.add_argument("--out", required=True, type=Path)
    args = parser.parse_args()

    archives, objects = linked_files(args.map.read_text(encoding="utf-8", errors="replace"))
    own = [str(Path(folder).resolve()) + os.sep for folder in args.own]

    def is_own(path):
        return os.path.realpath(path).startswith(tuple(own)) or not os.path.isabs(path)

    linked_names = set()  # "lib.a" and "lib.a(member)" for --source
    by_package = {}  # package -> the files of it that were linked
    unclaimed = []
    for path, members in sorted(archives.items()):
        if is_own(path):
            continue
        name = os.path.basename(path)
        linked_names.add(name)
        linked_names.update("%s(%s)" % (name, member) for member in members)
    sourced = {what.split("(")[0] for what, _, _ in args.source}
    for path in sorted(set(archives) | objects):
        if is_own(path) or os.path.basename(path) in sourced:
            continue
        package = owning_package(path)
        if package is None:
            unclaimed.append(path)
        else:
            by_package.setdefault(package, []).append(os.path.realpath(path))
    if unclaimed:
        sys.exit("notices.py: no notice known for these linked files: " + ", ".join(unclaimed))

    parts = [
        "Third-party notices for %s\n\n"
        "The executable of %s contains code of the software below, linked in\n"
        "statically. Each section gives that software's licence as its sources\n"
        "or its Debian package state it. This file was made by the build from\n"
        "its own record of what it linked (the linker map).\n" % (args.program, args.program)]
    seen = set()
    for what, title, file in args.source:
        if what not in linked_names or file in seen:
            continue
        seen.add(file)
        parts.append(section(title, "Linked from: %s" % what,
                             Path(file).read_text(encoding="utf-8", errors="replace")))
    copyrights = {}  # one copy of a copyright file that several packages share
    for package, files in sorted(by_package.items()):
        doc = Path("/usr/share/doc") / package / "copyright"
        if not doc.is_file():
            sys.exit("notices.py: package %s has no %s" % (package, doc))
        real = os.path.realpath(doc)
        copyrights.setdefault(real, []).append((package, files))
    for real, packages in copyrights.items():
        names = ", ".join("%s %s" % (p, package_version(p)) for p, _ in packages)
        files = sorted({os.path.basename(f) for _, fs in packages for f in fs})
        origin = "Debian package: %s\nLinked from: %s" % (names, ", ".join(files))
        text = Path(real).read_text(encoding="utf-8", errors="replace")
        parts.append(section(packages[0][0], origin, text))
    args.out.write_text("\n\n".join(parts), encoding="utf-8")


if __name__ == "__main__":
    main()
