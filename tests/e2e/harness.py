"""Harness for end-to-end tests of the real brindlecast executable.

It runs the program under a private Xvfb server and drives the real Tk
open-file dialog with xdotool. Nothing is mocked: console streams are pipes,
files are real files, signals are real signals.

Pieces:
  XServer       a private Xvfb on a free display number; env() gives the
                environment for programs that should use it.
  Program       the executable with piped standard streams; expect() reads
                standard output up to an expected byte string.
  find_dialog, dialog_windows, choose_file, cancel_dialog, paste_text,
  visible_toplevels
                drive and watch the "Open" dialog on a given XServer.
  wait_for      the one way to wait for an event that no stream announces:
                it polls, and names what it waited for when it gives up.
  E2ETestCase   unittest base class: one XServer per class, a fresh temporary
                folder per test, and every program it starts killed at the
                end of the test, whatever happened (after a failure, what the
                program had written is printed); start_at_prompt(),
                run_cycle() and assertEndsAtPrompt() for the usual steps.

The program's texts that the tests expect are in texts.py, which the tests
import beside this module.

The executable is taken from $BRINDLECAST_EXE (CTest sets it), else from
build/brindlecast in the source tree.
"""

import array
import ctypes
import fcntl
import os
import re
import selectors
import shutil
import signal
import socket
import subprocess
import sys
import tempfile
import termios
import time
import tty
import unittest
from pathlib import Path

from texts import CYCLE_START, PROMPT

HERE = Path(__file__).resolve().parent
EXE = os.environ.get("BRINDLECAST_EXE") or str(HERE.parent.parent / "build" / "brindlecast")


# How long a wait for an event may take before the test fails. A passing
# run never comes near it, even on a loaded machine: every wait returns as
# soon as its event happens, so a generous limit costs nothing.
DEFAULT_TIMEOUT = 60.0
# How long one helper program (xdotool, xclip, xwininfo) may take.
HELPER_TIMEOUT = 60.0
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


def wait_for(condition, timeout, what, detail=None, longest_pause=0.05):
    """Calls `condition` until it returns something true, which it returns;
    polls often at first and less often later, at most `longest_pause`
    apart (less for a state that does not last). After `timeout` seconds
    fails the test naming `what` was waited for, followed by `detail()`
    when given (what the program or the screen showed then)."""
    deadline = time.monotonic() + timeout
    pause = 0.001
    while True:
        value = condition()
        if value:
            return value
        if time.monotonic() >= deadline:
            raise AssertionError("gave up waiting for %s after %.1f s%s" % (
                what, timeout, detail() if detail else ""))
        time.sleep(pause)
        pause = min(pause * 2, longest_pause)


def pipe_is_full(stream):
    """Whether the pipe that `stream` reads from holds as much as it can
    (to within a page: a writer that finds less room than it needs waits)."""
    held = array.array("i", [0])
    fcntl.ioctl(stream.fileno(), termios.FIONREAD, held)
    return held[0] > fcntl.fcntl(stream.fileno(), fcntl.F_GETPIPE_SZ) - 4096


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
    def start(cls, first=None, attempts=40, timeout=DEFAULT_TIMEOUT):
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
        self.env = env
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

    def read_available(self):
        """Takes in what the program has written so far, without waiting."""
        self._pump(0)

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
        if self._selector.get_map():
            self._pump(0)  # what the program wrote before it ended, for the transcript
        for stream in (self._stdout, self.process.stderr):
            stream.close()
        self._selector.close()


# The open-file dialog. There is no window manager on the server, so the
# keyboard focus is given to the dialog explicitly, and keys go to the focused
# window: keys sent with --window are lost from the second dialog of a process
# on, because Tk reuses the same toplevel for every call.
#
# Nothing here sleeps for a guessed time: every step waits for the event that
# shows it took effect. The toolkit answers a request for a selection only
# once it has handled every event before it, so reading the selection that
# the file-name entry exports (xclip -o) is a round trip that shows what the
# entry holds; the path itself is pasted from the clipboard, which takes any
# character, and the paste is known to be done when the clipboard's owner
# has answered it.

def xdotool(xserver, *args):
    result = subprocess.run(["xdotool", *args], env=xserver.env(), stdin=subprocess.DEVNULL,
                            capture_output=True, timeout=HELPER_TIMEOUT)
    return result.stdout.decode()


def selection(xserver, name):
    """The text that the owner of the X selection `name` ("primary" or
    "clipboard") hands out now, as bytes; None when nobody owns it."""
    result = subprocess.run(["xclip", "-o", "-selection", name], env=xserver.env(),
                            stdin=subprocess.DEVNULL, capture_output=True,
                            timeout=HELPER_TIMEOUT)
    return result.stdout if result.returncode == 0 else None


def dialog_windows(xserver):
    """Ids of the visible windows titled "Open"."""
    return xdotool(xserver, "search", "--onlyvisible", "--name", "^Open$").split()


