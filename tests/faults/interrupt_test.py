"""Ctrl+C (SIGINT) in the middle of reading a large input and in the middle
of writing a large CSV: the program ends at once with status 1 and its
report on standard error, prints no failure message and no further banner,
and leaves no file open; a CSV already begun stays as written."""

import os
import time
import unittest

from faults import FaultTestCase, open_files, sha256
from harness import FAILURE_MARK, PROMPT, choose_file, readable

VALUE = b"abcdefgh"
LINES = 30_000_000            # about 270 MB of input, one value a line
PER_ROW = 30                  # LINES folded into a million rows
ROW = b",".join([VALUE] * PER_ROW) + b"\r\n"


class InterruptMidStep(FaultTestCase):
    def setUp(self):
        super().setUp()
        self.input = self.tmp / "big.txt"
        self.input.write_bytes((VALUE + b"\n") * LINES)
        self.digest = sha256(self.input)
        self.csv = self.tmp / "big_Col1.csv"

    def start_cycle(self):
        program = self.start_at_prompt()
        program.send("1\n")
        choose_file(self.xserver, self.input)
        return program

    def wait_until_open(self, program, path, access, timeout=120):
        """Polls the program's open files until it holds `path` open with
        `access` (os.O_RDONLY or os.O_WRONLY)."""
        deadline = time.monotonic() + timeout
        while time.monotonic() < deadline:
            self.assertTrue(program.running(), "the program ended: " + readable(program.rest()))
            flags = open_files(program.pid).get(str(path))
            if flags is not None and flags & os.O_ACCMODE == access:
                return
            time.sleep(0.001)
        self.fail("%s was never open in the program" % path)

    def assertInterrupted(self, program):
        self.assertEndsAtPrompt(program, timeout=60)
        self.assertNotIn(FAILURE_MARK, program.stdout)
        self.assertIn(b"interrupt", program.stderr.lower())
        with self.assertRaises(FileNotFoundError):
            os.listdir("/proc/%d/fd" % program.pid)  # gone, with all its files
        self.assertEqual(sha256(self.input), self.digest)

    def test_interrupt_while_reading(self):
        program = self.start_cycle()
        self.wait_until_open(program, self.input, os.O_RDONLY)
        program.interrupt()
        self.assertInterrupted(program)
        self.assertFalse(self.csv.exists())

    def test_interrupt_while_reading_one_long_line(self):
        # The same bytes as one line, which is read in parts as it comes.
        self.input.write_bytes(VALUE * LINES)
        self.digest = sha256(self.input)
        program = self.start_cycle()
        self.wait_until_open(program, self.input, os.O_RDONLY)
        program.interrupt()
        self.assertInterrupted(program)
        self.assertFalse(self.csv.exists())

    def test_interrupt_while_writing(self):
        program = self.start_cycle()
        self.wait_until_open(program, self.csv, os.O_WRONLY)
        # Once the first block is in the file, so that some CSV stays behind.
        while self.csv.stat().st_size == 0:
            self.assertTrue(program.running())
            time.sleep(0.001)
        self.assertIn(str(self.csv), open_files(program.pid))
        program.interrupt()
        self.assertInterrupted(program)
        partial = self.csv.read_bytes()
        whole_size = len(ROW) * (LINES // PER_ROW)
        self.assertTrue(0 < len(partial) < whole_size, len(partial))
        self.assertEqual(partial, (ROW * (len(partial) // len(ROW) + 1))[:len(partial)])


if __name__ == "__main__":
    unittest.main()
