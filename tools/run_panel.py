#!/usr/bin/env python3
"""tools/run on Linux: the panel under Wine, with a virtual chassis on COM 3 or real devices.

With a display, the panel opens there and you drive it; the chassis prints each command it
receives in this terminal. Without one (or with --demo) the panel runs on a virtual display in a
Wine virtual desktop and plays a short demo: it chooses the chassis' port in the list, presses
and releases every button with the mouse, prints the chassis log, and leaves a screenshot under
build/ (when the panel shows its information box instead, the demo photographs the box and
dismisses it). Ctrl+C, SIGTERM and SIGHUP close the panel as Alt+F4 would, so that a held
button's stop still goes out; the run ends with the panel's exit code.
"""

import argparse
import fcntl
import os
import shutil
import signal
import subprocess
import sys
import time

from panelwine import build, launch, panel
from panelwine.chassis import ChassisLog
from panelwine.chassis_view import SIZE as VIEW_SIZE, ChassisWindow
from panelwine.desktop import Desktop, below_controls, centre
from panelwine.launch import (CHASSIS_COM, Signals, Stop, chassis_words, device_problem,
                              press_every_button, report_chassis, say, why_demo)
from panelwine.operator import Operator
from panelwine.proc import wait_quietly, wait_until
from panelwine.pty import PtyPort, RawLine
from panelwine.screen import own_picture, screenshot
from panelwine.testbed import SCREEN, Display
from panelwine.wine import WINE64, Wine, command_line

# How long a panel asked to close by a signal is given to end before Wine is stopped under it.
# Wine takes a moment to start the program that posts the close.
CLOSE_SECONDS = 8
START_SECONDS = 90  # a first start in a fresh prefix is slow

EPILOG = f"""\
Arguments for the panel follow --, as in `tools/run -- {panel.INFO_ARGUMENT}` (the information box).

--com N=DEVICE (N from {panel.PORT_RANGE}, may be repeated) attaches a serial device (a USB adapter,
/dev/ttyS1, /dev/rfcomm0) as COM N instead of the chassis; it is made raw, with no flow control,
for the run and gets its own settings back at the end.

Examples:
  tools/run                          build, then the panel with a virtual chassis on COM 3
  tools/run --native                 the native Linux program instead (tools/run --native --help)
  tools/run --no-build               the same on what is built already
  tools/run --demo                   the demo on a virtual display, even with a display here
  tools/run --com 1=/dev/ttyUSB0     a USB serial adapter as COM 1 instead of the chassis
  tools/run --prefix /tmp/second     a second run beside the first, in a Wine prefix of its own
  tools/run -- {panel.INFO_ARGUMENT}                   the panel's own arguments: its information box
  tools/run --help                   this text"""


def make_parser():
    parser = argparse.ArgumentParser(
        prog="tools/run", description=__doc__.split("\n\n")[0], epilog=EPILOG,
        formatter_class=argparse.RawDescriptionHelpFormatter, allow_abbrev=False,
        usage="tools/run [--native] [--no-build] [--demo] [--prefix DIR] [--com N=DEVICE]... "
              "[-- PANEL ARGUMENTS]")
    # tools/run itself takes --native and hands the rest to the native program's run; it is
    # here so that this help lists it.
    parser.add_argument("--native", action="store_true",
                        help="run the native Linux program (GTK 3, no Wine) instead")
    parser.add_argument("--com", action="append", default=[], metavar="N=DEVICE",
                        help="attach DEVICE as COM N instead of the virtual chassis")
    parser.add_argument("--demo", action="store_true",
                        help="play the demo on a virtual display even when a display is there")
    parser.add_argument("--prefix", metavar="DIR",
                        help="the Wine prefix to run in (default: build/run-prefix)")
    parser.add_argument("--no-build", action="store_true",
                        help="start what is built already (no bootstrap, no build)")
    return parser


def parse(argv):
    """(options, {com: device}, panel arguments); refuses what it does not know."""
    return launch.parse(make_parser(), argv)


def check(argv):
    """What tools/run asks before it installs or builds anything (launch.check)."""
    return launch.check(argv, parse)


