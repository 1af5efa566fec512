"""Hostile and careless file-system states, tried on the real executable:
links and special files at the output's fallback name, inputs that cannot be
read twice, a console that is full, slow or not a console at all, Ctrl+C in
blocking waits, and the display server going away.

Every case checks the console bytes, the exit status where the program ends,
and that the input and the files outside the input's folder (where links
point to) are byte for byte as they were."""

import errno
import os
import re
import resource
import shutil
import socket
import stat
import subprocess
import tempfile
import unittest
from pathlib import Path

from faults import (SYS_POLL, SYS_WRITE, FaultTestCase, process_state, readable_by_all,
                    system_call)
from harness import (DEFAULT_TIMEOUT, EXE, PROMPT_LIMIT_FACTOR, XServer, choose_file, find_dialog,
                     pipe_is_full, readable)
from texts import (A_CHARACTER_DEVICE, A_FIFO, A_LINK, A_LINK_TO_THE_INPUT, A_SOCKET, BANNER,
                   CANNOT_READ, CANNOT_WRITE_TO, CYCLE_START, DESCRIPTION, FAILURE_MARK,
                   FIRST_PASS_FAILURE, KIND_INTERRUPT, KIND_SYSTEM_ERROR, KIND_TOOLKIT_FAILURE,
                   NO_DATA, NOT_A_REGULAR_FILE, PROMPT, READ_TWICE, SKIPPED, STANDARD_INPUT,
                   STANDARD_OUTPUT, STOPPED, THE_INPUT, WRITE_FAILURE, display_lost, report_kind,
                   success_report, warning)

# How promptly a blocking wait must end on Ctrl+C.
INTERRUPT_LIMIT = 1.0 * PROMPT_LIMIT_FACTOR


def snapshot(folder):
    """Everything under `folder`, links not followed: {relative path: what
    it is, with its bytes or its link target}."""
    seen = {}
    for root, dirs, files in os.walk(folder):
        for name in dirs + files:
            path = os.path.join(root, name)
            st = os.lstat(path)
            key = os.path.relpath(path, folder)
            if stat.S_ISLNK(st.st_mode):
                seen[key] = ("link", os.readlink(path))
            elif stat.S_ISREG(st.st_mode):
                with open(path, "rb") as f:
                    seen[key] = ("file", stat.S_IMODE(st.st_mode), f.read())
            else:
                seen[key] = ("other", stat.S_IFMT(st.st_mode))
    return seen


class FileStateCase(FaultTestCase):
    def setUp(self):
        super().setUp()
        # Where links lead out of the input's folder: must stay untouched.
        self.outside = Path(tempfile.mkdtemp(prefix="brindlecast-outside-")).resolve()
        self.addCleanup(shutil.rmtree, self.outside, True)
        (self.outside / "victim.txt").write_bytes(b"not to be touched\n")
        self.outside_before = snapshot(self.outside)

    def assertOutsideUnchanged(self):
        self.assertEqual(snapshot(self.outside), self.outside_before)

    def assertInterruptedPromptly(self, program):
        """Ctrl+C ends the program in time, though nobody reads its output
        meanwhile, with status 1 and the interrupt's report."""
        program.interrupt()
        try:
            program.process.wait(INTERRUPT_LIMIT)
        except subprocess.TimeoutExpired:
            self.fail("still running %.1f s after Ctrl+C" % INTERRUPT_LIMIT)
        self.assertEqual(program.wait(), 1)
        self.assertNotIn(FAILURE_MARK, program.stdout)
        self.assertIn(report_kind(KIND_INTERRUPT).encode(), program.stderr)


