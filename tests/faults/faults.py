"""Shared pieces of the fault tests, on top of the end-to-end harness
(tests/e2e/harness.py; the program's texts are in tests/e2e/texts.py): checksums, a look at
the files a process holds open and the system call it waits in, the
file lease that holds the program inside the open of its first pass, and a
FAT volume mounted through FUSE."""

import ctypes
import fcntl
import hashlib
import os
import re
import shutil
import signal
import subprocess
import threading

from harness import DEFAULT_TIMEOUT, E2ETestCase, choose_file, readable, wait_for
from texts import CYCLE_START, PROMPT

INJECT = os.environ.get("BRINDLECAST_INJECT", "")
_libc = ctypes.CDLL(None, use_errno=True)

def sha256(path):
    digest = hashlib.sha256()
    with open(path, "rb") as f:
        for block in iter(lambda: f.read(1 << 20), b""):
            digest.update(block)
    return digest.hexdigest()


def readable_by_all(path):
    """Whether every user can read `path` and reach it through its folders."""
    path = os.path.realpath(path)
    folders = [os.path.dirname(path)]
    while folders[-1] != "/":
        folders.append(os.path.dirname(folders[-1]))
    return (os.stat(path).st_mode & 0o004 != 0
            and all(os.stat(f).st_mode & 0o001 for f in folders))


def mount_fat(test, folder):
    """Mounts a new FAT image of 8 MiB at `folder` (made here) through FUSE,
    unmounted when `test` ends: a file system that can neither rename without
    replacing nor link, nor keep a file's mode. Skips `test` where that
    cannot be done."""
    if shutil.which("fusefat") is None or shutil.which("mkfs.fat") is None:
        test.skipTest("needs fusefat and mkfs.fat (packages fusefat, dosfstools)")
    if not os.path.exists("/dev/fuse"):
        test.skipTest("no /dev/fuse here")
    image = str(folder) + ".img"
    os.mkdir(folder)
    subprocess.run(["mkfs.fat", "-C", image, "8192"], check=True, stdout=subprocess.DEVNULL)
    try:
        mount = subprocess.run(["fusefat", "-o", "rw+", image, str(folder)],
                               capture_output=True, timeout=DEFAULT_TIMEOUT)
    except subprocess.TimeoutExpired:
        test.skipTest("mounting through FUSE does not answer here")
    if mount.returncode != 0 or not os.path.ismount(folder):
        test.skipTest("cannot mount through FUSE here: %s" % mount.stderr.decode(errors="replace"))
    test.addCleanup(subprocess.run, ["fusermount", "-u", str(folder)], timeout=DEFAULT_TIMEOUT)


def open_files(pid, with_descriptors=False):
    """What process `pid` holds open: {target of the descriptor: open flags},
    or {target: (descriptor, open flags)} with_descriptors."""
    files = {}
    fd_dir = "/proc/%d/fd" % pid
    for fd in os.listdir(fd_dir):
        try:
            target = os.readlink(os.path.join(fd_dir, fd))
            with open("/proc/%d/fdinfo/%s" % (pid, fd)) as info:
                flags = int(re.search(r"flags:\s*([0-7]+)", info.read()).group(1), 8)
        except (OSError, AttributeError):
            continue  # closed in the meantime
        files[target] = (fd, flags) if with_descriptors else flags
    return files


def file_being_written(pid, folder):
    """The /proc path of a descriptor that process `pid` holds open for
    writing on a file in `folder` (the CSV while it is written, which has no
    name there yet), or None."""
    for target, (fd, flags) in open_files(pid, with_descriptors=True).items():
        if target.startswith(str(folder) + "/") and flags & os.O_ACCMODE == os.O_WRONLY:
            return "/proc/%d/fd/%s" % (pid, fd)
    return None


def system_call(pid):
    """The number of the system call that process `pid` waits in, or None
    while it runs."""
    try:
        with open("/proc/%d/syscall" % pid) as f:
            first = f.read().split()
    except OSError:
        return None
    return int(first[0]) if first and first[0].isdigit() else None


def process_state(pid):
    """The state letter of process `pid` ("R", "S", "T" for stopped, ...)."""
    with open("/proc/%d/stat" % pid) as f:
        return f.read().rsplit(")", 1)[1].split()[0]


SYS_WRITE = 1     # x86-64
SYS_POLL = 7
SYS_TGKILL = 234
SYS_OPENAT = 257

F_SETLEASE = getattr(fcntl, "F_SETLEASE", 1024)


class Lease:
    """A write lease on `path`, as a file server takes one: while it is held,
    another program's open of the file waits until it is given up (it then
    gets the file that the path named when it began). The holder learns of
    such an open by SIGIO. Skips the test where leases are not available."""

    def __init__(self, test, path):
        self.broken = threading.Event()
        previous = signal.signal(signal.SIGIO, lambda *_: self.broken.set())
        test.addCleanup(signal.signal, signal.SIGIO, previous)
        self.fd = os.open(path, os.O_RDONLY)
        test.addCleanup(self.release)
        try:
            fcntl.fcntl(self.fd, F_SETLEASE, fcntl.F_WRLCK)
        except OSError as e:
            test.skipTest("no file leases here: %s" % e)

    def release(self):
        if self.fd is not None:
            fcntl.fcntl(self.fd, F_SETLEASE, fcntl.F_UNLCK)
            os.close(self.fd)
            self.fd = None


