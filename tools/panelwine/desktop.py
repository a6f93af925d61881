"""A Wine virtual desktop, the programs started in it and their windows as Windows sees them.

Programs are started through the in-Wine helper (tests/e2e/e2e_helper.cpp), so that the exact
command line reaches the program and its exit code comes back; the helper also reads the real
windows back (rectangles, texts, classes, focus, the list's geometry).

What Wine does that shapes this code:
- `explorer /desktop=NAME,WxH program` starts the program in that desktop and returns 0 (not
  the program's exit code); a second such call with the same name starts another program in
  the running desktop. The desktop ends when its last program ends.
- Inside a virtual desktop every top-level window is an X child window of the desktop's X
  window, as large as the window's outer rectangle; the desktop sits at the root's origin, so
  the desktop's coordinates are the screen's.
- A program sees the windows of its own desktop only: whatever acts on the panel's windows
  (the helper, taskkill) is started in the panel's desktop.
"""

import json
import os
import subprocess
import tempfile

from . import panel
from .operator import title_pattern, xdo
from .proc import detached, read_text, wait_quietly, wait_until
from .wine import WINE64, command_line, win_path

SIZE = (1024, 768)
# The helper's reports come from a program that Wine has to start first: on two shared cores
# that can take a while. These bound a failure, they never decide a success.
REPORT_TIMEOUT = 60


class Launch:
    """One program started in a desktop through the helper."""

    def __init__(self, desktop, report, process):
        self.desktop = desktop
        self.report = report
        self.process = process  # our `wine64 explorer` child: ends with the desktop
        self.pid = None  # the program's Windows process id, once known

    def windows_pid(self, timeout=60):
        text = wait_until(lambda: read_text(self.report + ".started") or read_text(self.report),
                          timeout)
        if text and text.startswith("pid "):
            self.pid = int(text.split()[1])
        elif text and text.startswith("error"):
            raise RuntimeError(f"the program could not be started: {text.strip()}")
        return self.pid

    def ended(self):
        return read_text(self.report) is not None

    def state(self):
        """What is known of this start, for the message of a failure."""
        code = self.process.poll()
        desktop = "its desktop still runs" if code is None else f"its desktop ended ({code})"
        return (f"{desktop}; the helper's reports: started {read_text(self.report + '.started')!r},"
                f" ended {read_text(self.report)!r}")

    def exit_code(self, timeout):
        """The program's exit code, or None if it is still running after `timeout` seconds."""
        text = wait_until(lambda: read_text(self.report), timeout)
        if text and text.startswith("exit "):
            return int(text.split()[1])
        if text:
            raise RuntimeError(f"the program could not be started: {text.strip()}")
        return None

    def request_close(self):
        """Asks the program to close as Alt+F4 on its windows would (WM_CLOSE); returns the
        process that posts it, or None while the program's id is not known yet."""
        if self.pid is None and self.windows_pid(0) is None:
            return None
        return self.desktop.close_program(self.pid)

    def kill(self):
        """Ends the program (exit code 99) if it still runs, and waits for the desktop."""
        if self.pid and not self.ended():
            self.desktop.helper("kill", str(self.pid))
            wait_until(self.ended, 20)
        self.wait_desktop(30)

    def wait_desktop(self, timeout):
        if not wait_quietly(self.process, timeout):
            self.process.kill()
            self.process.wait()


