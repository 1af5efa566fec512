"""The CSV is written to a file of its own and put in place only once it is
complete: whatever fails or races during a cycle, the output names hold what
they held before (nothing, or the old file), no other file is left, and the
input is byte for byte as it was. Also: paths shown on a terminal cannot
steer it.

Failures that no real device gives on demand (an I/O error, memory refused)
are injected with the preloaded tests/faults/inject_faults.cc; a full file
system is a small tmpfs mounted in a private mount namespace (root only)."""

import errno
import hashlib
import os
import re
import resource
import shutil
import signal
import subprocess
import unittest

from faults import FaultTestCase, file_being_written, mount_fat, readable_by_all, sha256
from harness import DEFAULT_TIMEOUT, EXE, choose_file, readable
from hostile_files_test import snapshot
from texts import (CAUSE_SIGTERM, NOT_ENOUGH_MEMORY, PROMPT, SECOND_PASS_FAILURE, THE_INPUT,
                   WRITE_FAILURE, creation_failure_left_behind, success_report,
                   values_beyond_memory)

INJECT = os.environ.get("BRINDLECAST_INJECT", "")
UNDER_SANITIZER = "ASAN_OPTIONS" in os.environ

LINES = 200_000
INPUT = b"".join(b"v%06d\n" % i for i in range(LINES))       # 1.4 MB
CSV = b"".join(b"v%06d\r\n" % i for i in range(LINES))       # 1.6 MB


def injected(test, **settings):
    """The environment for a program with the failures `settings` injected;
    skips `test` where they cannot be."""
    if UNDER_SANITIZER or not INJECT:
        test.skipTest("faults are injected only into the uninstrumented build")
    return test.xserver.env(LD_PRELOAD=INJECT, **settings)


def private_mounts(test):
    """Skips `test` unless file systems can be mounted in a private mount
    namespace here (root, unshare, and a sandbox that allows it)."""
    if os.geteuid() != 0 or shutil.which("unshare") is None:
        test.skipTest("a private mount needs root and unshare")
    probe = subprocess.run(["unshare", "--mount", "--propagation", "private", "sh", "-c",
                            'mount -t tmpfs tmpfs "$0"', str(test.tmp)],
                           capture_output=True)
    if probe.returncode != 0:
        test.skipTest("no private mount here: %s" % probe.stderr.decode(errors="replace"))


def description(path, text):
    return re.escape(str(path).encode()) + b": " + re.escape(text.encode()) + b"$"