class FaultTestCase(E2ETestCase):
    def assertCycleFailed(self, report, before, prefix, description):
        """`report`, what one cycle printed after its reply up to the next
        prompt, is `before` (its warnings), then one message made of `prefix`
        and a one-line description that matches the regular expression
        `description`, then the next banner and prompt, and nothing else."""
        self.assertEqual(report[:len(before)], before, readable(report[:2000]))
        match = re.fullmatch(re.escape(prefix) + rb"([^\n]+)\n" + re.escape(CYCLE_START),
                             report[len(before):])
        self.assertIsNotNone(match, readable(report[len(before):][:2000]))
        self.assertRegex(match.group(1), description)

    def wait_for_program(self, program, condition, what, timeout=DEFAULT_TIMEOUT):
        """Waits until `condition()` holds while `program` runs; fails at once
        when it ends, naming `what` was waited for."""
        def met():
            if not program.running():
                raise AssertionError("the program ended while the test waited for %s" % what)
            return condition()
        return wait_for(met, timeout, what)

    def wait_until_stopped(self, program, what):
        """Waits until `program` has stopped itself (see the BRINDLECAST_STOP_*
        settings of inject_faults.cc) at `what`. Let it go on with go_on()."""
        self.wait_for_program(program, lambda: process_state(program.pid) == "T",
                              "the program to stop " + what)

    def wait_for_system_call(self, program, number, timeout=DEFAULT_TIMEOUT):
        self.wait_for_program(program, lambda: system_call(program.pid) == number,
                              "the program to wait in system call %d" % number, timeout)

    def writing_env(self, env=None):
        """`env` (default: this class's display) for a program that stops
        itself right after the first write to its CSV, so that
        wait_until_writing() cannot miss the write however fast it is;
        unchanged where faults cannot be injected (the sanitizer build),
        which then has to be caught in the act."""
        env = env if env is not None else self.xserver.env()
        if "ASAN_OPTIONS" in os.environ or not INJECT:
            return env
        return dict(env, LD_PRELOAD=INJECT, BRINDLECAST_STOP_AFTER_FIRST_WRITE="1")

    def held_writing_env(self, env=None):
        """writing_env(), where a test cannot do without the stop: skips
        the test where faults cannot be injected."""
        held = self.writing_env(env)
        if held.get("BRINDLECAST_STOP_AFTER_FIRST_WRITE") != "1":
            self.skipTest("the CSV can be held while written only in the uninstrumented build")
        return held

    def wait_until_writing(self, program, folder, timeout=DEFAULT_TIMEOUT):
        """Waits until `program` has written something of its CSV into a file
        of its own in `folder`: stopped there, when started with
        writing_env(). Let it go on with go_on()."""
        held = program.env.get("BRINDLECAST_STOP_AFTER_FIRST_WRITE") == "1"
        program.read_available()
        prompts = program.stdout.count(PROMPT)

        def writing():
            program.read_available()
            if program.stdout.count(PROMPT) > prompts:
                raise AssertionError("the program finished its cycle before the test saw it "
                                     "write a CSV in %s" % folder)
            written = file_being_written(program.pid, folder)
            try:
                return (written is not None and os.stat(written).st_size > 0
                        and (not held or process_state(program.pid) == "T"))
            except OSError:
                return False
        self.wait_for_program(program, writing, "the program to write a CSV in %s" % folder,
                              timeout)

    @staticmethod
    def go_on(program, sig=None):
        """Lets a program that stopped itself go on (see writing_env); with
        `sig`, sends it that signal first. The signal goes to the program's
        own thread, which then acts on it before it writes another byte: sent
        to the process, it may land on a thread of the toolkit, which passes
        it on only a moment later, when the CSV may already be complete."""
        if sig is not None:
            _libc.syscall(SYS_TGKILL, program.pid, program.pid, sig)
        os.kill(program.pid, signal.SIGCONT)

    def hold_in_first_open(self, program, reply, path):
        """Answers the prompt with `reply` and chooses `path`, whose first
        pass then waits in its open under a lease; returns the lease, whose
        release lets the open go on."""
        lease = Lease(self, path)
        program.send(reply + "\n")
        choose_file(self.xserver, path)
        self.assertTrue(lease.broken.wait(DEFAULT_TIMEOUT), "the program never opened the input")
        self.wait_for_system_call(program, SYS_OPENAT)
        return lease

    def csv_files(self, folder=None):
        return sorted(p.name for p in (folder or self.tmp).iterdir() if p.name.endswith(".csv"))
