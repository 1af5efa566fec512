"""End-to-end tests of the Windows program, brindlecast.exe, under Wine.

The real executable from the distribution folder runs under Wine with its
standard streams on pipes; the open-file dialog is Wine's own Win32 dialog
(titled "Open") on a private Xvfb server, driven with xdotool. Wine is not
Windows: these tests show that the Windows code paths work as Wine implements
the Windows API, nothing more.

Uses the Linux end-to-end harness (tests/e2e/harness.py) for the X server, the
piped program and xdotool, and takes the program's texts from tests/e2e/texts.py
with CR LF line ends. Needs wine, Xvfb, xdotool and the mingw-w64
binutils (for objdump).

Environment:
  BRINDLECAST_DIST  the distribution folder (default: build-win/dist)
  BRINDLECAST_ZIP   the zip that windows/build.sh --zip made (default:
                    build-win/brindlecast-<version>-windows-x64.zip)
  WINEPREFIX        a Wine prefix to use; without it, a temporary one is made
                    (which takes some seconds) and removed at the end
  BRINDLECAST_SEND_CTRL_BREAK
                    the helper that presses Ctrl+Break for the program
                    (default: build-win/cmake/tests/send_ctrl_break.exe, which
                    windows/build.sh --tests builds)
"""

import os
import re
import select
import shutil
import signal
import struct
import subprocess
import sys
import tempfile
import unittest
import xml.etree.ElementTree as ElementTree
import zipfile
from pathlib import Path

HERE = Path(__file__).resolve().parent
sys.path.insert(0, str(HERE.parent / "tests" / "e2e"))

from harness import (E2ETestCase, XServer, dialog_windows, pipe_is_full,  # noqa: E402
                     readable, wait_dialog_closed, wait_for, xdotool)
from wine_dialog import focus_wine_dialog  # noqa: E402
from texts import (A_FIFO, CANNOT_READ, CAUSE_CTRL_BREAK, CAUSE_CTRL_C,  # noqa: E402
                   FIRST_PASS_FAILURE_TEXT, IS_A_DIRECTORY, KIND_END_OF_INPUT, KIND_INTERRUPT,
                   KIND_TOOLKIT_FAILURE, NOT_A_DISK_FILE, NOT_A_REGULAR_FILE, PERMISSION_DENIED,
                   READ_TWICE, THE_INPUT, SHORT_LINE_AFTER, SHORT_LINE_BEFORE,
                   TOOLKIT_NOT_STARTED, console_texts, report_kind, success_report)

DIST = Path(os.environ.get("BRINDLECAST_DIST") or HERE.parent / "build-win" / "dist").resolve()


def default_zip():
    version_file = HERE.parent / "build-win" / "cmake" / "version.txt"
    version = version_file.read_text().strip() if version_file.is_file() else "unknown"
    return HERE.parent / "build-win" / ("brindlecast-%s-windows-x64.zip" % version)


ZIP = Path(os.environ.get("BRINDLECAST_ZIP") or default_zip()).resolve()

SEND_CTRL_BREAK = Path(os.environ.get("BRINDLECAST_SEND_CTRL_BREAK") or HERE.parent / "build-win"
                       / "cmake" / "tests" / "send_ctrl_break.exe").resolve()

# What the program prints on Windows: the same texts, lines ending in CR LF.
(_, PROMPT, CYCLE_START, INVALID_COLUMN, NO_FILE, _, WRITE_FAILURE, _,
 FAILURE_MARK) = console_texts("\r\n")

# Wine's dialog takes a few seconds to open and to close.
WINE_TIMEOUT = 60.0


_wine = {}  # the prefix and X server shared by all tests of this module


def setUpModule():
    env = dict(os.environ, WINEDEBUG="-all", WINEDLLOVERRIDES="mscoree,mshtml=")
    if not env.get("WINEPREFIX"):
        env["WINEPREFIX"] = tempfile.mkdtemp(prefix="brindlecast-wine-")
        _wine["own_prefix"] = env["WINEPREFIX"]
        subprocess.run(["wineboot", "-i"], env=env, stdin=subprocess.DEVNULL,
                       stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL, check=True,
                       timeout=300)
    # One X server for all: Wine's desktop process stays bound to the first.
    _wine["xserver"] = XServer.start()
    _wine["env"] = _wine["xserver"].env(env)


def tearDownModule():
    env = _wine.get("env")
    if env is not None:
        # Ends this prefix's wineserver and the Wine processes it keeps.
        subprocess.run(["wineserver", "-k"], env=env, stdin=subprocess.DEVNULL,
                       stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL, timeout=60)
    if "xserver" in _wine:
        _wine["xserver"].stop()
    if "own_prefix" in _wine:
        shutil.rmtree(_wine["own_prefix"], ignore_errors=True)


def windows_path(path):
    """The Wine path of a local path: drive Z: is the root folder."""
    return "Z:" + str(path).replace("/", "\\")