class WriteFailures(FaultTestCase):
    def file_size_limit(self):
        def limit():
            resource.setrlimit(resource.RLIMIT_FSIZE, (1_000_000, 1_000_000))
        return {"preexec_fn": limit}

    def test_a_failed_write_leaves_the_names_as_they_were(self):
        ways = [
            # name, how the program is started, the failure's own text
            ("file-size limit", self.file_size_limit, os.strerror(errno.EFBIG)),
            ("I/O error",
             lambda: {"env": injected(self, BRINDLECAST_FAIL_WRITE_AFTER="500000")},
             os.strerror(errno.EIO)),
            ("memory refused to the writer",
             lambda: {"env": injected(self, BRINDLECAST_FAIL_ALLOC_AFTER_CREATE="1")},
             NOT_ENOUGH_MEMORY),
        ]
        befores = {
            # name: files beside the input before the cycle
            "nothing there": {},
            "the last good result at the fallback name": {
                "in_Col1.csv": b"older\r\n", "in_Col1-New.csv": b"last good\r\n"},
        }
        for way, start, text in ways:
            for before_name, before in befores.items():
                with self.subTest(way=way, before=before_name):
                    folder = self.tmp / ("%s, %s" % (way, before_name)).replace(" ", "_").replace("/", "-")
                    folder.mkdir()
                    (folder / "in.txt").write_bytes(INPUT)
                    for name, content in before.items():
                        (folder / name).write_bytes(content)
                    was = snapshot(folder)
                    program = self.start_at_prompt(**start())
                    report = self.run_cycle(program, "1", folder / "in.txt")
                    target = folder / ("in_Col1-New.csv" if before else "in_Col1.csv")
                    self.assertCycleFailed(report, b"", WRITE_FAILURE, description(target, text))
                    self.assertEqual(snapshot(folder), was)
                    program.kill()

    def test_a_full_file_system_leaves_the_names_as_they_were(self):
        private_mounts(self)
        for before in [{}, {"in_Col1.csv": b"older\r\n", "in_Col1-New.csv": b"last good\r\n"}]:
            with self.subTest(before=sorted(before)):
                staged = self.tmp / ("staged%d" % len(before))
                staged.mkdir()
                (staged / "in.txt").write_bytes(INPUT)
                for name, content in before.items():
                    (staged / name).write_bytes(content)
                # The program sees `folder` as a tmpfs of 2 MiB holding a copy
                # of `staged`: room for the input, not for the CSV as well.
                folder = self.tmp / ("full%d" % len(before))
                folder.mkdir()
                command = ["unshare", "--mount", "--propagation", "private", "sh", "-c",
                           'mount -t tmpfs -o size=2m tmpfs "$0" && cp -a "$1"/. "$0"/ '
                           '&& exec "$2"', str(folder), str(staged), EXE]
                program = self.start_at_prompt(command=command)
                report = self.run_cycle(program, "1", folder / "in.txt")
                target = folder / ("in_Col1-New.csv" if before else "in_Col1.csv")
                self.assertCycleFailed(report, b"", WRITE_FAILURE,
                                       description(target, os.strerror(errno.ENOSPC)))
                seen = "/proc/%d/root%s" % (program.pid, folder)
                self.assertEqual(snapshot(seen), snapshot(staged))
                program.kill()


class MemoryRunsOut(FaultTestCase):
    def test_memory_for_the_values_is_told_in_words_and_the_cycles_go_on(self):
        env = injected(self, BRINDLECAST_FAIL_ALIGNED_ALLOC="1")
        path = self.tmp / "in.txt"
        path.write_bytes(b"a\nb\n")
        program = self.start_at_prompt(env=env)
        for _ in range(2):
            report = self.run_cycle(program, "1", path)
            self.assertCycleFailed(report, b"", SECOND_PASS_FAILURE,
                                   re.escape((values_beyond_memory(1) + str(path)).encode())
                                   + b"$")
        self.assertEqual([p.name for p in self.tmp.iterdir()], ["in.txt"])


class Races(FaultTestCase):
    def test_a_file_that_appears_at_the_first_name_while_writing_is_kept(self):
        # Large enough that the CSV takes a while to write.
        path = self.tmp / "in.txt"
        path.write_bytes(b"abcdefgh\n" * 6_000_000)
        first, fallback = self.tmp / "in_Col1.csv", self.tmp / "in_Col1-New.csv"
        program = self.start_at_prompt(env=self.writing_env())
        program.send("1\n")
        choose_file(self.xserver, path)
        self.wait_until_writing(program, self.tmp)
        with open(first, "xb") as theirs:  # another program's file
            theirs.write(b"theirs\r\n")
        self.go_on(program)
        report = program.expect(PROMPT)
        self.assertEqual(report, success_report(fallback, 1_000_000, 6))
        self.assertEqual(first.read_bytes(), b"theirs\r\n")
        self.assertEqual(sha256(fallback), sha256_of((b"abcdefgh," * 5 + b"abcdefgh\r\n")
                                                     * 1_000_000))
        self.assertEqual(sorted(p.name for p in self.tmp.iterdir()),
                         ["in.txt", "in_Col1-New.csv", "in_Col1.csv"])

    def test_the_input_renamed_while_read_with_its_hard_link_at_the_fallback(self):
        path = self.tmp / "in.txt"
        path.write_bytes(b"a\nb\n")
        (self.tmp / "in_Col1.csv").write_bytes(b"older\r\n")
        os.link(path, self.tmp / "in_Col1-New.csv")
        program = self.start_at_prompt()
        # The program opens the input under a lease; it is renamed meanwhile,
        # as a log rotation would, so its path no longer names it.
        lease = self.hold_in_first_open(program, "1", path)
        path.rename(self.tmp / "moved.txt")
        was = snapshot(self.tmp)
        lease.release()
        report = program.expect(PROMPT)
        self.assertCycleFailed(report, b"", WRITE_FAILURE,
                               description(self.tmp / "in_Col1-New.csv", THE_INPUT))
        self.assertEqual(snapshot(self.tmp), was)
        self.assertEqual((self.tmp / "moved.txt").read_bytes(), b"a\nb\n")

    def test_a_first_name_whose_existence_cannot_be_told_is_not_used(self):
        env = injected(self, BRINDLECAST_FAIL_LSTAT="in_Col1.csv")
        path = self.tmp / "in.txt"
        path.write_bytes(b"a\nb\n")
        program = self.start_at_prompt(env=env)
        report = self.run_cycle(program, "1", path)
        self.assertEqual(report, success_report(self.tmp / "in_Col1-New.csv", 2, 1))
        self.assertEqual(sorted(p.name for p in self.tmp.iterdir()),
                         ["in.txt", "in_Col1-New.csv"])


