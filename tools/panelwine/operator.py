"""The operator's mouse and keyboard through xdotool, and windows found by their titles."""

import subprocess

from .proc import wait_until


def xdo(env, *args, check=False):
    """xdotool in a UTF-8 locale, its output as text."""
    result = subprocess.run(["xdotool", *args], env=dict(env, LC_ALL="C.UTF-8"),
                            stdin=subprocess.DEVNULL, capture_output=True, text=True,
                            timeout=60)
    if check and result.returncode != 0:
        raise RuntimeError(f"xdotool {' '.join(args)}: {result.stderr.strip()}")
    return result.stdout


def title_pattern(title):
    """xdotool's regular expression for exactly `title`."""
    return "^" + "".join("\\" + c if c in ".^$*+?()[]{}|\\" else c for c in title) + "$"


class Operator:
    """The operator's mouse and keyboard, in the desktop's screen coordinates."""

    BUTTONS = {"left": "1", "middle": "2", "right": "3"}
    WHEEL = {"up": "4", "down": "5"}

    def __init__(self, env, origin=(0, 0)):
        self.env = env
        self.origin = origin  # where the desktop's (0, 0) is on the X screen

    def _xy(self, x, y):
        return str(self.origin[0] + int(x)), str(self.origin[1] + int(y))

    # Moving and pressing go in one xdotool call: its events reach the X server in order, so
    # the press lands where the pointer went. (`mousemove --sync` would wait for ever when the
    # pointer is already there.)
    def move(self, x, y):
        xdo(self.env, "mousemove", *self._xy(x, y), check=True)

    def down(self, x, y, button="left"):
        xdo(self.env, "mousemove", *self._xy(x, y), "mousedown", self.BUTTONS[button], check=True)

    def up(self, x, y, button="left"):
        xdo(self.env, "mousemove", *self._xy(x, y), "mouseup", self.BUTTONS[button], check=True)

    def click(self, x, y, button="left"):
        xdo(self.env, "mousemove", *self._xy(x, y), "click", self.BUTTONS[button], check=True)

    def double_click(self, x, y, button="left"):
        xdo(self.env, "mousemove", *self._xy(x, y), "click", "--repeat", "2", "--delay", "40",
            self.BUTTONS[button], check=True)

    def wheel(self, x, y, direction):
        xdo(self.env, "mousemove", *self._xy(x, y), "click", self.WHEEL[direction], check=True)

    def let_go(self):
        """Releases every mouse button, whatever was held."""
        for button in self.BUTTONS.values():
            xdo(self.env, "mouseup", button)

    def key(self, *keys):
        if keys:
            xdo(self.env, "key", "--delay", "60", *keys, check=True)

    def find_window(self, title, timeout, visible=False):
        """The X window ids whose name is exactly `title`, waiting up to `timeout` seconds."""
        only = ["--onlyvisible"] if visible else []
        found = wait_until(
            lambda: xdo(self.env, "search", *only, "--name", title_pattern(title)).split(),
            timeout, step=0.2)
        return found or []

    def focus_window(self, title, timeout):
        """Gives the X input focus to the visible window `title`: on a display without a window
        manager nobody else does. True when there was one."""
        found = self.find_window(title, timeout, visible=True)
        if found:
            xdo(self.env, "windowfocus", found[0], check=True)
        return bool(found)

    def x_geometry(self, window):
        """An X window's [x, y, width, height]."""
        out = xdo(self.env, "getwindowgeometry", "--shell", window)
        values = dict(line.split("=", 1) for line in out.split() if "=" in line)
        return [int(values[k]) for k in ("X", "Y", "WIDTH", "HEIGHT")]
