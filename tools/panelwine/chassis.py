"""The virtual chassis' log: every command that arrives on its ports, with a time stamp and what
it means — "1\\n" forward, "2\\n" back, "3\\n" right, "4\\n" left, "6\\n" speed, "5\\n" stop.
Anything else is shown as its raw bytes, so a stray carriage return or a doubled byte is seen at
once."""

import datetime
import select
import sys
import threading
import time

from . import panel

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
        items.append((line, panel.COMMANDS.get(line) or show_bytes(line)))
    return items, rest


def stamp():
    return datetime.datetime.now().strftime("%H:%M:%S.%f")[:-3]


class ChassisLog:
    """Prints each command as it arrives on any of the given ports ({com number: PtyPort}),
    from a thread of its own; `lines` keeps (com, bytes, meaning) of each. Each listener is
    called as listener(com, bytes, meaning, t) when a command arrives, t on time.monotonic()'s
    clock (the chassis window drives by it)."""

    def __init__(self, ports, out=sys.stdout, listeners=()):
        self.ports = ports
        self.out = out
        self.listeners = list(listeners)
        self.lines = []
        self._pending = {n: b"" for n in ports}
        self._since = {n: 0.0 for n in ports}
        self._stop = threading.Event()
        self._thread = threading.Thread(target=self._run, daemon=True)

    def start(self):
        self._thread.start()
        return self

    def stop(self):
        self._stop.set()
        if self._thread.is_alive():
            self._thread.join(timeout=5)
        self._once(0.0)
        for n in self.ports:
            if self._pending[n]:
                self._emit(n, self._pending[n], show_bytes(self._pending[n]))
                self._pending[n] = b""

    def _emit(self, com, data, meaning):
        self.lines.append((com, data, meaning))
        t = time.monotonic()
        for listener in self.listeners:
            listener(com, data, meaning, t)
        # One write per line, so that lines of other threads never cut into it. A terminal that
        # has hung up takes nothing; the log is still kept.
        try:
            self.out.write(f"{stamp()}  chassis  COM {com}  {meaning:<8} {data!r}\n")
            self.out.flush()
        except OSError:
            pass

    def _once(self, timeout):
        fds = {p.master: n for n, p in self.ports.items() if p.master is not None}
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
