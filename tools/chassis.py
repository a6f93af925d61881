#!/usr/bin/env python3
"""The virtual chassis: a pseudo-terminal that stands in for the robot on a COM port.

The panel writes two-byte commands ("1\\n" forward, "2\\n" back, "3\\n" right, "4\\n" left,
"6\\n" speed, "5\\n" stop). The chassis is the other end of a pseudo-terminal pair whose slave
Wine opens as the COM port: it reads every byte that arrives and tells, with a time stamp, which
command it was. Anything that is not one of the six commands is shown as its raw bytes, so a
stray carriage return or a doubled byte is seen at once.

Used on its own it attaches itself to a Wine prefix and prints its log until interrupted:

    tools/chassis.py --prefix build/run-prefix --com 3

The end-to-end tests and tools/run import it for the same pseudo-terminals.
"""

import argparse
import datetime
import fcntl
import os
import pty
import select
import signal
import sys
import termios
import threading
import time

COMMANDS = {
    b"1\n": "forward",
    b"2\n": "back",
    b"3\n": "right",
    b"4\n": "left",
    b"6\n": "speed",
    b"5\n": "stop",
}

# A partial command that sits this long without its line feed is shown as raw bytes.
PARTIAL_FLUSH_SECONDS = 0.3


def show_bytes(data):
    """Raw bytes as the log shows them: hex, and the printable text beside it."""
    hexes = " ".join(f"{b:02x}" for b in data)
    return f"raw {hexes}  {data!r}"


def decode(data):
    """Splits a byte stream into (bytes, meaning) items: commands by name, the rest raw.

    A trailing piece without a line feed is returned as the second value, still undecided."""
    items = []
    rest = bytes(data)
    while b"\n" in rest:
        line, rest = rest.split(b"\n", 1)
        line += b"\n"
        items.append((line, COMMANDS.get(line) or show_bytes(line)))
    return items, rest


class PtyPort:
    """One pseudo-terminal pair. Wine opens `slave_name`; everything written there is kept.

    The slave is raw (no output processing, no echo): with the default line discipline a line
    feed would come out as CR LF and the panel's own bytes could not be checked. `raw=False`
    leaves it in the default (cooked) settings, as a device that nobody has set up yet. The slave
    stays open here too, so that the master keeps working when the panel closes and reopens the
    port.
    """

    def __init__(self, raw=True):
        self.master, self.slave = pty.openpty()
        if raw:
            termios.tcsetattr(self.slave, termios.TCSANOW,
                              raw_settings(termios.tcgetattr(self.slave)))
        os.set_blocking(self.master, False)
        self.slave_name = os.ttyname(self.slave)
        self.received = bytearray()
        self._lock = threading.Lock()

    def poll(self, timeout=0.0):
        """Takes what has arrived, waiting at most `timeout` seconds for the first byte."""
        ready, _, _ = select.select([self.master], [], [], timeout)
        if not ready:
            return b""
        chunks = []
        while True:
            try:
                chunk = os.read(self.master, 4096)
            except BlockingIOError:
                break
            except OSError:  # EIO: no slave open at the moment
                break
            if not chunk:
                break
            chunks.append(chunk)
        data = b"".join(chunks)
        with self._lock:
            self.received += data
        return data

    def wait_for_length(self, length, timeout):
        """Reads until at least `length` bytes have arrived in all, or `timeout` runs out."""
        deadline = time.monotonic() + timeout
        while len(self.received) < length:
            left = deadline - time.monotonic()
            if left <= 0:
                break
            self.poll(min(left, 0.2))
        return bytes(self.received)

    def drain(self):
        """Everything that has arrived so far, after a last look at the master."""
        self.poll(0.0)
        return bytes(self.received)

    def set_software_flow_control(self, on):
        """XON/XOFF on the slave's output, as a device whose defaults have it on: the panel
        reads the settings it finds and keeps them."""
        attrs = termios.tcgetattr(self.slave)
        if on:
            attrs[0] |= termios.IXON
        else:
            attrs[0] &= ~termios.IXON
        termios.tcsetattr(self.slave, termios.TCSANOW, attrs)

    def send(self, data):
        """Bytes from the chassis to the panel's side (XOFF b"\\x13", XON b"\\x11", noise)."""
        os.write(self.master, data)

    def stalled(self):
        """Whether the slave's output is held up (an XOFF is in force): the terminal then has
        no room for a write."""
        _, writable, _ = select.select([], [self.slave], [], 0)
        return not writable

    def close(self):
        for fd in (self.master, self.slave):
            try:
                os.close(fd)
            except OSError:
                pass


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


def terminal_problem(path):
    """None when `path` is a terminal device this process can open for reading and writing,
    else what is wrong with it, in words for the operator."""
    if not os.path.exists(path):
        return f"{path} does not exist"
    if os.path.isdir(path):
        return f"{path} is a directory, not a serial device"
    if not os.access(path, os.R_OK | os.W_OK):
        user = os.environ.get("USER") or "you"
        return (f"{path} cannot be opened for reading and writing: add {user} to its group "
                f"(usually dialout: sudo usermod -aG dialout {user}, then log in again)")
    try:
        fd = os.open(path, os.O_RDWR | os.O_NOCTTY | os.O_NONBLOCK)
    except OSError as e:
        return f"{path} cannot be opened: {e.strerror}"
    try:
        if not os.isatty(fd):
            return f"{path} is not a terminal (a serial device such as /dev/ttyUSB0)"
    finally:
        os.close(fd)
    return None


