"""Pseudo-terminals standing in for serial devices, and real devices made raw for a run.

The panel writes to a COM port that Wine opens as a terminal device. In the tools and tests the
device is the slave side of a pseudo-terminal pair and the chassis is its master side, which
reads every byte the panel writes and can talk back (an XOFF, noise), stall, hang up and be
plugged in again. A real device (a USB serial adapter) is set raw for the run and gets its own
settings back afterwards.
"""

import errno
import fcntl
import os
import select
import subprocess
import sys
import termios
import threading
import time

from .testbed import end_process, open_pty, raw_settings

XOFF = b"\x13"
XON = b"\x11"


class PtyPort:
    """One pseudo-terminal pair: Wine opens `slave_name` as the device, and everything that
    arrives on the master side is kept in `received` (and appended to `log_path` if given).

    - raw, settings: how the slave is set up at every plug (testbed.open_pty).
    - hold: a small process of its own session takes the slave as its controlling terminal.
      The wineserver opens devices for its programs, and a session leader without a terminal
      that opens one takes it as its own; a hang-up would then signal the wineserver (a debug
      build of it answers with a dump of every object). A terminal that controls another
      session already is not taken, and the hang-up ends the holder instead.

    The slave stays open here too: the master keeps working while the panel closes and reopens
    the port, and the slave's settings outlive the panel's handles.
    """

    def __init__(self, raw=True, settings=None, hold=False, log_path=None):
        self.raw = raw
        self.settings = settings
        self.hold = hold
        self.log_path = log_path
        self.received = bytearray()
        self.master = self.slave = None
        self.slave_name = None
        self.holder = None
        self.reading = True  # False while stalled
        self.filler = 0  # bytes of a stall still to be dropped from what the master reads
        self._lock = threading.Lock()
        if log_path:
            open(log_path, "wb").close()
        self.plug()

    # --- the device comes and goes ------------------------------------------------------------

    def plug(self):
        """A new pseudo-terminal pair (its slave has a new name: point the COM port at it)."""
        self.master, self.slave, self.slave_name = open_pty(self.raw, self.settings)
        if self.hold:
            self._hold_terminal()
        return self

    def _hold_terminal(self):
        self.holder = subprocess.Popen(
            [sys.executable, "-c",
             "import os, signal, sys\n"
             "os.open(sys.argv[1], os.O_RDWR)\n"
             "print(flush=True)\n"
             "signal.pause()\n", self.slave_name],
            stdout=subprocess.PIPE, stdin=subprocess.DEVNULL, start_new_session=True)
        self.holder.stdout.readline()  # it has the terminal now
        self.holder.stdout.close()

    def hangup(self):
        """The device's other end goes away: the master closes, after a last read."""
        self.poll(0.0)
        for fd in (self.master, self.slave):
            if fd is not None:
                os.close(fd)
        self.master = self.slave = None
        if self.holder is not None:
            end_process(self.holder)
            self.holder = None

    def replug(self):
        self.hangup()
        return self.plug()

    def close(self):
        self.hangup()

    # --- what the panel wrote -----------------------------------------------------------------

    def poll(self, timeout=0.0):
        """Takes what has arrived, waiting at most `timeout` seconds for the first byte; returns
        it. Nothing is taken while the port is stalled."""
        if self.master is None or not self.reading:
            return b""
        ready, _, _ = select.select([self.master], [], [], timeout)
        if not ready:
            return b""
        chunks = []
        while True:
            try:
                chunk = os.read(self.master, 4096)
            except BlockingIOError:
                break
            except OSError as e:
                if e.errno == errno.EIO:  # no slave open at the moment
                    break
                raise
            if not chunk:
                break
            chunks.append(chunk)
        data = b"".join(chunks)
        dropped = min(self.filler, len(data))
        self.filler -= dropped
        data = data[dropped:]
        if data:
            with self._lock:
                self.received += data
            if self.log_path:
                with open(self.log_path, "ab") as f:
                    f.write(data)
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

    def drain(self, quiet_seconds=0.0):
        """Everything that has arrived so far; with `quiet_seconds`, once the line has been
        silent that long."""
        quiet_since = time.monotonic()
        self.poll(0.0)
        while time.monotonic() - quiet_since < quiet_seconds:
            if self.master is None or not self.reading:
                time.sleep(0.01)  # nothing can come: the time still passes
            elif self.poll(0.01):
                quiet_since = time.monotonic()
        return bytes(self.received)

    # --- the chassis talks back ---------------------------------------------------------------

    def send(self, data):
        """Bytes from the chassis to the panel's side (an XOFF, an XON, noise)."""
        os.write(self.master, data)

    def set_software_flow_control(self, on):
        """XON/XOFF on the slave's output, as a device whose defaults have it on."""
        attrs = termios.tcgetattr(self.slave)
        if on:
            attrs[0] |= termios.IXON
        else:
            attrs[0] &= ~termios.IXON
        termios.tcsetattr(self.slave, termios.TCSANOW, attrs)

    def set_speed(self, speed):
        """Another program changes the line's speed (a termios constant such as termios.B9600)
        behind the back of whoever has the port open; only an open that configures the port
        sets the panel's speed again."""
        attrs = termios.tcgetattr(self.slave)
        attrs[4] = attrs[5] = speed
        termios.tcsetattr(self.slave, termios.TCSANOW, attrs)

    def speed(self):
        """The line's output speed as a termios constant, or None while hung up."""
        return None if self.slave is None else termios.tcgetattr(self.slave)[5]

    def write_blocked(self):
        """Whether a write to the device would wait now (an XOFF in force, or a full buffer)."""
        _, writable, _ = select.select([], [self.slave], [], 0)
        return not writable

    def stall(self):
        """Stops reading and fills the terminal's buffer from the slave side, so that nothing
        more can be written; returns how many filler bytes it took."""
        self.poll(0.0)
        self.reading = False
        os.set_blocking(self.slave, False)
        filled = 0
        try:
            # The terminal moves what it holds on to the master's read buffer behind the
            # writer's back, which makes room again; fill until a pause makes none. Large
            # writes first, then single bytes: a terminal that reports itself not writable may
            # still take a few bytes, and a two-byte command must find no room at all.
            while True:
                before = filled
                for size in (4096, 1):
                    while True:
                        try:
                            filled += os.write(self.slave, b"\xff" * size)
                        except BlockingIOError:
                            break
                if filled == before:
                    break
                time.sleep(0.2)
        finally:
            os.set_blocking(self.slave, True)
        self.filler += filled
        return filled

    def resume(self):
        """Reads again: the filler is dropped, what came after it is kept as usual."""
        self.reading = True
        self.poll(0.0)

    def line_settings(self):
        """The slave's settings as termios.tcgetattr gives them, or None while hung up."""
        return None if self.slave is None else termios.tcgetattr(self.slave)


