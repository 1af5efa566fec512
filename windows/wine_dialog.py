"""Wine's open-file dialog on an X server without a window manager, driven
with xdotool: the keyboard focus given to it, and what its file-name box
holds, seen from outside. For the Windows end-to-end test and the Windows
benchmark; needs tests/e2e on the module path (harness.py)."""

import itertools
import subprocess

from harness import find_dialog, selection, wait_for, xdotool

_probes = itertools.count(1)


def focus_wine_dialog(xserver, timeout):
    """Gives Wine's dialog the keyboard focus and waits until its file-name
    box takes keys; the box is left empty. Returns the window id. Without a
    window manager the server refuses the focus until Wine has mapped the
    window; Wine then takes it a moment later and tells nobody outside, so
    a probe is typed into the box, selected and copied until the clipboard
    is seen to hold it (a probe of its own each time: the clipboard keeps
    the last one)."""
    window = find_dialog(xserver, timeout)
    probe = "probe%d" % next(_probes)

    def focused():
        return subprocess.run(["xdotool", "windowfocus", "--sync", window],
                              env=xserver.env(), stdin=subprocess.DEVNULL,
                              capture_output=True, timeout=timeout).returncode == 0
    wait_for(focused, timeout, "the server to give the dialog the focus")
    wait_for(lambda: box_holds(xserver, probe, type_first=True), timeout,
             "the dialog's file-name box to take keys")
    xdotool(xserver, "key", "End", "shift+Home", "BackSpace")
    return window


def box_holds(xserver, text, type_first=False):
    """Whether the focused file-name box holds `text`, seen by selecting all
    of it and copying it to the clipboard; with `type_first`, typed over
    what the box held."""
    if type_first:
        xdotool(xserver, "key", "End", "shift+Home")
        xdotool(xserver, "type", "--delay", "20", text)
    xdotool(xserver, "key", "End", "shift+Home", "ctrl+c")
    return selection(xserver, "clipboard") == text.encode()
