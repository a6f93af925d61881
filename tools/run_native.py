#!/usr/bin/env python3
"""tools/run --native: the native Linux panel (GTK 3, termios) with a virtual chassis on COM 3.

    tools/run --native [--demo] [--com N=DEVICE]... [-- panel arguments]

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
import select
import shlex
import shutil
import signal
import subprocess
import sys
import tempfile
import termios
import time

HERE = os.path.dirname(os.path.abspath(__file__))
sys.path.insert(0, HERE)

import chassis  # noqa: E402
import wine_session as ws  # noqa: E402
from run_panel import DEMO_BUTTONS, Signals, Stop, say  # noqa: E402

# How long the panel gets to end after a signal before it is killed.
CLOSE_SECONDS = 8


def parse(argv):
    parser = argparse.ArgumentParser(prog="tools/run --native",
                                     description=__doc__.split("\n\n")[0])
    parser.add_argument("--com", action="append", default=[], metavar="N=DEVICE",
                        help="make DEVICE (e.g. /dev/ttyUSB0) COM N instead of the chassis")
    parser.add_argument("--demo", action="store_true",
                        help="play the demo on a virtual display even when a display is there")
    args, panel_args = parser.parse_known_args(argv)
    devices = {}
    for item in args.com:
        number, sep, device = item.partition("=")
        if not sep or not number.isdigit() or not 1 <= int(number) <= 20 or not device:
            parser.error(f"--com {item}: expected N=DEVICE with N from 1 to 20")
        devices[int(number)] = os.path.abspath(device)
    if panel_args[:1] == ["--"]:
        panel_args = panel_args[1:]
    return args, devices, panel_args


class PortFolder:
    """A configuration folder of the run's own: chassis-panel/ports/comN links, and links to
    everything else of the operator's configuration."""

    def __init__(self):
        self.path = tempfile.mkdtemp(prefix="panel-run-config-")
        home = os.environ.get("XDG_CONFIG_HOME", "")
        if not home.startswith("/"):
            home = os.path.join(os.path.expanduser("~"), ".config")
        if os.path.isdir(home):
            for entry in os.listdir(home):
                if entry != "chassis-panel":
                    os.symlink(os.path.join(home, entry), os.path.join(self.path, entry))
        self.ports = os.path.join(self.path, "chassis-panel", "ports")
        os.makedirs(self.ports)

    def link(self, n, device):
        os.symlink(device, os.path.join(self.ports, f"com{n}"))

    def remove(self):
        shutil.rmtree(self.path, ignore_errors=True)


class VirtualDisplay:
    """An Xvfb of the run's own. It picks a free display number itself (-displayfd), so that two
    started at the same moment (by two runs, two test suites) never end up sharing one."""

    def __init__(self):
        self.process = None
        self.name = None

    def start(self, timeout=20):
        read, write = os.pipe()
        self.process = subprocess.Popen(
            ["Xvfb", "-displayfd", str(write), "-screen", "0", "1280x1024x24", "-nolisten",
             "tcp"], pass_fds=(write,), stdin=subprocess.DEVNULL, stdout=subprocess.DEVNULL,
            stderr=subprocess.DEVNULL, start_new_session=True)
        os.close(write)
        number = b""
        deadline = time.monotonic() + timeout
        try:
            while not number.endswith(b"\n") and time.monotonic() < deadline:
                ready, _, _ = select.select([read], [], [], 0.2)
                if ready:
                    chunk = os.read(read, 16)
                    if not chunk:
                        break
                    number += chunk
        finally:
            os.close(read)
        if not number.strip().isdigit():
            self.stop()
            raise RuntimeError("cannot start a virtual X display (Xvfb)")
        self.name = ":" + number.strip().decode()
        return self

    def stop(self):
        if self.process:
            self.process.terminate()
            try:
                self.process.wait(timeout=10)
            except subprocess.TimeoutExpired:
                self.process.kill()
                self.process.wait()
            self.process = None


def window_origin(env, window):
    out = ws.xdo(env, "getwindowgeometry", "--shell", window)
    values = dict(line.split("=", 1) for line in out.split() if "=" in line)
    return int(values["X"]), int(values["Y"])