def reads_from(pid, stream):
    """Whether a thread of process `pid` waits in a read of the pipe whose
    other end is `stream` (a file object of ours)."""
    pipe = os.readlink("/proc/self/fd/%d" % stream.fileno())
    try:
        threads = os.listdir("/proc/%d/task" % pid)
    except OSError:
        return False
    for thread in threads:
        try:
            with open("/proc/%d/task/%s/syscall" % (pid, thread)) as f:
                fields = f.read().split()
            # read(2) is system call 0; its first argument, the descriptor.
            if fields[0] == "0" and os.readlink(
                    "/proc/%d/fd/%d" % (pid, int(fields[1], 16))) == pipe:
                return True
        except (OSError, IndexError, ValueError):
            continue  # the thread ended, or runs
    return False


def held_in_a_write_to(terminal):
    """Whether a thread of some process waits in a write to `terminal` (a
    path such as /dev/pts/3)."""
    for task in Path("/proc").glob("[0-9]*/task/[0-9]*"):
        try:
            fields = (task / "syscall").read_text().split()
            # write(2) is system call 1; its first argument, the descriptor.
            if fields[0] == "1" and os.readlink(
                    "/proc/%s/fd/%d" % (task.parent.parent.name, int(fields[1], 16))) == terminal:
                return True
        except (OSError, IndexError, ValueError):
            continue  # the thread ended, or runs
    return False


def dialog_path(path):
    """A path as the dialog returns it: Z: and forward slashes."""
    return "Z:" + str(path)


def pe_resource(exe, type_id, name_id):
    """The bytes of the resource `type_id`/`name_id` (first language) in the
    PE file `exe`, or None."""
    data = Path(exe).read_bytes()
    pe = struct.unpack_from("<I", data, 0x3C)[0]
    if data[pe:pe + 4] != b"PE\0\0":
        return None
    sections, optional_size = struct.unpack_from("<H", data, pe + 6)[0], struct.unpack_from(
        "<H", data, pe + 20)[0]
    optional = pe + 24
    directories = optional + (112 if struct.unpack_from("<H", data, optional)[0] == 0x20B else 96)
    rsrc_rva = struct.unpack_from("<I", data, directories + 2 * 8)[0]
    for i in range(sections):
        header = optional + optional_size + 40 * i
        virtual_size, address, raw_size, raw_pointer = struct.unpack_from("<IIII", data,
                                                                          header + 8)
        if address <= rsrc_rva < address + max(virtual_size, raw_size):
            delta = address - raw_pointer
            break
    else:
        return None
    base = rsrc_rva - delta

    def entries(directory):
        named, numbered = struct.unpack_from("<HH", data, base + directory + 12)
        for k in range(named + numbered):
            yield struct.unpack_from("<II", data, base + directory + 16 + 8 * k)

    def lookup(directory, ident):
        for name, offset in entries(directory):
            if name == ident:
                return offset & 0x7FFFFFFF
        return None

    names = lookup(0, type_id)
    languages = lookup(names, name_id) if names is not None else None
    if languages is None:
        return None
    entry = next(entries(languages))[1] & 0x7FFFFFFF
    rva, size = struct.unpack_from("<II", data, base + entry)
    return data[rva - delta:rva - delta + size]


class CtrlBreakKey:
    """Ctrl+Break, pressed for the one running brindlecast.exe as the console
    does: the helper starts the system's control routine in it (Wine's
    consoles send no Ctrl+Break). The helper waits for each press."""

    def __init__(self):
        self.process = subprocess.Popen(
            ["wine", str(SEND_CTRL_BREAK), "brindlecast.exe"], env=_wine["env"],
            stdin=subprocess.PIPE, stdout=subprocess.PIPE, stderr=subprocess.DEVNULL)

    def press(self):
        """Presses it once; returns the helper's answer, "pressed" or why not."""
        self.process.stdin.write(b"press\n")
        self.process.stdin.flush()
        ready, _, _ = select.select([self.process.stdout], [], [], WINE_TIMEOUT)
        return self.process.stdout.readline().decode().strip() if ready else "(no answer)"

    def close(self):
        self.process.stdin.close()
        try:
            self.process.wait(WINE_TIMEOUT)
        except subprocess.TimeoutExpired:
            self.process.kill()
            self.process.wait()
        self.process.stdout.close()


