"""Harness for end-to-end tests of the real brindlecast executable.

It runs the program under a private Xvfb server and drives the real Tk
open-file dialog with xdotool. Nothing is mocked: console streams are pipes,
files are real files, signals are real signals.

Pieces:
  XServer       a private Xvfb on a free display number; env() gives the
                environment for programs that should use it.
  Program       the executable with piped standard streams; expect() reads
                standard output up to an expected byte string.
  find_dialog, dialog_windows, choose_file, cancel_dialog, type_text,
  visible_toplevels
                drive and watch the "Open" dialog on a given XServer.
  E2ETestCase   unittest base class: one XServer per class, a fresh temporary
                folder per test, and every program it starts killed at the
                end of the test, whatever happened; start_at_prompt(),
                run_cycle() and assertEndsAtPrompt() for the usual steps.
  BANNER, PROMPT, CYCLE_START, INVALID_COLUMN, NO_FILE, OUTPUT_REPORT,
  WRITE_FAILURE, READY, FAILURE_MARK
                the program's texts as the bytes it writes on this console;
                console_texts(line_end) gives them for another line end.

The executable is taken from $BRINDLECAST_EXE (CTest sets it), else from
build/brindlecast in the source tree.
"""

import collections
import ctypes
import os
import re
import selectors
import shutil
import signal
import socket
import subprocess
import tempfile
import time
import tty
import unittest
from pathlib import Path

HERE = Path(__file__).resolve().parent
EXE = os.environ.get("BRINDLECAST_EXE") or str(HERE.parent.parent / "build" / "brindlecast")


ConsoleTexts = collections.namedtuple("ConsoleTexts", [
    "BANNER", "PROMPT", "CYCLE_START", "INVALID_COLUMN", "NO_FILE", "OUTPUT_REPORT",
    "WRITE_FAILURE", "READY", "FAILURE_MARK"])


def console_texts(line_end):
    """What the program prints, as the bytes it writes on a console whose
    line end is `line_end` ("\n" on POSIX, "\r\n" on Windows)."""
    def text(t):
        return t.replace("\n", line_end).encode()
    banner = text("🔍 Brindlecast 250723.dist\n~ AI-generated code using Wrenhelm ~\n")
    prompt = text("Enter the column number to extract (e.g. 1 for first column): ")
    return ConsoleTexts(
        BANNER=banner,
        PROMPT=prompt,
        CYCLE_START=banner + prompt,
        INVALID_COLUMN=text("⚠️ Invalid column number.\n"),
        NO_FILE=text("⚠️ No file selected.\n"),
        OUTPUT_REPORT=text("📁 Output FIle: "),
        WRITE_FAILURE=text("❌ Failed to write CSV file: "),
        READY=text("🔁 Ready for another file...\n\n"),
        FAILURE_MARK=text("❌"))


# On a POSIX console (line end LF).
(BANNER, PROMPT, CYCLE_START, INVALID_COLUMN, NO_FILE, OUTPUT_REPORT, WRITE_FAILURE, READY,
 FAILURE_MARK) = console_texts("\n")

DEFAULT_TIMEOUT = 15.0
# Limits on how promptly the program reacts hold for the normal build; an
# instrumented build (sanitizers, with their leak check at exit) is given
# this many times as long.
PROMPT_LIMIT_FACTOR = float(os.environ.get("BRINDLECAST_PROMPT_LIMIT_FACTOR", "1"))

_libc = ctypes.CDLL(None, use_errno=True)
_PR_SET_PDEATHSIG = 1


def _die_with_parent(sig=signal.SIGKILL):
    # Runs in the child between fork and exec: if the test process dies
    # (a CTest timeout kills it), the child gets `sig` instead of lingering.
    _libc.prctl(_PR_SET_PDEATHSIG, sig, 0, 0, 0)


def _xserver_setup():
    # SIGTERM lets Xvfb remove its lock file and socket on the way out.
    _die_with_parent(signal.SIGTERM)


def _child_setup(extra):
    def setup():
        _die_with_parent()
        if extra is not None:
            extra()
    return setup


def readable(data):
    """Bytes shown readably in assertion messages."""
    return data.decode("utf-8", "backslashreplace")


