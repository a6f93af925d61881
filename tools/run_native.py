#!/usr/bin/env python3
"""tools/run --native: the native Linux panel (GTK 3, termios) with a virtual chassis on COM 3.

    tools/run --native [--no-build] [--demo] [--com N=DEVICE]... [-- panel arguments]

The same run as the Windows program's under Wine, without Wine: with a display, the panel
opens there and the chassis prints each command it receives in this terminal; without one (or
with --demo) it plays the demo on a virtual display and leaves a screenshot under build/.
`--com N=DEVICE` makes DEVICE COM N instead of the chassis (the panel itself opens it raw and
without flow control; its settings are put back after the run).

COM ports reach the native panel through its port folder, $XDG_CONFIG_HOME/chassis-panel/ports:
a link comN there names the device of COM N. The run makes a configuration folder of its own
with those links (and links to everything else in yours, so that GTK and fontconfig read your
settings as usual), and removes it at the end. Ctrl+C, SIGTERM and SIGHUP reach the panel,
which stops a moving chassis and ends.
"""

import argparse
import os
import shlex
import signal
import subprocess
import sys
import termios
import time

from panelwine import build, launch, native, panel
from panelwine.chassis import ChassisLog
from panelwine.chassis_view import ChassisWindow
from panelwine.launch import (CHASSIS_COM, Signals, Stop, chassis_words, device_problem,
                              press_every_button, report_chassis, say, why_demo)
from panelwine.native import LAYOUT, PortFolder
from panelwine.operator import Operator, xdo
from panelwine.proc import wait_until
from panelwine.pty import PtyPort, RawLine
from panelwine.screen import own_picture, screenshot
from panelwine.testbed import Display

# How long the panel gets to end after a signal before it is killed.
CLOSE_SECONDS = 8


EXAMPLES = f"""\
Arguments for the panel follow --, as in `tools/run --native -- {panel.INFO_ARGUMENT}` (the information box).

Examples:
  tools/run --native                           build, then the panel with a virtual chassis on COM 3
  tools/run --native --no-build                the same on what is built already
  tools/run --native --demo                    the demo on a virtual display, even with a display here
  tools/run --native --com 1=/dev/ttyUSB0      a USB serial adapter as COM 1 instead of the chassis
  tools/run --native -- {panel.INFO_ARGUMENT}                    the panel's own arguments: its information box
  tools/run --native --help                    this text"""


def make_parser():
    parser = argparse.ArgumentParser(
        prog="tools/run --native", description=__doc__.split("\n\n")[0], allow_abbrev=False,
        formatter_class=argparse.RawDescriptionHelpFormatter, epilog=EXAMPLES,
        usage="tools/run --native [--no-build] [--demo] [--com N=DEVICE]... "
              "[-- PANEL ARGUMENTS]")
    parser.add_argument("--no-build", action="store_true",
                        help="start what is built already (no bootstrap, no build)")
    parser.add_argument("--com", action="append", default=[], metavar="N=DEVICE",
                        help=f"make DEVICE (e.g. /dev/ttyUSB0) COM N ({panel.PORT_RANGE}) "
                        "instead of the chassis")
    parser.add_argument("--demo", action="store_true",
                        help="play the demo on a virtual display even when a display is there")
    return parser


def parse(argv):
    """(options, {com: device}, panel arguments); refuses what it does not know."""
    return launch.parse(make_parser(), argv, os.path.abspath)


def check(argv):
    """What tools/run --native asks before it installs or builds anything (launch.check)."""
    return launch.check(argv, parse)


def demo(env, process, com, log, picture):
    """Plays the demo; returns the panel's exit code."""
    op = Operator(env)
    # The panel, or its information box when its arguments ask for that one instead.
    found = wait_until(lambda: next(((title, ids[0]) for title in (panel.TITLE, panel.INFO_TITLE)
                                     for ids in [op.find_window(title, 0.5)] if ids), None),
                       60, step=0.5)
    if not found:
        say(f"no window titled \"{panel.TITLE}\" or \"{panel.INFO_TITLE}\" appeared")
        return 1
    title, window = found
    if title == panel.INFO_TITLE:
        return photograph_box(env, op, process, window, picture)
    # No window manager on the virtual display: the client area starts at the window's corner.
    ox, oy = op.x_geometry(window)[:2]
    xdo(env, "windowfocus", window)

    def centre_of(element):
        left, top, width, height = LAYOUT[element]
        return ox + left + width // 2, oy + top + height // 2

    press_every_button(op, com, log, centre_of)
    if screenshot(env, picture, (0, 0, ox + native.CLIENT[0] + 20, oy + native.CLIENT[1] + 20)):
        say(f"screenshot: {picture}")
    say("demo: closing the panel (Alt+F4)")
    op.key("alt+F4")
    try:
        code = process.wait(timeout=40)
        say(panel.ending_words(code))
        return code
    except subprocess.TimeoutExpired:
        say("the panel did not close; ending it")
        return 1


