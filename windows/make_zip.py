#!/usr/bin/env python3
"""Packs a folder into a zip under one top folder of a given name.

Usage: make_zip.py FOLDER TOP ZIP
  Every file of FOLDER goes into ZIP as TOP/<its path>, in sorted order and
  compressed, so that unpacking the zip anywhere gives one folder, TOP.
"""

import os
import sys
import zipfile
from pathlib import Path


def main():
    if len(sys.argv) != 4:
        sys.exit(__doc__.strip())
    folder, top, out = Path(sys.argv[1]), sys.argv[2], Path(sys.argv[3])
    partial = out.with_name(out.name + ".partial")
    with zipfile.ZipFile(partial, "w", zipfile.ZIP_DEFLATED, compresslevel=9) as archive:
        archive.write(folder, top + "/")
        for root, dirs, files in os.walk(folder):
            dirs.sort()
            for name in sorted(dirs) + sorted(files):
                path = Path(root) / name
                archive.write(path, top + "/" + path.relative_to(folder).as_posix())
    partial.replace(out)


if __name__ == "__main__":
    main()