class OutputNameTaken(FileStateCase):
    """The first name is taken, so the output goes to the fallback name, and
    what is there is hostile. Nothing may be written anywhere."""

    def test_what_is_at_the_fallback_name_is_never_written_through(self):
        def fifo_with_a_reader(path):
            os.mkfifo(path)
            reader = os.open(path, os.O_RDONLY | os.O_NONBLOCK)
            self.addCleanup(os.close, reader)

        def read_only(path):
            path.write_bytes(b"old\r\n")
            path.chmod(0o444)

        a_link = re.escape(A_LINK)
        a_fifo = re.escape(NOT_A_REGULAR_FILE + A_FIFO) + "$"
        cases = [
            # name, what is put at the fallback name, description expected
            ("symbolic link to the input", lambda p: p.symlink_to(self.input),
             re.escape(A_LINK_TO_THE_INPUT)),
            ("hard link to the input", lambda p: os.link(self.input, p), re.escape(THE_INPUT)),
            ("symbolic link out of the folder",
             lambda p: p.symlink_to(self.outside / "victim.txt"), a_link),
            ("dangling link out of the folder",
             lambda p: p.symlink_to(self.outside / "created.csv"), a_link),
            ("FIFO without a reader", os.mkfifo, a_fifo),
            ("FIFO with a reader", fifo_with_a_reader, a_fifo),
            ("file without write permission", read_only, re.escape(os.strerror(errno.EACCES))),
        ]
        program = self.start_at_prompt()
        for name, make, description in cases:
            with self.subTest(name):
                folder = self.tmp / name.replace(" ", "_")
                folder.mkdir()
                self.input = folder / "in.txt"
                self.input.write_bytes(b"a\nb\n")
                (folder / "in_Col1.csv").write_bytes(b"first\r\n")
                fallback = folder / "in_Col1-New.csv"
                make(fallback)
                before = snapshot(folder)
                report = self.run_cycle(program, "1", self.input)
                self.assertCycleFailed(report, b"", WRITE_FAILURE,
                                       re.escape(str(fallback).encode()) + b": "
                                       + description.encode())
                self.assertEqual(snapshot(folder), before)
                self.assertOutsideUnchanged()

    def test_a_regular_file_at_the_fallback_name_is_still_overwritten(self):
        folder = self.tmp
        self.input = folder / "in.txt"
        self.input.write_bytes(b"a\nb\n")
        (folder / "in_Col1.csv").write_bytes(b"first\r\n")
        fallback = folder / "in_Col1-New.csv"
        fallback.write_bytes(b"older and longer content\r\n")
        program = self.start_at_prompt()
        report = self.run_cycle(program, "1", self.input)
        self.assertEqual(report, success_report(fallback, 2, 1))
        self.assertEqual(fallback.read_bytes(), b"a\r\nb\r\n")
        self.assertEqual(self.input.read_bytes(), b"a\nb\n")
        self.assertOutsideUnchanged()


class InputNotAFile(FileStateCase):
    """Inputs that are not regular files are refused by the first pass before
    anything is taken from them; the program goes on with the next cycle."""

    def test_what_cannot_be_read_twice_is_refused_unread(self):
        data = b"a,1\nb,2\n"

        def fifo_holding_data():
            path = self.tmp / "fifo.txt"
            os.mkfifo(path)
            # Opened for reading and writing, so that it needs no partner:
            # what the program does not take can be read back here.
            holder = os.open(path, os.O_RDWR | os.O_NONBLOCK)
            self.addCleanup(os.close, holder)
            os.write(holder, data)
            self.fifo_holder = holder
            return path

        def silent_fifo():
            path = self.tmp / "silent.txt"
            os.mkfifo(path)
            return path

        def listening_socket():
            path = self.tmp / "socket.txt"
            server = socket.socket(socket.AF_UNIX, socket.SOCK_STREAM)
            self.addCleanup(server.close)
            server.bind(str(path))
            server.listen()
            return path

        def refused(kind):
            return re.escape(NOT_A_REGULAR_FILE + kind + READ_TWICE) + "$"

        pipe = refused(A_FIFO)
        cases = [
            # name, the path to choose, description expected
            ("FIFO without a writer", silent_fifo, pipe),
            ("FIFO that holds data", fifo_holding_data, pipe),
            ("/dev/zero", lambda: Path("/dev/zero"), refused(A_CHARACTER_DEVICE)),
            ("/dev/stdin, a pipe", lambda: Path("/dev/stdin"), pipe),
            ("a socket", listening_socket, refused(A_SOCKET)),
        ]
        program = self.start_at_prompt()
        for name, make, description in cases:
            with self.subTest(name):
                path = make()
                report = self.run_cycle(program, "1", path)
                self.assertCycleFailed(report, b"", FIRST_PASS_FAILURE,
                                       re.escape(str(path).encode()) + b": " + description.encode())
                self.assertEqual(self.csv_files(), [])
        # Nothing was taken from the FIFO.
        self.assertEqual(os.read(self.fifo_holder, 100), data)
        self.assertOutsideUnchanged()

    def test_a_regular_file_whose_size_is_misstated_is_read(self):
        # Files under /proc state a size of 0.
        source = Path("/proc/sys/kernel/ostype")
        self.assertEqual(source.stat().st_size, 0)
        content = source.read_bytes()
        path = self.tmp / "ostype.txt"
        path.symlink_to(source)
        program = self.start_at_prompt()
        report = self.run_cycle(program, "1", path)
        csv = self.tmp / "ostype_Col1.csv"
        self.assertEqual(report, success_report(csv, 1, 1))
        self.assertEqual(csv.read_bytes(), content.strip() + b"\r\n")