class XServer:
    """A private Xvfb server, started on the first free display number."""

    def __init__(self, number, process):
        self.number = number
        self.process = process
        self.display = ":%d" % number

    @classmethod
    def start(cls, first=None, attempts=40, timeout=10.0):
        """Starts Xvfb on a display that is free, trying the next number when
        another server takes it first. Raises RuntimeError after `attempts`."""
        number = first if first is not None else 100 + os.getpid() % 400
        failures = []
        for _ in range(attempts):
            if cls._in_use(number):
                number += 1
                continue
            process = subprocess.Popen(
                ["Xvfb", ":%d" % number, "-screen", "0", "1280x1024x24", "-nolisten", "tcp"],
                stdin=subprocess.DEVNULL, stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL,
                preexec_fn=_xserver_setup)
            server = cls(number, process)
            if server._wait_ready(timeout):
                return server
            server.stop()
            failures.append("%d (status %s)" % (number, process.returncode))
            number += 1
        raise RuntimeError("could not start Xvfb; tried displays " + ", ".join(failures))

    @staticmethod
    def _in_use(number):
        return (os.path.exists("/tmp/.X11-unix/X%d" % number)
                or os.path.exists("/tmp/.X%d-lock" % number))

    def _lock_owner(self):
        try:
            return int(Path("/tmp/.X%d-lock" % self.number).read_text().strip())
        except (OSError, ValueError):
            return None

    def _accepts_connections(self):
        with socket.socket(socket.AF_UNIX, socket.SOCK_STREAM) as s:
            try:
                s.connect("/tmp/.X11-unix/X%d" % self.number)
                return True
            except OSError:
                return False

    def _wait_ready(self, timeout):
        # Ready when our own process holds the lock and the socket answers;
        # a server that lost the race for the number exits instead.
        deadline = time.monotonic() + timeout
        while time.monotonic() < deadline:
            if self.process.poll() is not None:
                return False
            if self._lock_owner() == self.process.pid and self._accepts_connections():
                return True
            time.sleep(0.02)
        return False

    def env(self, base=None, **changes):
        """The environment for a client of this server: `base` (default: this
        process's environment) with DISPLAY set, then `changes` applied; a
        change to None removes that variable."""
        env = dict(os.environ if base is None else base)
        env["DISPLAY"] = self.display
        for name, value in changes.items():
            if value is None:
                env.pop(name, None)
            else:
                env[name] = value
        return env

    def stop(self):
        """Stops the server by its process id; safe to call twice."""
        if self.process.poll() is None:
            self.process.terminate()
            try:
                self.process.wait(5)
            except subprocess.TimeoutExpired:
                self.process.kill()
                self.process.wait()


