"""Ctrl+C (SIGINT) in the middle of reading a large input and in the middle
of writing a large CSV: the program ends at once with status 1 and its
report on standard error, prints no failure message and no further banner,
and leaves no file open; nothing of a CSV being written stays (SIGTERM and
SIGHUP are handled the same way)."""

import os
import signal
import unittest

from faults import FaultTestCase, open_files, sha256
from harness import DEFAULT_TIMEOUT, choose_file
from texts import CAUSE_CTRL_C, CAUSE_SIGHUP, CAUSE_SIGTERM, FAILURE_MARK, KIND_INTERRUPT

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

    def start_cycle(self, **kwargs):
        program = self.start_at_prompt(**kwargs)
        program.send("1\n")
        choose_file(self.xserver, self.input)
        return program

    def wait_until_open(self, program, path, access, timeout=DEFAULT_TIMEOUT):
        """Waits until the program holds `path` open with `access`
        (os.O_RDONLY or os.O_WRONLY)."""
        def held():
            flags = open_files(program.pid).get(str(path))
            return flags is not None and flags & os.O_ACCMODE == access
        self.wait_for_program(program, held, "the program to hold %s open" % path, timeout)

    def assertInterrupted(self, program):
        self.assertEndsAtPrompt(program)
        self.assertNotIn(FAILURE_MARK, program.stdout)
        self.assertIn(KIND_INTERRUPT.encode(), program.stderr.lower())
        with self.assertRaises(FileNotFoundError):
            os.listdir("/proc/%d/fd" % program.pid)  # gone, with all its files
        self.assertEqual(sha256(self.input), self.digest)

    def test_interrupt_while_reading(self):
        cases = [
            ("one value a line", (VALUE + b"\n") * LINES),
            # The same bytes as one line, which is read in parts as it comes.
            ("one long line", VALUE * LINES),
        ]
        for name, content in cases:
            with self.subTest(name):
                self.input.write_bytes(content)
                self.digest = sha256(self.input)
                program = self.start_cycle()
                self.wait_until_open(program, self.input, os.O_RDONLY)
                program.interrupt()
                self.assertInterrupted(program)
                self.assertFalse(self.csv.exists())

    def test_interrupt_or_termination_while_writing(self):
        # Ctrl+C, and the requests to end that a system or a closed terminal
        # send, all end the program the same way: with its report, status 1,
        # and nothing of the CSV that was being written. The first name is
        # taken, so the CSV is on its way to replace the last good result.
        self.csv.write_bytes(b"older\r\n")
        fallback = self.tmp / "big_Col1-New.csv"
        fallback.write_bytes(b"last good\r\n")
        for sig, cause in [(signal.SIGINT, CAUSE_CTRL_C), (signal.SIGTERM, CAUSE_SIGTERM),
                           (signal.SIGHUP, CAUSE_SIGHUP)]:
            with self.subTest(sig.name):
                program = self.start_cycle(env=self.writing_env())
                self.wait_until_writing(program, self.tmp)
                self.go_on(program, sig)
                self.assertInterrupted(program)
                self.assertIn(cause.encode(), program.stderr)
                self.assertEqual(sorted(p.name for p in self.tmp.iterdir()),
                                 ["big.txt", "big_Col1-New.csv", "big_Col1.csv"])
                self.assertEqual(self.csv.read_bytes(), b"older\r\n")
                self.assertEqual(fallback.read_bytes(), b"last good\r\n")


if __name__ == "__main__":
    unittest.main()
