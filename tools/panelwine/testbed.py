"""What every run and test of the panel stands on, made one way for all of them: a virtual X
display, a pseudo-terminal pair, and ending a process by its id.

tools/run (both programs), tools/test and tools/bench (through tools/lib.sh), the end-to-end
suites, the benchmarks and the in-process GTK tests (which ctest starts through
`python3 -m panelwine on-display`, __main__.py) all come here, so a display is started, a line
made raw and a process ended in one way only.

    Display        the display in $DISPLAY when asked to reuse one that answers, else an Xvfb of
                   its own on a free display number
    open_pty       a pseudo-terminal pair, its slave raw unless asked otherwise
    end_process    SIGTERM, a wait, then SIGKILL: for a child (Popen) or any process by its id
    on_display     a command on a display of its own (and a spare one that it may take away)
"""

import os
import select
import signal
import subprocess
import termios
import time

from .proc import detached, die_with_parent, quiet, wait_until

SCREEN = (1280, 1024)
# How long a process asked to end (SIGTERM) gets before it is killed.
END_SECONDS = 10


# --- the X display ------------------------------------------------------------------------------

def answers(name):
    """Whether an X server answers on display `name`."""
    return subprocess.run(["xdpyinfo"], env=dict(os.environ, DISPLAY=name),
                          **quiet()).returncode == 0


class Display:
    """With `reuse`, the display in $DISPLAY when it answers (start() and stop() then leave it
    alone); else an Xvfb of its own, without a window manager, which start() starts and stop()
    ends.

    The Xvfb picks a free display number itself (-displayfd), so that two started at the same
    moment (two runs, two test suites of two people on one machine) never end up sharing one.
    It runs in a session of its own: Ctrl+C in a terminal must not take the display away from a
    panel that is still to be closed properly. It ends with the process that started it, however
    that ends, unless start() is told it is to `outlive` it (a shell script starts it through
    `python3 -m panelwine display` and ends it itself)."""

    def __init__(self, reuse=False, size=SCREEN):
        self.process = None
        self.name = None
        self.size = size
        given = os.environ.get("DISPLAY")
        if reuse and given and answers(given):
            self.name = given

    @property
    def pid(self):
        return self.process.pid if self.process else None

    def start(self, outlive=False, timeout=20):
        if self.name:
            return self
        read, write = os.pipe()
        process = subprocess.Popen(
            # -noreset: the server would start over whenever its last client leaves, and a
            # client connecting in that moment (xdotool between two panels) would find none.
            ["Xvfb", "-displayfd", str(write), "-screen", "0",
             f"{self.size[0]}x{self.size[1]}x24", "-nolisten", "tcp", "-noreset"],
            pass_fds=(write,), preexec_fn=None if outlive else die_with_parent, **detached())
        os.close(write)
        number = b""
        deadline = time.monotonic() + timeout
        try:
            # Xvfb writes the number it took, then a line end, once it accepts clients.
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
            end_process(process)
            raise RuntimeError("cannot start a virtual X display (Xvfb)")
        self.process, self.name = process, ":" + number.strip().decode()
        return self

    def stop(self):
        if self.process:
            end_process(self.process)
            self.process = None


# --- the pseudo-terminal ------------------------------------------------------------------------

def raw_settings(attrs):
    """The terminal settings `attrs` (as termios.tcgetattr gives them) made raw: bytes pass as
    they are in both directions, with no software (XON/XOFF) or hardware (RTS/CTS) flow
    control, no echo, no line editing or signals, 8 data bits, no parity, modem lines ignored.
    The speed is left as it is."""
    iflag, oflag, cflag, lflag, ispeed, ospeed, cc = attrs
    iflag &= ~(termios.IGNBRK | termios.BRKINT | termios.PARMRK | termios.ISTRIP | termios.INLCR
               | termios.IGNCR | termios.ICRNL | termios.INPCK | termios.IXON | termios.IXOFF
               | termios.IXANY)
    oflag &= ~termios.OPOST
    lflag &= ~(termios.ECHO | termios.ECHONL | termios.ICANON | termios.ISIG | termios.IEXTEN)
    cflag &= ~(termios.CSIZE | termios.PARENB | termios.CRTSCTS)
    cflag |= termios.CS8 | termios.CREAD | termios.CLOCAL
    cc = list(cc)
    cc[termios.VMIN] = 1
    cc[termios.VTIME] = 0
    return [iflag, oflag, cflag, lflag, ispeed, ospeed, cc]