class WineTestCase(E2ETestCase):
    """The end-to-end test case, with the program run under Wine and one X
    server for the whole module (Wine's desktop stays bound to the first)."""

    needs_display = False

    def setUp(self):
        super().setUp()
        self.xserver = _wine["xserver"]

    def start_program(self, exe=None, env=None, **kwargs):
        """Starts `exe` (default: the distribution's) under Wine; it is
        killed when the test ends. A wrapper script execs Wine, so signals
        sent to the process reach the Windows program itself."""
        wrapper = Path(tempfile.mkdtemp(dir=self.tmp)) / "run-under-wine"
        wrapper.write_text('#!/bin/sh\nexec wine "%s"\n' % (exe or DIST / "brindlecast.exe"))
        wrapper.chmod(0o755)
        return super().start_program(env=env or _wine["env"], exe=str(wrapper), **kwargs)

    def ctrl_break_key(self):
        """Returns a function that presses Ctrl+Break for the running program
        (see CtrlBreakKey), whose helper starts now: Wine takes a while to
        start a program."""
        self.assertTrue(SEND_CTRL_BREAK.is_file(),
                        "no %s: build with windows/build.sh --tests" % SEND_CTRL_BREAK)
        key = CtrlBreakKey()
        self.addCleanup(key.close)

        def press(program):
            self.assertTrue(program.running())
            self.assertEqual(key.press(), "pressed")
        return press

    def start_at_prompt(self, **kwargs):
        program = self.start_program(**kwargs)
        self.assertEqual(program.expect(PROMPT, WINE_TIMEOUT), CYCLE_START)
        return program

    def assertEndsAtPrompt(self, program, kind):
        """Status 1, nothing after the last prompt, and a failure report of
        `kind` on standard error, its lines ending in CR LF."""
        self.assertEqual(program.wait(WINE_TIMEOUT), 1)
        self.assertTrue(program.stdout.endswith(PROMPT), readable(program.stdout))
        self.assertNotIn(FAILURE_MARK, program.stdout)
        self.assertIn((report_kind(kind) + "\r\n").encode(), program.stderr,
                      readable(program.stderr))
        self.assertNotRegex(program.stderr, rb"[^\r]\n")

    # The dialog. Without a window manager the keyboard focus must be given
    # to it, and the server refuses that until Wine has mapped the window.

    def focus_dialog(self):
        """Gives the dialog the keyboard focus and waits until its file-name
        box takes keys; the box is left empty. Returns the window id."""
        return focus_wine_dialog(self.xserver, WINE_TIMEOUT)

    def choose_file(self, path):
        """Types the Windows form of `path` into the dialog's file name box
        and presses Return; waits until the dialog has closed."""
        self.focus_dialog()
        for run in re.findall(r"[\x20-\x7e]+|[^\x20-\x7e]+", windows_path(path)):
            # A character outside the keyboard map is typed through a key
            # that xdotool binds to it and unbinds after the delay; Wine reads
            # the binding only when it gets to the key, so give it time.
            delay = "20" if run.isascii() else "600"
            xdotool(self.xserver, "type", "--delay", delay, run)
        xdotool(self.xserver, "key", "Return")
        wait_dialog_closed(self.xserver, WINE_TIMEOUT)

    def run_cycle(self, program, column, path):
        program.send(column + "\n")
        self.choose_file(path)
        return program.expect(PROMPT, WINE_TIMEOUT)

    def success_report(self, csv_path, rows, cols):
        return success_report(csv_path, rows, cols, "\r\n")


class Console(WineTestCase):
    def test_banner_prompt_and_invalid_replies_are_exact_with_cr_lf(self):
        program = self.start_at_prompt()
        for reply in ["0\n", "abc\r\n", "1.0\n"]:
            with self.subTest(reply=reply):
                program.send(reply)
                self.assertEqual(program.expect(PROMPT, WINE_TIMEOUT),
                                 INVALID_COLUMN + CYCLE_START)
        self.assertEqual(dialog_windows(self.xserver), [])
        program.close_stdin()
        self.assertEndsAtPrompt(program, KIND_END_OF_INPUT)

    def test_input_that_ends_ends_the_program_with_status_1(self):
        replies = self.tmp / "replies.txt"
        replies.write_bytes(b"0\r\nabc\r\n")
        cases = {
            "pipe closed at once": (subprocess.PIPE, 0),
            "/dev/null": (subprocess.DEVNULL, 0),
            "a file of two invalid replies": (replies, 2),
        }
        for name, (stdin, invalid) in cases.items():
            with self.subTest(name):
                if isinstance(stdin, Path):
                    with stdin.open("rb") as file:
                        program = self.start_program(stdin=file)
                else:
                    program = self.start_program(stdin=stdin)
                program.close_stdin()
                self.assertEndsAtPrompt(program, KIND_END_OF_INPUT)
                self.assertEqual(program.stdout,
                                 CYCLE_START + (INVALID_COLUMN + CYCLE_START) * invalid)

    def test_ctrl_c_at_the_prompt_ends_the_program(self):
        program = self.start_at_prompt()
        wait_for(lambda: reads_from(program.pid, program.process.stdin), WINE_TIMEOUT,
                 "the program to wait for its reply")
        program.interrupt()  # Wine turns SIGINT into the console's Ctrl+C
        self.assertEndsAtPrompt(program, KIND_INTERRUPT)
        self.assertEqual(program.stdout, CYCLE_START)


