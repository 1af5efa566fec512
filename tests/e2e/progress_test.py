"""What a long step shows on a terminal: one line that tells how far it has
come, rewritten in place and erased before anything else is written, so that
the screen afterwards holds the messages alone; and nothing of it through a
pipe. Reads and writes are slowed down (slow_io.cc) so that the steps last a
few seconds."""

import fcntl
import os
import selectors
import struct
import subprocess
import termios
import time
import unittest

from harness import DEFAULT_TIMEOUT, E2ETestCase, EXE, choose_file, readable
from texts import (OUTPUT_REPORT_TEXT, PROMPT, PROMPT_TEXT, READING_STATUS, READY_TEXT,
                   STATUS_SIZE_END, STATUS_TIME_LEFT, STOPPED_START, TAGLINE, TITLE, WRITING_STATUS,
                   rows_report, success_report)

SLOW_IO = os.environ.get("BRINDLECAST_SLOW_IO", "")
UNDER_SANITIZER = "ASAN_OPTIONS" in os.environ
SLOW_MS = "300"  # a wait before each block of 1 or 2 MiB read or written
COLUMNS = 100

# Lines of one value: the CSV is as large as the input, about 16 MiB, so
# that reading it and writing the CSV each take well over a second.
LINES = 280_000
INPUT = b"".join(b"value-%09d-%s\n" % (i, b"x" * 40) for i in range(LINES))
# A terminal waits longer than a pipe: the steps themselves take seconds.
TIMEOUT = 4 * DEFAULT_TIMEOUT


def screen(data):
    """The lines that a terminal shows after `data` (line ends and carriage
    returns, the only controls the program writes), trailing blanks left off."""
    lines, column = [[]], 0
    for ch in data.decode("utf-8", "replace"):
        if ch == "\r":
            column = 0
        elif ch == "\n":
            lines.append([])
            column = 0
        else:
            line = lines[-1]
            line.extend(" " * (column - len(line)))
            if column < len(line):
                line[column] = ch
            else:
                line.append(ch)
            column += 1
    return ["".join(line).rstrip() for line in lines]


class TerminalProgram:
    """The executable with all three standard streams on one pseudo-terminal
    (echo and Ctrl+C as a user's terminal has them), which is its controlling
    terminal."""

    def __init__(self, env, cwd):
        master, slave = os.openpty()
        fcntl.ioctl(slave, termios.TIOCSWINSZ, struct.pack("HHHH", 40, COLUMNS, 0, 0))

        def become_session_leader():
            os.setsid()
            fcntl.ioctl(0, termios.TIOCSCTTY, 0)

        self.process = subprocess.Popen([EXE], stdin=slave, stdout=slave, stderr=slave, env=env,
                                        cwd=cwd, preexec_fn=become_session_leader)
        os.close(slave)
        self.master = master
        os.set_blocking(master, False)
        self.selector = selectors.DefaultSelector()
        self.selector.register(master, selectors.EVENT_READ)
        self.output = b""
        self.ended = False

    def type(self, text):
        os.write(self.master, text)

    def resize(self, columns):
        """Makes the terminal `columns` wide, as a user dragging its window
        does: the program is sent SIGWINCH."""
        fcntl.ioctl(self.master, termios.TIOCSWINSZ, struct.pack("HHHH", 40, columns, 0, 0))

    def _pump(self, timeout):
        for _ in self.selector.select(timeout):
            try:
                data = os.read(self.master, 65536)
            except BlockingIOError:
                continue
            except OSError:  # the program and its terminal are gone
                data = b""
            if not data:
                self.ended = True
            self.output += data

    def expect(self, expected, start=0, timeout=TIMEOUT):
        """Waits until `expected` has been written at `start` or later;
        returns where it ends."""
        deadline = time.monotonic() + timeout
        while expected not in self.output[start:]:
            left = deadline - time.monotonic()
            if left <= 0 or self.ended:
                raise AssertionError("not written: %r\nwritten: %s"
                                     % (expected, readable(self.output)))
            self._pump(left)
        return self.output.index(expected, start) + len(expected)

    def wait(self, timeout=TIMEOUT):
        """Waits for the program to end, reading all it wrote; its status."""
        deadline = time.monotonic() + timeout
        while not self.ended and time.monotonic() < deadline:
            self._pump(deadline - time.monotonic())
        return self.process.wait(max(0.0, deadline - time.monotonic()))

    def kill(self):
        if self.process.poll() is None:
            self.process.kill()
            self.process.wait()
        self.selector.close()
        os.close(self.master)


