"""The names that the program makes in the input's folder for itself (the
hidden name of the CSV while it is written, the first name reserved before
the CSV is renamed onto it) are its own: where another program takes the
hidden names it picks, those files are kept and the program picks others, or
says in words that it found none; nothing of the program's own is left.

Another program's files are made just before the program tries each name,
by the preloaded tests/faults/inject_faults.cc; a FAT volume through FUSE
is a file system without unnamed files, renames that do not replace, and
links."""

import os
import re
import unittest

from faults import FaultTestCase, mount_fat
from safe_output_test import description, injected
from texts import HIDDEN_NAMES_TAKEN, WRITE_FAILURE, success_report

HIDDEN = re.compile(r"^\.brindlecast-[0-9a-f]{12}\.tmp$")
TRIES = 101  # hidden names tried before the program gives up


class HiddenNamesTaken(FaultTestCase):
    def test_taken_hidden_names_are_kept_and_nothing_of_ours_stays(self):
        wheres = [
            # name, the folder's file system, files there before, the CSV's name
            ("here, replacing the fallback", None,
             {"in_Col1.csv": b"older\r\n", "in_Col1-New.csv": b"last good\r\n"},
             "in_Col1-New.csv"),
            ("on FAT, at the first name", "fat", {}, "in_Col1.csv"),
        ]
        squats = [("once", "1"), ("three times", "3"), ("every time", "all")]
        for where, file_system, before, written in wheres:
            for how_often, squat in squats:
                with self.subTest(where=where, squatted=how_often):
                    root = self.tmp / ("%s %s" % (where, how_often)).replace(" ", "_")
                    if file_system == "fat":
                        mount_fat(self, root)
                        folder = root / "data"  # room for more names than FAT's root
                        folder.mkdir()
                    else:
                        folder = root
                        folder.mkdir()
                    (folder / "in.txt").write_bytes(b"a\nb\n")
                    for name, content in before.items():
                        (folder / name).write_bytes(content)
                    env = injected(self, BRINDLECAST_SQUAT_HIDDEN=squat)
                    program = self.start_at_prompt(env=env)
                    report = self.run_cycle(program, "1", folder / "in.txt")
                    program.kill()

                    theirs = sorted(p.name for p in folder.iterdir() if HIDDEN.match(p.name))
                    self.assertEqual(len(theirs), TRIES if squat == "all" else int(squat))
                    for name in theirs:
                        self.assertEqual((folder / name).read_bytes(), b"theirs\r\n")
                    target = folder / written
                    if squat == "all":
                        self.assertCycleFailed(report, b"", WRITE_FAILURE,
                                               description(target, HIDDEN_NAMES_TAKEN))
                        after = dict(before)
                    else:
                        self.assertEqual(report, success_report(target, 2, 1))
                        after = dict(before, **{written: b"a\r\nb\r\n"})
                    ours = {p.name: p.read_bytes() for p in folder.iterdir()
                            if p.name not in theirs and p.name != "in.txt"}
                    self.assertEqual(ours, after)

    def test_an_io_error_on_the_first_names_existence_test(self):
        # The first name counts as taken: the CSV goes to the fallback, on a
        # file system with unnamed files and on one without.
        for file_system in [None, "fat"]:
            with self.subTest(file_system=file_system or "here"):
                folder = self.tmp / (file_system or "here")
                if file_system == "fat":
                    mount_fat(self, folder)
                else:
                    folder.mkdir()
                (folder / "in.txt").write_bytes(b"a\nb\n")
                env = injected(self, BRINDLECAST_FAIL_LSTAT="in_Col1.csv")
                program = self.start_at_prompt(env=env)
                report = self.run_cycle(program, "1", folder / "in.txt")
                program.kill()
                self.assertEqual(report, success_report(folder / "in_Col1-New.csv", 2, 1))
                self.assertEqual(sorted(os.listdir(folder)), ["in.txt", "in_Col1-New.csv"])
                self.assertEqual((folder / "in_Col1-New.csv").read_bytes(), b"a\r\nb\r\n")


if __name__ == "__main__":
    unittest.main()
