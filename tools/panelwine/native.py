"""The native Linux program (build/linux/bin/panel, GTK 3 and termios), as the tools and tests
that drive it from outside meet it: its port folder, a display of its own, and where its
controls are.

Its controls are GTK widgets drawn inside its one X window, which nothing outside the program
can read back (the Windows program's controls are windows of their own, which the helper reads).
Their boxes are therefore written here, once, for the tools that press them; the GTK tests check
the real widgets against the scheme in-process (tests/gtk/window_test.cpp).
"""

import os
import shutil
import tempfile

from .testbed import Display

# The client area the same window has on Windows inside its frame (344 x 702 outer), which is
# what the native window gets: the frame is the window manager's.
CLIENT = (338, 677)
# Left, top, width, height in the client area.
LAYOUT = {
    "PortList": (35, 20, 255, 21),
    "CommandLabel": (65, 55, 200, 14),  # about: its box is its text's
    "CommandEcho": (155, 75, 30, 40),
    "SpeedButton": (40, 150, 245, 50),
    "ForwardButton": (125, 210, 75, 65),
    "LeftButton": (40, 285, 75, 65),
    "RightButton": (210, 285, 75, 65),
    "BackButton": (125, 360, 75, 65),
}


def program(build):
    """The shipped program of a build directory (tools/build's build/)."""
    return os.path.join(build, "linux", "bin", "panel")


class PortFolder:
    """A configuration folder of its own for one run: chassis-panel/ports/comN links naming the
    devices of the COM ports, and links to everything else of the operator's configuration, so
    that GTK and fontconfig read it as usual. XDG_CONFIG_HOME points the program at it."""

    def __init__(self, keep_yours=True):
        self.path = tempfile.mkdtemp(prefix="panel-config-")
        home = os.environ.get("XDG_CONFIG_HOME", "")
        if not home.startswith("/"):
            home = os.path.join(os.path.expanduser("~"), ".config")
        if keep_yours and os.path.isdir(home):
            for entry in os.listdir(home):
                if entry != "chassis-panel":
                    os.symlink(os.path.join(home, entry), os.path.join(self.path, entry))
        self.ports = os.path.join(self.path, "chassis-panel", "ports")
        os.makedirs(self.ports)

    def link(self, n, device):
        os.symlink(device, os.path.join(self.ports, f"com{n}"))

    def remove(self):
        shutil.rmtree(self.path, ignore_errors=True)


# The native program's display when it has none: the one every tool and test starts
# (testbed.Display, an Xvfb of its own on a free number, never the one in $DISPLAY).
VirtualDisplay = Display
