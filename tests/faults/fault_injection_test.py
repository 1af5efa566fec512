"""Faults injected into whole cycles of the real executable. Each one must end
its cycle with exactly the program's own message, go on to the next banner,
and leave the input file as it was.

An input that is a folder at the first pass cannot come from the dialog (it
changes into a folder instead of returning it); tests/extract_column_test.cc
covers that pass in-process. Here a file lease holds the program inside the
open of its first pass, which has already found the file, so the path can be
swapped for a folder, or removed, before the second pass reads it again."""

import errno
import hashlib
import os
import re
import resource
import select
import time
import unittest

from faults import FaultTestCase, sha256
from harness import choose_file, readable
from texts import (CYCLE_START, FIRST_PASS_FAILURE, NO_DATA, PROMPT, SECOND_PASS_FAILURE,
                   WRITE_FAILURE, invalid_utf8, success_report, warning)


def system_error(path, code):
    """A description that names `path` and the system's text for `code`."""
    return re.escape(str(path).encode()) + rb".*" + re.escape(os.strerror(code).encode())


class BadInput(FaultTestCase):
    def test_input_that_is_not_utf8(self):
        # Lines of two fields and, every tenth, one that draws a warning for
        # column 2; past the first pass's reach, a sequence cut short by the
        # end of the file.
        lines = [b"short" if i % 10 == 9 else b"key%d,value%d" % (i, i) for i in range(200000)]
        near_end = b"\n".join(lines) + b"\nlast,\xe2\x82"
        warnings = b"".join(warning(i + 1) for i in range(9, 200000, 10))
        cases = [
            # name, content, what the cycle prints
            ("first byte", b"\xffa,b\nc,d\n", (b"", FIRST_PASS_FAILURE,
             ("^" + re.escape(invalid_utf8(1, 0, 0, 0xFF))).encode())),
            ("first line", b"id,na\xc3(me\nx,y\n", (b"", FIRST_PASS_FAILURE,
             ("^" + re.escape(invalid_utf8(1, 5, 5, 0xC3))).encode())),
            ("near the end, after warnings", near_end, (warnings, SECOND_PASS_FAILURE,
             ("^" + re.escape(invalid_utf8(200001, 5, len(near_end) - 2, 0xE2))).encode())),
        ]
        program = self.start_at_prompt()
        for name, content, (before, prefix, description) in cases:
            with self.subTest(name):
                path = self.tmp / ("%s.txt" % name.replace(" ", "_").replace(",", ""))
                path.write_bytes(content)
                digest = sha256(path)
                report = self.run_cycle(program, "2", path)
                self.assertCycleFailed(report, before, prefix, description)
                self.assertEqual(sha256(path), digest)
                self.assertEqual(self.csv_files(), [])

    def test_column_number_of_10_to_the_40(self):
        path = self.tmp / "in.txt"
        path.write_bytes(b"a,b\n\n c \r\nd\n\t\n")
        digest = sha256(path)
        program = self.start_at_prompt()
        report = self.run_cycle(program, "1" + "0" * 40, path)
        self.assertEqual(report, warning(1) + warning(3) + warning(4) + NO_DATA + CYCLE_START)
        self.assertEqual(sha256(path), digest)
        self.assertEqual(self.csv_files(), [])