def hold_prefix(prefix):
    """The Wine prefix for this run alone: an open, locked file beside it, held until the run
    ends; None while another run holds it. Two runs in one prefix would share its wineserver,
    and the first to end would stop the server under the other's panel, a held button's stop
    never sent."""
    os.makedirs(os.path.dirname(prefix) or ".", exist_ok=True)
    lock = open(prefix + ".lock", "a")
    try:
        fcntl.flock(lock, fcntl.LOCK_EX | fcntl.LOCK_NB)
    except BlockingIOError:
        lock.close()
        return None
    return lock


class InteractivePanel:
    """The panel started on the operator's display, straight under Wine."""

    def __init__(self, wine, exe, panel_args):
        self.wine = wine
        self.image = os.path.basename(exe)
        # A session of its own: Ctrl+C in the terminal reaches this script alone, which then
        # closes the panel properly instead of letting the signal kill it.
        self.process = subprocess.Popen([WINE64, exe, *panel_args], env=wine.env,
                                        stdin=subprocess.DEVNULL, start_new_session=True)

    def exit_code(self, timeout):
        try:
            return self.process.wait(timeout=timeout)
        except subprocess.TimeoutExpired:
            return None

    def request_close(self):
        return self.wine.close_program(self.image)

    def kill(self):
        if self.process.poll() is None:
            self.process.kill()
            self.process.wait()


def close_panel(panel_run, signals):
    """Asks the panel to close as the operator's Alt+F4 does (WM_CLOSE to its windows), so that
    a held button's stop goes out, and waits for it to end. Its exit code, or None."""
    deadline = time.monotonic() + CLOSE_SECONDS
    poster = None
    code = None
    while time.monotonic() < deadline and not signals.hurry:
        code = panel_run.exit_code(0.2)
        if code is not None:
            break
        # Posted again while the panel shows no window yet (it is still starting).
        if poster is None or poster.poll() not in (None, 0):
            poster = panel_run.request_close()
    if poster is not None:
        wait_quietly(poster, timeout=5)
    return code


class Demo:
    """The demo in a virtual desktop on a virtual display."""

    def __init__(self, wine, helper, exe, com, log, build_dir):
        # The helper's reports of an earlier run must not be taken for this one's.
        workdir = os.path.join(wine.prefix, "panel-run-reports")
        shutil.rmtree(workdir, ignore_errors=True)
        os.makedirs(workdir)
        self.desktop = Desktop(wine, helper, name="panel", workdir=workdir)
        self.op = Operator(wine.env)
        self.wine, self.exe, self.com, self.log = wine, exe, com, log
        # Two runs at once (two prefixes) each keep a picture of their own.
        self.picture, self.picture_lock = own_picture(build_dir, "run-demo")

    def start(self, panel_args):
        self.launch = self.desktop.launch(self.exe, exact=command_line(self.exe, panel_args))
        return self.launch

    def play(self):
        """Returns the panel's exit code."""
        launch = self.launch
        launch.windows_pid(START_SECONDS)
        shown = wait_until(self.first_window, START_SECONDS, step=0.5)
        if not shown:
            say(f"no window titled \"{panel.TITLE}\" or \"{panel.INFO_TITLE}\" appeared "
                f"({launch.state()})")
            self.shot()
            return 1
        kind, window, windows = shown
        if kind == "ended":
            code = launch.exit_code(0)
            say(panel.ending_words(code, " before it showed a window"))
            return code
        if kind == "info":
            self.dismiss_info_box(window, windows)
        else:
            self.press_every_button(window, windows)
        code = launch.exit_code(40)
        if code is None:
            say("the panel did not close; ending it")
            return 1
        say(panel.ending_words(code))
        return code

    def first_window(self):
        """What the panel shows first: ("main" or "info", window, all windows) or
        ("ended", None, None)."""
        if self.launch.ended():
            return "ended", None, None
        windows = self.desktop.windows()
        for kind, title in (("main", panel.TITLE), ("info", panel.INFO_TITLE)):
            window = windows.top_level(title, self.launch.pid)
            if window:
                return kind, window, windows
        return None

    def dismiss_info_box(self, box, windows):
        ok = [w for w in windows.children(box)
              if w.get("class", "").lower() == "button" and w.get("visible")]
        time.sleep(0.5)  # painted
        self.shot()
        if not ok:
            say("the information box shows no button")
            return
        say(f"demo: the information box \"{panel.INFO_TITLE}\"; dismissing it")
        self.op.click(*centre(ok[0]))

    def press_every_button(self, main, windows):
        controls = windows.controls(main)
        press_every_button(self.op, self.com, self.log, lambda element: centre(controls[element]))
        # Off the buttons, so that the picture shows none of them lit.
        self.op.move(*below_controls(main, controls))
        self.shot()
        say("demo: closing the panel (Alt+F4)")
        self.op.key("alt+F4")

    def shot(self):
        if screenshot(self.wine.env, self.picture, (0, 0, *self.desktop.size)):
            say(f"screenshot: {self.picture}")