class Dialog(WineTestCase):
    def test_cycles_write_the_csv_beside_the_input_then_the_new_name(self):
        folder = self.tmp / "x"
        folder.mkdir()
        data = folder / "in.txt"
        data.write_bytes(b"a,b,c\n1,\"2\",3\n4,5,6\n")
        program = self.start_at_prompt()
        first = dialog_path(folder) + "\\in_Col2.csv"
        self.assertEqual(self.run_cycle(program, "2", data), self.success_report(first, 3, 1))
        self.assertEqual((folder / "in_Col2.csv").read_bytes(), b"b\r\n\"\"\"2\"\"\"\r\n5\r\n")

        new = dialog_path(folder) + "\\in_Col2-New.csv"
        self.assertEqual(self.run_cycle(program, "2", data), self.success_report(new, 3, 1))
        self.assertEqual((folder / "in_Col2-New.csv").read_bytes(),
                         b"b\r\n\"\"\"2\"\"\"\r\n5\r\n")
        self.assertEqual(sorted(p.name for p in folder.iterdir()),
                         ["in.txt", "in_Col2-New.csv", "in_Col2.csv"])

    def test_names_outside_ascii_are_handed_on_unchanged(self):
        # U+1F50D is a surrogate pair in the dialog's UTF-16.
        folder = self.tmp / "dätä"
        folder.mkdir()
        data = folder / "ïn 🔍.txt"
        data.write_bytes("é\tß\n".encode())
        program = self.start_at_prompt()
        report = self.run_cycle(program, "2", data)
        csv = dialog_path(folder) + "\\ïn 🔍_Col2.csv"
        self.assertEqual(report, self.success_report(csv, 1, 1), readable(report))
        self.assertEqual((folder / "ïn 🔍_Col2.csv").read_bytes(), "ß\r\n".encode())

    def test_cancelling_the_dialog_starts_the_next_cycle(self):
        program = self.start_at_prompt()
        program.send("1\n")
        self.focus_dialog()
        xdotool(self.xserver, "key", "Escape")
        self.assertEqual(program.expect(PROMPT, WINE_TIMEOUT), NO_FILE + CYCLE_START)
        wait_dialog_closed(self.xserver, WINE_TIMEOUT)

    def test_ctrl_c_while_the_dialog_is_open_closes_it_and_ends_the_program(self):
        program = self.start_at_prompt()
        program.send("1\n")
        # Once the dialog takes keys, its modal loop runs.
        self.focus_dialog()
        program.interrupt()
        # Nobody closes the dialog: the program must close it itself.
        self.assertEndsAtPrompt(program, KIND_INTERRUPT)
        self.assertEqual(program.stdout, CYCLE_START)
        self.assertEqual(dialog_windows(self.xserver), [])


class HostileFiles(WineTestCase):
    """What is at the output's fallback name, and inputs that are not disk
    files, as Wine presents Linux files to the program. Wine shows a Linux
    symbolic link as the file it leads to, not as a reparse point, so a link
    out of the folder is not testable here; one to the input is refused as
    the input itself."""

    @staticmethod
    def snapshot(folder):
        return {p.name: (p.is_symlink(), p.stat().st_mode,
                         p.read_bytes() if p.is_file() else None) for p in folder.iterdir()}

    def test_what_is_at_the_fallback_name_is_never_written_through(self):
        cases = [
            # name, what is put at the fallback name, description expected
            ("hard link to the input", lambda p, data: os.link(data, p),
             re.escape(THE_INPUT.encode())),
            ("symbolic link to the input", lambda p, data: p.symlink_to(data),
             re.escape(THE_INPUT.encode())),
            # The same words as on Linux, where Windows has its own.
            ("read-only file", lambda p, data: (p.write_bytes(b"old\r\n"), p.chmod(0o444)),
             re.escape(PERMISSION_DENIED.encode())),
            ("folder", lambda p, data: p.mkdir(), re.escape(IS_A_DIRECTORY.encode())),
            ("FIFO without a reader", lambda p, data: os.mkfifo(p),
             re.escape((NOT_A_REGULAR_FILE + A_FIFO).encode())),
        ]
        program = self.start_at_prompt()
        for name, make, description in cases:
            with self.subTest(name):
                folder = self.tmp / name.replace(" ", "_")
                folder.mkdir()
                data = folder / "in.txt"
                data.write_bytes(b"a\nb\n")
                (folder / "in_Col1.csv").write_bytes(b"first\r\n")
                fallback = folder / "in_Col1-New.csv"
                make(fallback, data)
                before = self.snapshot(folder)
                report = self.run_cycle(program, "1", data)
                expected = re.escape(WRITE_FAILURE + b"cannot create "
                                     + (dialog_path(folder) + "\\in_Col1-New.csv").encode()
                                     + b": ") + description + rb"\r\n" + re.escape(CYCLE_START)
                self.assertRegex(report, b"^" + expected + b"$")
                self.assertEqual(self.snapshot(folder), before)

    def test_an_input_that_is_not_a_disk_file_is_refused(self):
        fifo = self.tmp / "fifo.txt"
        os.mkfifo(fifo)
        program = self.start_at_prompt()
        for path in [Path("/dev/zero"), fifo]:
            with self.subTest(str(path)):
                report = self.run_cycle(program, "1", path)
                self.assertRegex(report, b"^" + re.escape(
                    (FIRST_PASS_FAILURE_TEXT + CANNOT_READ).encode()) + rb"[^\r\n]*"
                    + re.escape((path.name + ": " + NOT_A_DISK_FILE).encode()) + rb"[^\r\n]+"
                    + re.escape((READ_TWICE + "\r\n").encode()) + re.escape(CYCLE_START) + b"$")


