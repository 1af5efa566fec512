#!/usr/bin/env python3
"""Packs a folder into a zip under one top folder of a given name.

Usage: make_zip.py FOLDER TOP ZIP
  Every file of FOLDER goes into ZIP as TOP/<its path>, compressed, so that
  unpacking the zip anywhere gives one folder, TOP.

The same folder always gives the same bytes: the entries are in sorted
order, with fixed permissions and, when SOURCE_DATE_EPOCH is set (seconds
since 1970, as reproducible builds define it), that time as every entry's
date (in UTC, which a zip does not record); otherwise each file's own.
"""

import os
import sys
import time
import zipfile
from pathlib import Path

DIRECTORY = 0o40755 << 16 | 0x10  # Unix mode, and the MS-DOS directory flag
FILE = 0o100644 << 16
# A zip cannot date anything before 1980.
EARLIEST = (1980, 1, 1, 0, 0, 0)


def entry(name, path, epoch, is_dir):
    seconds = epoch if epoch is not None else os.stat(path).st_mtime
    date = max(EARLIEST, tuple(time.gmtime(seconds)[:6]))
    info = zipfile.ZipInfo(name, date_time=date)
    info.external_attr = DIRECTORY if is_dir else FILE
    info.compress_type = zipfile.ZIP_STORED if is_dir else zipfile.ZIP_DEFLATED
    return info


def main():
    if len(sys.argv) != 4:
        sys.exit(__doc__.strip())
    folder, top, out = Path(sys.argv[1]), sys.argv[2], Path(sys.argv[3])
    epoch = os.environ.get("SOURCE_DATE_EPOCH")
    epoch = int(epoch) if epoch else None
    paths = sorted(path.relative_to(folder).as_posix() for path in folder.rglob("*"))
    partial = out.with_name(out.name + ".partial")
    with zipfile.ZipFile(partial, "w", zipfile.ZIP_DEFLATED, compresslevel=9) as archive:
        archive.writestr(entry(top + "/", folder, epoch, True), b"")
        for relative in paths:
            path = folder / relative
            if path.is_dir():
                archive.writestr(entry(top + "/" + relative + "/", path, epoch, True), b"")
            else:
                archive.writestr(entry(top + "/" + relative, path, epoch, False),
                                 path.read_bytes(), compresslevel=9)
    partial.replace(out)


if __name__ == "__main__":
    main()