def open_pty(raw=True, settings=None):
    """A new pseudo-terminal pair: (master, slave, the slave's name). The slave is raw
    (raw_settings): with the line discipline's defaults a line feed would come out as CR LF and
    the panel's own bytes could not be checked; `raw=False` leaves those defaults, as a device
    nobody has set up yet. `settings` changes the slave's settings further. The master does not
    block."""
    master, slave = os.openpty()
    attrs = termios.tcgetattr(slave)
    if raw:
        attrs = raw_settings(attrs)
    if settings:
        attrs = settings(attrs)
    termios.tcsetattr(slave, termios.TCSANOW, attrs)
    os.set_blocking(master, False)
    return master, slave, os.ttyname(slave)


# --- ending a process ---------------------------------------------------------------------------

def end_process(process, timeout=END_SECONDS):
    """Asks a process to end (SIGTERM) and kills it (SIGKILL) when it has not ended `timeout`
    seconds later. `process` is a child (subprocess.Popen), which is also reaped, or the id of
    any process of ours (a child's zombie counts as ended)."""
    if isinstance(process, subprocess.Popen):
        if process.poll() is not None:
            return
        process.terminate()
        try:
            process.wait(timeout=timeout)
        except subprocess.TimeoutExpired:
            process.kill()
            process.wait()
        return
    if not _signal(process, signal.SIGTERM):
        return
    if not wait_until(lambda: not _running(process), timeout, step=0.05):
        _signal(process, signal.SIGKILL)


def _signal(pid, signum):
    try:
        os.kill(pid, signum)
        return True
    except ProcessLookupError:
        return False


def _running(pid):
    """Whether `pid` still runs: it exists and is not a zombie waiting for its parent."""
    try:
        with open(f"/proc/{pid}/stat") as f:
            # "pid (name) state ...": the name may hold spaces and parentheses.
            return f.read().rpartition(")")[2].split()[0] != "Z"
    except (OSError, IndexError):
        return False


# --- a command on a display of its own ----------------------------------------------------------

SPARE_DISPLAY = "PANEL_SPARE_DISPLAY"
SPARE_DISPLAY_PID = "PANEL_SPARE_DISPLAY_PID"


def on_display(command, spare=False):
    """Runs `command` with DISPLAY set to an Xvfb of its own, so that its windows, pointer and
    keyboard focus are its own whatever else runs at the same time; the display goes when the
    command ends. With `spare`, a second display is named in $PANEL_SPARE_DISPLAY and its server's
    id in $PANEL_SPARE_DISPLAY_PID, for a test that takes a display away under a program. SIGTERM,
    SIGINT and SIGHUP are handed on to the command. Returns its exit status (128 + the signal
    when a signal ended it)."""
    displays = []
    child = None

    def hand_on(signum, _frame):
        if child and child.poll() is None:
            child.send_signal(signum)

    watched = (signal.SIGTERM, signal.SIGINT, signal.SIGHUP)
    before = {signum: signal.signal(signum, hand_on) for signum in watched}
    try:
        env = dict(os.environ)
        displays.append(Display().start())
        env["DISPLAY"] = displays[0].name
        if spare:
            displays.append(Display().start())
            env[SPARE_DISPLAY] = displays[1].name
            env[SPARE_DISPLAY_PID] = str(displays[1].pid)
        child = subprocess.Popen(command, env=env)
        code = child.wait()
        return code if code >= 0 else 128 - code
    finally:
        if child and child.poll() is None:
            end_process(child)
        for display in displays:
            display.stop()
        for signum, handler in before.items():
            signal.signal(signum, handler)