class InterruptWhileWriting(WineTestCase):
    def test_ctrl_c_while_a_full_output_holds_the_program_ends_it(self):
        data = self.tmp / "short.txt"
        data.write_bytes(b"x\n" * 200000)  # a warning for each line, with column 2
        program = self.start_at_prompt()
        program.send("2\n")
        self.choose_file(data)
        # Nobody reads standard output: the program is soon held in a write.
        wait_for(lambda: pipe_is_full(program.process.stdout), WINE_TIMEOUT,
                 "the program to fill its output", lambda: readable(program.stderr))
        self.assertTrue(program.running())
        program.interrupt()
        try:
            program.process.wait(10)
        except subprocess.TimeoutExpired:
            self.fail("still running 10 s after Ctrl+C, its output unread")
        self.assertEqual(program.wait(WINE_TIMEOUT), 1)
        self.assertNotIn(FAILURE_MARK, program.stdout)
        self.assertIn((report_kind(KIND_INTERRUPT) + "\r\n").encode(), program.stderr,
                      readable(program.stderr))
        # It ended in the middle of the warnings, each of them whole so far.
        warning = (re.escape(SHORT_LINE_BEFORE.encode()) + rb"\d+"
                   + re.escape((SHORT_LINE_AFTER + "\r\n").encode()))
        self.assertRegex(program.stdout, b"^" + re.escape(CYCLE_START) + b"(" + warning
                         + rb")+[^\n]*$")


def console_host(terminal, program_pid):
    """The process id of Wine's console host that writes to `terminal` for
    the program `program_pid`."""
    for fd in Path("/proc").glob("[0-9]*/fd/[0-9]*"):
        pid = int(fd.parent.parent.name)
        try:
            if pid != program_pid and os.readlink(fd) == terminal and b"conhost" in Path(
                    "/proc/%d/cmdline" % pid).read_bytes():
                return pid
        except OSError:
            continue
    return None


def bytes_read(pid):
    """How many bytes the process `pid` has read so far, from any file."""
    for line in Path("/proc/%d/io" % pid).read_text().splitlines():
        if line.startswith("rchar:"):
            return int(line.split()[1])
    return 0


class InterruptWhileTheConsoleIsHeld(WineTestCase):
    """Standard output on a terminal is a console under Wine, written to
    through WriteConsoleW; Wine's console host passes it on to the terminal.
    A console on Windows holds every write while text is selected in it or
    its output is paused; here Wine's console host is held, either in a
    write to a terminal that nobody reads or stopped outright."""

    def end_after_ctrl_c(self, program, let_go=lambda: None):
        """Presses Ctrl+C; the program must end with the report and status 1
        while its console is still held. `let_go()` then lets the console
        go on, so that the terminal can be read to its end."""
        program.interrupt()
        try:
            program.process.wait(30)
        except subprocess.TimeoutExpired:
            self.fail("still running 30 s after Ctrl+C, its console held")
        let_go()
        self.assertEqual(program.wait(WINE_TIMEOUT), 1)
        self.assertIn((report_kind(KIND_INTERRUPT) + "\r\n").encode(), program.stderr,
                      readable(program.stderr))
        self.assertIn(("(%s)\r\n" % CAUSE_CTRL_C).encode(), program.stderr)

    def start_cycle_on_a_terminal(self, data):
        """Starts the program with standard output on a terminal that is not
        read from here on, and chooses `data` for column 2; returns the
        program, the terminal's path and how much the program had read
        before the file was chosen."""
        program = self.start_program(terminal=True)
        terminal = os.readlink("/proc/%d/fd/1" % program.pid)
        wait_for(lambda: reads_from(program.pid, program.process.stdin), WINE_TIMEOUT,
                 "the program to wait for its reply")
        read_before = bytes_read(program.pid)
        program.send("2\n")
        self.choose_file(data)
        return program, terminal, read_before

    def test_ctrl_c_while_a_console_write_is_held_ends_the_program(self):
        # Wine also ends such a write when the Ctrl+C handler cancels the
        # program's I/O (CancelSynchronousIo), which Windows does not promise
        # for every kind of request: the write is waited for, not relied on.
        data = self.tmp / "short.txt"
        data.write_bytes(b"x\n" * 200000)  # a warning for each line, with column 2
        program, terminal, _ = self.start_cycle_on_a_terminal(data)
        wait_for(lambda: held_in_a_write_to(terminal), WINE_TIMEOUT,
                 "the console to be held in a write", lambda: readable(program.stderr))
        self.assertTrue(program.running())
        self.end_after_ctrl_c(program)

    def test_ctrl_c_ends_the_program_also_where_its_last_console_write_is_held(self):
        # Ctrl+C comes while the column is read, with its three warnings in
        # the program's buffer, nothing being written; the console is held
        # first. The warnings are written as the program ends, after the
        # handler has run: nothing is there to cancel.
        data = self.tmp / "long.txt"
        with data.open("wb") as f:
            line = b"a,b," + b"c" * 250 + b"\n"  # the first line sets the comma
            f.write(line + b"x\n" * 3 + line * 1_000_000)
        size = data.stat().st_size
        program, terminal, read_before = self.start_cycle_on_a_terminal(data)
        host = console_host(terminal, program.pid)
        self.assertIsNotNone(host, "no console host writes to " + terminal)
        wait_for(lambda: bytes_read(program.pid) > read_before + size // 8, WINE_TIMEOUT,
                 "the program to read its input", longest_pause=0.002)
        os.kill(host, signal.SIGSTOP)

        def let_go():
            if Path("/proc/%d" % host).exists():
                os.kill(host, signal.SIGCONT)
        self.addCleanup(let_go)
        self.assertLess(bytes_read(program.pid), read_before + size,
                        "the column was read before the console was held")
        self.end_after_ctrl_c(program, let_go)


