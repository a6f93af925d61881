"""A running panel as a case drives it from outside, whichever program it is: started with a command
line and pseudo-terminals as its COM ports, its window and controls found, pressed and released
with the mouse, its port list chosen, keys sent, the bytes on each port checked, its echo field's
colour read off the screen, closed as the operator closes it, ended, its exit code and its boxes.

Two drivers implement it: drive_wine (panel.exe under Wine in a virtual desktop, its controls read
back from the real windows by the in-Wine helper) and drive_native (the GTK program on a display
of its own, its controls where native.LAYOUT puts them). The end-to-end cases (tests/e2e) are
written once over this interface and run against both.

What only one program can show is a named property of its driver, so that a case reads the
expected value from the driver instead of asking which platform it runs on:
    READS_CONTROLS       the controls and boxes are windows whose texts and state can be read
                         back (Win32); GTK draws them inside one X window, which nothing outside
                         can read
    TELLS_ON_STDERR      the program also writes what its boxes say on standard error
    COMMAND_LINE         "windows" (one exact command line, split by the program) or "argv"
                         (the words as the shell split them)
    WINDOW_RECT          where the window is and how large: the outer rectangle where the program
                         draws its own frame (Wine), the client area where a window manager would
    DOUBLE_CLICK         what a double click on ВПЕРЁД writes
"""

import os
import shutil
import sys
import time

from . import panel, screen
from .proc import wait_until

PRESS, STOP = panel.PRESS, panel.STOP
MOUSE_BUTTONS = ("left", "right", "middle")

# Two presses of the same mouse button on the same window count as a double-click when they
# come within the double-click time and within a few pixels of each other. Successive presses on
# one button are therefore made at points this far apart, which rules the double-click out
# whatever the timing, without waiting.
PRESS_OFFSETS = [(0, 0), (10, 0), (-10, 0), (0, 10), (0, -10), (10, 10), (-10, -10)]

# Waits for something that must happen; generous, since two cores are shared. They bound a
# failing case, they never decide a passing one.
START_TIMEOUT = 60
BYTES_TIMEOUT = 20
EXIT_TIMEOUT = 40


def centre(rect):
    left, top, right, bottom = rect
    return (left + right) // 2, (top + bottom) // 2


