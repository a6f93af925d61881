#!/usr/bin/env python3
"""The native panel's figures, measured from outside as the Windows program's are: every
comparison a ratio of two programs measured alternately in the same run, on a display of the
benchmark's own, the programs and the X server pinned to one core and the benchmark with its
pseudo-terminal reader to another.

    native_bench.py --build DIR [--starts N] [--presses N] [--press-sessions N] [--cpus A,B]

DIR is a tree configured as the shipped one (tools/build's build/linux) with the benchmarks
(PANEL_BUILD_BENCH): bin/panel, bin/panel-error-box and bench/native_*. Prints a table and, as
its last line, "native-figures: key=value ...":
  native_startup_floor_ratio  start to ready on a display used before, panel / reference
  native_startup_cold_ratio   the same, each start on an X server of its own
  native_rss_floor_ratio      resident memory at ready, panel / reference (used display)
  native_rss_cold_ratio       the same on new X servers
  native_press_cpu_ratio      CPU time per press and release, panel / a GTK button writing to a
                              pty and showing the command in an echo field like the panel's,
                              the two running side by side; medians of blocks of presses
                              pooled over sessions of new processes
  native_replies_per_command  blocking round trips to the X server per command (press or
                              release) of the panel in the same blocks; the floor's is printed
                              beside it
  native_idle_syscalls        system calls of the ready panel in 10 s
  native_bytes                bin/panel as shipped
  native_error_box_bytes      bin/panel-error-box as shipped
"Ready" is the window mapped, its first frame drawn and no thread of the program busy for 50 ms
(bench/native/start_watch.c). The reference is the panel's nine widgets written straight on GTK
3 (bench/native/reference_panel.c); the minimal program one empty window (information).
gtkterm and cutecom, where installed, are started the same way, for information.
"""

import argparse
import os
import shutil
import signal
import statistics
import subprocess
import sys
import tempfile
import threading
import time

HERE = os.path.dirname(os.path.abspath(__file__))
ROOT = os.path.dirname(os.path.dirname(HERE))
sys.path.insert(0, os.path.join(ROOT, "tools"))
sys.path.insert(0, os.path.dirname(HERE))

import goals  # noqa: E402  (bench/goals.py)
from panelwine import native  # noqa: E402
from panelwine.native import LAYOUT  # noqa: E402
from panelwine.pty import PtyPort  # noqa: E402
from panelwine.testbed import Display  # noqa: E402


