"""The console cycle of the real executable: banner, prompt, replies, and the
ways the program ends (end of input, Ctrl+C, no display)."""

import os
import subprocess
import unittest

from harness import (DEFAULT_TIMEOUT, PROMPT_LIMIT_FACTOR, E2ETestCase, Program, dialog_windows,
                     find_dialog)
from texts import (BANNER, CYCLE_START, FAILURE_MARK, INVALID_COLUMN, PROMPT, PROMPT_TEXT, TAGLINE,
                   TITLE)


class BannerAndReplies(E2ETestCase):
    def test_banner_and_prompt_are_exact_and_the_prompt_ends_no_line(self):
        program = self.start_program()
        self.assertEqual(
            program.expect(PROMPT), (TITLE + "\n" + TAGLINE + "\n" + PROMPT_TEXT).encode())
        # Nothing follows the prompt: the reply is typed on its line.
        program.close_stdin()
        program.wait()
        self.assertEqual(program.rest(), b"")

    def test_invalid_reply_prints_its_message_and_starts_over_without_a_dialog(self):
        program = self.start_at_prompt()
        for reply in ["0", "abc", "", "-1", "1.0", " 1 0"]:
            with self.subTest(reply=reply):
                program.send(reply + "\n")
                self.assertEqual(program.expect(PROMPT), INVALID_COLUMN + CYCLE_START)
                self.assertEqual(dialog_windows(self.xserver), [])

    def test_valid_reply_opens_the_dialog(self):
        program = self.start_at_prompt()
        program.send(" +02\t\n")
        find_dialog(self.xserver)
        self.assertEqual(program.rest(), b"")


class EndOfInput(E2ETestCase):
    def test_input_that_ends_at_the_prompt_ends_the_program(self):
        cases = {
            "pipe closed": dict(stdin=subprocess.PIPE),
            "/dev/null": dict(stdin=subprocess.DEVNULL),
            # The parent closed descriptor 0 before starting the program.
            "stdin closed": dict(stdin=subprocess.DEVNULL, preexec_fn=lambda: os.close(0)),
        }
        for name, kwargs in cases.items():
            with self.subTest(name):
                program = self.start_program(**kwargs)
                program.close_stdin()
                self.assertEqual(program.expect(PROMPT), CYCLE_START)
                self.assertEndsAtPrompt(program)
                self.assertEqual(program.stdout, CYCLE_START)

    def test_replies_from_a_file_take_one_line_per_cycle(self):
        cases = [
            ("", 0),
            ("0\nabc\n", 2),
            ("0\nabc", 2),        # the last line needs no line end
            ("7x\r\n\n-3\n", 3),  # CR LF is a line end too; an empty line is a reply
        ]
        for replies, invalid in cases:
            with self.subTest(replies=replies):
                path = self.tmp / "replies.txt"
                path.write_bytes(replies.encode())
                with open(path, "rb") as stdin:
                    program = self.start_program(stdin=stdin)
                self.assertEqual(program.wait(), 1)
                self.assertEqual(program.stdout,
                                 CYCLE_START + (INVALID_COLUMN + CYCLE_START) * invalid)
                self.assertNotEqual(program.stderr.strip(), b"")


class Interrupt(E2ETestCase):
    def assertInterrupted(self, program, timeout):
        # No message and no further banner after the prompt being answered.
        self.assertEndsAtPrompt(program, timeout)
        self.assertNotIn(FAILURE_MARK, program.stdout)

    def test_interrupt_at_the_prompt_ends_the_program(self):
        program = self.start_at_prompt()
        program.interrupt()
        self.assertInterrupted(program, timeout=DEFAULT_TIMEOUT)
        self.assertEqual(program.stdout, CYCLE_START)

    def test_interrupt_while_the_dialog_is_open_ends_the_program_at_once(self):
        program = self.start_at_prompt()
        program.send("1\n")
        find_dialog(self.xserver)
        program.interrupt()
        # The dialog waits for X events; the interrupt must end that wait by
        # itself, with nobody closing the dialog.
        self.assertInterrupted(program, timeout=1.0 * PROMPT_LIMIT_FACTOR)
        self.assertEqual(program.stdout, CYCLE_START)

    def test_interrupt_in_a_later_dialog_ends_the_program(self):
        # The second dialog of a process reuses the first one's window.
        data = self.tmp / "in.txt"
        data.write_bytes(b"v\n")
        program = self.start_at_prompt()
        self.run_cycle(program, "1", data)
        program.send("1\n")
        find_dialog(self.xserver)
        program.interrupt()
        self.assertInterrupted(program, timeout=1.0 * PROMPT_LIMIT_FACTOR)
        self.assertEqual(program.stdout.count(BANNER), 2)


class NoDisplay(unittest.TestCase):
    def test_without_a_display_the_program_ends_before_the_banner(self):
        env = dict(os.environ)
        env.pop("DISPLAY", None)
        program = Program(env)
        self.addCleanup(program.kill)
        self.assertEqual(program.wait(), 1)
        self.assertEqual(program.stdout, b"")
        self.assertNotEqual(program.stderr.strip(), b"")


if __name__ == "__main__":
    unittest.main()
