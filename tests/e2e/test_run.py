"""tools/run itself, started as the operator starts it: a device given with --com is made raw for
the run, so the chassis' bytes cannot silence the line, and gets its own settings back at the
end; Ctrl+C, SIGTERM and SIGHUP close the panel as Alt+F4 does, so that a held button's stop goes
out, and the run ends with the panel's exit code."""

import os
import re
import signal
import subprocess
import termios
import threading
import unittest

import chassis
import wine_session as ws
from harness import BYTES_TIMEOUT, EXIT_TIMEOUT, PANEL_TITLE, PRESS, ROOT, START_TIMEOUT, \
    STOP, PanelCase

TOOLS_RUN = os.path.join(ROOT, "tools", "run")
XOFF = b"\x13"


class ToolRun:
    """tools/run with a pseudo-terminal of ours as COM 3, left in its default (cooked) settings
    as a device nobody has set up, and the panel on the suite's display (or on tools/run's own
    one with --demo). It runs in a Wine prefix of its own, which it starts and stops itself."""

    def __init__(self, suite, *options):
        self.suite = suite
        self.port = chassis.PtyPort(raw=False)
        self.settings_before = termios.tcgetattr(self.port.slave)
        self.prefix = os.path.join(suite.build, "run-tool-prefix")
        self.wine = ws.Wine(self.prefix, suite.display.name)
        # The prefix is these tests' alone: a server still there is left from a run that was
        # killed, and goes with whatever it still runs.
        self.wine.kill_server()
        env = dict(os.environ, DISPLAY=suite.display.name, PANEL_BUILD=suite.build)
        # A process group of its own, as a command started from a shell has: Ctrl+C and a
        # terminal's hang-up reach the whole group.
        self.process = subprocess.Popen(
            [TOOLS_RUN, "--no-build", "--prefix", self.prefix, "--com",
             f"3={self.port.slave_name}", *options],
            env=env, stdin=subprocess.DEVNULL, stdout=subprocess.PIPE, stderr=subprocess.STDOUT,
            text=True, start_new_session=True)
        self.output = []
        self._reader = threading.Thread(target=self._read, daemon=True)
        self._reader.start()
        # The panel opens straight on the display: the helper reads it back from there.
        self.desktop = ws.Desktop(self.wine, suite.helper, name=None,
                                  workdir=os.path.join(suite.workdir, "tool-run"))
        os.makedirs(self.desktop.workdir, exist_ok=True)
        self.op = ws.Operator(self.wine.env)
        self.expected = b""
        self.main = None

    def _read(self):
        for line in self.process.stdout:
            self.output.append(line)

    def text(self):
        return "".join(self.output)

    def wait_panel(self):
        """The panel's main window, read back, with the X input focus on it (there is no window
        manager on the suite's display to give it)."""
        if not self.op.find_window(PANEL_TITLE, START_TIMEOUT):
            raise AssertionError(f"no window titled {PANEL_TITLE!r} appeared:\n{self.text()}")

        def look():
            mains = [w for w in self.desktop.windows() if w.get("parent") == 0
                     and w.get("visible") and w.get("text") == PANEL_TITLE]
            return mains[0] if len(mains) == 1 else None
        self.main = ws.wait_until(look, START_TIMEOUT, step=0.5)
        if self.main is None:
            raise AssertionError("the helper does not see the panel's window")
        shown = ws.xdo(self.op.env, "search", "--onlyvisible", "--name", PANEL_TITLE).split()
        if not shown:
            raise AssertionError("the panel's X window is not mapped")
        ws.xdo(self.op.env, "windowfocus", shown[0], check=True)
        return self.main

    def button_point(self, element):
        """The middle of a command button, read back from the panel's windows."""
        caption = {"ForwardButton": "ВПЕРЁД", "BackButton": "НАЗАД"}[element]
        for w in self.desktop.windows():
            if w.get("parent") == self.main["hwnd"] and w.get("text") == caption:
                left, top, right, bottom = w["rect"]
                return (left + right) // 2, (top + bottom) // 2
        raise AssertionError(f"no button {caption!r}")

    def expect(self, data):
        self.expected += data
        got = self.port.wait_for_length(len(self.expected), BYTES_TIMEOUT)
        if got != self.expected:
            raise AssertionError(f"COM 3 received {got!r}, expected {self.expected!r}\n"
                                 f"{self.text()}")

    def wait_exit(self, timeout=EXIT_TIMEOUT):
        try:
            code = self.process.wait(timeout=timeout)
        except subprocess.TimeoutExpired:
            raise AssertionError(f"tools/run is still running {timeout} s later:\n{self.text()}")
        self._reader.join(timeout=10)
        return code

    def close(self):
        for button in ws.Operator.BUTTONS.values():
            ws.xdo(self.op.env, "mouseup", button)
        if self.process.poll() is None:
            # Wine's processes run in sessions of their own and outlive a killed tools/run.
            os.killpg(self.process.pid, signal.SIGKILL)
            self.process.wait()
            self.wine.kill_server()
        self.port.close()


