"""Once the CSV is in place, the cycle has succeeded, whatever becomes of
its folder afterwards: the report says where the CSV is as best the program
can tell, and never that writing it failed. The program stops itself right
after the CSV got its name (the preloaded tests/faults/inject_faults.cc), and
the test then moves or removes the folder."""

import os
import shutil
import unittest

from faults import FaultTestCase
from harness import choose_file, readable
from safe_output_test import injected
from texts import PROMPT, success_report

# Longer than the longest path the system resolves (PATH_MAX, 4096 bytes).
DEPTH, NAME = 18, "d" * 250


def dig(base):
    """Makes a chain of folders under `base` whose path is longer than the
    longest path the system resolves; returns a descriptor of the last one."""
    fd = os.open(base, os.O_RDONLY | os.O_DIRECTORY)
    for _ in range(DEPTH):
        os.mkdir(NAME, dir_fd=fd)
        inner = os.open(NAME, os.O_RDONLY | os.O_DIRECTORY, dir_fd=fd)
        os.close(fd)
        fd = inner
    return fd


def read_in(fd, name):
    """The bytes of `name` in the folder open as `fd`."""
    with open(os.open(name, os.O_RDONLY, dir_fd=fd), "rb") as f:
        return f.read()


class FolderGoneOnceInPlace(FaultTestCase):
    def test_the_report_says_where_the_csv_is_and_never_that_it_failed(self):
        cases = [
            # name, what the CSV is named (with what is there before)
            ("first name", "in_Col1.csv", {}),
            ("fallback", "in_Col1-New.csv",
             {"in_Col1.csv": b"older\r\n", "in_Col1-New.csv": b"last good\r\n"}),
        ]
        for name, written, before in cases:
            for fate in ["moved nearby", "moved beyond the longest path", "removed"]:
                with self.subTest(name, fate=fate):
                    base = self.tmp / ("%s, %s" % (name, fate)).replace(" ", "_")
                    base.mkdir()
                    data = base / "data"
                    data.mkdir()
                    (data / "in.txt").write_bytes(b"a\nb\n")
                    for file, content in before.items():
                        (data / file).write_bytes(content)
                    env = injected(self, BRINDLECAST_STOP_AFTER_NAMING=written)
                    program = self.start_at_prompt(env=env)
                    program.send("1\n")
                    choose_file(self.xserver, data / "in.txt")
                    self.wait_until_stopped(program, "once the CSV has its name")
                    deep = None
                    if fate == "moved nearby":
                        data.rename(base / "moved")
                    elif fate == "removed":
                        shutil.rmtree(data)
                    else:
                        deep = dig(base)
                        self.addCleanup(os.close, deep)
                        os.rename(data, "data", dst_dir_fd=deep)
                    self.go_on(program)
                    report = program.expect(PROMPT)
                    program.kill()
                    if fate == "moved nearby":
                        self.assertEqual(report, success_report(base / "moved" / written, 2, 1),
                                         readable(report))
                        self.assertEqual((base / "moved" / written).read_bytes(), b"a\r\nb\r\n")
                        continue
                    # The path as it was chosen, and a warning that it is gone.
                    self.assertEqual(report,
                                     success_report(data / written, 2, 1, folder_gone=True),
                                     readable(report))
                    if deep is not None:
                        moved = os.open("data", os.O_RDONLY | os.O_DIRECTORY, dir_fd=deep)
                        self.addCleanup(os.close, moved)
                        self.assertEqual(read_in(moved, written), b"a\r\nb\r\n")
                        self.assertEqual(sorted(os.listdir(moved)),
                                         sorted(set(before) | {"in.txt", written}))


if __name__ == "__main__":
    unittest.main()
