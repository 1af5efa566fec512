"""Whole cycles of the real executable that end in CSV output: the file
beside the input, its bytes, the report, the fallback name and write
failures."""

import re
import resource
import unittest

from harness import E2ETestCase, readable
from texts import CYCLE_START, WRITE_FAILURE, success_report



class CsvOutputTest(E2ETestCase):
    def assertWriteFailed(self, report):
        """The cycle printed only the failure message, then the next banner."""
        match = re.fullmatch(re.escape(WRITE_FAILURE) + rb"([^\n]+)\n" + re.escape(CYCLE_START),
                             report)
        self.assertIsNotNone(match, readable(report))
        return match.group(1).decode()


class WholeCycle(CsvOutputTest):
    def test_cycle_writes_the_csv_beside_the_input_and_reports_it(self):
        cases = [
            # reply, input, CSV name, CSV bytes
            ("1", b'x,1\n"y",2\n', "in_Col1.csv", b'x\r\n"""y"""\r\n'),
            ("003", b"a b c\nd e f\n", "in_Col3.csv", b"c\r\nf\r\n"),
            ("2", b'k\tv"w\r\nk2\tz,z\r\n', "in_Col2.csv", b'"v""w"\r\n"z,z"\r\n'),
        ]
        program = self.start_at_prompt()
        for number, (reply, data, name, csv) in enumerate(cases):
            with self.subTest(reply=reply, data=data):
                folder = self.tmp / str(number)
                folder.mkdir()
                (folder / "in.txt").write_bytes(data)
                report = self.run_cycle(program, reply, folder / "in.txt")
                self.assertEqual(report, success_report(folder / name, 2, 1))
                self.assertEqual((folder / name).read_bytes(), csv)
                self.assertEqual(sorted(p.name for p in folder.iterdir()), ["in.txt", name])

    def test_same_file_and_column_again_writes_and_then_overwrites_the_new_name(self):
        data = self.tmp / "sales.txt"
        first, new = self.tmp / "sales_Col1.csv", self.tmp / "sales_Col1-New.csv"
        data.write_bytes(b"a\nb\n")
        program = self.start_at_prompt()
        self.assertEqual(self.run_cycle(program, "1", data), success_report(first, 2, 1))
        self.assertEqual(self.run_cycle(program, "1", data), success_report(new, 2, 1))
        data.write_bytes(b"c\n")
        self.assertEqual(self.run_cycle(program, "1", data), success_report(new, 1, 1))
        self.assertEqual(first.read_bytes(), b"a\r\nb\r\n")
        self.assertEqual(new.read_bytes(), b"c\r\n")


class FolderInTheWay(CsvOutputTest):
    def test_folder_with_the_first_name_sends_the_output_to_the_new_name(self):
        data = self.tmp / "in.txt"
        data.write_bytes(b"a\nb\n")
        (self.tmp / "in_Col1.csv").mkdir()
        program = self.start_at_prompt()
        report = self.run_cycle(program, "1", data)
        self.assertEqual(report, success_report(self.tmp / "in_Col1-New.csv", 2, 1))
        self.assertEqual((self.tmp / "in_Col1-New.csv").read_bytes(), b"a\r\nb\r\n")

    def test_folders_with_both_names_make_the_write_fail(self):
        data = self.tmp / "in.txt"
        data.write_bytes(b"a\nb\n")
        (self.tmp / "in_Col1.csv").mkdir()
        (self.tmp / "in_Col1-New.csv").mkdir()
        program = self.start_at_prompt()
        self.assertWriteFailed(self.run_cycle(program, "1", data))
        self.assertEqual(sorted(p.name for p in self.tmp.iterdir()),
                         ["in.txt", "in_Col1-New.csv", "in_Col1.csv"])


class FileSizeLimit(CsvOutputTest):
    LIMIT = 4096

    def test_write_beyond_the_limit_fails_leaves_no_file_and_goes_on(self):
        big = self.tmp / "big.txt"
        big.write_bytes(b"".join(b"value%05d\n" % i for i in range(20000)))
        small = self.tmp / "small.txt"
        small.write_bytes(b"only\n")

        def limit_file_size():
            resource.setrlimit(resource.RLIMIT_FSIZE, (self.LIMIT, self.LIMIT))

        program = self.start_at_prompt(preexec_fn=limit_file_size)
        self.assertWriteFailed(self.run_cycle(program, "1", big))
        # Nothing of the CSV cut short stays, under its name or another.
        self.assertEqual(sorted(p.name for p in self.tmp.iterdir()), ["big.txt", "small.txt"])
        # The failure ended only that cycle: the next one works.
        self.assertEqual(self.run_cycle(program, "1", small),
                         success_report(self.tmp / "small_Col1.csv", 1, 1))


if __name__ == "__main__":
    unittest.main()
