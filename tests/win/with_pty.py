#!/usr/bin/env python3
"""Runs a Windows test under Wine with pseudo-terminals standing in for serial devices.

    with_pty.py --ports 5,12 -- COMMAND [ARGS...]

For each port number N it makes a pseudo-terminal pair (panelwine.pty.PtyPort: raw, so that a
line feed is not turned into CR LF, then set to a line format unlike the panel's) and points
COM N of $WINEPREFIX at its slave, so that "\\\\.\\ComN" opens it under Wine. Then it runs
COMMAND (normally tools/wine-exec and the test's .exe), keeps everything that arrives on the
master sides, and takes the ports away again when COMMAND ends. Its exit status is COMMAND's.

The test talks to it through a control directory whose Windows path it finds in PANEL_PTY_DIR
(PANEL_PTY_PORTS lists the port numbers):

    lineN.bytes      every byte read from port N's master side, appended as it arrives
    lineN.REQUEST    created by the test; the wrapper carries the request out, deletes this file
                     and creates lineN.REQUEST.done (whose content, if any, is the answer)

(Not "comN.*": Windows takes any name that starts "COMn." for the device COMn itself, so the
test would open the serial port instead of the file.)

Requests:
    drain    read until the line has been quiet for a moment, so lineN.bytes is complete
    hangup   close the master side: the device's other end goes away
    replug   a new pseudo-terminal pair behind the same COM port
    termios  answer with the slave's line settings: "speed=19200 data=8 parity=none stop=1
             crtscts=off"
    unlink   hang up and take the COM port away: the device is not there at all (replug
             brings it back)
    stall    stop reading the master side and fill the terminal's buffer from the slave side,
             so that nothing more can be written (answer: how many filler bytes it took)
    resume   read again; the filler is dropped, what came after it is appended as usual
"""

import argparse
import os
import select
import shutil
import signal
import subprocess
import sys
import tempfile
import termios

from panelwine import build
from panelwine.pty import PtyPort
from panelwine.wine import Wine, win_path

QUIET_SECONDS = 0.1  # how long a drain waits for the line to stay silent
POLL_SECONDS = 0.01

SPEEDS = {getattr(termios, name): int(name[1:]) for name in dir(termios)
          if name.startswith("B") and name[1:].isdigit()}
REQUESTS = ("drain", "hangup", "replug", "termios", "unlink", "stall", "resume")


def unlike_the_panel(attrs):
    """Two stop bits, RTS/CTS and 9600 baud: a test of the settings the panel applies cannot
    pass on the terminal's own. (A Linux pty keeps 8 data bits and no parity whatever it is
    told, so only these three can differ.)"""
    attrs[2] |= termios.CSTOPB | termios.CRTSCTS
    attrs[4] = attrs[5] = termios.B9600
    return attrs


def describe(attrs):
    if attrs is None:
        return "hung up"
    cflag = attrs[2]
    data = {termios.CS5: 5, termios.CS6: 6, termios.CS7: 7, termios.CS8: 8}[
        cflag & termios.CSIZE]
    if not cflag & termios.PARENB:
        parity = "none"
    else:
        parity = "odd" if cflag & termios.PARODD else "even"
        if cflag & getattr(termios, "CMSPAR", 0):
            parity = "mark" if cflag & termios.PARODD else "space"
    return "speed=%s data=%d parity=%s stop=%d crtscts=%s" % (
        SPEEDS.get(attrs[5], attrs[5]), data, parity, 2 if cflag & termios.CSTOPB else 1,
        "on" if cflag & termios.CRTSCTS else "off")


def serve_requests(wine, ports, control):
    for name in os.listdir(control):
        stem, _, request = name.partition(".")
        if stem not in ports or request not in REQUESTS:
            continue
        n, port = ports[stem]
        answer = ""
        if request == "drain":
            port.drain(QUIET_SECONDS)
        elif request == "hangup":
            port.hangup()
        elif request == "replug":
            port.replug()
            wine.attach_port(n, port.slave_name)
        elif request == "termios":
            answer = describe(port.line_settings())
        elif request == "unlink":
            port.hangup()
            wine.detach_port(n)
        elif request == "stall":
            answer = str(port.stall())
        elif request == "resume":
            port.resume()
        os.unlink(os.path.join(control, name))
        done = os.path.join(control, name + ".done")
        # Written aside and renamed, so the test never reads half an answer.
        with open(done + ".tmp", "w") as f:
            f.write(answer)
        os.replace(done + ".tmp", done)


def main():
    parser = argparse.ArgumentParser(description=__doc__.splitlines()[0])
    parser.add_argument("--ports", required=True, help="COM port numbers, e.g. 5,12")
    parser.add_argument("command", nargs=argparse.REMAINDER)
    args = parser.parse_args()
    command = args.command[1:] if args.command[:1] == ["--"] else args.command
    numbers = [int(n) for n in args.ports.split(",")]
    if not command or any(n < 1 for n in numbers):
        parser.error("give port numbers from 1 up and a command after --")

    prefix = os.environ.setdefault("WINEPREFIX", os.path.join(build.build_dir(), "wineprefix"))
    wine = Wine(prefix).ensure_prefix()
    control = tempfile.mkdtemp(prefix="panel-pty-")
    ports = {}
    child = None

    def stop(signum, _frame):
        if child and child.poll() is None:
            child.send_signal(signum)
        raise SystemExit(128 + signum)

    signal.signal(signal.SIGTERM, stop)
    signal.signal(signal.SIGINT, stop)
    try:
        for n in numbers:
            port = PtyPort(settings=unlike_the_panel, hold=True,
                           log_path=os.path.join(control, f"line{n}.bytes"))
            ports[f"line{n}"] = (n, port)
            wine.attach_port(n, port.slave_name)
        env = dict(os.environ, PANEL_PTY_DIR=win_path(control),
                   PANEL_PTY_PORTS=",".join(str(n) for n in numbers))
        child = subprocess.Popen(command, env=env)
        while child.poll() is None:
            masters = [p.master for _, p in ports.values() if p.master is not None and p.reading]
            select.select(masters, [], [], POLL_SECONDS)
            for _, port in ports.values():
                port.poll(0.0)
            serve_requests(wine, ports, control)
        return child.returncode
    finally:
        for n, port in ports.values():
            port.close()
            wine.detach_port(n)
        shutil.rmtree(control, ignore_errors=True)


if __name__ == "__main__":
    sys.exit(main())