class SafeOutput(WineTestCase):
    """The CSV is written to a hidden file of its own and moved into place
    only once complete. Wine shows that file under its hidden name, so the
    tests wait for it and act while it grows."""

    def wait_until_writing(self, program, folder):
        # The hidden file lasts as long as the writing: watched closely.
        prompts = program.stdout.count(PROMPT)

        def writing():
            self.assertTrue(program.running(), readable(program.stdout))
            program.read_available()
            self.assertEqual(program.stdout.count(PROMPT), prompts,
                             "the program finished its cycle before the test saw it write")
            try:
                return any(p.name.startswith(".brindlecast-") and p.stat().st_size > 0
                           for p in folder.iterdir())
            except OSError:
                return False
        wait_for(writing, WINE_TIMEOUT, "the program to write a CSV in %s" % folder,
                 longest_pause=0.001)

    def start_writing(self, folder):
        data = folder / "in.txt"
        data.write_bytes(b"abcdefgh\n" * 6_000_000)
        program = self.start_at_prompt()
        program.send("1\n")
        self.choose_file(data)
        self.wait_until_writing(program, folder)
        return program

    def test_ctrl_c_or_ctrl_break_while_the_csv_is_written_leaves_the_names_as_they_were(self):
        # Ctrl+Break is Ctrl+C's twin: the same report, but for its cause,
        # the same status, and nothing of the unfinished CSV left.
        keys = [("Ctrl+C", lambda program: program.interrupt(), CAUSE_CTRL_C),
                ("Ctrl+Break", self.ctrl_break_key(), CAUSE_CTRL_BREAK)]
        for key, press, cause in keys:
            with self.subTest(key):
                folder = self.tmp / key
                folder.mkdir()
                (folder / "in_Col1.csv").write_bytes(b"older\r\n")
                (folder / "in_Col1-New.csv").write_bytes(b"last good\r\n")
                program = self.start_writing(folder)
                press(program)
                self.assertEqual(program.wait(WINE_TIMEOUT), 1)
                self.assertNotIn(FAILURE_MARK, program.stdout)
                self.assertIn((report_kind(KIND_INTERRUPT) + "\r\n").encode(), program.stderr,
                              readable(program.stderr))
                self.assertIn(("(%s)\r\n" % cause).encode(), program.stderr)
                self.assertEqual(sorted(p.name for p in folder.iterdir()),
                                 ["in.txt", "in_Col1-New.csv", "in_Col1.csv"])
                self.assertEqual((folder / "in_Col1.csv").read_bytes(), b"older\r\n")
                # The key may come a moment late (the helper is slower than a
                # signal), once the new CSV is in place: then it is whole.
                fallback = folder / "in_Col1-New.csv"
                if fallback.stat().st_size != 1_000_000 * 55:
                    self.assertEqual(fallback.read_bytes(), b"last good\r\n")

    def test_killed_while_the_csv_is_written_leaves_nothing(self):
        # Ended from outside, as Task Manager's "End task" or taskkill /F
        # end a program (TerminateProcess; under Wine, SIGKILL to the
        # process): no handler of the program's runs, and the system alone
        # removes the unfinished CSV, which is marked for deletion.
        folder = self.tmp / "x"
        folder.mkdir()
        (folder / "in_Col1.csv").write_bytes(b"older\r\n")
        (folder / "in_Col1-New.csv").write_bytes(b"last good\r\n")
        program = self.start_writing(folder)
        program.kill()
        names = lambda: sorted(p.name for p in folder.iterdir())  # noqa: E731
        expected = ["in.txt", "in_Col1-New.csv", "in_Col1.csv"]
        # The Wine server closes the killed process's files as it notices.
        try:
            wait_for(lambda: names() == expected, 15, "the unfinished CSV to go")
        except AssertionError:
            self.assertEqual(names(), expected)
        self.assertEqual((folder / "in_Col1.csv").read_bytes(), b"older\r\n")
        self.assertEqual((folder / "in_Col1-New.csv").read_bytes(), b"last good\r\n")

    def test_a_file_that_appears_at_the_first_name_while_writing_is_kept(self):
        folder = self.tmp / "x"
        folder.mkdir()
        program = self.start_writing(folder)
        with open(folder / "in_Col1.csv", "xb") as theirs:
            theirs.write(b"theirs\r\n")
        report = program.expect(PROMPT, WINE_TIMEOUT)
        new = dialog_path(folder) + "\\in_Col1-New.csv"
        self.assertEqual(report, self.success_report(new, 1_000_000, 6))
        self.assertEqual((folder / "in_Col1.csv").read_bytes(), b"theirs\r\n")
        self.assertEqual((folder / "in_Col1-New.csv").stat().st_size, 1_000_000 * 55)
        self.assertEqual(sorted(p.name for p in folder.iterdir()),
                         ["in.txt", "in_Col1-New.csv", "in_Col1.csv"])


