"""Times the cycles of the real Windows program under Wine, through Wine's
open-file dialog on a private Xvfb server, for bench/windows.sh; and, for
the comparison, those of the real Linux program through the Tk dialog.

    python3 bench/wine_cycles.py EXE FILE COLUMN CYCLES

Runs EXE (brindlecast.exe) under Wine in the prefix that WINEPREFIX names
(any other EXE, the Linux build, on its own, its path pasted into the
dialog as the end-to-end tests do), and converts column COLUMN of FILE (a
local path) CYCLES times in one process: the first cycle writes the
_Col<N>.csv name, the second the -New.csv one, the others replace that. A
cycle is timed from the Return that closes the dialog to the ready message
on standard output; the program's own processor time over the same stretch
comes from /proc, and the pause before it (from the ready message before,
while the path is typed) is shown too. Prints one line a cycle, then
"median_cycle_s <seconds>" and "median_processor_s <seconds>" (user
plus system).

Wine's X11 driver waits up to 2 s for a window manager to withdraw a window
it hides; Xvfb has none, so the prefix should make Wine's windows unmanaged
(bench/windows.sh does), as they are taken care of at once on a desktop.
"""

import os
import sys
import time
from pathlib import Path

ROOT = Path(__file__).resolve().parent.parent
sys.path[:0] = [str(ROOT / "tests" / "e2e"), str(ROOT / "windows")]

from harness import (Program, XServer, entry_text, focus_dialog, paste_text,  # noqa: E402
                     wait_dialog_closed, wait_for, xdotool)
from texts import console_texts  # noqa: E402
from wine_dialog import box_holds, focus_wine_dialog  # noqa: E402

TIMEOUT = 600.0


def processor_seconds(pid):
    """User and system time of process `pid` so far."""
    fields = Path("/proc/%d/stat" % pid).read_text().rsplit(")", 1)[1].split()
    tick = os.sysconf("SC_CLK_TCK")
    return int(fields[11]) / tick, int(fields[12]) / tick


def enter_path(xserver, path, wine):
    """Puts `path` into the dialog's file-name entry and waits until the
    entry holds it, so that the time is taken from the Return on."""
    if wine:
        typed = "Z:" + path.replace("/", "\\")
        focus_wine_dialog(xserver, TIMEOUT)
        xdotool(xserver, "type", "--delay", "20", typed)
        wait_for(lambda: box_holds(xserver, typed), TIMEOUT, "the dialog to hold the path")
        return
    focus_dialog(xserver, TIMEOUT)
    paste_text(xserver, path, TIMEOUT)
    if entry_text(xserver) != os.fsencode(path):
        raise AssertionError("the dialog's entry does not hold %s" % path)


def main():
    exe, path, column, cycles = sys.argv[1], sys.argv[2], sys.argv[3], int(sys.argv[4])
    wine = exe.endswith(".exe")
    (_, prompt, _, _, _, _, _, ready, _) = console_texts("\r\n" if wine else "\n")
    env = dict(os.environ, WINEDEBUG="-all", WINEDLLOVERRIDES="mscoree,mshtml=")
    xserver = XServer.start()
    try:
        wrapper = Path(os.environ.get("TMPDIR", "/tmp")) / ("wine-cycles-%d" % os.getpid())
        wrapper.write_text('#!/bin/sh\nexec %s"%s"\n' % ("wine " if wine else "", exe))
        wrapper.chmod(0o755)
        program = Program(xserver.env(env), exe=str(wrapper))
        try:
            program.expect(prompt, TIMEOUT)
            resolved = str(Path(path).resolve())
            times = []
            processor = []
            ready_at = time.monotonic()
            for cycle in range(1, cycles + 1):
                program.send(column + "\n")
                enter_path(xserver, resolved, wine)
                cpu = processor_seconds(program.pid)
                start = time.monotonic()
                xdotool(xserver, "key", "Return")
                wait_dialog_closed(xserver, TIMEOUT)
                closed = time.monotonic() - start
                program.expect(ready, TIMEOUT)
                pause = start - ready_at
                ready_at = time.monotonic()
                took = ready_at - start
                user, system = (after - before for after, before in
                                zip(processor_seconds(program.pid), cpu))
                program.expect(prompt, TIMEOUT)
                times.append(took)
                processor.append(user + system)
                print("cycle %d: %.2f s (after a pause of %.1f s; the dialog gone after %.2f s;"
                      " processor: user %.2f s, system %.2f s)" % (
                          cycle, took, pause, closed, user, system), flush=True)
            print("median_cycle_s %.3f" % sorted(times)[len(times) // 2])
            print("median_processor_s %.3f" % sorted(processor)[len(processor) // 2])
        finally:
            program.kill()
            wrapper.unlink()
    finally:
        xserver.stop()


if __name__ == "__main__":
    main()