class HeldFolder(FaultTestCase):
    """The input's folder is held from the moment the input is opened: the
    CSV goes into it by its handle, so that renaming the folder while the
    CSV is written and putting a link to another folder in its place leads
    nothing there, and the report says where the CSV really is."""

    def test_a_folder_swapped_for_a_link_while_writing_redirects_nothing(self):
        data, moved, victim = self.tmp / "data", self.tmp / "moved", self.tmp / "victim"
        cases = [
            # name, what the input's folder holds before, where the CSV goes
            ("first name", {}, "in_Col1.csv"),
            ("fallback", {"in_Col1.csv": b"older\r\n"}, "in_Col1-New.csv"),
        ]
        for name, before, written in cases:
            with self.subTest(name):
                if data.is_symlink():
                    data.unlink()
                for folder in (data, moved, victim):
                    shutil.rmtree(folder, ignore_errors=True)
                data.mkdir()
                (data / "in.txt").write_bytes(INPUT)
                for file, content in before.items():
                    (data / file).write_bytes(content)
                # The names that a CSV led astray would take or replace.
                victim.mkdir()
                (victim / "in_Col1-New.csv").write_bytes(b"victim's\r\n")
                (victim / "in_Col1-New.csv").chmod(0o444)
                was = snapshot(victim)

                program = self.start_at_prompt(env=self.held_writing_env())
                program.send("1\n")
                choose_file(self.xserver, data / "in.txt")
                self.wait_until_writing(program, data)
                data.rename(moved)
                data.symlink_to(victim, target_is_directory=True)
                self.go_on(program)
                self.assertEqual(program.expect(PROMPT), success_report(moved / written, LINES, 1))
                self.assertEqual((moved / written).read_bytes(), CSV)
                self.assertEqual(snapshot(victim), was)
                program.kill()