class Distribution(WineTestCase):
    SUPPORTED_OS = {
        "{e2011457-1546-43c5-a5fe-008deee3d3f0}",  # Vista
        "{35138b9a-5d96-4fbd-8e2d-a2440225f93a}",  # 7
        "{4a2f28e3-53b9-4441-ba9c-d69d4a4a6e38}",  # 8
        "{1f676c76-80e1-4239-95bb-83d0f6d0da78}",  # 8.1
        "{8e0f7a12-bfb3-4fe8-b9a5-48fd50a15a9a}",  # 10
    }

    def test_manifest_is_embedded_as_the_process_manifest(self):
        manifest = pe_resource(DIST / "brindlecast.exe", 24, 1)  # RT_MANIFEST, id 1
        self.assertIsNotNone(manifest)
        root = ElementTree.fromstring(manifest)

        def all_named(local):
            return [e for e in root.iter() if e.tag.rsplit("}", 1)[-1] == local]

        levels = [e.get("level") for e in all_named("requestedExecutionLevel")]
        self.assertEqual(levels, ["asInvoker"])
        self.assertEqual([e.text.strip() for e in all_named("longPathAware")], ["true"])
        controls = [e for e in all_named("assemblyIdentity")
                    if e.get("name") == "Microsoft.Windows.Common-Controls"]
        self.assertEqual([e.get("version") for e in controls], ["6.0.0.0"])
        self.assertEqual({e.get("Id") for e in all_named("supportedOS")}, self.SUPPORTED_OS)

    def test_executable_needs_only_system_dlls_and_has_its_libraries_beside_it(self):
        dump = subprocess.run(["x86_64-w64-mingw32-objdump", "-p", str(DIST / "brindlecast.exe")],
                              capture_output=True, text=True, check=True).stdout
        imports = {name.lower() for name in re.findall(r"DLL Name: (\S+)", dump)}
        system = {"advapi32.dll", "comctl32.dll", "comdlg32.dll", "gdi32.dll", "imm32.dll",
                  "kernel32.dll", "msvcrt.dll", "netapi32.dll", "ole32.dll", "oleaut32.dll",
                  "shell32.dll", "user32.dll", "userenv.dll", "ws2_32.dll"}
        self.assertTrue(imports and imports <= system, sorted(imports - system))
        for script in ["tcl/init.tcl", "tk/tk.tcl", "tk/ttk/ttk.tcl"]:
            self.assertTrue((DIST / script).is_file(), script)
        self.assertTrue(list((DIST / "tcl8").glob("*/msgcat-*.tm")))

    def toolkit_failure(self, program):
        """The library folder list from the report of a toolkit that could
        not start; the program printed nothing."""
        self.assertEqual(program.wait(WINE_TIMEOUT), 1)
        self.assertEqual(program.stdout, b"")
        report = program.stderr.decode()
        self.assertIn(report_kind(KIND_TOOLKIT_FAILURE), report)
        return report

    def test_library_variables_name_the_short_folder_beside_the_executable(self):
        # Only the executable: the toolkit reports where it looked.
        folder = self.tmp / "Long Folder Name"
        folder.mkdir()
        shutil.copy(DIST / "brindlecast.exe", folder)
        env = dict(_wine["env"], TCL_LIBRARY="C:\\elsewhere\\tcl", TK_LIBRARY="C:\\elsewhere\\tk")
        report = self.toolkit_failure(self.start_program(exe=folder / "brindlecast.exe", env=env))
        # Tcl lists TCL_LIBRARY first, in braces.
        looked = re.search(r"directories: *\r?\n? *\{([^}]*)\}", report)
        self.assertIsNotNone(looked, report)
        tcl_library = looked.group(1)
        self.assertNotIn("elsewhere", tcl_library)
        self.assertTrue(tcl_library.endswith("\\tcl"), tcl_library)
        components = tcl_library.split("\\")
        self.assertEqual(len(components), len(folder.parts) + 1, tcl_library)
        # "Long Folder Name" has a short name (Wine makes one up, as NTFS does).
        short = components[-2]
        self.assertRegex(short, r"^[^ .]{1,8}(\.[^ .]{1,3})?$")
        self.assertIn("~", short)

        # With tcl/ beside it, Tk is next: TK_LIBRARY is the same folder's tk.
        shutil.copytree(DIST / "tcl", folder / "tcl")
        report = self.toolkit_failure(self.start_program(exe=folder / "brindlecast.exe", env=env))
        self.assertIn(TOOLKIT_NOT_STARTED, report)
        self.assertIn("{" + "\\".join(components[:-1]) + "\\tk}", report)

    def test_program_in_a_folder_with_spaces_and_accents_starts(self):
        folder = self.tmp / "Prögram Fïles" / "Brindlecast 1"
        shutil.copytree(DIST, folder)
        self.start_at_prompt(exe=folder / "brindlecast.exe")

    def test_started_through_a_symbolic_link_the_libraries_beside_the_target_are_used(self):
        links = self.tmp / "links"
        links.mkdir()
        (links / "brindlecast.exe").symlink_to(DIST / "brindlecast.exe")
        self.start_at_prompt(exe=links / "brindlecast.exe")


