"""Shared pieces of the fault tests, on top of the end-to-end harness
(tests/e2e/harness.py): the program's failure texts, checksums, a look at
the files a process holds open, and the FIFO that holds the program inside
its first pass."""

import errno
import hashlib
import os
import re
import time

from harness import CYCLE_START, DEFAULT_TIMEOUT, E2ETestCase, readable

FIRST_PASS_FAILURE = "❌ Failed to read file: ".encode()
SECOND_PASS_FAILURE = "❌ Error reading input file: ".encode()
NO_DATA = "⚠️ No valid data found in selected column.\n".encode()


def warning(line_number):
    return ("⚠️ Line %d has fewer columns than expected. Skipped.\n" % line_number).encode()


def sha256(path):
    digest = hashlib.sha256()
    with open(path, "rb") as f:
        for block in iter(lambda: f.read(1 << 20), b""):
            digest.update(block)
    return digest.hexdigest()


def open_files(pid):
    """What process `pid` holds open: {target of the descriptor: open flags}."""
    files = {}
    fd_dir = "/proc/%d/fd" % pid
    for fd in os.listdir(fd_dir):
        try:
            target = os.readlink(os.path.join(fd_dir, fd))
            with open("/proc/%d/fdinfo/%s" % (pid, fd)) as info:
                flags = int(re.search(r"flags:\s*([0-7]+)", info.read()).group(1), 8)
        except (OSError, AttributeError):
            continue  # closed in the meantime
        files[target] = flags
    return files


def open_fifo_writer(fifo, timeout=DEFAULT_TIMEOUT):
    """Opens `fifo` for writing once a reader has opened it (the program, in
    its first pass: it then waits for data); returns a blocking descriptor."""
    deadline = time.monotonic() + timeout
    while True:
        try:
            fd = os.open(fifo, os.O_WRONLY | os.O_NONBLOCK)
        except OSError as e:
            if e.errno != errno.ENXIO:
                raise
            if time.monotonic() >= deadline:
                raise AssertionError("nobody opened %s for reading within %.1f s" % (fifo, timeout))
            time.sleep(0.01)
            continue
        os.set_blocking(fd, True)
        return fd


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

    def csv_files(self, folder=None):
        return sorted(p.name for p in (folder or self.tmp).iterdir() if p.name.endswith(".csv"))