class Console(FileStateCase):
    def test_failures_of_the_console_keep_their_own_cause(self):
        many = self.tmp / "short.txt"
        many.write_bytes(b"x\n" * 20000)  # 20000 warnings for column 2, about 1.2 MB

        def full_device():
            # Every write fails: the banner and the prompt already.
            return dict(stdout=open("/dev/full", "wb")), None, errno.ENOSPC, STANDARD_OUTPUT

        def folder_as_input():
            fd = os.open(self.tmp, os.O_RDONLY | os.O_DIRECTORY)
            return dict(stdin=fd), None, errno.EISDIR, STANDARD_INPUT

        def size_limit_during_warnings():
            # Standard output a file that may grow to 100 kB: the warnings
            # fail part way, and the message about that fails the same way.
            out = open(self.tmp / "out.txt", "wb")
            limit = 100_000
            return (dict(stdout=out, preexec_fn=lambda: resource.setrlimit(
                resource.RLIMIT_FSIZE, (limit, limit))), b"2\n", errno.EFBIG, STANDARD_OUTPUT)

        cases = [
            ("standard output on a full device", full_device),
            ("standard output reaching the file-size limit during warnings",
             size_limit_during_warnings),
            ("standard input a folder", folder_as_input),
        ]
        for name, make in cases:
            with self.subTest(name):
                streams, reply, code, stream = make()
                for given in streams.values():
                    if isinstance(given, int):
                        self.addCleanup(os.close, given)
                    elif hasattr(given, "close"):
                        self.addCleanup(given.close)
                env = self.xserver.env()
                args = dict(stdin=subprocess.PIPE, stdout=subprocess.PIPE, stderr=subprocess.PIPE,
                            env=env)
                args.update(streams)
                process = subprocess.Popen([EXE], **args)
                self.addCleanup(lambda p=process: p.poll() is None and p.kill())
                if reply is not None:
                    process.stdin.write(reply)
                    process.stdin.flush()
                    if name.endswith("warnings"):
                        choose_file(self.xserver, many)
                _, err = process.communicate(timeout=DEFAULT_TIMEOUT)
                self.assertEqual(process.returncode, 1)
                self.assertIn(report_kind(KIND_SYSTEM_ERROR).encode(), err, readable(err))
                self.assertRegex(readable(err), r"%s(%s|%s)%s: %s\n"
                                 % (re.escape(DESCRIPTION.lstrip()), re.escape(CANNOT_WRITE_TO),
                                    re.escape(CANNOT_READ), stream, re.escape(os.strerror(code))))
                self.assertNotIn(b"basic_ios", err)
        # What reached the size-limited output is the exact start of the dialogue.
        out = (self.tmp / "out.txt").read_bytes()
        expected = CYCLE_START + b"".join(warning(n) for n in range(1, 20001))
        self.assertEqual(out, expected[:len(out)])
        self.assertOutsideUnchanged()

    def test_a_non_blocking_output_that_fills_up_is_waited_on(self):
        many = self.tmp / "short.txt"
        many.write_bytes(b"x\n" * 20000)
        program = self.start_at_prompt(preexec_fn=lambda: os.set_blocking(1, False))
        program.send("2\n")
        choose_file(self.xserver, many)
        # Nobody reads until the program, with much more to write than the
        # pipe holds, has filled it and waits for room.
        self.wait_for_program(
            program, lambda: (system_call(program.pid) == SYS_POLL
                              and pipe_is_full(program.process.stdout)),
            "the program to wait for room in its full output")
        report = program.expect(PROMPT)
        self.assertEqual(report, b"".join(warning(n) for n in range(1, 20001)) + NO_DATA
                         + CYCLE_START)
        self.assertEqual(program.stderr, b"")

    def test_interrupt_while_writing_to_a_full_output(self):
        many = self.tmp / "short.txt"
        many.write_bytes(b"x\n" * 200000)
        program = self.start_at_prompt()
        program.send("2\n")
        choose_file(self.xserver, many)
        # Nobody reads: the program blocks writing its warnings.
        self.wait_for_program(
            program, lambda: (system_call(program.pid) == SYS_WRITE
                              and process_state(program.pid) == "S"
                              and pipe_is_full(program.process.stdout)),
            "the program to block writing to its full output")
        self.assertEqual(system_call(program.pid), SYS_WRITE)
        self.assertInterruptedPromptly(program)
        self.assertNotIn((SKIPPED + "\n").encode() + BANNER, program.stdout)