class Zip(WineTestCase):
    """The zip as a user gets it: unpacked into a new folder whose path has
    spaces and letters outside ASCII, run in a Wine prefix that has never
    seen the program."""

    def setUp(self):
        super().setUp()
        self.assertTrue(ZIP.is_file(), "no zip at %s: run windows/build.sh --zip" % ZIP)
        self.archive = zipfile.ZipFile(ZIP)
        self.addCleanup(self.archive.close)
        self.top = ZIP.name[:-len(".zip")]

    def test_one_top_folder_with_the_program_its_libraries_and_texts_with_cr_lf(self):
        # A build with unreleased changes carries "+dev" after the version.
        self.assertRegex(self.top, r"^brindlecast-\d+\.\d+\.\d+(\+dev)?-windows-x64$")
        names = self.archive.namelist()
        outside = [n for n in names if not n.startswith(self.top + "/")]
        self.assertEqual(outside, [])
        inside = {n[len(self.top) + 1:] for n in names}
        for name in ["brindlecast.exe", "README.txt", "CHANGELOG.txt", "LICENSE.txt",
                     "THIRD-PARTY-NOTICES.txt", "tcl/init.tcl", "tk/tk.tcl", "tk/ttk/ttk.tcl"]:
            self.assertIn(name, inside)
        self.assertFalse([n for n in inside if n.startswith("tk/demos/")])
        texts = {}
        for name in ["README.txt", "CHANGELOG.txt", "LICENSE.txt", "THIRD-PARTY-NOTICES.txt"]:
            with self.subTest(name):
                data = self.archive.read(self.top + "/" + name)
                self.assertTrue(data.endswith(b"\r\n"))
                self.assertIsNone(re.search(rb"[^\r]\n|\r[^\n]", data))
                texts[name] = data.decode()
        self.assertTrue(texts["LICENSE.txt"].startswith("MIT License\r\n"))
        # The changelog has a section for the version that the zip is named
        # after, and, for a "+dev" build, the unreleased changes above it.
        version, _, dev = self.top.split("-")[1].partition("+")
        self.assertTrue(texts["CHANGELOG.txt"].startswith("# Changelog\r\n"))
        self.assertRegex(texts["CHANGELOG.txt"], r"\r\n## %s \(\d{4}-\d\d-\d\d\)\r\n"
                         % re.escape(version))
        if dev:
            self.assertIn("\r\n## Unreleased\r\n", texts["CHANGELOG.txt"])
        # What brindlecast.exe contains: Tcl, Tk, and the compiler's runtime.
        notices = texts["THIRD-PARTY-NOTICES.txt"]
        for part in ["\r\nTcl 8.6", "\r\nTk 8.6", "\r\nzlib", "GCC RUNTIME LIBRARY EXCEPTION",
                     "\r\nmingw-w64-x86-64-dev\r\n", "winpthreads",
                     "Regents of the University of California"]:
            self.assertIn(part, notices)

    def test_unpacked_into_a_new_folder_it_runs_a_whole_cycle_in_a_fresh_prefix(self):
        folder = self.tmp / "Prögram Fïles" / "Brindlecast Ünzipped"
        folder.mkdir(parents=True)
        self.archive.extractall(folder)
        program_folder = folder / self.top
        # A Wine prefix of its own: nothing of the other tests' runs is there.
        prefix = self.tmp / "prefix"
        env = dict(_wine["env"], WINEPREFIX=str(prefix))
        subprocess.run(["wineboot", "-i"], env=env, stdin=subprocess.DEVNULL,
                       stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL, check=True,
                       timeout=300)
        self.addCleanup(subprocess.run, ["wineserver", "-k"], env=env,
                        stdin=subprocess.DEVNULL, stdout=subprocess.DEVNULL,
                        stderr=subprocess.DEVNULL, timeout=60)

        data_folder = self.tmp / "data"
        data_folder.mkdir()
        data = data_folder / "prices.txt"
        data.write_bytes(b"apple\t1.20\npear\t0.80\nplum\t2.05\n")
        program = self.start_program(exe=program_folder / "brindlecast.exe", env=env)
        self.assertEqual(program.expect(PROMPT, WINE_TIMEOUT), CYCLE_START)
        report = self.run_cycle(program, "2", data)
        csv = dialog_path(data_folder) + "\\prices_Col2.csv"
        self.assertEqual(report, self.success_report(csv, 3, 1), readable(report))
        self.assertEqual((data_folder / "prices_Col2.csv").read_bytes(),
                         b"1.20\r\n0.80\r\n2.05\r\n")
        program.close_stdin()
        self.assertEndsAtPrompt(program, KIND_END_OF_INPUT)


if __name__ == "__main__":
    unittest.main()
