#!/usr/bin/env python3
"""Writes CHANGELOG.md as the changelog of a native Debian package.

CHANGELOG.md has one section a version, newest first, headed
"## <version> (<YYYY-MM-DD>)"; an "## Unreleased" section on top is left out,
since the package is the version it carries; but with --unreleased-as
DEV_VERSION (the version of a package built with unreleased changes) it
becomes the newest entry, of that version, dated the day after the newest
release: a date taken from the sources alone, and newer than the last. Paragraphs and "- " items
become the entry's lines, wrapped to 80 columns; the entry is signed by
MAINTAINER at noon UTC of the day of the release. The newest release must be
VERSION, the project's own, so that a version is never packaged without its
changelog. The result is compressed as Debian wants it: gzip at the highest
level, without a name or a time in its header, so that the same text always
gives the same bytes.

Usage: debian_changelog.py CHANGELOG.md --package NAME --version VERSION
         [--unreleased-as DEV_VERSION] --maintainer "NAME <ADDRESS>"
         --out changelog.gz
"""

import argparse
import datetime
import gzip
import re
import sys
import textwrap
from pathlib import Path

HEADING = re.compile(r"^## (\S+) \((\d{4}-\d\d-\d\d)\)\s*$")


def releases(text, unreleased=None):
    """[(version, date, [markdown lines])] of the released sections, in order;
    the lines of the "Unreleased" section go to the list `unreleased` when
    given."""
    sections = []
    current = None
    for line in text.splitlines():
        if line.startswith("## "):
            match = HEADING.match(line)
            if match:
                current = (match.group(1), match.group(2), [])
                sections.append(current)
            elif line.strip() == "## Unreleased":
                current = (None, None, unreleased if unreleased is not None else [])
            else:
                sys.exit("debian_changelog.py: a heading that is neither a release nor "
                         "Unreleased: %r" % line)
        elif current is not None:
            current[2].append(line)
    return sections


def blocks(lines):
    """The paragraphs and items of a section, each as (is_item, one line of text)."""
    result = []
    for line in lines:
        stripped = line.strip()
        if not stripped:
            result.append(None)
        elif stripped.startswith("- "):
            result.append((True, stripped[2:]))
        elif result and result[-1] is not None:
            result[-1] = (result[-1][0], result[-1][1] + " " + stripped)
        else:
            result.append((False, stripped))
    return [block for block in result if block is not None]


def entry(package, version, date, lines, maintainer):
    body = []
    for is_item, text in blocks(lines):
        text = text.replace("`", "")
        first, rest = ("  * ", "    ") if is_item else ("  ", "  ")
        body += textwrap.wrap(text, width=80, initial_indent=first, subsequent_indent=rest,
                              break_long_words=False, break_on_hyphens=False)
    day = datetime.datetime.strptime(date, "%Y-%m-%d").replace(
        hour=12, tzinfo=datetime.timezone.utc)
    return "%s (%s) unstable; urgency=medium\n\n%s\n\n -- %s  %s\n" % (
        package, version, "\n".join(body), maintainer,
        day.strftime("%a, %d %b %Y %H:%M:%S +0000"))


def main():
    parser = argparse.ArgumentParser(description=__doc__.split("\n\n")[0])
    parser.add_argument("changelog", type=Path)
    parser.add_argument("--package", required=True)
    parser.add_argument("--version", required=True)
    parser.add_argument("--unreleased-as")
    parser.add_argument("--maintainer", required=True)
    parser.add_argument("--out", required=True, type=Path)
    args = parser.parse_args()

    unreleased = []
    sections = releases(args.changelog.read_text(encoding="utf-8"), unreleased)
    if not sections or sections[0][0] != args.version:
        sys.exit("debian_changelog.py: the newest release in %s is %s, not the project's "
                 "version %s: add its section" % (args.changelog,
                                                  sections[0][0] if sections else "none",
                                                  args.version))
    if args.unreleased_as:
        if not any(line.strip() for line in unreleased):
            sys.exit("debian_changelog.py: --unreleased-as, but nothing is under Unreleased")
        next_day = (datetime.date.fromisoformat(sections[0][1]) +
                    datetime.timedelta(days=1)).isoformat()
        sections.insert(0, (args.unreleased_as, next_day, unreleased))
    text = "\n".join(entry(args.package, version, date, lines, args.maintainer)
                     for version, date, lines in sections)
    with open(args.out, "wb") as raw:
        with gzip.GzipFile(filename="", mode="wb", fileobj=raw, compresslevel=9,
                           mtime=0) as out:
            out.write(text.encode("utf-8"))


if __name__ == "__main__":
    main()