class Program:
    """The executable, started with its standard streams on pipes.

    stdin: subprocess.PIPE (default; feed it with send()), or anything that
    subprocess accepts (an open file, subprocess.DEVNULL). preexec_fn runs in
    the child before exec (e.g. to set resource limits). terminal=True puts
    standard output on a terminal (a pseudo-terminal in raw mode, so that
    its bytes come through untranslated) instead of a pipe. command, when
    given, is what runs (a wrapper that ends by executing the program)."""

    def __init__(self, env, exe=None, stdin=subprocess.PIPE, cwd=None, preexec_fn=None,
                 terminal=False, command=None):
        self.exe = exe or EXE
        stdout, self._terminal = subprocess.PIPE, None
        if terminal:
            master, stdout = os.openpty()
            tty.setraw(stdout)
        self.process = subprocess.Popen(
            command or [self.exe], stdin=stdin, stdout=stdout, stderr=subprocess.PIPE,
            env=env, cwd=cwd, preexec_fn=_child_setup(preexec_fn))
        if terminal:
            os.close(stdout)
            self._terminal = os.fdopen(master, "rb", buffering=0)
        self._stdout = self._terminal or self.process.stdout
        self.pid = self.process.pid
        self.stdout = b""
        self.stderr = b""
        self.cursor = 0  # how much of stdout expect() has consumed
        self._selector = selectors.DefaultSelector()
        for stream in (self._stdout, self.process.stderr):
            os.set_blocking(stream.fileno(), False)
            self._selector.register(stream, selectors.EVENT_READ)

    # Input.

    def send(self, text):
        """Writes `text` (str or bytes) to standard input at once."""
        data = text.encode() if isinstance(text, str) else text
        self.process.stdin.write(data)
        self.process.stdin.flush()

    def close_stdin(self):
        if self.process.stdin is not None and not self.process.stdin.closed:
            try:
                self.process.stdin.close()
            except BrokenPipeError:
                pass

    def interrupt(self):
        """Sends SIGINT, as Ctrl+C at a console does."""
        self.process.send_signal(signal.SIGINT)

    # Output.

    def _pump(self, timeout):
        """Reads what the pipes hold, waiting up to `timeout` for something.
        Returns False once both pipes are at end of file."""
        if not self._selector.get_map():
            return False
        for key, _ in self._selector.select(timeout):
            try:
                data = os.read(key.fileobj.fileno(), 65536)
            except BlockingIOError:
                continue
            except OSError:  # a terminal whose other side has gone
                data = b""
            if not data:
                self._selector.unregister(key.fileobj)
            elif key.fileobj is self._stdout:
                self.stdout += data
            else:
                self.stderr += data
        return True

    def expect(self, expected, timeout=DEFAULT_TIMEOUT):
        """Reads standard output until `expected` (bytes) appears after what
        earlier calls consumed; returns everything from there up to and
        including it. Fails the test with what did arrive on timeout or when
        the program closed its output first."""
        deadline = time.monotonic() + timeout
        while True:
            at = self.stdout.find(expected, self.cursor)
            if at >= 0:
                end = at + len(expected)
                chunk, self.cursor = self.stdout[self.cursor:end], end
                return chunk
            left = deadline - time.monotonic()
            open_pipes = self._pump(max(0.0, min(left, 0.2)))
            if left <= 0 or (not open_pipes and self.stdout.find(expected, self.cursor) < 0):
                raise AssertionError(
                    "expected %r on standard output; got after the last match: %r "
                    "(exit status %s, standard error %r)" % (
                        readable(expected), readable(self.stdout[self.cursor:]),
                        self.process.poll(), readable(self.stderr)))

    def rest(self):
        """Standard output not consumed by expect() yet (as read so far)."""
        return self.stdout[self.cursor:]

    def wait(self, timeout=DEFAULT_TIMEOUT):
        """Waits for the program to end and for its output pipes to close;
        returns the exit status. Fails the test if it is still running after
        `timeout` seconds."""
        deadline = time.monotonic() + timeout
        while self._pump(max(0.0, min(deadline - time.monotonic(), 0.2))):
            if time.monotonic() >= deadline:
                raise AssertionError("program still running after %.1f s; standard output "
                                     "after the last match: %r" % (
                                         timeout, readable(self.rest())))
        try:
            return self.process.wait(max(0.0, deadline - time.monotonic()))
        except subprocess.TimeoutExpired:
            raise AssertionError("program closed its output but did not end") from None

    def running(self):
        return self.process.poll() is None

    def kill(self):
        """Kills the program if it still runs and releases its pipes; safe to
        call twice."""
        if self.process.poll() is None:
            self.process.kill()
        self.process.wait()
        self.close_stdin()
        for stream in (self._stdout, self.process.stderr):
            stream.close()
        self._selector.close()


# The open-file dialog. There is no window manager on the server, so the
# keyboard focus is given to the dialog explicitly, and keys go to the focused
# window: keys sent with --window are lost from the second dialog of a process
# on, because Tk reuses the same toplevel for every call.

def xdotool(xserver, *args):
    result = subprocess.run(["xdotool", *args], env=xserver.env(), stdin=subprocess.DEVNULL,
                            capture_output=True, timeout=30)
    return result.stdout.decode()


def dialog_windows(xserver):
    """Ids of the visible windows titled "Open"."""
    return xdotool(xserver, "search", "--onlyvisible", "--name", "^Open$").split()


def visible_toplevels(xserver):
    """Ids of the top-level windows that are visible, the dialog included."""
    root = re.search(r"Window id: (0x[0-9a-f]+)",
                     subprocess.run(["xwininfo", "-root"], env=xserver.env(),
                                    capture_output=True, text=True, timeout=30).stdout)
    windows = xdotool(xserver, "search", "--onlyvisible", "--maxdepth", "1", "--name", ".*")
    return [w for w in windows.split() if root is None or int(w) != int(root.group(1), 16)]