def demo(env, process, com, log, build):
    """Plays the demo; returns the panel's exit code."""
    op = ws.Operator(env)
    found = op.find_window(ws.PANEL_TITLE, 60)
    if not found:
        say(f"no window titled \"{ws.PANEL_TITLE}\" appeared")
        return 1
    window = found[0]
    # No window manager on the virtual display: the client area starts at the window's corner.
    ox, oy = ws.wait_until(lambda: window_origin(env, window), 10)
    ws.xdo(env, "windowfocus", window)
    heard = lambda: len(log.lines) if log else 0  # noqa: E731

    def settle(before):
        if log:
            ws.wait_until(lambda: heard() > before, 2.0, step=0.05)
        else:
            time.sleep(0.3)

    say(f"demo: choosing \"COM {com}\" in the list (Down ×{com}; the list has the focus)")
    op.key(*["Down"] * com)
    time.sleep(0.5)
    for _, caption, left, top, width, height in DEMO_BUTTONS:
        x, y = ox + left + width // 2, oy + top + height // 2
        say(f"demo: press and release {caption}")
        before = heard()
        op.down(x, y)
        settle(before)
        time.sleep(0.3)  # held for a moment, as an operator would
        before = heard()
        op.up(x, y)
        settle(before)
    path = os.path.join(build, "run-native-demo.png")
    if ws.screenshot(env, path, (ox + 338 + 20, oy + 677 + 20)):
        say(f"screenshot: {path}")
    say("demo: closing the panel (Alt+F4)")
    op.key("alt+F4")
    try:
        code = process.wait(timeout=40)
        say(f"the panel ended with exit code {code}")
        return code
    except subprocess.TimeoutExpired:
        say("the panel did not close; ending it")
        return 1


def main(argv=None):
    args, devices, panel_args = parse(sys.argv[1:] if argv is None else argv)
    root = os.path.dirname(HERE)
    build = os.path.abspath(os.environ.get("PANEL_BUILD") or os.path.join(root, "build"))
    program = os.path.join(build, "linux", "bin", "panel")
    if not os.path.exists(program):
        say(f"{program} is missing: build first (tools/build)")
        return 2
    for n, device in devices.items():
        problem = chassis.terminal_problem(device)
        if problem:
            say(f"COM {n}: {problem}")
            return 2

    signals = Signals()
    display = ws.Display(reuse=True) if not args.demo else None
    interactive = display is not None and display.name is not None
    if not interactive:
        display = VirtualDisplay()
    folder = PortFolder()
    ports, log, lines, process = {}, None, [], None
    code = None
    try:
        display.start()
        for n, device in devices.items():
            # The panel makes the line raw itself; the device's own settings come back after.
            line = chassis.RawLine(device)
            line.saved = saved_settings(device)
            lines.append(line)
            folder.link(n, device)
            say(f"COM {n} is {device}")
        if not devices:
            ports = {3: chassis.PtyPort()}
            folder.link(3, ports[3].slave_name)
            say(f"virtual chassis on COM 3 ({ports[3].slave_name}); it prints every command "
                "it receives: 1 forward, 2 back, 3 right, 4 left, 6 speed, 5 stop")
            log = chassis.ChassisLog(ports)
            log.start()
        env = dict(os.environ, DISPLAY=display.name, XDG_CONFIG_HOME=folder.path)
        # A session of its own: Ctrl+C in the terminal comes here, and is handed on as SIGTERM.
        process = subprocess.Popen([program, *panel_args], env=env, stdin=subprocess.DEVNULL,
                                   start_new_session=True)
        if interactive:
            say(f"the native panel opens on {display.name}: choose \"COM {min(devices or [3])}\" "
                "in its list, then press and hold the buttons; close the panel to end")
            code = process.wait()
        else:
            say(f"no display: a virtual one ({display.name}) and a short demo "
                f"({' '.join(shlex.quote(a) for a in panel_args) or 'no arguments'})")
            code = demo(env, process, min(devices or [3]), log, build)
    except Stop as stop:
        name = signal.Signals(stop.signum).name
        if process and process.poll() is None:
            say(f"{name}: the panel is told to end (SIGTERM), as at a session's end")
            process.send_signal(signal.SIGTERM)
            try:
                code = process.wait(timeout=CLOSE_SECONDS)
                say(f"the panel ended with exit code {code}")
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
            log.stop()
            heard = [meaning for _, _, meaning in log.lines]
            if heard:
                say(f"chassis log: {len(heard)} command(s): {', '.join(heard)}")
            else:
                say("chassis log: nothing arrived on COM 3")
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