def photograph_box(env, op, process, window, picture):
    """The information box: a screenshot of it, then its one button (OK) with Enter."""
    xdo(env, "windowfocus", window)
    time.sleep(0.5)
    x, y, width, height = op.x_geometry(window)[:4]
    if screenshot(env, picture, (0, 0, x + width + 20, y + height + 20)):
        say(f"screenshot: {picture}")
    say(f"demo: the information box \"{panel.INFO_TITLE}\"; dismissing it")
    op.key("Return")
    try:
        code = process.wait(timeout=40)
        say(panel.ending_words(code))
        return code
    except subprocess.TimeoutExpired:
        say("the box did not close; ending the panel")
        return 1


def main(argv=None):
    args, devices, panel_args = parse(sys.argv[1:] if argv is None else argv)
    build_dir = build.build_dir()
    program = native.program(build_dir)
    if not os.path.exists(program):
        say(f"{program} is missing: build first (tools/build)")
        return 2
    # Asked again: the build in between takes a while.
    problem = device_problem(devices)
    if problem:
        say(problem)
        return 2

    signals = Signals()
    display = Display(reuse=not args.demo)
    interactive = display.name is not None
    folder = PortFolder()
    ports, log, view, lines, process = {}, None, None, [], None
    code = None
    try:
        display.start()
        for n, device in devices.items():
            # The panel makes the line raw itself; the device's own settings come back after.
            line = RawLine(device)
            line.saved = saved_settings(device)
            lines.append(line)
            folder.link(n, device)
            say(f"COM {n} is {device}")
        if not devices:
            ports = {CHASSIS_COM: PtyPort()}
            folder.link(CHASSIS_COM, ports[CHASSIS_COM].slave_name)
            say(chassis_words(ports[CHASSIS_COM].slave_name))
            # A picture of its own while this run lasts (two runs at once on two devices).
            track_picture, track_lock = own_picture(build_dir, "run-native-track")
            # Beside the panel, which a display without a window manager shows at its corner.
            view = ChassisWindow(display.name, (native.CLIENT[0] + 40, 0), track_picture)
            if view.problem:
                say(f"no chassis window: {view.problem}")
            log = ChassisLog(ports, listeners=[view.hear])
            log.start()
        env = dict(os.environ, DISPLAY=display.name, XDG_CONFIG_HOME=folder.path)
        # A session of its own: Ctrl+C in the terminal comes here, and is handed on as SIGTERM.
        process = subprocess.Popen([program, *panel_args], env=env, stdin=subprocess.DEVNULL,
                                   start_new_session=True)
        if interactive:
            say(f"the native panel opens on {display.name}: choose \"COM {min(devices or [CHASSIS_COM])}\" "
                "in its list, then press and hold the buttons; close the panel to end")
            code = process.wait()
            say(panel.ending_words(code))
        else:
            say(f"{why_demo(args.demo)}: a short demo on a virtual display ({display.name}), "
                f"the panel with {' '.join(shlex.quote(a) for a in panel_args) or 'no arguments'}")
            # Two runs at once each keep a picture of their own.
            picture, picture_lock = own_picture(build_dir, "run-native-demo")
            code = demo(env, process, min(devices or [CHASSIS_COM]), log, picture)
            picture_lock.close()
    except Stop as stop:
        name = signal.Signals(stop.signum).name
        if process and process.poll() is None:
            say(f"{name}: the panel is told to end (SIGTERM), as at a session's end")
            process.send_signal(signal.SIGTERM)
            try:
                code = process.wait(timeout=CLOSE_SECONDS)
                say(panel.ending_words(code))
            except subprocess.TimeoutExpired:
                say(f"the panel did not end within {CLOSE_SECONDS} s; ending it")
        if code is None:
            code = 128 + stop.signum
    finally:
        signals.quiet = True
        if process and process.poll() is None:
            process.kill()
            process.wait()
        if log:
            report_chassis(log)
        if view:
            view.tell(say)
            track_lock.close()
        for port in ports.values():
            port.close()
        for line in lines:
            problem = line.restore()
            if problem:
                say(problem)
        folder.remove()
        display.stop()
    return code


def saved_settings(path):
    """The device's settings now, to be put back after the run."""
    fd = os.open(path, os.O_RDWR | os.O_NOCTTY | os.O_NONBLOCK)
    try:
        return termios.tcgetattr(fd)
    finally:
        os.close(fd)


if __name__ == "__main__":
    sys.exit(main())