def find_dialog(xserver, timeout=DEFAULT_TIMEOUT):
    """Waits until the dialog is visible; returns its window id."""
    deadline = time.monotonic() + timeout
    while True:
        windows = dialog_windows(xserver)
        if windows:
            return windows[0]
        if time.monotonic() >= deadline:
            raise AssertionError("no visible \"Open\" dialog after %.1f s" % timeout)
        time.sleep(0.05)


def wait_dialog_closed(xserver, timeout=DEFAULT_TIMEOUT):
    deadline = time.monotonic() + timeout
    while dialog_windows(xserver):
        if time.monotonic() >= deadline:
            raise AssertionError("the \"Open\" dialog is still visible after %.1f s" % timeout)
        time.sleep(0.05)


def focus_dialog(xserver, timeout=DEFAULT_TIMEOUT):
    window = find_dialog(xserver, timeout)
    xdotool(xserver, "windowfocus", "--sync", window)
    time.sleep(0.15)  # Tk takes the focus a moment after the server gave it
    return window


def type_text(xserver, text):
    """Types `text` to the focused window.

    A character outside the server's keymap (a US layout: every non-ASCII
    character) is typed by binding it to a spare key for a moment. If the
    binding is undone before the toolkit has looked the key up, the
    character is lost, so such characters are typed slowly; ASCII goes fast.
    Capital letters outside the keymap come out in lower case (a spare key
    holds one symbol, which Xlib reads as the lower-case one without Shift):
    use lower-case letters in paths that are typed."""
    for run in re.findall(r"[\x00-\x7f]+|[^\x00-\x7f]+", text):
        xdotool(xserver, "type", "--delay", "2" if run.isascii() else "50", run)


def choose_file(xserver, path, timeout=DEFAULT_TIMEOUT):
    """Waits for the dialog, types `path` into its file-name entry, presses
    Return and waits until the dialog has closed. The path must name an
    existing file: a folder makes the dialog change into it, a missing file
    draws an error box, and the dialog then stays open."""
    focus_dialog(xserver, timeout)
    xdotool(xserver, "key", "ctrl+a", "ctrl+k")
    type_text(xserver, str(path))
    xdotool(xserver, "key", "Return")
    wait_dialog_closed(xserver, timeout)


def cancel_dialog(xserver, timeout=DEFAULT_TIMEOUT):
    """Waits for the dialog and cancels it with Escape."""
    focus_dialog(xserver, timeout)
    xdotool(xserver, "key", "Escape")
    wait_dialog_closed(xserver, timeout)


class E2ETestCase(unittest.TestCase):
    """Base class: a private X server for the class, a temporary folder per
    test (self.tmp, a Path with links resolved), and start_program() whose
    programs are killed when the test ends."""

    needs_display = True
    maxDiff = None

    @classmethod
    def setUpClass(cls):
        super().setUpClass()
        if cls.needs_display:
            cls.xserver = XServer.start()
            cls.addClassCleanup(cls.xserver.stop)

    def setUp(self):
        super().setUp()
        self.tmp = Path(tempfile.mkdtemp(prefix="brindlecast-e2e-")).resolve()
        self.addCleanup(shutil.rmtree, self.tmp, True)

    def start_program(self, env=None, **kwargs):
        """Starts the program (see Program) on this class's X server unless
        `env` is given; it is killed when the test ends."""
        if env is None:
            env = self.xserver.env()
        program = Program(env, **kwargs)
        self.addCleanup(program.kill)
        return program

    def start_at_prompt(self, **kwargs):
        """Starts the program and reads its first banner and prompt."""
        program = self.start_program(**kwargs)
        self.assertEqual(program.expect(PROMPT), CYCLE_START)
        return program

    def run_cycle(self, program, column, path):
        """Answers the prompt with `column`, chooses `path` in the dialog and
        returns what the program printed up to its next prompt."""
        program.send(column + "\n")
        choose_file(self.xserver, path)
        return program.expect(PROMPT)

    def assertEndsAtPrompt(self, program, timeout=DEFAULT_TIMEOUT):
        """The program ends with status 1 and a report on standard error,
        having printed nothing after the last prompt read."""
        status = program.wait(timeout)
        self.assertEqual(status, 1)
        self.assertEqual(program.rest(), b"")
        self.assertTrue(program.stdout.endswith(PROMPT), readable(program.stdout))
        self.assertNotEqual(program.stderr.strip(), b"")