def main(argv=None):
    signals = Signals()
    args, devices, panel_args = parse(sys.argv[1:] if argv is None else argv)
    build_dir = build.build_dir()
    prefix = os.path.abspath(args.prefix or os.path.join(build_dir, "run-prefix"))
    exe, helper = build.panel_exe(), build.helper_exe()
    problem = device_problem(devices)
    if problem:
        say(problem)
        return 2

    prefix_lock = hold_prefix(prefix)
    if prefix_lock is None:
        say(f"{prefix} is in use by another tools/run; give this one a prefix of its own "
            "(--prefix DIR)")
        return 2

    display = Display(reuse=not args.demo)
    interactive = display.name is not None
    if not interactive and not os.path.exists(helper):
        say(f"{helper} is missing: the demo needs it (build with the tests, tools/build)")
        return 2
    wine = Wine(prefix)
    ports, log, view, lines, running = {}, None, None, [], []
    code = None
    try:
        display.start()
        wine.set_display(display.name)
        wine.ensure_prefix()
        wine.start_server()
        for n, device in devices.items():
            # Raw, and without flow control: the panel keeps the settings it finds beyond its
            # own line format, and one XOFF byte from the chassis would silence the line.
            lines.append(RawLine(device).setup())
            wine.attach_port(n, device)
            say(f"COM {n} is {device} (raw, no flow control, until the run ends)")
        if not devices:
            ports = {CHASSIS_COM: PtyPort()}
            wine.attach_port(CHASSIS_COM, ports[CHASSIS_COM].slave_name)
            say(chassis_words(ports[CHASSIS_COM].slave_name))
            # A picture of its own while this run lasts (two runs at once: two prefixes).
            track_picture, track_lock = own_picture(build_dir, "run-track")
            # In the screen's far corner: clear of the panel, which Wine centres on its desktop.
            view = ChassisWindow(display.name, (SCREEN[0] - VIEW_SIZE[0], SCREEN[1] - VIEW_SIZE[1]),
                                 track_picture)
            if view.problem:
                say(f"no chassis window: {view.problem}")
            log = ChassisLog(ports, listeners=[view.hear])
            log.start()
        com = min(devices or [CHASSIS_COM])
        if interactive:
            say(f"the panel opens on {display.name}: choose \"COM {com}\" in its list, then "
                "press and hold the buttons; close the panel to end")
            running.append(InteractivePanel(wine, exe, panel_args))
            code = running[0].exit_code(None)
            say(panel.ending_words(code))
        else:
            say(f"{why_demo(args.demo)}: a short demo on a virtual display "
                f"({display.name}), the panel with {' '.join(panel_args) or 'no arguments'}")
            demo = Demo(wine, helper, exe, com, log, build_dir)
            running.append(demo.start(panel_args))
            code = demo.play()
    except Stop as stop:
        name = signal.Signals(stop.signum).name
        if running:
            say(f"{name}: closing the panel as Alt+F4 would")
            code = close_panel(running[0], signals)
            if code is None:
                say(f"the panel did not close within {CLOSE_SECONDS} s; ending it")
            else:
                say(panel.ending_words(code))
        if code is None:
            code = 128 + stop.signum
    finally:
        signals.quiet = True
        if running:
            running[0].kill()
        if log:
            report_chassis(log)
        if view:
            view.tell(say)
            track_lock.close()
        for n in list(ports) + list(devices):
            wine.detach_port(n)
        for port in ports.values():
            port.close()
        wine.stop_server()
        for line in lines:
            problem = line.restore()
            if problem:
                say(problem)
        display.stop()
        prefix_lock.close()
    return code


if __name__ == "__main__":
    sys.exit(main())