class RawLine:
    """A serial device made raw for as long as a run uses it, its own settings put back after.

    Under Wine the panel's port settings start from the device's current ones and change only
    the line format and CTS; software flow control left on by the device's defaults would let
    one XOFF byte from the chassis silence every later command, stops included. The device is
    not held open in between: Wine opens and closes it as the panel does, and the settings stay
    with the device."""

    # After the run, how long the bytes still in the device's output queue get to go out before
    # the old settings (flow control, output processing) could hold them up or change them.
    DRAIN_SECONDS = 1.0

    def __init__(self, path):
        self.path = path
        self.saved = None

    def _open(self):
        # Non-blocking: a serial line without carrier would otherwise keep open() waiting.
        return os.open(self.path, os.O_RDWR | os.O_NOCTTY | os.O_NONBLOCK)

    def setup(self):
        fd = self._open()
        try:
            saved = termios.tcgetattr(fd)
            termios.tcsetattr(fd, termios.TCSANOW, raw_settings(saved))
        finally:
            os.close(fd)
        self.saved = saved
        return self

    def restore(self):
        """Puts the settings found at setup back; None, or what went wrong."""
        if self.saved is None:
            return None
        try:
            fd = self._open()
        except OSError as e:
            return f"{self.path}: its settings cannot be restored ({e.strerror})"
        try:
            deadline = time.monotonic() + self.DRAIN_SECONDS
            while time.monotonic() < deadline and output_queued(fd):
                time.sleep(0.02)
            termios.tcsetattr(fd, termios.TCSANOW, self.saved)
        except (OSError, termios.error) as e:
            return f"{self.path}: its settings cannot be restored ({e})"
        finally:
            os.close(fd)
        self.saved = None
        return None


def output_queued(fd):
    """How many bytes written to the terminal `fd` have not gone out yet."""
    try:
        raw = fcntl.ioctl(fd, termios.TIOCOUTQ, b"\0\0\0\0")
    except OSError:
        return 0
    return int.from_bytes(raw, sys.byteorder)


def stamp():
    return datetime.datetime.now().strftime("%H:%M:%S.%f")[:-3]


class ChassisLog:
    """Prints each command as it arrives on any of the given ports, from a thread of its own."""

    def __init__(self, ports, out=sys.stdout):
        self.ports = ports  # {com number: PtyPort}
        self.out = out
        self.lines = []  # (com, bytes, meaning)
        self._pending = {n: b"" for n in ports}
        self._since = {n: 0.0 for n in ports}
        self._stop = threading.Event()
        self._thread = threading.Thread(target=self._run, daemon=True)

    def start(self):
        self._thread.start()
        return self

    def stop(self):
        self._stop.set()
        self._thread.join(timeout=5)
        self._once(0.0)
        for n in self.ports:
            if self._pending[n]:
                self._emit(n, self._pending[n], show_bytes(self._pending[n]))
                self._pending[n] = b""

    def _emit(self, com, data, meaning):
        self.lines.append((com, data, meaning))
        # One write per line, so that lines of other threads never cut into it.
        self.out.write(f"{stamp()}  chassis  COM {com}  {meaning:<8} {data!r}\n")
        self.out.flush()

    def _once(self, timeout):
        fds = {p.master: n for n, p in self.ports.items()}
        ready, _, _ = select.select(list(fds), [], [], timeout)
        now = time.monotonic()
        for fd in ready:
            n = fds[fd]
            data = self.ports[n].poll(0.0)
            if not data:
                continue
            items, rest = decode(self._pending[n] + data)
            for raw, meaning in items:
                self._emit(n, raw, meaning)
            if rest and rest != self._pending[n]:
                self._since[n] = now
            self._pending[n] = rest
        for n in self.ports:
            if self._pending[n] and now - self._since[n] > PARTIAL_FLUSH_SECONDS:
                self._emit(n, self._pending[n], show_bytes(self._pending[n]))
                self._pending[n] = b""

    def _run(self):
        while not self._stop.is_set():
            self._once(0.1)


def main(argv=None):
    sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
    import wine_session  # noqa: E402  (beside this file)

    parser = argparse.ArgumentParser(description=__doc__.split("\n\n")[0])
    parser.add_argument("--prefix", required=True, help="the Wine prefix to attach to")
    parser.add_argument("--com", type=int, action="append", default=[],
                        help="COM port number (1 to 20) to stand on; may be repeated")
    args = parser.parse_args(argv)
    coms = args.com or [3]
    for n in coms:
        if not 1 <= n <= 20:
            parser.error(f"COM {n}: the panel offers COM 1 to COM 20")
    wine = wine_session.Wine(os.path.abspath(args.prefix))
    ports = {n: PtyPort() for n in coms}
    for n, port in ports.items():
        wine.attach_port(n, port.slave_name)
        print(f"chassis on COM {n}: {port.slave_name}", flush=True)
    log = ChassisLog(ports).start()
    stop = threading.Event()
    signal.signal(signal.SIGINT, lambda *_: stop.set())
    signal.signal(signal.SIGTERM, lambda *_: stop.set())
    stop.wait()
    log.stop()
    for n, port in ports.items():
        wine.detach_port(n)
        port.close()
    return 0


if __name__ == "__main__":
    sys.exit(main())
