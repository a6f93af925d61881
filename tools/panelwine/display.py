"""An X display for Wine's windows: the one in $DISPLAY, or a virtual one (Xvfb) of our own."""

import os
import subprocess

from .proc import detached, die_with_parent, end_process, quiet, wait_until

SCREEN = (1280, 1024)


def answers(name):
    """Whether an X server answers on display `name`."""
    return subprocess.run(["xdpyinfo"], env=dict(os.environ, DISPLAY=name),
                          **quiet()).returncode == 0


class Display:
    """The display in $DISPLAY when it answers and `reuse` is set, else an Xvfb started by
    start(), which stop() ends. With `outlive` the Xvfb is not tied to this process: a shell
    script starts it through `python3 -m panelwine display` and stops it itself."""

    def __init__(self, reuse=False):
        self.process = None
        self.name = None
        given = os.environ.get("DISPLAY")
        if reuse and given and answers(given):
            self.name = given

    @property
    def pid(self):
        return self.process.pid if self.process else None

    def start(self, outlive=False):
        if self.name:
            return self
        for n in range(90, 141):
            if os.path.exists(f"/tmp/.X{n}-lock"):
                continue
            # A session of its own: Ctrl+C in a terminal must not take the display away from a
            # panel that is still to be closed properly.
            process = subprocess.Popen(
                ["Xvfb", f":{n}", "-screen", "0", f"{SCREEN[0]}x{SCREEN[1]}x24", "-nolisten",
                 "tcp"], preexec_fn=None if outlive else die_with_parent, **detached())
            if wait_until(lambda: process.poll() is not None or answers(f":{n}"), 10) \
                    and process.poll() is None:
                self.process, self.name = process, f":{n}"
                return self
            process.kill()
            process.wait()
        raise RuntimeError("cannot start a virtual X display (Xvfb)")

    def stop(self):
        if self.process:
            end_process(self.process)
            self.process = None