class Desktop:
    """A Wine virtual desktop NAME of `size` and the programs started in it; with `name` None,
    the display's own desktop, where programs open as windows of their own on the X screen."""

    def __init__(self, wine, helper_exe, name="panel", size=SIZE, workdir=None):
        self.wine = wine
        self.helper_exe = helper_exe
        self.name = name
        self.size = size
        self.workdir = workdir or tempfile.mkdtemp(prefix="panel-desktop-")
        self._serial = 0

    def start(self, *program):
        """Starts `program` (a Windows path and its arguments) in the desktop; returns our
        child process (the desktop's explorer, or the program itself without a desktop)."""
        if self.name is None:
            return subprocess.Popen([WINE64, *program], env=self.wine.env, **detached())
        size = f"{self.size[0]}x{self.size[1]}"
        return subprocess.Popen([WINE64, "explorer", f"/desktop={self.name},{size}", *program],
                                env=self.wine.env, **detached())

    def _report_path(self, what):
        self._serial += 1
        return os.path.join(self.workdir, f"{self._serial:03d}-{what}")

    def helper(self, *args, report=None, timeout=REPORT_TIMEOUT):
        """Runs the helper inside the desktop and returns its report (None if it has none)."""
        process = self.start(win_path(self.helper_exe), *args)
        try:
            if report is None:
                process.wait(timeout=timeout)
                return None
            return wait_until(lambda: read_text(report), timeout)
        finally:
            if process.poll() is None and report is None:
                process.kill()
            wait_quietly(process)

    def launch(self, exe, arguments=None, exact=None):
        """Starts `exe` with the exact command line `exact`, or else with the quoted Windows
        path of the program, a blank and the text `arguments` as it is."""
        line = exact
        if line is None:
            line = command_line(exe)
            if arguments:
                line += " " + arguments
        report = self._report_path("launch")
        process = self.start(win_path(self.helper_exe), "launch", win_path(report),
                             win_path(exe), line.encode("utf-8").hex())
        return Launch(self, report, process)

    def windows(self, timeout=REPORT_TIMEOUT):
        """Every top-level window of the desktop and their children, as the helper saw them."""
        report = self._report_path("windows")
        text = self.helper("windows", win_path(report), report=report, timeout=timeout)
        if not text:
            raise RuntimeError("the window report did not come")
        return Windows(json.loads(line) for line in text.splitlines() if line.strip())

    def popup(self, x, y, timeout=REPORT_TIMEOUT):
        """A window of the helper's, made the foreground window; closed by close_window with
        its title "e2e popup"."""
        report = self._report_path("popup")
        process = self.start(win_path(self.helper_exe), "popup", win_path(report), str(x),
                             str(y))
        ok = wait_until(lambda: read_text(report), timeout)
        wait_quietly(process)
        return bool(ok)

    def close_window(self, title):
        """Posts WM_CLOSE to the top-level window `title`."""
        self.helper("close", title)

    def x_window(self):
        """The desktop's X window id, or None."""
        found = xdo(self.wine.env, "search", "--name", title_pattern(f"{self.name} - Wine desktop"))
        ids = found.split()
        return ids[0] if ids else None

    def close_program(self, pid):
        """Posts WM_CLOSE to the top-level windows of the program with the Windows process id
        `pid`, as Alt+F4 on them would: Wine's taskkill without /f, started in the desktop.
        Returns the running process that starts it (without a desktop, taskkill itself, which
        ends non-zero when it found no window)."""
        return self.start("taskkill", "/pid", str(pid))


class Windows(list):
    """The windows of a report (dicts: hwnd, parent, pid, class, text, rect, client_origin,
    client_size, visible, ...; rectangles in screen coordinates), with the look-ups the tools
    need."""

    def top_level(self, title, pid=None):
        """The visible top-level window titled `title` (of process `pid`), or None. Where
        several carry the title (the window that owns the taskbar entry may share it), the
        largest one."""
        found = [w for w in self if w.get("parent") == 0 and w.get("visible")
                 and w.get("text") == title and (pid is None or w.get("pid") == pid)]
        return max(found, key=lambda w: area(w["rect"]), default=None)

    def children(self, parent):
        return [w for w in self if w.get("parent") == parent["hwnd"]]

    def controls(self, main):
        """The panel's controls among the children of its main window: {element: window}, for
        every element of panel.CONTROLS that is there exactly once."""
        found = {}
        children = self.children(main)
        for element, (cls, text) in panel.CONTROLS.items():
            matches = [w for w in children if w.get("class", "").lower() == cls.lower()
                       and (text is None or w.get("text") == text)]
            if len(matches) == 1:
                found[element] = matches[0]
        return found


def area(rect):
    return (rect[2] - rect[0]) * (rect[3] - rect[1])


def centre(window):
    left, top, right, bottom = window["rect"]
    return (left + right) // 2, (top + bottom) // 2


def close_box(window):
    """Where the close box of a top-level window is: at the right end of its title bar, one
    frame width in."""
    rect, origin = window["rect"], window["client_origin"]
    frame = origin[0] - rect[0]
    caption = origin[1] - rect[1] - frame
    return rect[2] - frame - caption // 2 - 1, rect[1] + frame + caption // 2


def below_controls(main, controls):
    """A point of the main window's own client area: halfway between the lowest control and
    the bottom of the client area, at its middle."""
    lowest = max(w["rect"][3] for w in controls.values())
    (x, y), (width, height) = main["client_origin"], main["client_size"]
    return x + width // 2, (lowest + y + height) // 2