def visible_toplevels(xserver):
    """Ids of the top-level windows that are visible, the dialog included."""
    root = re.search(r"Window id: (0x[0-9a-f]+)",
                     subprocess.run(["xwininfo", "-root"], env=xserver.env(),
                                    capture_output=True, text=True,
                                    timeout=HELPER_TIMEOUT).stdout)
    windows = xdotool(xserver, "search", "--onlyvisible", "--maxdepth", "1", "--name", ".*")
    return [w for w in windows.split() if root is None or int(w) != int(root.group(1), 16)]


def find_dialog(xserver, timeout=DEFAULT_TIMEOUT):
    """Waits until the dialog is visible; returns its window id."""
    windows = wait_for(lambda: dialog_windows(xserver), timeout, "a visible \"Open\" dialog")
    return windows[0]


def wait_dialog_closed(xserver, timeout=DEFAULT_TIMEOUT):
    wait_for(lambda: not dialog_windows(xserver), timeout, "the \"Open\" dialog to close",
             lambda: "; the file-name entry held %r" % entry_text(xserver))


def entry_text(xserver):
    """What the focused entry of the dialog holds, by selecting all of it
    (Control-slash) and reading the selection it exports; None when it
    exports none (it is empty, or the keys did not reach it)."""
    xdotool(xserver, "key", "ctrl+slash")
    return selection(xserver, "primary")


def focus_dialog(xserver, timeout=DEFAULT_TIMEOUT):
    """Gives the dialog the keyboard focus and waits until its file-name
    entry takes keys; the entry is left empty. Returns the window id."""
    window = find_dialog(xserver, timeout)
    xdotool(xserver, "windowfocus", "--sync", window)

    # The server hands the focus over at once, the toolkit a moment later:
    # until then keys are dropped. A probe character is typed until the
    # entry is seen to hold it.
    def probe_arrived():
        xdotool(xserver, "key", "ctrl+a", "ctrl+k", "x")
        return entry_text(xserver) == b"x"
    wait_for(probe_arrived, timeout, "the dialog's file-name entry to take keys")
    xdotool(xserver, "key", "ctrl+a", "ctrl+k")
    return window


def paste_text(xserver, text, timeout=DEFAULT_TIMEOUT):
    """Pastes `text` (str or bytes) into the focused entry: waits until the
    clipboard holds it, presses Control-V and waits until the toolkit has
    taken it. Any character can be pasted, controls included."""
    data = os.fsencode(text) if isinstance(text, (str, Path)) else text
    # Two requests: ours, to see that it owns the clipboard, and the paste.
    clip = subprocess.Popen(["xclip", "-quiet", "-selection", "clipboard", "-loops", "2"],
                            stdin=subprocess.PIPE, stdout=subprocess.DEVNULL,
                            stderr=subprocess.DEVNULL, env=xserver.env(),
                            preexec_fn=_die_with_parent)
    try:
        clip.stdin.write(data)
        clip.stdin.close()
        wait_for(lambda: selection(xserver, "clipboard") == data, timeout,
                 "the clipboard to hold %r" % readable(data))
        xdotool(xserver, "key", "ctrl+v")
        wait_for(lambda: clip.poll() is not None, timeout,
                 "the dialog to take %r from the clipboard" % readable(data))
    finally:
        if clip.poll() is None:
            clip.kill()
        clip.wait()


def choose_file(xserver, path, timeout=DEFAULT_TIMEOUT):
    """Waits for the dialog, puts `path` into its file-name entry (any
    characters: it is pasted), checks that the entry holds exactly that,
    presses Return and waits until the dialog has closed. The path must
    name an existing file: a folder makes the dialog change into it, a
    missing file draws an error box, and the dialog then stays open."""
    focus_dialog(xserver, timeout)
    paste_text(xserver, path, timeout)
    held = entry_text(xserver)
    if held != os.fsencode(path):
        raise AssertionError("the dialog's file-name entry holds %r instead of %r" % (
            None if held is None else readable(held), str(path)))
    xdotool(xserver, "key", "Return")
    wait_dialog_closed(xserver, timeout)


def cancel_dialog(xserver, timeout=DEFAULT_TIMEOUT):
    """Waits for the dialog and cancels it with Escape."""
    focus_dialog(xserver, timeout)
    xdotool(xserver, "key", "Escape")
    wait_dialog_closed(xserver, timeout)


def print_transcript(test, program):
    """Prints to standard error what `program` wrote and how it ended, so
    that a failed test can be understood from the log alone."""
    status = program.process.returncode
    sys.stderr.write("\n--- %s: the program (pid %d, %s) wrote on standard output:\n%s\n"
                     "--- and on standard error:\n%s\n--- end\n" % (
                         test, program.pid,
                         "killed by the test" if status == -signal.SIGKILL
                         else "exit status %s" % status,
                         readable(program.stdout), readable(program.stderr)))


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
        self.addCleanup(self._end_program, program)
        return program

    def _end_program(self, program):
        program.kill()
        if self._has_failed():
            print_transcript(self.id(), program)

    def _has_failed(self):
        """Whether this test (or one of its subtests) has failed so far."""
        result = getattr(self._outcome, "result", None)
        return result is not None and any(
            test is self or getattr(test, "test_case", None) is self
            for test, _ in result.failures + result.errors)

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
