"""The file chooser of the real executable: the Tk open-file dialog, what it
hands on, and where the toolkit is told to find its script libraries."""

import os
import shutil
import subprocess
import unittest

from harness import (EXE, E2ETestCase, cancel_dialog, find_dialog, focus_dialog, paste_text,
                     visible_toplevels, wait_dialog_closed, xdotool)
from texts import CYCLE_START, NO_FILE, OUTPUT_REPORT, PROMPT, success_report


class Dialog(E2ETestCase):
    def test_cancel_prints_no_file_and_asks_for_the_column_again(self):
        data = self.tmp / "in.txt"
        data.write_bytes(b"v\n")
        program = self.start_at_prompt()
        program.send("1\n")
        cancel_dialog(self.xserver)
        self.assertEqual(program.expect(PROMPT), NO_FILE + CYCLE_START)
        # The next dialog only opens after a new column number, and works.
        self.assertEqual(program.rest(), b"")
        report = self.run_cycle(program, "1", data)
        self.assertIn(OUTPUT_REPORT + str(self.tmp / "in_Col1.csv").encode(), report)

    def test_the_dialog_is_the_only_window_ever_shown(self):
        data = self.tmp / "in.txt"
        data.write_bytes(b"v\n")
        program = self.start_at_prompt()
        self.assertEqual(visible_toplevels(self.xserver), [])
        program.send("1\n")
        dialog = find_dialog(self.xserver)
        self.assertEqual(visible_toplevels(self.xserver), [dialog])
        cancel_dialog(self.xserver)
        program.expect(PROMPT)
        self.assertEqual(visible_toplevels(self.xserver), [])

    def test_chosen_path_is_handed_on_unchanged(self):
        cases = [
            ("spaces", "two  spaces/in put.txt"),
            ("Latin-1", "Relevés d'Été/Données Ü ß.txt"),
            ("beyond Latin-1", "жук 日本/файл 😀.txt"),
        ]
        program = self.start_at_prompt()
        for name, relative in cases:
            with self.subTest(name):
                data = self.tmp / relative
                data.parent.mkdir()
                data.write_text("first,x\nsecond,y\n", encoding="utf-8")
                report = self.run_cycle(program, "2", data)
                csv = data.with_name(data.stem + "_Col2.csv")
                self.assertEqual(report, success_report(csv, 2, 1))
                self.assertEqual(csv.read_bytes(), b"x\r\ny\r\n")

    def test_a_name_without_a_dot_is_listed(self):
        # Tab in the file-name entry completes a name from the files that
        # the dialog lists, so "noe" becomes "noext" only when the name
        # without a dot is listed; else the entry keeps "noe", which names
        # no file, and the dialog stays open.
        (self.tmp / "noext").write_bytes(b"v\n")
        program = self.start_at_prompt(cwd=self.tmp)
        program.send("1\n")
        focus_dialog(self.xserver)
        paste_text(self.xserver, "noe")
        xdotool(self.xserver, "key", "Tab", "Return")
        wait_dialog_closed(self.xserver)
        report = program.expect(PROMPT)
        self.assertIn(OUTPUT_REPORT + str(self.tmp / "noext_Col1.csv").encode(), report)

    def test_a_vanished_working_folder_opens_the_dialog_at_home(self):
        # The folder the program was started in is removed while it waits
        # at the prompt. A name typed alone is looked for in the folder
        # the dialog shows: the home folder.
        home = self.tmp / "home"
        home.mkdir()
        (home / "in.txt").write_bytes(b"v\n")
        gone = self.tmp / "gone"
        gone.mkdir()
        program = self.start_at_prompt(cwd=gone, env=self.xserver.env(HOME=str(home)))
        gone.rmdir()
        for csv in ("in_Col1.csv", "in_Col1-New.csv"):  # the next cycle's dialog as well
            report = self.run_cycle(program, "1", "in.txt")
            self.assertIn(OUTPUT_REPORT + str(home / csv).encode(), report)


def system_tcl_library():
    for shell in ("tclsh8.6", "tclsh"):
        try:
            result = subprocess.run([shell], input="puts [info library]\n", capture_output=True,
                                    text=True, timeout=30)
        except FileNotFoundError:
            continue
        if result.returncode == 0 and result.stdout.strip():
            return result.stdout.strip()
    raise RuntimeError("no tclsh to tell where the Tcl library is")


class ToolkitLibraries(E2ETestCase):
    """The program points TCL_LIBRARY and TK_LIBRARY at tcl/ and tk/ beside
    its own executable, links resolved. A Tcl start-up script planted in
    tcl/ records what it sees and then hands over to the system's library,
    so the toolkit still starts."""

    def plant_init_script(self, folder, record_line):
        library = folder / "tcl"
        library.mkdir(parents=True)
        (library / "init.tcl").write_text(
            "set record [open {%s} a]\n"
            "puts $record %s\n"
            "close $record\n"
            "set tcl_library {%s}\n"
            "source [file join $tcl_library init.tcl]\n"
            % (self.record, record_line, system_tcl_library()))

    def test_library_variables_point_beside_the_links_target(self):
        self.record = self.tmp / "record.txt"
        real = self.tmp / "real"
        elsewhere = self.tmp / "elsewhere"
        self.plant_init_script(
            real, '"TCL_LIBRARY=$env(TCL_LIBRARY)\\nTK_LIBRARY=$env(TK_LIBRARY)"')
        self.plant_init_script(elsewhere, "wrong")  # beside the link: must not be used
        shutil.copy2(EXE, real / "brindlecast")
        link = elsewhere / "brindlecast"
        link.symlink_to(os.path.join("..", "real", "brindlecast"))

        cases = {
            "inherited none": dict(TCL_LIBRARY=None, TK_LIBRARY=None),
            "inherited others": dict(TCL_LIBRARY=str(elsewhere / "tcl"),
                                     TK_LIBRARY=str(elsewhere / "tk")),
        }
        for name, inherited in cases.items():
            with self.subTest(name):
                self.record.unlink(missing_ok=True)
                program = self.start_program(env=self.xserver.env(**inherited), exe=str(link),
                                             cwd=elsewhere)
                # The toolkit started with the library it was handed over to.
                self.assertEqual(program.expect(PROMPT), CYCLE_START)
                program.close_stdin()
                self.assertEqual(program.wait(), 1)
                self.assertEqual(self.record.read_text(),
                                 "TCL_LIBRARY=%s/tcl\nTK_LIBRARY=%s/tk\n" % (real, real))


if __name__ == "__main__":
    unittest.main()