def terminal_problem(path):
    """None when `path` is a terminal device this process can open for reading and writing and
    no other program holds, else what is wrong with it, in words for the operator."""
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
        if e.errno == errno.EBUSY:  # opened exclusively (TIOCEXCL) by another program
            return held_words(path)
        return f"{path} cannot be opened: {e.strerror}"
    try:
        if not os.isatty(fd):
            return f"{path} is not a terminal (a serial device such as /dev/ttyUSB0)"
        # Serial programs (the native panel among them) lock the device they use; the lock is
        # only tried here, and goes with the descriptor.
        try:
            fcntl.flock(fd, fcntl.LOCK_EX | fcntl.LOCK_NB)
        except BlockingIOError:
            return held_words(path)
    finally:
        os.close(fd)
    return None


def held_words(path):
    """That another program holds the device, and which, as far as /proc shows it."""
    holders = locking(path) or opening(path)
    who = ", ".join(f"{name} (pid {pid})" for pid, name in holders) or "another program"
    return f"{path} is in use by {who}: end that program first, or choose another device"


def locking(path):
    """[(pid, program name)] of the processes that hold a lock on `path` (/proc/locks names
    the file by its file system's device and its inode)."""
    st = os.stat(path)
    where = f"{os.major(st.st_dev):02x}:{os.minor(st.st_dev):02x}:{st.st_ino}"
    pids = set()
    try:
        with open("/proc/locks") as locks:
            for line in locks:
                fields = line.split()
                # "1: FLOCK  ADVISORY  WRITE 4242 00:18:4 0 EOF"; a waiter's line has "->".
                if len(fields) >= 6 and fields[1] != "->" and fields[5] == where:
                    pids.add(int(fields[4]))
    except (OSError, ValueError):
        return []
    return sorted((pid, program_name(pid)) for pid in pids if pid != os.getpid())


def opening(path):
    """[(pid, program name)] of the other processes that have `path` open."""
    target = os.path.realpath(path)
    found = []
    for entry in os.listdir("/proc"):
        if not entry.isdigit() or int(entry) == os.getpid():
            continue
        try:
            fds = os.listdir(f"/proc/{entry}/fd")
            if any(os.readlink(f"/proc/{entry}/fd/{fd}") == target for fd in fds):
                found.append((int(entry), program_name(int(entry))))
        except OSError:  # gone meanwhile, or not ours to look at
            continue
    return sorted(found)


def program_name(pid):
    try:
        with open(f"/proc/{pid}/comm") as comm:
            return comm.read().strip()
    except OSError:
        return "a program that has ended"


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
