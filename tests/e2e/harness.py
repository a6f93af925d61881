"""The end-to-end harness: the real panel.exe in a Wine virtual desktop, real input, real bytes.

Every case starts the program afresh in a new desktop, with a pseudo-terminal on each of the
COM ports it may touch, drives it with the mouse and the keyboard through xdotool, and checks
the exact bytes that every pseudo-terminal received, from the start of the program to its end.
The bytes are checked at every step (a press must have arrived before the release is made) and
once more in full after the program has ended, so a stray or doubled command is caught wherever
it comes from, also one written before a port was chosen. Where the controls are is read back
from the real windows when the panel has shown itself.

A failing case leaves under build/e2e-failures/<case>/ a screenshot, the bytes each port
received (raw and readable), what was expected, and the window report.
"""

import contextlib
import json
import os
import re
import shutil
import struct
import sys
import time
import unittest

from panelwine import build, chassis_view, panel, screen
from panelwine.desktop import Desktop, below_controls, centre
from panelwine.display import Display
from panelwine.operator import Operator
from panelwine.proc import wait_until
from panelwine.pty import PtyPort
from panelwine.wine import Wine

PRESS, STOP = panel.PRESS, panel.STOP

# Two presses of the same mouse button on the same window count as a double-click when they
# come within the double-click time (500 ms in Wine) and within a few pixels of each other.
# Successive presses on one button are therefore made at points this far apart, which rules the
# double-click out whatever the timing, without waiting.
PRESS_OFFSETS = [(0, 0), (10, 0), (-10, 0), (0, 10), (0, -10), (10, 10), (-10, -10)]

# Waits for something that must happen; generous, since two cores are shared. They bound a
# failing case, they never decide a passing one.
START_TIMEOUT = 60
BYTES_TIMEOUT = 20
EXIT_TIMEOUT = 40


class Suite:
    """What all cases of one run share: the display, the prefix and its wineserver."""

    current = None

    def __init__(self, win64):
        self.win64 = os.path.abspath(win64)
        self.build = os.path.dirname(self.win64)
        self.exe = os.environ.get("PANEL_E2E_EXE") or build.panel_exe(self.win64)
        self.helper = build.helper_exe(self.win64)
        self.failures = os.path.join(self.build, "e2e-failures")
        self.workdir = os.path.join(self.build, "e2e-work")
        self.display = None
        self.wine = None
        self.desktops = 0

    def start(self):
        for path in (self.exe, self.helper):
            if not os.path.exists(path):
                raise RuntimeError(f"{path} is missing: build first (tools/build)")
        shutil.rmtree(self.workdir, ignore_errors=True)
        os.makedirs(self.workdir)
        # A display of our own: the cases move the pointer and send keys, which must reach
        # nobody else's windows.
        self.display = Display(reuse=False).start()
        self.wine = Wine(os.path.join(self.build, "e2e-prefix"), self.display.name)
        self.wine.ensure_prefix()
        # The prefix is the suite's alone: a server still there is left from a run that was
        # killed, and goes.
        self.wine.kill_server()
        self.wine.start_server()
        Suite.current = self
        return self

    def stop(self):
        if self.wine:
            self.wine.stop_server()
        if self.display:
            self.display.stop()
        Suite.current = None

    def new_desktop(self):
        self.desktops += 1
        workdir = os.path.join(self.workdir, f"desktop-{self.desktops:03d}")
        os.makedirs(workdir)
        return Desktop(self.wine, self.helper, name=f"e2e{self.desktops}", workdir=workdir)


