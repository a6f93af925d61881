"""What tools/run's two launchers share: tools/run_panel.py (the Windows program under Wine) and
tools/run_native.py (the native program). Their options and how they are refused, the devices
given as COM ports, the signals that end a run, the demo's presses and the chassis' report are
the same for both programs, and written here once.
"""

import os
import signal
import sys
import time

from . import panel
from .proc import wait_until
from .pty import terminal_problem

# The COM port of the virtual chassis when no device is given.
CHASSIS_COM = 3


def say(text):
    # One write per line: the chassis log prints from a thread of its own. A terminal that has
    # hung up takes nothing, and the run must still end properly.
    try:
        sys.stdout.write(f"run: {text}\n")
        sys.stdout.flush()
    except OSError:
        pass


# --- the command line ---------------------------------------------------------------------------

def split_panel_arguments(argv):
    """(the run's own arguments, the panel's): the panel's follow the first --."""
    if "--" in argv:
        at = argv.index("--")
        return argv[:at], argv[at + 1:]
    return argv, []


def read_options(parser, argv):
    """The run's options; what the parser does not know is refused, and a panel argument given
    before -- (as `tools/run /ih`) is refused with the line that would pass it."""
    args, stray = parser.parse_known_args(argv)
    if stray:
        if stray[0].startswith("-"):
            parser.error(f"unknown option {stray[0]}")
        parser.error(f"{stray[0]}: arguments for the panel follow --, as in "
                     f"{parser.prog} -- {' '.join(stray)}")
    return args


def read_devices(parser, items, name=lambda device: device):
    """{com: device} from the --com N=DEVICE items."""
    devices = {}
    for item in items:
        number, sep, device = item.partition("=")
        if not sep or not number.isdigit() or int(number) not in panel.PORTS or not device:
            parser.error(f"--com {item}: expected N=DEVICE with N from {panel.PORT_RANGE}")
        devices[int(number)] = name(device)
    return devices


def parse(parser, argv, name=lambda device: device):
    """(options, {com: device}, panel arguments); refuses what `parser` does not know."""
    argv, panel_args = split_panel_arguments(argv)
    args = read_options(parser, argv)
    return args, read_devices(parser, args.com, name), panel_args


def device_problem(devices):
    """What keeps one of the devices from being the panel's, in words for the operator, or
    None."""
    for n, device in devices.items():
        problem = terminal_problem(device)
        if problem:
            return f"COM {n}: {problem}"
    return None


def check(argv, parse_options):
    """What a launcher asks before it installs or builds anything: the options are understood
    (by `parse_options`, the launcher's own) and the devices can be the panel's (no other
    program holds one). 0, or 2 after saying what is wrong."""
    _, devices, _ = parse_options(argv)
    problem = device_problem(devices)
    if problem:
        say(problem)
        return 2
    return 0


def why_demo(asked):
    """Why this run plays the demo on a virtual display instead of opening the panel on the
    operator's: --demo asked for it, or there is no display to open it on."""
    if asked:
        return "--demo"
    given = os.environ.get("DISPLAY")
    if not given:
        return "no display to open the panel on ($DISPLAY is not set)"
    return f"no display to open the panel on ($DISPLAY={given} does not answer)"


# --- signals ------------------------------------------------------------------------------------

class Stop(BaseException):
    """Ctrl+C, SIGTERM or SIGHUP arrived: the run ends, closing the panel first."""

    def __init__(self, signum):
        super().__init__(signum)
        self.signum = signum


class Signals:
    """The first signal interrupts the run; one more while the panel is being closed only
    shortens the wait for it."""

    WATCHED = (signal.SIGINT, signal.SIGTERM, signal.SIGHUP)

    def __init__(self):
        self.quiet = False  # the run is ending already: a signal interrupts nothing more
        self.hurry = False
        for signum in self.WATCHED:
            signal.signal(signum, self._arrived)

    def _arrived(self, signum, frame):
        if self.quiet:
            self.hurry = True
            return
        self.quiet = True
        raise Stop(signum)


# --- the demo and the chassis -------------------------------------------------------------------

def press_every_button(op, com, log, centre_of):
    """The demo once the panel's window is in front: COM `com` chosen in the list (which
    has the focus), then every button pressed, held a moment and released with the mouse.
    `centre_of(element)` is where a button is on the screen; `log` is the chassis', or None
    when the port is a device of the operator's."""
    heard = lambda: len(log.lines) if log else 0  # noqa: E731

    def settle(before):
        # Waits for the chassis to hear the command; a device of the operator's tells us
        # nothing, so then a short pause does.
        if log:
            wait_until(lambda: heard() > before, 2.0, step=0.05)
        else:
            time.sleep(0.3)

    say(f"demo: choosing \"COM {com}\" in the list (Down ×{com}; the list has the focus)")
    op.key(*["Down"] * com)
    time.sleep(0.5)
    for button in panel.BUTTONS:
        x, y = centre_of(button.element)
        say(f"demo: press and release {button.caption}")
        before = heard()
        op.down(x, y)
        settle(before)
        time.sleep(1.0)  # held for a moment, long enough to see the chassis drive
        before = heard()
        op.up(x, y)
        settle(before)


def report_chassis(log, com=CHASSIS_COM):
    """The chassis' log stopped, and what it heard in one line."""
    log.stop()
    heard = [meaning for _, _, meaning in log.lines]
    if heard:
        say(f"chassis log: {len(heard)} command(s): {', '.join(heard)}")
    else:
        say(f"chassis log: nothing arrived on COM {com}")


def chassis_words(device):
    """What a run says when it starts the virtual chassis on `device`."""
    return (f"virtual chassis on COM {CHASSIS_COM} ({device}); it prints every command it "
            "receives: 1 forward, 2 back, 3 right, 4 left, 6 speed, 5 stop")