class NoRenameWithoutReplacing(FaultTestCase):
    """A file system that can neither rename without replacing nor link (a
    FAT image through FUSE): the first name is reserved by creating it
    exclusively, so that a file that appears there at the last moment keeps
    its bytes and the CSV goes to the fallback."""

    def setUp(self):
        super().setUp()
        self.fat = self.tmp / "fat"
        mount_fat(self, self.fat)

    def test_a_file_that_appears_at_the_last_moment_keeps_its_bytes(self):
        path = self.fat / "in.txt"
        path.write_bytes(b"a\nb\n")
        program = self.start_at_prompt(env=injected(self, BRINDLECAST_APPEAR_AT="in_Col1.csv"))
        report = self.run_cycle(program, "1", path)
        self.assertEqual(report, success_report(self.fat / "in_Col1-New.csv", 2, 1))
        self.assertEqual((self.fat / "in_Col1.csv").read_bytes(), b"theirs\r\n")
        self.assertEqual((self.fat / "in_Col1-New.csv").read_bytes(), b"a\r\nb\r\n")
        self.assertEqual(sorted(p.name for p in self.fat.iterdir()),
                         ["in.txt", "in_Col1-New.csv", "in_Col1.csv"])

    def test_every_run_on_the_same_file_writes_its_csv(self):
        # FAT keeps no modes: the mode of the -New.csv that a run replaces
        # cannot be given to the new one, which must not fail the run.
        path = self.fat / "in.txt"
        first, fallback = self.fat / "in_Col1.csv", self.fat / "in_Col1-New.csv"
        program = self.start_at_prompt()
        for run in range(4):
            with self.subTest(run=run + 1):
                path.write_bytes(b"run%d\n" % run)
                report = self.run_cycle(program, "1", path)
                target = first if run == 0 else fallback
                self.assertEqual(report, success_report(target, 1, 1))
                self.assertEqual(target.read_bytes(), b"run%d\r\n" % run)
        self.assertEqual(first.read_bytes(), b"run0\r\n")
        self.assertEqual(sorted(p.name for p in self.fat.iterdir()),
                         ["in.txt", "in_Col1-New.csv", "in_Col1.csv"])

    def test_a_fatal_signal_before_the_rename_onto_the_reservation_leaves_nothing(self):
        path = self.fat / "in.txt"
        path.write_bytes(b"a\nb\n")
        no_core = lambda: resource.setrlimit(resource.RLIMIT_CORE, (0, 0))  # noqa: E731
        env = injected(self, BRINDLECAST_STOP_BEFORE_REPLACING="in_Col1.csv")
        for sig in [signal.SIGQUIT, signal.SIGABRT, signal.SIGSEGV, signal.SIGBUS, signal.SIGXCPU,
                    signal.SIGALRM, signal.SIGUSR1, signal.SIGUSR2, signal.SIGVTALRM,
                    signal.SIGPROF, signal.SIGSYS, signal.SIGTRAP, signal.SIGRTMIN]:
            with self.subTest(sig.name):
                for left in self.fat.iterdir():  # by a subtest that failed
                    if left.name != "in.txt":
                        left.unlink()
                program = self.start_at_prompt(env=env, preexec_fn=no_core)
                program.send("1\n")
                choose_file(self.xserver, path)
                self.wait_until_stopped(program, "before its rename onto the first name")
                # The first name is reserved, the CSV waits under its hidden one.
                names = sorted(p.name for p in self.fat.iterdir())
                self.assertEqual(names[1:], ["in.txt", "in_Col1.csv"])
                self.assertRegex(names[0], r"^\.brindlecast-[0-9a-f]{12}\.tmp$")
                self.go_on(program, sig)
                self.assertEqual(program.wait(), -sig)
                self.assertEqual([p.name for p in self.fat.iterdir()], ["in.txt"])


class KeepingTheMode(FaultTestCase):
    """The -New.csv that a run replaces gives its mode to the new one where
    the file system can set it; where it cannot, the run still succeeds."""

    def test_a_file_system_that_cannot_set_modes_fails_no_run(self):
        cases = [
            # the failure of changing the mode, whether the run succeeds
            (errno.ENOSYS, True),
            (errno.EPERM, True),
            (errno.EOPNOTSUPP, True),
            (errno.EIO, False),  # a real failure is still one
        ]
        for error, succeeds in cases:
            with self.subTest(errno.errorcode[error]):
                folder = self.tmp / errno.errorcode[error]
                folder.mkdir()
                path = folder / "in.txt"
                first, fallback = folder / "in_Col1.csv", folder / "in_Col1-New.csv"
                program = self.start_at_prompt(env=injected(self, BRINDLECAST_FAIL_FCHMOD=str(error)))
                for run in range(3):
                    path.write_bytes(b"run%d\n" % run)
                    report = self.run_cycle(program, "1", path)
                    target = first if run == 0 else fallback
                    if run < 2 or succeeds:
                        self.assertEqual(report, success_report(target, 1, 1))
                        self.assertEqual(target.read_bytes(), b"run%d\r\n" % run)
                    else:
                        self.assertCycleFailed(report, b"", WRITE_FAILURE,
                                               description(fallback, os.strerror(error)))
                        self.assertEqual(fallback.read_bytes(), b"run1\r\n")
                self.assertEqual(sorted(p.name for p in folder.iterdir()),
                                 ["in.txt", "in_Col1-New.csv", "in_Col1.csv"])
                program.kill()