class Run(PanelCase):
    GROUP = "run"

    def start_tool(self, *options):
        suite = self.suite()
        tool = ToolRun(suite, *options)
        self.addCleanup(tool.close)
        return tool

    def assert_settings_restored(self, tool):
        self.assertEqual(termios.tcgetattr(tool.port.slave), tool.settings_before,
                         "the device's own settings after the run")

    def test_a_device_in_its_default_settings_works_raw_and_gets_them_back(self):
        tool = self.start_tool()
        tool.wait_panel()
        iflag, oflag, cflag, lflag = termios.tcgetattr(tool.port.slave)[:4]
        for flags, flag, name in ((iflag, termios.IXON, "IXON"), (iflag, termios.IXOFF, "IXOFF"),
                                  (iflag, termios.IXANY, "IXANY"),
                                  (cflag, termios.CRTSCTS, "CRTSCTS"),
                                  (oflag, termios.OPOST, "OPOST"), (lflag, termios.ECHO, "ECHO"),
                                  (lflag, termios.ICANON, "ICANON")):
            self.assertFalse(flags & flag, f"{name} is off while the panel runs")
        tool.op.key(*["Down"] * 3)  # COM 3
        point = tool.button_point("ForwardButton")
        tool.op.down(*point)
        tool.expect(PRESS["ForwardButton"])
        # An XOFF from the chassis: with flow control it would hold every later byte.
        tool.port.send(XOFF)
        tool.op.up(*point)
        tool.expect(STOP)
        point = tool.button_point("BackButton")
        tool.op.click(*point)
        tool.expect(PRESS["BackButton"] + STOP)
        tool.op.key("alt+F4")
        self.assertEqual(tool.wait_exit(), 0, "tools/run ends with the panel's exit code")
        self.assertEqual(tool.port.drain(), tool.expected)
        self.assert_settings_restored(tool)

    def test_a_signal_while_a_button_is_held_closes_the_panel_after_the_stop(self):
        # Ctrl+C and a terminal's hang-up reach the whole process group; `kill` the one process.
        signals = ((signal.SIGINT, os.killpg), (signal.SIGTERM, os.kill),
                   (signal.SIGHUP, os.killpg))
        for signum, send in signals:
            with self.case(signal=signum.name):
                tool = self.start_tool()
                tool.wait_panel()
                tool.op.key(*["Down"] * 3)
                point = tool.button_point("ForwardButton")
                tool.op.down(*point)
                tool.expect(PRESS["ForwardButton"])
                send(tool.process.pid, signum)
                code = tool.wait_exit()
                tool.op.up(*point)
                self.assertEqual(tool.port.drain(), PRESS["ForwardButton"] + STOP)
                self.assertEqual(code, 0, "tools/run ends with the panel's exit code")
                self.assert_settings_restored(tool)

    def test_ctrl_c_during_the_demo_closes_the_panel_with_the_chassis_stopped(self):
        tool = self.start_tool("--demo")
        # The demo's first press; the interrupt then comes while its button is held or just
        # after, and the panel is closed either way.
        tool.port.wait_for_length(2, START_TIMEOUT * 2)
        os.killpg(tool.process.pid, signal.SIGINT)
        code = tool.wait_exit()
        received = tool.port.drain()
        self.assertTrue(re.fullmatch(rb"(?:[12346]\n5\n)+", received),
                        f"whole commands, each press followed by its stop: {received!r}")
        self.assertIn("SIGINT: closing the panel", tool.text())
        self.assertEqual(code, 0, "tools/run ends with the panel's exit code")
        self.assert_settings_restored(tool)


if __name__ == "__main__":
    unittest.main()
