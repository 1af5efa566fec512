#!/usr/bin/env python3
"""Compares two builds of a package byte for byte and, when they differ,
shows where: the members that differ, down to the tar entries inside a .deb,
with what differs about each (its bytes, time, mode, owner).

Usage: compare_packages.py FIRST SECOND
  FIRST and SECOND are two .deb files or two .zip files. Exit status 0 when
  they are byte-identical, 1 when not.
"""

import hashlib
import io
import sys
import tarfile
import zipfile
from pathlib import Path


def ar_members(data):
    """{name: bytes} of an ar archive (the outer layer of a .deb), with each
    member's header fields under "<name> (header)"."""
    if not data.startswith(b"!<arch>\n"):
        raise ValueError("not an ar archive")
    members, offset = {}, 8
    while offset < len(data):
        header = data[offset:offset + 60]
        name = header[:16].decode().strip().rstrip("/")
        size = int(header[48:58].decode())
        members[name + " (header)"] = header
        members[name] = data[offset + 60:offset + 60 + size]
        offset += 60 + size + (size & 1)
    return members


def tar_members(data):
    """{name: (fields, bytes)} of a (compressed) tar archive, in its order."""
    members = {}
    with tarfile.open(fileobj=io.BytesIO(data)) as archive:
        for index, info in enumerate(archive.getmembers()):
            content = archive.extractfile(info).read() if info.isfile() else b""
            fields = {"position": index, "mode": oct(info.mode), "owner": (info.uid, info.gid,
                      info.uname, info.gname), "mtime": info.mtime, "type": info.type,
                      "link": info.linkname}
            members[info.name] = (fields, content)
    return members


def zip_members(data):
    members = {}
    with zipfile.ZipFile(io.BytesIO(data)) as archive:
        for index, info in enumerate(archive.infolist()):
            fields = {"position": index, "date": info.date_time,
                      "attributes": hex(info.external_attr), "system": info.create_system,
                      "method": info.compress_type, "compressed size": info.compress_size}
            members[info.filename] = (fields, archive.read(info))
    return members


def first_difference(a, b):
    for index, (x, y) in enumerate(zip(a, b)):
        if x != y:
            return index
    return min(len(a), len(b))


def describe_bytes(a, b):
    if a == b:
        return None
    return "contents differ: %d and %d bytes, first difference at byte %d" % (
        len(a), len(b), first_difference(a, b))


def compare_entries(label, first, second, out):
    """Lists the entries of two {name: (fields, bytes)} that differ."""
    for name in sorted(set(first) | set(second)):
        if name not in second or name not in first:
            out.append("%s %s: only in the %s" % (label, name,
                                                   "first" if name in first else "second"))
            continue
        (fields_a, bytes_a), (fields_b, bytes_b) = first[name], second[name]
        notes = ["%s %r / %r" % (key, fields_a[key], fields_b[key])
                 for key in fields_a if fields_a[key] != fields_b.get(key)]
        content = describe_bytes(bytes_a, bytes_b)
        if content:
            notes.append(content)
        if notes:
            out.append("%s %s: %s" % (label, name, "; ".join(notes)))


def compare(first, second):
    a, b = first.read_bytes(), second.read_bytes()
    if a == b:
        return []
    out = ["%s and %s differ (%d and %d bytes)" % (first, second, len(a), len(b))]
    if first.suffix == ".zip":
        compare_entries("zip member", zip_members(a), zip_members(b), out)
        return out
    members_a, members_b = ar_members(a), ar_members(b)
    for name in sorted(set(members_a) | set(members_b)):
        x, y = members_a.get(name), members_b.get(name)
        if x == y:
            continue
        if x is None or y is None:
            out.append("ar member %s: only in one of them" % name)
        elif ".tar" in name and not name.endswith("(header)"):
            before = len(out)
            compare_entries(name, tar_members(x), tar_members(y), out)
            if len(out) == before:
                out.append("ar member %s: the same entries, other bytes (compression or "
                           "tar headers): %s" % (name, describe_bytes(x, y)))
        else:
            out.append("ar member %s: %s" % (name, describe_bytes(x, y)))
    return out


def main():
    if len(sys.argv) != 3:
        sys.exit(__doc__.strip())
    first, second = Path(sys.argv[1]), Path(sys.argv[2])
    differences = compare(first, second)
    if differences:
        print("\n".join(differences))
        sys.exit(1)
    print("identical: %s and %s (sha256 %s)" % (
        first, second, hashlib.sha256(first.read_bytes()).hexdigest()))


if __name__ == "__main__":
    main()