class PanelRun:
    """One start of the program: its desktop, its ports, the operator, the bytes expected."""

    def __init__(self, suite, coms, arguments=None, exact=None):
        self.suite = suite
        self.desktop = suite.new_desktop()
        self.op = Operator(suite.wine.env)
        self.ports = {n: PtyPort() for n in coms}
        self.expected = {n: b"" for n in coms}
        self.arguments, self.exact = arguments, exact
        self.launch = None
        self.main = None  # the main window as the helper reported it
        self.controls = {}  # element -> its window as the helper reported it
        self.presses = {}  # element -> presses made, to pick the next press point
        self.held = {}  # element -> the point where a held button was pressed
        self.exit = None
        self.diagnosed = False
        self.broken = False  # an expectation of this run has failed
        self.failing = lambda: None  # called when a check fails, while the windows are there

    def start(self):
        # The links are written again before every start: Wine may have rewritten them.
        for n, port in self.ports.items():
            self.suite.wine.attach_port(n, port.slave_name)
        for n, port in self.ports.items():
            if self.suite.wine.port_device(n) != os.path.realpath(port.slave_name):
                raise RuntimeError(f"COM {n} does not lead to {port.slave_name}")
        self.launch = self.desktop.launch(self.suite.exe, self.arguments, self.exact)
        if self.launch.windows_pid(START_TIMEOUT) is None:
            raise AssertionError(f"the program did not start: {self.launch.state()}")
        return self

    # --- windows -----------------------------------------------------------------------------

    def windows(self):
        return self.desktop.windows()

    def own_windows(self):
        return [w for w in self.windows() if w.get("pid") == self.launch.pid]

    def wait_main_window(self):
        """Finds the panel by its title and reads its window and controls back; fails if it
        never shows."""
        if not self.op.find_window(panel.TITLE, START_TIMEOUT):
            raise AssertionError(f"no window titled {panel.TITLE!r} appeared")

        def look():
            windows = self.windows()
            main = windows.top_level(panel.TITLE, self.launch.pid)
            controls = windows.controls(main) if main else {}
            return (main, controls) if len(controls) == len(panel.CONTROLS) else None
        shown = wait_until(look, START_TIMEOUT, step=0.5)
        if shown is None:
            raise AssertionError(f"the helper does not see the window {panel.TITLE!r} with "
                                 "all its controls")
        self.main, self.controls = shown
        return self.main

    def top_level(self, title, timeout):
        """The program's visible top-level window titled `title`, waiting for it."""
        return wait_until(lambda: self.windows().top_level(title, self.launch.pid), timeout,
                          step=0.5)

    def children(self, top):
        return self.windows().children(top)

    def control(self, element):
        """A control of the main window as the helper sees it now (its text, its state)."""
        found = self.windows().controls(self.main)
        if element not in found:
            raise AssertionError(f"the panel shows no {element}")
        return found[element]

    def focus(self):
        """The window that has the keyboard focus in the panel's thread, now."""
        main = self.top_level(panel.TITLE, 10)
        return main.get("thread_focus") if main else None

    # --- geometry ----------------------------------------------------------------------------

    def element_point(self, element, k=0):
        """The middle of a control, moved by the k-th press offset."""
        x, y = centre(self.controls[element])
        dx, dy = PRESS_OFFSETS[k % len(PRESS_OFFSETS)]
        return x + dx, y + dy

    def outside_point(self):
        """A point on the desktop beside the panel, over no window of the program."""
        rect = self.main["rect"]
        return rect[2] + 200, rect[1] + 300

    def background_point(self):
        """A point of the main window's own client area, below the lowest control."""
        return below_controls(self.main, self.controls)

    # --- the operator ------------------------------------------------------------------------

    def press(self, element, button="left"):
        k = self.presses.get(element, 0)
        self.presses[element] = k + 1
        point = self.element_point(element, k)
        self.op.down(*point, button=button)
        self.held[element] = point
        return point

    def release(self, element, button="left", at=None):
        point = at or self.held.pop(element)
        self.op.up(*point, button=button)

    def press_and_release(self, element, button, com):
        """A press and its release on `element`, each checked on COM `com` as it arrives."""
        self.press(element, button)
        self.expect(com, PRESS[element])
        self.release(element, button)
        self.expect(com, STOP)

    def choose_port_by_keyboard(self, n):
        """From the start (the list has the focus, "ПОРТ НЕ ОПРЕДЕЛЁН" selected): Down n times."""
        self.op.key(*["Down"] * n)

    def open_port_list(self):
        """Clicks the list open and returns its drop-down part as the helper sees it."""
        self.op.click(*self.element_point("PortList"))

        def dropped():
            for w in self.own_windows():
                if w.get("class", "").lower() == "combolbox" and w.get("visible"):
                    return w
            return None
        lbox = wait_until(dropped, BYTES_TIMEOUT, step=0.5)
        if lbox is None:
            raise AssertionError("the port list did not drop down")
        return lbox

    def choose_port_by_mouse(self, index):
        """Opens the list with the mouse and clicks entry `index` (0 "ПОРТ НЕ ОПРЕДЕЛЁН",
        1 to 20 "COM 1" to "COM 20"), scrolling the list with the wheel when it is not shown."""
        lbox = self.open_port_list()
        height = lbox["item_height"]
        visible = max(1, lbox["client_size"][1] // height)
        top = lbox["top_index"]
        while not top <= index < top + visible:
            self.op.wheel(lbox["client_origin"][0] + 20, lbox["client_origin"][1] + 5,
                          "up" if index < top else "down")
            lbox = wait_until(
                lambda: next((w for w in self.own_windows()
                              if w.get("class", "").lower() == "combolbox"
                              and w.get("top_index") != top), None), BYTES_TIMEOUT, step=0.5)
            if lbox is None:
                raise AssertionError(f"the port list does not scroll to entry {index}")
            top = lbox["top_index"]
        x = lbox["client_origin"][0] + lbox["client_size"][0] // 3
        y = lbox["client_origin"][1] + (index - top) * height + height // 2
        self.op.click(x, y)

    def close_with_alt_f4(self):
        self.op.key("alt+F4")

    # --- bytes -------------------------------------------------------------------------------

    def expect(self, com, data, timeout=BYTES_TIMEOUT):
        """`data` is the next thing COM `com` receives; waits for it and checks every byte."""
        if self.broken:
            # The bytes expected from here on would count on a step that has failed already.
            raise AssertionError(f"COM {com}: {data!r} not checked, an earlier step failed")
        self.expected[com] += data
        want = self.expected[com]
        got = self.ports[com].wait_for_length(len(want), timeout)
        if got != want:
            self.broken = True
            self.failing()
            raise AssertionError(f"COM {com} received {got!r}, expected {want!r}")

    def received(self, com):
        return self.ports[com].drain()

    def check_all_ports(self):
        """Every port holds exactly what was expected of it, nothing more."""
        got = {n: self.received(n) for n in self.ports}
        wrong = {n: (got[n], self.expected[n]) for n in self.ports if got[n] != self.expected[n]}
        if wrong:
            self.failing()
            lines = [f"COM {n} received {g!r}, expected {e!r}" for n, (g, e) in wrong.items()]
            raise AssertionError("; ".join(lines))

    # --- the echo field ----------------------------------------------------------------------

    def echo_colour(self):
        """The colour of the text in the echo field as the screen shows it: "sent" (the blue of
        a command that went out), "not sent" (the red of one that did not), "none" (neither
        appears) or "both"."""
        echo = self.control("CommandEcho")
        (x, y), (width, height) = echo["client_origin"], echo["client_size"]
        pixels = screen.pixels(self.op.env, (x, y, x + width, y + height))
        sent = any(screen.near(p, panel.ECHO_SENT) for p in pixels)
        not_sent = any(screen.near(p, panel.ECHO_NOT_SENT) for p in pixels)
        return {(False, False): "none", (True, False): "sent", (False, True): "not sent",
                (True, True): "both"}[sent, not_sent]

    def wait_echo(self, text, colour, timeout=BYTES_TIMEOUT):
        """Waits until the echo field holds `text` painted as `colour` (see echo_colour);
        returns what it shows at the end, as (text, colour)."""
        seen = [None, None]

        def shown():
            seen[0] = self.control("CommandEcho")["text"]
            seen[1] = self.echo_colour() if seen[0] == text else None
            return seen[0] == text and seen[1] == colour
        wait_until(shown, timeout, step=0.3)
        return tuple(seen)

    # --- the end -----------------------------------------------------------------------------

    def wait_exit(self, timeout=EXIT_TIMEOUT):
        self.exit = self.launch.exit_code(timeout)
        if self.exit is None:
            self.failing()
            raise AssertionError(f"the program is still running {timeout} s later")
        self.launch.wait_desktop(EXIT_TIMEOUT)
        return self.exit

    def finish(self, testcase):
        """Closes the panel with Alt+F4 (nothing held), expects exit code 0, then checks every
        port in full: the end of the program is the one point after which nothing can come."""
        self.close_with_alt_f4()
        testcase.assertEqual(self.wait_exit(), 0, "exit code after a normal close")
        self.check_all_ports()

    def running(self):
        return (self.launch is not None and self.launch.pid is not None
                and not self.launch.ended())

    def save_diagnostics(self, directory):
        shutil.rmtree(directory, ignore_errors=True)
        os.makedirs(directory)
        if screen.screenshot(self.suite.wine.env, os.path.join(directory, "screen.png")):
            print(f"  screenshot: {os.path.join(directory, 'screen.png')}", file=sys.stderr)
        with open(os.path.join(directory, "bytes.txt"), "w", encoding="utf-8") as f:
            for n, port in self.ports.items():
                data = port.drain()
                with open(os.path.join(directory, f"com{n}.bin"), "wb") as raw:
                    raw.write(data)
                f.write(f"COM {n}: received {data!r}\n       expected {self.expected[n]!r}\n")
            f.write(f"exit code: {self.exit}\n")
        if self.running():
            try:
                with open(os.path.join(directory, "windows.json"), "w", encoding="utf-8") as f:
                    for w in self.windows():
                        f.write(json.dumps(w, ensure_ascii=False) + "\n")
            except RuntimeError:
                pass

    def close(self):
        """Ends whatever is left: buttons still held, the program, the desktop, the ports."""
        if self.held:
            self.op.let_go()
        self.held.clear()
        if self.launch:
            self.launch.kill()
        for n, port in self.ports.items():
            self.suite.wine.detach_port(n)
            port.close()


class PanelCase(unittest.TestCase):
    """A case that starts the panel; leaves diagnostics when it fails."""

    GROUP = None  # the ctest group the class belongs to (tests/CMakeLists.txt)
    COMS = (1, 2, 3, 4)  # the ports that get a pseudo-terminal

    def run(self, result=None):
        # Kept, so that the cleanup can tell whether this case has failed.
        self._result = result
        return super().run(result)

    def suite(self):
        if Suite.current is None:
            raise unittest.SkipTest("the e2e suite was not started (tools/e2e)")
        return Suite.current

    def start_panel(self, coms=None, arguments=None, exact=None, wait_window=True):
        run = PanelRun(self.suite(), coms or self.COMS, arguments, exact)
        run.in_case = getattr(self, "_in_case", False)
        self._runs = getattr(self, "_runs", [])
        self._runs.append(run)
        label = f"run{len(self._runs)}"
        run.failing = lambda: self._diagnose(run, label)
        self.addCleanup(self._end_run, run)
        run.start()
        if wait_window:
            run.wait_main_window()
        return run

    @contextlib.contextmanager
    def case(self, **params):
        """A subtest: when it fails, the runs it started leave their diagnostics at once, while
        their windows are still there to be seen."""
        first = len(getattr(self, "_runs", []))
        with self.subTest(**params):
            self._in_case = True
            try:
                yield
            except Exception:
                label = "-".join(f"{k}={v}" for k, v in params.items())
                for run in getattr(self, "_runs", [])[first:]:
                    self._diagnose(run, label)
                raise
            finally:
                self._in_case = False

    def _diagnose(self, run, label):
        if run.diagnosed:
            return
        run.diagnosed = True
        name = self.id().split(".", 1)[-1]
        safe = "".join(c if c.isalnum() or c in "-_=." else "_" for c in label)
        run.save_diagnostics(os.path.join(run.suite.failures, name, safe or "run"))

    def has_failed(self):
        """Whether this case, or one of its subtests, has failed so far."""
        result = getattr(self, "_result", None)
        return result is not None and any(
            test is self or getattr(test, "test_case", None) is self
            for test, _ in result.failures + result.errors)

    def _end_run(self, run):
        if self.has_failed() and not run.in_case:
            self._diagnose(run, f"run{self._runs.index(run) + 1}")
        run.close()


def pause():
    """Lets a held button stay held for a moment (holding, not timing, is what is tested)."""
    time.sleep(0.7)


def check_demo_track(case, output, picture):
    """tools/run's demo as its chassis window drew it: one press of each button, each held about
    as long as the others, so forward then back comes back near the start along the same line,
    right then left turns back near the first heading, and speed moved on one step. The legs are
    read from what the run printed; the picture must be a PNG the size of the window."""
    legs = re.findall(r"^run: track: (\w+) [\d.]+ s at speed (\d): "
                      r"(?:turned ([+-]\d+)°|([\d.]+) m)", output, re.M)
    case.assertEqual([(meaning, step) for meaning, step, _, _ in legs],
                     [("forward", "1"), ("back", "1"), ("right", "1"), ("left", "1")], output)
    end = re.search(r"^run: track: ends ([\d.]+) m from the start \(furthest ([\d.]+) m\), "
                    r"heading ([+-]\d+)°, speed 2 of 3, stop$", output, re.M)
    case.assertTrue(end, output)
    distance, furthest, heading = float(end[1]), float(end[2]), int(end[3])
    forward, back = float(legs[0][3]), float(legs[1][3])
    right, left = int(legs[2][2]), int(legs[3][2])
    case.assertGreater(forward, 0.1, "the chassis drove while ВПЕРЁД was held")
    case.assertAlmostEqual(furthest, forward, delta=0.002, msg="no further than forward took it")
    case.assertAlmostEqual(distance, abs(forward - back), delta=0.002,
                           msg="back retraced forward's line")
    case.assertLess(distance, forward / 2, "forward then back comes back near the start")
    case.assertGreater(right, 0, "right turns clockwise")
    case.assertLess(left, 0, "left turns anticlockwise")
    case.assertLess(abs(heading), right / 2, "right then left turns back near the first heading")
    case.assertIn(f"run: track picture: {picture}", output)
    with open(picture, "rb") as f:
        head = f.read(24)
    case.assertEqual(head[:8], b"\x89PNG\r\n\x1a\n")
    case.assertEqual(struct.unpack(">II", head[16:24]), chassis_view.SIZE)