class PanelRun:
    """One start of the program: its ports, the operator, the bytes expected on each port.

    A driver supplies start(), wait_main_window(), rect(element) (a control's rectangle on the
    screen: left, top, right, bottom), the points beside the controls, choose_port_by_mouse(),
    the ways of closing, the boxes, exit_code() and end()."""

    PROGRAM = None
    READS_CONTROLS = False
    TELLS_ON_STDERR = False
    COMMAND_LINE = None
    WINDOW_RECT = None
    DOUBLE_CLICK = None

    def __init__(self, coms):
        self.ports = {}  # COM number -> PtyPort, made by the driver
        self.expected = {n: b"" for n in coms}
        self.op = None  # the driver's Operator
        self.presses = {}  # element -> presses made, to pick the next press point
        self.held = {}  # element -> (point, mouse button) of a button held now
        self.port = 0  # the list's entry chosen now, as the operator chose it
        self.exit = None
        self.broken = False  # an expectation of this run has failed
        self.failing = lambda: None  # called when a check fails, while the windows are there

    # The display the program's windows are on, for a screenshot of a failed case.
    screen_env = None

    def save_diagnostics(self, directory):
        """What a failed case leaves behind: the screen, each port's bytes against those expected,
        the exit code."""
        shutil.rmtree(directory, ignore_errors=True)
        os.makedirs(directory)
        if screen.screenshot(self.screen_env, os.path.join(directory, "screen.png")):
            print(f"  screenshot: {os.path.join(directory, 'screen.png')}", file=sys.stderr)
        with open(os.path.join(directory, "bytes.txt"), "w", encoding="utf-8") as f:
            for n, port in self.ports.items():
                data = port.drain()
                with open(os.path.join(directory, f"com{n}.bin"), "wb") as raw:
                    raw.write(data)
                f.write(f"COM {n}: received {data!r}\n       expected {self.expected[n]!r}\n")
            f.write(f"exit code: {self.exit}\n")

    # --- the operator ------------------------------------------------------------------------

    def element_point(self, element, k=0):
        """The middle of a control, moved by the k-th press offset."""
        x, y = centre(self.rect(element))
        dx, dy = PRESS_OFFSETS[k % len(PRESS_OFFSETS)]
        return x + dx, y + dy

    def label_point(self):
        """A point on the caption line's text."""
        return centre(self.rect("CommandLabel"))

    def press(self, element, button="left"):
        k = self.presses.get(element, 0)
        self.presses[element] = k + 1
        point = self.element_point(element, k)
        self.op.down(*point, button=button)
        self.held[element] = (point, button)
        return point

    def release(self, element, at=None):
        """Lets go of the mouse button that holds `element`, where it was pressed or at `at`."""
        point, button = self.held.pop(element)
        self.op.up(*(at or point), button=button)

    def press_and_release(self, element, button, com):
        """A press and its release on `element`, each checked on COM `com` as it arrives."""
        self.press(element, button)
        self.expect(com, PRESS[element])
        self.release(element)
        self.expect(com, STOP)

    def key(self, *keys):
        self.op.key(*keys)

    def choose_port_by_keyboard(self, n):
        """From the start (the list has the focus, "ПОРТ НЕ ОПРЕДЕЛЁН" selected): Down n times."""
        self.op.key(*["Down"] * n)
        self.port = n

    def choose_port_by_keys(self, n):
        """From anywhere: the list gets the focus with a click (which opens it; Escape closes it
        again, the focus staying there), then Home and Down n times, as the operator would with
        the list closed. The focus may have been on a button, where Down would have moved on."""
        self.op.click(*self.element_point("PortList"))
        time.sleep(0.5)
        self.op.key("Escape")
        time.sleep(0.3)
        self.op.key("Home", *["Down"] * n)
        self.port = n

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
        pixels = screen.pixels(self.op.env, self.echo_rect())
        sent = any(screen.near(p, panel.ECHO_SENT) for p in pixels)
        not_sent = any(screen.near(p, panel.ECHO_NOT_SENT) for p in pixels)
        return {(False, False): "none", (True, False): "sent", (False, True): "not sent",
                (True, True): "both"}[sent, not_sent]

    def echo_text(self):
        """The echo field's text, or None where the driver cannot read it (READS_CONTROLS)."""
        return None

    def expect_echo(self, text, colour, timeout=BYTES_TIMEOUT):
        """Waits until the echo field holds `text` painted as `colour` (see echo_colour); fails
        with what it shows at the end. Where the text cannot be read, the colour alone."""
        seen = [None, None]

        def shown():
            seen[0] = self.echo_text() if self.READS_CONTROLS else text
            seen[1] = self.echo_colour() if seen[0] == text else None
            return seen[0] == text and seen[1] == colour
        if not wait_until(shown, timeout, step=0.3):
            self.failing()
            shows = repr(seen[0]) if self.READS_CONTROLS else "a text not readable from outside"
            raise AssertionError(f"the echo field shows {shows} in {seen[1]!r}, expected "
                                 f"{text!r} in {colour!r}")

    # --- the end -----------------------------------------------------------------------------

    def wait_exit(self, timeout=EXIT_TIMEOUT):
        self.exit = self.exit_code(timeout)
        if self.exit is None:
            self.failing()
            raise AssertionError(f"the program is still running {timeout} s later")
        return self.exit

    def finish(self, testcase):
        """Closes the panel with Alt+F4 (nothing held), expects exit code 0, then checks every
        port in full: the end of the program is the one point after which nothing can come."""
        self.close_with_alt_f4()
        testcase.assertEqual(self.wait_exit(), 0, "exit code after a normal close")
        self.check_all_ports()

    def close(self):
        """Ends whatever is left: buttons still held, the program, the ports."""
        if self.held:
            self.op.let_go()
        self.held.clear()
        self.end()
        for port in self.ports.values():
            port.close()
