"""tools/run itself (tools/run --native for the native program), started as the operator starts
it: a device given with --com is made raw for the run, so the chassis' bytes cannot silence the
line, and gets its own settings back at the end; Ctrl+C, SIGTERM and SIGHUP end the panel so
that a held button's stop goes out, and the run ends with the panel's exit code. The words, the
pictures and the Wine prefix of each run are the suite's (drive_wine, drive_native)."""

import os
import re
import signal
import subprocess
import termios
import threading
import unittest

from harness import (BYTES_TIMEOUT, EXIT_TIMEOUT, PRESS, START_TIMEOUT, STOP, PanelCase,
                     centre, check_demo_track, only)
from panelwine import build, panel
from panelwine.operator import Operator
from panelwine.proc import wait_until
from panelwine.pty import XOFF, PtyPort


def tool_command(suite, *args):
    return [os.path.join(build.ROOT, suite.TOOL[0]), *suite.TOOL[1:], "--no-build", *args]


class ToolRun:
    """tools/run with a pseudo-terminal of ours as COM 3, left in its default (cooked) settings
    as a device nobody has set up, and the panel on the suite's display (or on tools/run's own
    one with --demo)."""

    def __init__(self, suite, *options):
        self.suite = suite
        self.port = PtyPort(raw=False)
        self.settings_before = self.port.line_settings()
        env = dict(os.environ, DISPLAY=suite.display.name, PANEL_BUILD=suite.build)
        # A process group of its own, as a command started from a shell has: Ctrl+C and a
        # terminal's hang-up reach the whole group.
        self.process = subprocess.Popen(
            tool_command(suite, *suite.tool_options(), "--com", f"3={self.port.slave_name}",
                         *options),
            env=env, stdin=subprocess.DEVNULL, stdout=subprocess.PIPE, stderr=subprocess.STDOUT,
            text=True, start_new_session=True)
        self.output = []
        self._reader = threading.Thread(target=self._read, daemon=True)
        self._reader.start()
        self.look = suite.tool_panel_finder()
        self.op = Operator(env)
        self.expected = b""
        self.controls = {}

    def _read(self):
        for line in self.process.stdout:
            self.output.append(line)

    def text(self):
        return "".join(self.output)

    def wait_panel(self):
        """Reads the panel's window and controls back, and gives it the X input focus (there is
        no window manager on the suite's display to give it)."""
        if not self.op.find_window(panel.TITLE, START_TIMEOUT):
            raise AssertionError(f"no window titled {panel.TITLE!r} appeared:\n{self.text()}")
        self.controls = wait_until(self.look, START_TIMEOUT, step=0.5)
        if not self.controls:
            raise AssertionError("the panel's window and controls are not there")
        if not self.op.focus_window(panel.TITLE, START_TIMEOUT):
            raise AssertionError("the panel's X window is not mapped")

    def point(self, element):
        return centre(self.controls[element])

    def hold_forward(self):
        """The panel up, COM 3 chosen, ВПЕРЁД pressed and held until the chassis has its command;
        the point where it is held, for the release."""
        self.wait_panel()
        self.op.key(*["Down"] * 3)
        point = self.point("ForwardButton")
        self.op.down(*point)
        self.expect(PRESS["ForwardButton"])
        return point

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
        self.op.let_go()
        if self.process.poll() is None:
            os.killpg(self.process.pid, signal.SIGKILL)
            self.process.wait()
            self.suite.tool_ended()
        self.port.close()