class HiddenFile(FaultTestCase):
    """Where no unnamed file can be made, the CSV is written under a hidden
    name of its own. Here /proc is hidden from the program (a private mount
    namespace), which rules the unnamed file out."""

    def setUp(self):
        super().setUp()
        private_mounts(self)
        if UNDER_SANITIZER:
            self.skipTest("the sanitizers read the process's maps from /proc")

    def start(self, **kwargs):
        command = ["unshare", "--mount", "--propagation", "private", "sh", "-c",
                   'mount -t tmpfs tmpfs /proc && exec "$0"', EXE]
        return self.start_at_prompt(command=command, **kwargs)

    def start_writing(self, program, path):
        """Starts a cycle on `path` and waits until its CSV is being written."""
        program.send("1\n")
        choose_file(self.xserver, path)
        self.wait_until_writing(program, self.tmp)

    def test_no_hidden_file_stays_and_no_name_is_overwritten(self):
        path = self.tmp / "in.txt"
        path.write_bytes(b"abcdefgh\n" * 6_000_000)
        first, fallback = self.tmp / "in_Col1.csv", self.tmp / "in_Col1-New.csv"

        # Written and put in place.
        program = self.start(env=self.writing_env())
        self.start_writing(program, path)
        self.go_on(program)
        self.assertEqual(program.expect(PROMPT), success_report(first, 1_000_000, 6))
        first.unlink()
        # A file appearing at the first name while the CSV is written is kept.
        self.start_writing(program, path)
        written = os.readlink(file_being_written(program.pid, self.tmp))
        self.assertRegex(written, r"/\.brindlecast-[0-9a-f]{12}\.tmp$")
        first.write_bytes(b"theirs\r\n")
        self.go_on(program)
        self.assertEqual(program.expect(PROMPT), success_report(fallback, 1_000_000, 6))
        self.assertEqual(first.read_bytes(), b"theirs\r\n")
        self.assertEqual(fallback.stat().st_size, 55 * 1_000_000)
        # SIGTERM while writing: the hidden file goes, the names stay.
        fallback.write_bytes(b"last good\r\n")
        self.start_writing(program, path)
        self.go_on(program, signal.SIGTERM)
        self.assertEqual(program.wait(), 1)
        self.assertIn(CAUSE_SIGTERM.encode(), program.stderr)
        self.assertEqual(sorted(p.name for p in self.tmp.iterdir()),
                         ["in.txt", "in_Col1-New.csv", "in_Col1.csv"])
        self.assertEqual(fallback.read_bytes(), b"last good\r\n")

    def test_a_failed_write_leaves_no_hidden_file(self):
        path = self.tmp / "in.txt"
        path.write_bytes(INPUT)

        def limit():
            resource.setrlimit(resource.RLIMIT_FSIZE, (1_000_000, 1_000_000))

        program = self.start(preexec_fn=limit)
        report = self.run_cycle(program, "1", path)
        self.assertCycleFailed(report, b"", WRITE_FAILURE,
                               description(self.tmp / "in_Col1.csv", os.strerror(errno.EFBIG)))
        self.assertEqual([p.name for p in self.tmp.iterdir()], ["in.txt"])


    def test_a_signal_that_ends_the_program_removes_the_hidden_file_first(self):
        path = self.tmp / "in.txt"
        path.write_bytes(INPUT)
        no_core = lambda: resource.setrlimit(resource.RLIMIT_CORE, (0, 0))  # noqa: E731
        for sig in [signal.SIGQUIT, signal.SIGUSR1, signal.SIGALRM, signal.SIGXCPU,
                    signal.SIGVTALRM, signal.SIGPROF, signal.SIGABRT]:
            with self.subTest(sig.name):
                program = self.start(env=self.held_writing_env(), preexec_fn=no_core)
                self.start_writing(program, path)
                self.go_on(program, sig)
                # Ended by the signal itself, as it would have without us.
                self.assertEqual(program.wait(), -sig)
                self.assertEqual([p.name for p in self.tmp.iterdir()], ["in.txt"])

    def test_the_hidden_file_goes_also_where_its_folder_was_moved(self):
        data, moved = self.tmp / "data", self.tmp / "moved"
        data.mkdir()
        (data / "in.txt").write_bytes(INPUT)
        program = self.start(env=self.held_writing_env())
        program.send("1\n")
        choose_file(self.xserver, data / "in.txt")
        self.wait_until_writing(program, data)
        data.rename(moved)
        self.go_on(program, signal.SIGTERM)
        self.assertEqual(program.wait(), 1)
        self.assertEqual([p.name for p in moved.iterdir()], ["in.txt"])

    def test_a_hidden_file_that_cannot_be_removed_is_named(self):
        # An ordinary user's program, whose folder is made read-only while
        # it writes: the CSV can neither be put in place nor removed.
        if shutil.which("setpriv") is None:
            self.skipTest("needs setpriv")
        for needed in (EXE, INJECT):
            if not readable_by_all(needed):
                self.skipTest("%s is out of an ordinary user's reach" % needed)
        data = self.tmp / "data"
        data.mkdir()
        (data / "in.txt").write_bytes(INPUT)
        for folder in (self.tmp, data):
            folder.chmod(0o777)
        command = ["unshare", "--mount", "--propagation", "private", "sh", "-c",
                   'mount -t tmpfs tmpfs /proc && exec setpriv --reuid=65534 --regid=65534 '
                   '--clear-groups "$0"', EXE]
        program = self.start_at_prompt(command=command, env=self.held_writing_env())
        program.send("1\n")
        choose_file(self.xserver, data / "in.txt")
        self.wait_until_writing(program, data)
        data.chmod(0o555)
        self.addCleanup(data.chmod, 0o755)
        self.go_on(program)
        report = program.expect(PROMPT)
        [left] = [p for p in data.iterdir() if p.name.startswith(".brindlecast-")]
        denied = os.strerror(errno.EACCES)
        self.assertCycleFailed(report, b"", WRITE_FAILURE, re.escape(
            creation_failure_left_behind(data / "in_Col1.csv", denied, left, denied).encode())
            + b"$")


class Terminal(FaultTestCase):
    def test_control_characters_in_a_path_are_masked_on_a_terminal_only(self):
        # ESC, BEL, DEL and C1 controls (CSI, NEL) in the input's name: a
        # terminal would act on them (here: reset itself, colour the text).
        # They are shown as "?" there; a pipe gets the bytes as they are.
        name = "in\x1bc\x07\x7f\u009b31m\u0085x"
        path = self.tmp / (name + ".txt")
        path.write_bytes(b"a\n")
        csv = str(self.tmp / (name + "_Col1.csv"))
        masked = re.sub("[\x00-\x1f\x7f\u0080-\u009f]", "?", csv)
        for terminal, shown in [(True, masked), (False, csv)]:
            with self.subTest(terminal=terminal):
                program = self.start_at_prompt(terminal=terminal)
                program.send("1\n")
                choose_file(self.xserver, path)
                report = program.expect(PROMPT)
                self.assertEqual(report, success_report(shown, 1, 1), readable(report))
                os.unlink(csv)
                program.kill()


def sha256_of(data):
    return hashlib.sha256(data).hexdigest()


if __name__ == "__main__":
    unittest.main()
