"""The end-to-end suite's frame: every case starts the real program afresh and drives it from
outside through a driver (panelwine.drive), the same case against both programs: panel.exe under
Wine (drive_wine) and the native GTK program (drive_native).

Every case starts the program with a pseudo-terminal on each of the COM ports it may touch,
drives it with the mouse and the keyboard through xdotool, and checks the exact bytes that every
pseudo-terminal received, from the start of the program to its end. The bytes are checked at
every step (a press must have arrived before the release is made) and once more in full after
the program has ended, so a stray or doubled command is caught wherever it comes from, also one
written before a port was chosen.

A case that only one program can run says so with @only(PROGRAM, why); where only an expected
value differs, the case reads it from the driver (PanelRun's named properties).

A failing case leaves under build/e2e-failures/<program>/<case>/ a screenshot, the bytes each
port received (raw and readable), what was expected, and (Wine) the window report.
"""

import contextlib
import os
import re
import struct
import time
import unittest

from panelwine import chassis_view
from panelwine.drive import (BYTES_TIMEOUT, EXIT_TIMEOUT, MOUSE_BUTTONS, PRESS,  # noqa: F401
                             START_TIMEOUT, STOP, centre)

PROGRAMS = ("win", "native")


def only(program, why):
    """Marks a case (or a class of cases) as one that only `program` runs, for the reason `why`
    (a Win32-only box, a Linux-only signal, ...)."""
    assert program in PROGRAMS

    def mark(case):
        case.only_on = (program, why)
        return case
    return mark


def runs_on(case_class, name, program):
    """Whether the case `name` of `case_class` is one that `program` runs."""
    for holder in (getattr(case_class, name), case_class):
        marked = getattr(holder, "only_on", None)
        if marked:
            return marked[0] == program
    return True


class PanelCase(unittest.TestCase):
    """A case that starts the panel; leaves diagnostics when it fails."""

    GROUP = None  # the ctest group the class belongs to (tests/CMakeLists.txt)
    COMS = (1, 2, 3, 4)  # the ports that get a pseudo-terminal
    current = None  # the suite of this run (drive_wine.WineSuite or drive_native.NativeSuite)

    def run(self, result=None):
        # Kept, so that the cleanup can tell whether this case has failed.
        self._result = result
        return super().run(result)

    def suite(self):
        if PanelCase.current is None:
            raise unittest.SkipTest("the e2e suite was not started (tools/e2e)")
        return PanelCase.current

    @property
    def program(self):
        """"win" or "native": the program this run of the suite drives."""
        return self.suite().PROGRAM

    def start_panel(self, coms=None, arguments=None, wait_window=True, **options):
        """Starts the program with pseudo-terminals on `coms` and the command line `arguments`
        (the driver's COMMAND_LINE form); waits for its window unless told not to."""
        suite = self.suite()
        run = suite.run(coms or self.COMS, arguments, **options) if arguments is not None \
            else suite.run(coms or self.COMS, **options)
        run.diagnosed = False
        run.in_case = getattr(self, "_in_case", False)
        self._runs = getattr(self, "_runs", [])
        self._runs.append(run)
        label = f"run{len(self._runs)}"
        run.failing = lambda: self._diagnose(run, label)
        self.addCleanup(self._end_run, run)
        run.start()
        if wait_window:
            run.wait_main_window()
        return run

    @contextlib.contextmanager
    def case(self, **params):
        """A subtest: when it fails, the runs it started leave their diagnostics at once, while
        their windows are still there to be seen."""
        first = len(getattr(self, "_runs", []))
        with self.subTest(**params):
            self._in_case = True
            try:
                yield
            except Exception:
                label = "-".join(f"{k}={v}" for k, v in params.items())
                for run in getattr(self, "_runs", [])[first:]:
                    self._diagnose(run, label)
                raise
            finally:
                self._in_case = False

    def _diagnose(self, run, label):
        if run.diagnosed:
            return
        run.diagnosed = True
        name = self.id().split(".", 1)[-1]
        safe = "".join(c if c.isalnum() or c in "-_=." else "_" for c in label)
        run.save_diagnostics(os.path.join(run.suite.failures, name, safe or "run"))

    def has_failed(self):
        """Whether this case, or one of its subtests, has failed so far."""
        result = getattr(self, "_result", None)
        return result is not None and any(
            test is self or getattr(test, "test_case", None) is self
            for test, _ in result.failures + result.errors)

    def _end_run(self, run):
        if self.has_failed() and not run.in_case:
            self._diagnose(run, f"run{self._runs.index(run) + 1}")
        run.close()


def pause():
    """Lets a held button stay held for a moment (holding, not timing, is what is tested)."""
    time.sleep(0.7)


def check_demo_track(case, output, picture):
    """tools/run's demo as its chassis window drew it: one press of each button, each held about
    as long as the others, so forward then back comes back near the start along the same line,
    right then left turns back near the first heading, and speed moved on one step. The legs are
    read from what the run printed; the picture must be a PNG the size of the window."""
    legs = re.findall(r"^run: track: (\w+) [\d.]+ s at speed (\d): "
                      r"(?:turned ([+-]\d+)°|([\d.]+) m)", output, re.M)
    case.assertEqual([(meaning, step) for meaning, step, _, _ in legs],
                     [("forward", "1"), ("back", "1"), ("right", "1"), ("left", "1")], output)
    end = re.search(r"^run: track: ends ([\d.]+) m from the start \(furthest ([\d.]+) m\), "
                    r"heading ([+-]\d+)°, speed 2 of 3, stop$", output, re.M)
    case.assertTrue(end, output)
    distance, furthest, heading = float(end[1]), float(end[2]), int(end[3])
    forward, back = float(legs[0][3]), float(legs[1][3])
    right, left = int(legs[2][2]), int(legs[3][2])
    case.assertGreater(forward, 0.1, "the chassis drove while ВПЕРЁД was held")
    case.assertAlmostEqual(furthest, forward, delta=0.002, msg="no further than forward took it")
    case.assertAlmostEqual(distance, abs(forward - back), delta=0.002,
                           msg="back retraced forward's line")
    case.assertLess(distance, forward / 2, "forward then back comes back near the start")
    case.assertGreater(right, 0, "right turns clockwise")
    case.assertLess(left, 0, "left turns anticlockwise")
    case.assertLess(abs(heading), right / 2, "right then left turns back near the first heading")
    case.assertIn(f"run: track picture: {picture}", output)
    with open(picture, "rb") as f:
        head = f.read(24)
    case.assertEqual(head[:8], b"\x89PNG\r\n\x1a\n")
    case.assertEqual(struct.unpack(">II", head[16:24]), chassis_view.SIZE)