class Run(PanelCase):
    GROUP = "run"

    def run_tool(self, *args, display=True, timeout=START_TIMEOUT * 2):
        """tools/run to its end: (exit code, what it printed)."""
        suite = self.suite()
        env = dict(os.environ, PANEL_BUILD=suite.build)
        env.pop("DISPLAY", None)
        if display:
            env["DISPLAY"] = suite.display.name
        result = subprocess.run(tool_command(suite, *args), env=env, stdin=subprocess.DEVNULL,
                                capture_output=True, text=True, timeout=timeout)
        return result.returncode, result.stdout + result.stderr

    def picture(self, which):
        """build/NAME.png of the suite's run-demo or run-track pictures, gone before the run."""
        path = os.path.join(self.suite().build,
                            self.suite().TOOL_PICTURES[("demo", "track").index(which)] + ".png")
        if os.path.exists(path):
            os.unlink(path)
        return path

    def test_what_is_not_understood_is_refused_before_anything_starts(self):
        suite = self.suite()
        tool = " ".join(suite.TOOL)
        cases = [
            (["--comm", "3=/dev/ttyUSB0"], "unknown option --comm"),
            (["--pre", "/tmp"], "unknown option --pre"),
            (["/ih"], f"arguments for the panel follow --, as in {tool} -- /ih"),
            (["--com", "3=/dev/null"], "/dev/null is not a terminal"),
            (["--com", f"3={suite.build}"], "is a directory, not a serial device"),
            (["--com", "3=/dev/no-such-device"], "/dev/no-such-device does not exist"),
            (["--com", "21=/dev/ptmx"], "expected N=DEVICE with N from 1 to 20"),
        ]
        for args, message in cases:
            with self.case(args=" ".join(args)):
                code, output = self.run_tool(*suite.tool_options(ready=False), *args)
                self.assertEqual(code, 2, output)
                self.assertIn(message, output)
                self.assertNotIn("virtual chassis", output, "nothing was started")

    def test_help_says_where_the_panel_arguments_go(self):
        code, output = self.run_tool("--help")
        self.assertEqual(code, 0, output)
        self.assertIn("[-- PANEL ARGUMENTS]", output)
        self.assertIn(f"{' '.join(self.suite().TOOL)} -- /ih", output)

    def test_the_information_box_without_a_display_is_photographed_and_dismissed(self):
        picture = self.picture("demo")
        code, output = self.run_tool(*self.suite().tool_options(), "--", panel.INFO_ARGUMENT,
                                     display=False)
        self.assertIn(f"the information box \"{panel.INFO_TITLE}\"", output)
        self.assertTrue(os.path.exists(picture), output)
        self.assertIn("the panel ended with exit code 0", output)
        self.assertEqual(code, 0, output)

    def start_tool(self, *options):
        tool = ToolRun(self.suite(), *options)
        self.addCleanup(tool.close)
        return tool

    def assert_settings_restored(self, tool):
        self.assertEqual(tool.port.line_settings(), tool.settings_before,
                         "the device's own settings after the run")

    def test_a_device_in_its_default_settings_works_raw_and_gets_them_back(self):
        tool = self.start_tool()
        point = tool.hold_forward()
        # Raw while the panel has the port open: under Wine tools/run makes it so for the run,
        # the native program itself when it opens the port.
        iflag, oflag, cflag, lflag = tool.port.line_settings()[:4]
        for flags, flag, name in ((iflag, termios.IXON, "IXON"), (iflag, termios.IXOFF, "IXOFF"),
                                  (iflag, termios.IXANY, "IXANY"),
                                  (cflag, termios.CRTSCTS, "CRTSCTS"),
                                  (oflag, termios.OPOST, "OPOST"), (lflag, termios.ECHO, "ECHO"),
                                  (lflag, termios.ICANON, "ICANON")):
            self.assertFalse(flags & flag, f"{name} is off while the panel runs")
        # An XOFF from the chassis: with flow control it would hold every later byte.
        tool.port.send(XOFF)
        tool.op.up(*point)
        tool.expect(STOP)
        tool.op.click(*tool.point("BackButton"))
        tool.expect(PRESS["BackButton"] + STOP)
        tool.op.key("alt+F4")
        self.assertEqual(tool.wait_exit(), 0, "tools/run ends with the panel's exit code")
        self.assertEqual(tool.port.drain(), tool.expected)
        self.assert_settings_restored(tool)

    def test_a_signal_while_a_button_is_held_ends_the_panel_after_the_stop(self):
        # Ctrl+C and a terminal's hang-up reach the whole process group; `kill` the one process.
        signals = ((signal.SIGINT, os.killpg), (signal.SIGTERM, os.kill),
                   (signal.SIGHUP, os.killpg))
        for signum, send in signals:
            with self.case(signal=signum.name):
                tool = self.start_tool()
                point = tool.hold_forward()
                send(tool.process.pid, signum)
                code = tool.wait_exit()
                tool.op.up(*point)
                tool.expect(STOP)
                self.assertEqual(tool.port.drain(), PRESS["ForwardButton"] + STOP)
                self.assertEqual(code, 0, "tools/run ends with the panel's exit code")
                self.assertIn(f"{signum.name}: {self.suite().TOOL_SIGNAL_WORDS}", tool.text())
                self.assert_settings_restored(tool)

    @only("win", "the Wine prefix and its wineserver are what two runs could share")
    def test_a_second_run_in_the_same_prefix_is_refused_and_the_first_goes_on(self):
        tool = self.start_tool()
        point = tool.hold_forward()
        # Sharing the first one's wineserver, a second run ending first would stop it under the
        # first's panel while its button is held.
        code, text = self.run_tool(*self.suite().tool_options(ready=False))
        self.assertEqual(code, 2, text)
        self.assertIn("in use by another tools/run", text)
        tool.op.up(*point)
        tool.expect(STOP)
        tool.op.key("alt+F4")
        self.assertEqual(tool.wait_exit(), 0, "the first run ends with its panel's exit code")
        self.assertEqual(tool.port.drain(), tool.expected)

    def test_the_demo_without_a_display_drives_the_virtual_chassis_and_saves_its_track(self):
        demo, track = self.picture("demo"), self.picture("track")
        code, output = self.run_tool(*self.suite().tool_options(), display=False,
                                     timeout=START_TIMEOUT * 5)
        self.assertEqual(code, 0, output)
        self.assertIn("no display to open the panel on ($DISPLAY is not set): a short demo",
                      output)
        self.assertIn("chassis log: 10 command(s): forward, stop, back, stop, right, stop, left, "
                      "stop, speed, stop", output)
        self.assertTrue(os.path.exists(demo), output)
        check_demo_track(self, output, track)

    def test_ctrl_c_during_the_demo_ends_the_panel_with_the_chassis_stopped(self):
        tool = self.start_tool("--demo")
        # The demo's first press; the interrupt then comes while its button is held or just
        # after, and the panel is ended either way.
        tool.port.wait_for_length(2, START_TIMEOUT * 2)
        os.killpg(tool.process.pid, signal.SIGINT)
        code = tool.wait_exit()
        received = tool.port.drain()
        self.assertTrue(re.fullmatch(rb"(?:[12346]\n5\n)+", received),
                        f"whole commands, each press followed by its stop: {received!r}\n"
                        f"{tool.text()}")
        self.assertIn(f"SIGINT: {self.suite().TOOL_SIGNAL_WORDS}", tool.text())
        self.assertEqual(code, 0, "tools/run ends with the panel's exit code")
        self.assert_settings_restored(tool)


if __name__ == "__main__":
    unittest.main()