class ProgressLine(E2ETestCase):
    def setUp(self):
        super().setUp()
        if UNDER_SANITIZER or not SLOW_IO:
            self.skipTest("slow reads are preloaded only into the uninstrumented build")
        self.data = self.tmp / "big.txt"
        self.data.write_bytes(INPUT)
        self.env = self.xserver.env(LD_PRELOAD=SLOW_IO, BRINDLECAST_SLOW_IO_MS=SLOW_MS)

    def start_on_terminal(self):
        program = TerminalProgram(self.env, self.tmp)
        self.addCleanup(program.kill)
        program.expect(PROMPT.rstrip(b" "))
        return program

    def test_long_steps_show_their_progress_and_leave_only_the_messages(self):
        program = self.start_on_terminal()
        program.type(b"1\n")
        choose_file(self.xserver, self.data)
        # Each step shows its line once it has run for a second, with the
        # time left, and the next step's line follows the erased one.
        reading = program.expect(("\r" + READING_STATUS).encode())
        program.expect(STATUS_SIZE_END.encode(), reading)
        writing = program.expect(("\r" + WRITING_STATUS).encode(), reading)
        end = program.expect(PROMPT, writing)
        self.assertIn(STATUS_TIME_LEFT.encode(), program.output[reading:writing])

        csv = self.tmp / "big_Col1.csv"
        self.assertEqual(screen(program.output[:end]), [
            TITLE,
            TAGLINE,
            PROMPT_TEXT + "1",
            OUTPUT_REPORT_TEXT + str(csv),
            rows_report(LINES, 1),
            "",
            READY_TEXT,
            "",
            TITLE,
            TAGLINE,
            PROMPT_TEXT.rstrip(" "),
        ])
        self.assertEqual(csv.stat().st_size, len(INPUT) + LINES)

    def test_after_the_terminal_is_narrowed_every_redraw_fits_it(self):
        narrow = 20
        program = self.start_on_terminal()
        program.type(b"1\n")
        choose_file(self.xserver, self.data)
        shown = program.expect(("\r" + READING_STATUS).encode())
        program.resize(narrow)
        end = program.expect(PROMPT, shown)
        # What is drawn from the line's start on: status lines, and the
        # spaces that erase them.
        draws = [piece for piece in program.output[shown:end].split(b"\r")
                 if piece.startswith((READING_STATUS[:5].encode(), WRITING_STATUS[:5].encode()))
                 or (piece and piece.strip(b" ") == b"")]
        # A line drawn before the resize may still come; from the first one
        # that fits on, during the same step, every one fits.
        fitting = [i for i, piece in enumerate(draws) if len(piece) < narrow]
        self.assertTrue(fitting, readable(program.output[shown:end]))
        self.assertTrue(draws[fitting[0]].startswith(READING_STATUS[:5].encode()),
                        readable(program.output[shown:end]))
        for piece in draws[fitting[0]:]:
            self.assertLess(len(piece), narrow, readable(program.output[shown:end]))
        self.assertTrue(any(piece.startswith(WRITING_STATUS[:5].encode())
                            for piece in draws[fitting[0]:]))

    def test_ctrl_c_erases_the_line_before_the_report(self):
        program = self.start_on_terminal()
        program.type(b"1\n")
        choose_file(self.xserver, self.data)
        program.expect(("\r" + READING_STATUS).encode())
        program.type(b"\x03")  # Ctrl+C, through the terminal
        self.assertEqual(program.wait(), 1)
        shown = screen(program.output)
        self.assertEqual(shown[:3], [TITLE, TAGLINE, PROMPT_TEXT + "1"])
        # The terminal echoes "^C" where the cursor stood: at the end of the
        # line, which is erased; the report is written over it.
        report = [line.replace("^C", "").strip() for line in shown[3:]]
        self.assertTrue(report[0].startswith(STOPPED_START), shown)
        self.assertNotIn(READING_STATUS.split()[0], "\n".join(shown))
        self.assertEqual(list(self.tmp.glob("*.csv")), [])

    def test_nothing_of_it_goes_through_a_pipe(self):
        program = self.start_at_prompt(env=self.env, cwd=self.tmp)
        report = self.run_cycle(program, "1", self.data)
        self.assertEqual(report, success_report(self.tmp / "big_Col1.csv", LINES, 1))


if __name__ == "__main__":
    unittest.main()