class Bench:
    def __init__(self, build, cpus):
        self.build = os.path.abspath(build)
        self.cpus = cpus
        self.pin = ["taskset", "-c", str(cpus[0])] if cpus else []
        self.program = {
            "panel": [os.path.join(self.build, "bin", "panel")],
            "reference": [self.bench("native_reference_panel")],
            "minimal": [self.bench("native_minimal_window")],
        }
        for peer in ("gtkterm", "cutecom"):
            if shutil.which(peer):
                self.program[peer] = [shutil.which(peer)]
        self.config = native.PortFolder(keep_yours=False)
        self.env = dict(os.environ, LC_ALL="C.UTF-8", XDG_CONFIG_HOME=self.config.path)
        # What the user may have set for GTK would be measured too.
        for name in ("GDK_GL", "GTK_THEME", "GDK_BACKEND", "GTK_MODULES"):
            self.env.pop(name, None)

    def bench(self, name):
        return os.path.join(self.build, "bench", name)

    def display(self):
        """An X server of its own, on the programs' core. It keeps running between clients
        (testbed.Display starts it with -noreset): a used display keeps what the programs before
        left there, and no start finds it resetting."""
        d = Display().start()
        if self.pin:
            subprocess.run(["taskset", "-p", "-c", str(self.cpus[0]), str(d.pid)],
                           check=True, capture_output=True)
        return d

    def start(self, name, display, keep=False, env=None, args=()):
        """Starts a program and waits until it is ready: (ms, rss_kb, pid) or None."""
        command = [self.bench("native_start_watch"), *(["--keep"] if keep else []),
                   *self.pin, *self.program[name], *args]
        run_env = dict(env or self.env, DISPLAY=display.name)
        run = subprocess.run(command, env=run_env, capture_output=True, text=True, timeout=60)
        out = run.stdout + run.stderr
        for line in out.splitlines():
            if line.startswith("ready "):
                d = dict(kv.split("=", 1) for kv in line.split()[1:])
                return float(d["ms"]), int(d["rss_kb"]), int(d["pid"])
        print("bench: %s: %s" % (name, out.strip() or "no output"), file=sys.stderr)
        return None

    # --- start-up and memory -------------------------------------------------------------------

    def startups(self, rounds, cold):
        """Per round, {name: (ms, rss_kb)}; the order of the programs turns each round."""
        names = ["panel", "reference", "minimal"]
        peers = [n for n in ("gtkterm", "cutecom") if n in self.program]
        results = []
        shared = None
        if not cold:
            shared = self.display()
            # A display some GTK program has used before.
            self.start("minimal", shared)
        try:
            for r in range(rounds):
                order = names[r % 3:] + names[:r % 3] + peers
                got = {}
                for name in order:
                    d = self.display() if cold else shared
                    try:
                        result = self.start(name, d)
                    finally:
                        if cold:
                            d.stop()
                    if result:
                        got[name] = result[:2]
                results.append(got)
        finally:
            if shared:
                shared.stop()
        return results

    # --- presses -------------------------------------------------------------------------------

    def schedstat_ns(self, pid):
        total = 0
        for task in os.listdir(f"/proc/{pid}/task"):
            try:
                with open(f"/proc/{pid}/task/{task}/schedstat") as f:
                    total += int(f.read().split()[0])
            except OSError:
                pass
        return total

    def xdo(self, display, *args):
        subprocess.run(["xdotool", *args], env=dict(self.env, DISPLAY=display.name),
                       check=True, capture_output=True, timeout=120)

    # The press floor's window stands beside the panel's, so that both can run at once.
    FLOOR_X = 500

    PRESS_BLOCK = 10
    PRESS_PAUSE = 0.03  # seconds between a press and its release, and after the release
    SETTLE = 0.5  # seconds a program is left alone after the pointer came to it

    def press_session(self, display, presses, port, block=PRESS_BLOCK):
        """{name: ([CPU ns per press and release of each block], [blocking replies of each
        block], commands in a block)} of the panel and the press floor, running side by side:
        the presses go to one and then the other in blocks of `block`, so that whatever else the
        machine does in the meantime falls on both alike. The pointer moves to a program's
        button and the program gets the keyboard's focus before its block, and both rest before
        the block is measured, so the crossing and focus events are counted in neither."""
        counters = {}
        pids = {}
        try:
            for name, args in (("panel", []),
                               ("press_floor", [port.slave_name, str(self.FLOOR_X)])):
                counter = tempfile.NamedTemporaryFile(prefix="panel-bench-replies-",
                                                      delete=False)
                counter.write(b"\0" * 8)
                counter.close()
                counters[name] = counter.name
                env = dict(self.env, PANEL_BENCH_REPLIES=counter.name,
                           LD_PRELOAD=self.bench("libnative_reply_count.so"))
                started = self.start(name, display, keep=True, env=env, args=args)
                if not started:
                    raise RuntimeError(f"{name} did not start")
                pids[name] = started[2]
            left, top, width, height = LAYOUT["ForwardButton"]
            button = {"panel": (left + width // 2, top + height // 2),
                      "press_floor": (self.FLOOR_X + left + width // 2, top + height // 2)}
            # There is no window manager to give a window the keyboard's focus when it is
            # clicked (and the panel takes it when it starts, for good): the bench gives it to
            # the program it presses, as the click would under a window manager, so that both
            # draw their pressed button as the focused one.
            windows = {name: self.window_of(display, pid) for name, pid in pids.items()}

            def come_to(name, settle):
                x, y = button[name]
                self.xdo(display, "mousemove", str(x), str(y), "windowfocus", "--sync",
                         windows[name], "sleep", str(settle))

            # COM 3 chosen in the panel from the keyboard, the list given the focus with a
            # click. The floor has no list to choose a port in: a key it ignores puts it where
            # the panel's keys put the panel (GTK shows the focus once a key has been used, and
            # each then draws the focus outline of the button it presses).
            come_to("panel", 0.3)
            lx, ly, lw, lh = LAYOUT["PortList"]
            self.xdo(display, "mousemove", str(lx + lw // 2), str(ly + lh // 2), "click", "1",
                     "sleep", "0.5", "key", "Escape", "sleep", "0.3", "key", "Home", "Down",
                     "Down", "Down", "sleep", "0.5")
            come_to("press_floor", 0.3)
            self.xdo(display, "key", "Escape", "sleep", "0.3")
            for name in pids:
                come_to(name, 0.3)
                self.xdo(display, "mousedown", "1", "sleep", "0.1", "mouseup", "1", "sleep", "0.5")
            before = len(port.drain(0.2))
            cpu = {name: [] for name in pids}
            replies = {name: [] for name in pids}
            pause = str(self.PRESS_PAUSE)
            cycle = ["mousedown", "1", "sleep", pause, "mouseup", "1", "sleep", pause]
            done = 0
            order = list(pids)
            while done < presses:
                n = min(block, presses - done)
                # Each goes first in turn.
                order.reverse()
                for name in order:
                    come_to(name, self.SETTLE)
                    cpu0 = self.schedstat_ns(pids[name])
                    replies0 = self.read_counter(counters[name])
                    self.xdo(display, *(cycle * n), "sleep", "0.2")
                    cpu[name].append((self.schedstat_ns(pids[name]) - cpu0) / n)
                    replies[name].append(self.read_counter(counters[name]) - replies0)
                done += n
            got = port.drain(0.3)[before:]
            if got != b"1\n5\n" * (2 * presses):
                raise RuntimeError(f"the port received {len(got)} bytes, expected "
                                   f"{8 * presses}: {got[:40]!r}")
            return {name: (cpu[name], replies[name]) for name in pids}
        finally:
            for pid in pids.values():
                os.kill(pid, signal.SIGKILL)
                try:
                    os.waitpid(pid, 0)
                except ChildProcessError:
                    pass
            for path in counters.values():
                os.unlink(path)

    def window_of(self, display, pid):
        """The X window id of a program's shown top-level window."""
        found = subprocess.run(["xdotool", "search", "--onlyvisible", "--pid", str(pid)],
                               env=dict(self.env, DISPLAY=display.name), capture_output=True,
                               text=True, timeout=60).stdout.split()
        if len(found) != 1:
            raise RuntimeError(f"expected one shown window of process {pid}, found {found}")
        return found[0]

    @staticmethod
    def read_counter(path):
        with open(path, "rb") as f:
            return int.from_bytes(f.read(8), "little")

    # --- idle ----------------------------------------------------------------------------------

    def idle_syscalls(self, display, seconds=10):
        """{system call: count} of the ready panel over `seconds`. The pointer rests outside
        its window, as the presses before left it over a button: a window mapped under the
        pointer is told so after its first frame, which is the pointer's doing, not idling."""
        self.xdo(display, "mousemove", "1200", "1000")
        started = self.start("panel", display, keep=True)
        if not started:
            return None
        pid = started[2]
        try:
            with tempfile.NamedTemporaryFile(prefix="panel-bench-strace-", mode="r") as log:
                strace = subprocess.Popen(["strace", "-f", "-c", "-o", log.name, "-p", str(pid)],
                                          stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
                time.sleep(seconds)
                strace.send_signal(signal.SIGINT)
                strace.wait(timeout=30)
                # Columns: % time, seconds, usecs/call, calls, [errors,] name. The poll each
                # thread was waiting in when strace came is restarted once: strace's own doing.
                calls = {}
                for line in log.read().splitlines():
                    parts = line.split()
                    if len(parts) >= 5 and parts[3].isdigit() and parts[-1] not in (
                            "total", "restart_syscall"):
                        calls[parts[-1]] = int(parts[3])
                return calls
        finally:
            os.kill(pid, signal.SIGKILL)
            try:
                os.waitpid(pid, 0)
            except ChildProcessError:
                pass


def median_ratio(rounds, what, over, index):
    values = [r[what][index] / r[over][index] for r in rounds if what in r and over in r]
    return statistics.median(values) if values else float("nan")


def median_of(rounds, name, index):
    values = [r[name][index] for r in rounds if name in r]
    return statistics.median(values) if values else float("nan")


def main():
    parser = argparse.ArgumentParser(description=__doc__.split("\n\n")[0])
    parser.add_argument("--build", required=True)
    parser.add_argument("--starts", type=int, default=40)
    parser.add_argument("--presses", type=int, default=20, help="presses of each, per session")
    parser.add_argument("--press-sessions", type=int, default=20)
    parser.add_argument("--cpus", default="")
    parser.add_argument("--strict", action="store_true",
                        help="exit with status 1 when a figure misses its goal")
    args = parser.parse_args()
    if args.presses <= 0 or args.presses % Bench.PRESS_BLOCK:
        parser.error("--presses must be a positive multiple of %d" % Bench.PRESS_BLOCK)
    cpus = [int(c) for c in args.cpus.split(",") if c] if args.cpus else []
    bench = Bench(args.build, cpus)
    bench.program["press_floor"] = [bench.bench("native_press_floor")]
    port = PtyPort()
    bench.config.link(3, port.slave_name)
    try:
        print("bench: native start-up on a used display, %d rounds" % args.starts,
              file=sys.stderr)
        warm = bench.startups(args.starts, cold=False)
        print("bench: native start-up on new X servers, %d rounds" % args.starts,
              file=sys.stderr)
        cold = bench.startups(args.starts, cold=True)

        print("bench: native presses, %d sessions of %d each" % (args.press_sessions,
                                                                 args.presses), file=sys.stderr)
        display = bench.display()
        try:
            bench.start("minimal", display)
            # A process's cost per press depends on where its code and data fell in memory at
            # its start, by some percent either way from one start to the next, and stays so
            # while it runs: many short sessions of new processes, their blocks pooled, measure
            # the programs rather than two starts of them.
            press_rounds = [bench.press_session(display, args.presses, port)
                             for _ in range(args.press_sessions)]
            print("bench: native idle system calls (10 s)", file=sys.stderr)
            idle = bench.idle_syscalls(display)
        finally:
            display.stop()
    finally:
        port.close()
        bench.config.remove()

    panel_bytes = os.path.getsize(os.path.join(bench.build, "bin", "panel"))
    box_bytes = os.path.getsize(os.path.join(bench.build, "bin", "panel-error-box"))
    press_cpu = {name: statistics.median(cpu for r in press_rounds for cpu in r[name][0])
                 for name in ("panel", "press_floor")}
    press_replies = {name: sum(sum(r[name][1]) for r in press_rounds) /
                     (2 * args.presses * len(press_rounds)) for name in ("panel", "press_floor")}
    figures = {
        "native_startup_floor_ratio": median_ratio(warm, "panel", "reference", 0),
        "native_startup_cold_ratio": median_ratio(cold, "panel", "reference", 0),
        "native_rss_floor_ratio": median_ratio(warm, "panel", "reference", 1),
        "native_rss_cold_ratio": median_ratio(cold, "panel", "reference", 1),
        # A block now and then costs several times the others, in either program (whatever else
        # the machine ran then): the median block is the press's cost.
        "native_press_cpu_ratio": press_cpu["panel"] / press_cpu["press_floor"],
        "native_replies_per_command": press_replies["panel"],
        "native_idle_syscalls": sum(idle.values()) if idle is not None else None,
        "native_bytes": panel_bytes,
        "native_error_box_bytes": box_bytes,
    }
    floor_replies = press_replies["press_floor"]
    missed = goals.misses(figures, goals.NATIVE_GOALS)
    if not floor_replies >= figures["native_replies_per_command"]:
        missed.append(("native_replies_per_command", figures["native_replies_per_command"],
                       round(floor_replies, 3)))
    missed_names = {m[0] for m in missed}

    def ms(rounds, name):
        return "%.1f" % median_of(rounds, name, 0)

    def mb(rounds, name):
        return "%.1f" % (median_of(rounds, name, 1) / 1024)

    rows = [
        ("ready, used display: panel / reference / minimal",
         "%s / %s / %s ms" % (ms(warm, "panel"), ms(warm, "reference"), ms(warm, "minimal")),
         "medians of %d rounds" % len(warm)),
        ("ready, new X server: panel / reference / minimal",
         "%s / %s / %s ms" % (ms(cold, "panel"), ms(cold, "reference"), ms(cold, "minimal")),
         ""),
        ("RSS at ready, used display",
         "%s / %s / %s MB" % (mb(warm, "panel"), mb(warm, "reference"), mb(warm, "minimal")),
         "panel / reference / minimal"),
        ("RSS at ready, new X server",
         "%s / %s / %s MB" % (mb(cold, "panel"), mb(cold, "reference"), mb(cold, "minimal")),
         ""),
        ("CPU per press + release: panel / floor", "%.2f / %.2f ms" % (
            press_cpu["panel"] / 1e6, press_cpu["press_floor"] / 1e6),
         "median of %d blocks of %d each, side by side, %d sessions" % (
             sum(len(r["panel"][0]) for r in press_rounds), bench.PRESS_BLOCK,
             len(press_rounds))),
        ("blocking X replies per command: panel / floor", "%.2f / %.2f" % (
            figures["native_replies_per_command"], floor_replies),
         "%d commands each" % (2 * args.presses * len(press_rounds))),
        ("system calls of the idle panel (10 s)",
         ", ".join("%s %d" % kv for kv in sorted((idle or {}).items())) or "none", ""),
    ]
    for name, value in figures.items():
        goal = goals.NATIVE_GOALS.get(name, "the floor's %.3f" % floor_replies)
        rows.append((name, goals.shown(value), "goal <= %s%s" % (
            goal, "  " + goals.MARK if name in missed_names else "")))
    peers = [n for n in ("gtkterm", "cutecom") if n in bench.program]
    for peer in ("gtkterm", "cutecom"):
        if peer in peers:
            rows.append(("%s (information)" % peer, "%s ms, %s MB" % (ms(warm, peer), mb(warm, peer)),
                         "ready and RSS on the used display"))
        else:
            rows.append(("%s (information)" % peer, "not installed", ""))
    w = max(len(r[0]) for r in rows)
    for name, value, note in rows:
        print("%-*s  %-24s %s" % (w, name, value, note))
    print("%-*s  %s; load average %.2f %.2f %.2f" % (
        (w, "machine", "programs and X on core %d, bench on core %d" % tuple(cpus[:2])
          if len(cpus) >= 2 else "not pinned") + os.getloadavg()))
    for line in goals.report(missed):
        print(line)
    print("native-figures: " + " ".join(
        "%s=%s" % (k, goals.shown(v)) for k, v in figures.items()))
    return 1 if args.strict and missed else 0


if __name__ == "__main__":
    sys.exit(main())