class InputOpenWaits(FileStateCase):
    """A file server's lease holds the open of the input."""

    def test_interrupt_while_an_open_waits(self):
        path = self.tmp / "in.txt"
        path.write_bytes(b"a,b\n")
        before = snapshot(self.tmp)
        program = self.start_at_prompt()
        self.hold_in_first_open(program, "2", path)
        self.assertInterruptedPromptly(program)
        self.assertTrue(program.stdout.endswith(PROMPT))
        self.assertEqual(snapshot(self.tmp), before)


class DisplayServerDies(FileStateCase):
    """The X server ends under the program: the program's own report, not
    the windowing library's, and status 1."""

    def test_display_server_dies(self):
        path = self.tmp / "in.txt"
        path.write_bytes(b"a\n")

        def at_the_prompt(program, xserver):
            xserver.stop()
            program.send("1\n")

        def in_the_dialog(program, xserver):
            program.send("1\n")
            find_dialog(xserver)
            xserver.stop()

        for name, kill in [("at the prompt", at_the_prompt), ("in the dialog", in_the_dialog)]:
            with self.subTest(name):
                xserver = XServer.start()
                self.addCleanup(xserver.stop)
                program = self.start_at_prompt(env=xserver.env())
                kill(program, xserver)
                self.assertEqual(program.wait(), 1)
                self.assertEqual(program.stdout, CYCLE_START)
                self.assertRegex(readable(program.stderr), "^" + re.escape(
                    "%s\n%s\n%s%s" % (STOPPED, report_kind(KIND_TOOLKIT_FAILURE), DESCRIPTION,
                                      display_lost(xserver.display))) + r"[^\n]+\n$")
        self.assertEqual(path.read_bytes(), b"a\n")
        self.assertOutsideUnchanged()


def unused_user_id():
    """A user id that no process has, from 54321 on."""
    used = set()
    for pid in filter(str.isdigit, os.listdir("/proc")):
        try:
            with open("/proc/%s/status" % pid) as f:
                used.update(int(line.split()[1]) for line in f if line.startswith("Uid:"))
        except OSError:
            continue
    return next(uid for uid in range(54321, 60000) if uid not in used)


class ToolkitPanics(FileStateCase):
    """The toolkit gives up (here: a user allowed one process, so that Tcl
    cannot start the thread that waits for its events): the program's own
    report and status 1, not an abort."""

    def test_a_panic_of_the_toolkit_ends_the_program_with_its_report(self):
        if os.geteuid() != 0 or shutil.which("setpriv") is None:
            self.skipTest("starting the program as a user limited to one process needs root "
                          "and setpriv")
        if not readable_by_all(EXE):
            self.skipTest("%s is out of an ordinary user's reach" % EXE)
        uid = unused_user_id()

        def one_process():
            resource.setrlimit(resource.RLIMIT_NPROC, (1, 1))

        command = ["setpriv", "--reuid=%d" % uid, "--regid=%d" % uid, "--clear-groups", EXE]
        program = self.start_at_prompt(command=command, preexec_fn=one_process,
                                       env=self.xserver.env(HOME=str(self.outside)))
        program.send("1\n")
        self.assertEqual(program.wait(), 1)
        self.assertEqual(program.stdout, CYCLE_START)
        self.assertRegex(readable(program.stderr), re.escape(
            "%s\n%s\n%s" % (STOPPED, report_kind(KIND_TOOLKIT_FAILURE), DESCRIPTION))
            + r"[^\n]*notifier thread[^\n]*\n$")


if __name__ == "__main__":
    unittest.main()