class HugeInput(FaultTestCase):
    # Generous: a sanitizer build takes its time over hundreds of megabytes.
    TIMEOUT = 600

    def run_long_cycle(self, program, reply, path):
        program.send(reply + "\n")
        choose_file(self.xserver, path)
        return program.expect(PROMPT, timeout=self.TIMEOUT)

    def test_one_line_of_200_mb_without_a_line_end(self):
        piece = "0123456789abcdef€".encode()  # no separator of any kind
        line = piece * (200_000_000 // len(piece) + 1)
        path = self.tmp / "line.txt"
        path.write_bytes(line)
        digest = sha256(path)
        csv = self.tmp / "line_Col1.csv"
        program = self.start_at_prompt()
        # Column 2: the one line is too short.
        report = self.run_long_cycle(program, "2", path)
        self.assertEqual(report, warning(1) + NO_DATA + CYCLE_START)
        self.assertEqual(self.csv_files(), [])
        # Column 1: the whole line is the one value.
        report = self.run_long_cycle(program, "1", path)
        self.assertEqual(report, success_report(csv, 1, 1))
        self.assertEqual(sha256(csv), hashlib.sha256(line + b"\r\n").hexdigest())
        self.assertEqual(sha256(path), digest)

    def test_two_million_short_lines_that_all_draw_the_warning(self):
        count = 2_000_000
        path = self.tmp / "short.txt"
        path.write_bytes(b"x\n" * count)
        digest = sha256(path)
        program = self.start_at_prompt()
        program.send("2\n")
        choose_file(self.xserver, path)
        # About 120 MB of warnings: read them here as they come, rather than
        # through Program.expect, which looks through all output on each read.
        out = bytearray()
        stream = program.process.stdout.fileno()
        deadline = time.monotonic() + self.TIMEOUT
        while not out.endswith(CYCLE_START):
            self.assertLess(time.monotonic(), deadline, readable(bytes(out[-500:])))
            if select.select([stream], [], [], 1.0)[0]:
                data = os.read(stream, 1 << 20)
                self.assertNotEqual(data, b"", "standard output closed: " + readable(bytes(out[-500:])))
                out += data
        expected = b"".join(warning(n) for n in range(1, count + 1)) + NO_DATA + CYCLE_START
        self.assertEqual(len(out), len(expected))
        self.assertTrue(out == expected, "first difference at byte %d" % next(
            (i for i, (a, b) in enumerate(zip(out, expected)) if a != b), -1))
        self.assertEqual(sha256(path), digest)
        self.assertEqual(self.csv_files(), [])


class WriteFaults(FaultTestCase):
    def test_write_that_fails_part_way(self):
        # About 4.5 MB of CSV, written in blocks of about 1 MiB: the file-size
        # limit cuts the third block short and fails the next write.
        limit = 3_000_000
        path = self.tmp / "big.txt"
        path.write_bytes(b"".join(b"v%06d\n" % i for i in range(500000)))
        digest = sha256(path)
        csv = self.tmp / "big_Col1.csv"

        def limit_file_size():
            resource.setrlimit(resource.RLIMIT_FSIZE, (limit, limit))

        program = self.start_at_prompt(preexec_fn=limit_file_size)
        report = self.run_cycle(program, "1", path)
        self.assertCycleFailed(report, b"", WRITE_FAILURE, system_error(csv, errno.EFBIG))
        # No CSV cut short is left, under its name or a hidden one.
        self.assertEqual([p.name for p in self.tmp.iterdir()], ["big.txt"])
        self.assertEqual(sha256(path), digest)

    def test_output_names_both_blocked_by_folders(self):
        path = self.tmp / "in.txt"
        path.write_bytes(b"a\nb\n")
        digest = sha256(path)
        for name in ["in_Col1.csv", "in_Col1-New.csv"]:
            (self.tmp / name).mkdir()
        program = self.start_at_prompt()
        report = self.run_cycle(program, "1", path)
        self.assertCycleFailed(report, b"", WRITE_FAILURE,
                               system_error(self.tmp / "in_Col1-New.csv", errno.EISDIR))
        self.assertEqual(sha256(path), digest)
        for name in ["in_Col1.csv", "in_Col1-New.csv"]:
            self.assertEqual(list((self.tmp / name).iterdir()), [])


class InputChangesBetweenPasses(FaultTestCase):
    def test_both_passes_read_the_file_that_was_opened(self):
        # While the program's first pass waits in its open of the file, the
        # path is made to name something else. Both passes read the file
        # that was opened; what the path names now is left alone.
        def replace_by_other_text(p):
            p.unlink()
            p.write_bytes(b"x,y\n")

        swaps = [
            # name, the change, what is at the path afterwards
            ("replaced by a folder", lambda p: (p.unlink(), p.mkdir()), ("folder",)),
            ("removed", lambda p: p.unlink(), None),
            ("replaced by another file", replace_by_other_text, ("file", b"x,y\n")),
        ]
        for name, swap, after in swaps:
            with self.subTest(name):
                folder = self.tmp / name.replace(" ", "_")
                folder.mkdir()
                path = folder / "in.txt"
                path.write_bytes(b"a,b\nc,d\n")
                program = self.start_at_prompt()
                lease = self.hold_in_first_open(program, "2", path)
                swap(path)
                lease.release()
                report = program.expect(PROMPT)
                csv = folder / "in_Col2.csv"
                self.assertEqual(report, success_report(csv, 2, 1))
                self.assertEqual(csv.read_bytes(), b"b\r\nd\r\n")
                if after is None:
                    self.assertFalse(path.exists())
                elif after[0] == "folder":
                    self.assertEqual(list(path.iterdir()), [])
                else:
                    self.assertEqual(path.read_bytes(), after[1])
                program.kill()


if __name__ == "__main__":
    unittest.main()
