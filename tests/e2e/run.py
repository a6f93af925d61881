#!/usr/bin/env python3
"""Runs groups of the end-to-end suite against one of the two programs: build/win64/panel.exe under
Wine, or the native build/linux/bin/panel. The cases are the same; a case that only one program
can run is left out of the other's groups.

    tools/e2e [--native] [--win64 build/win64] [--linux build/linux] GROUP...
                                                  (or "all"; --list shows the groups)

tools/e2e starts this with the package panelwine on the path; ctest runs one group of one
program per test (e2e.win.GROUP and e2e.native.GROUP, tests/CMakeLists.txt). PANEL_E2E_EXE
names another Windows program to drive instead of panel.exe.
"""

import argparse
import importlib
import os
import signal
import sys
import time
import unittest

import harness
from panelwine import build
from panelwine.drive_native import NativeSuite
from panelwine.drive_wine import WineSuite

MODULES = ["test_window", "test_entry", "test_ports", "test_buttons", "test_mends",
           "test_runaway", "test_run", "test_package"]


def groups(program):
    """{group: [(test case class, [names of the cases `program` runs])]} over every module of
    the suite; groups without a case for `program` are left out."""
    found = {}
    loader = unittest.TestLoader()
    for name in MODULES:
        module = importlib.import_module(name)
        for value in vars(module).values():
            if isinstance(value, type) and issubclass(value, harness.PanelCase) \
                    and value.GROUP:
                names = [n for n in loader.getTestCaseNames(value)
                         if harness.runs_on(value, n, program)]
                if names:
                    found.setdefault(value.GROUP, []).append((value, names))
    return found


def interrupted(signum, frame):
    """SIGTERM (a time-out of ctest's or `timeout`) ends the run as Ctrl+C does, so that the
    display and the wineserver are stopped on the way out."""
    raise KeyboardInterrupt


EXAMPLES = """\
Examples:
  tools/e2e --list                     the groups and their cases (--native --list: its own)
  tools/e2e buttons                    one group, on build/win64 as built (nothing is built here)
  tools/e2e --native buttons           the same group against build/linux/bin/panel
  tools/e2e all                        every group
  tools/e2e --win64 /tmp/win64 run     a group against another Windows build
  tools/e2e --native --linux /tmp/linux run   a group against another native build
  tools/e2e --help                     this text"""


def make_parser():
    parser = argparse.ArgumentParser(
        prog="tools/e2e", description=__doc__.split("\n\n")[0], epilog=EXAMPLES,
        formatter_class=argparse.RawDescriptionHelpFormatter, allow_abbrev=False)
    parser.add_argument("--native", action="store_true",
                        help="drive the native program instead of panel.exe under Wine")
    parser.add_argument("--win64", default=build.win64_dir(),
                        help="the Windows build directory (panel.exe and the helper)")
    parser.add_argument("--linux", default=os.path.join(build.build_dir(), "linux"),
                        help="the native program's build directory (with --native)")
    parser.add_argument("--list", action="store_true", help="list the groups and their cases")
    parser.add_argument("groups", nargs="*", metavar="GROUP", help='a group, or "all"')
    return parser


def main(argv=None):
    parser = make_parser()
    args = parser.parse_args(argv)
    program = "native" if args.native else "win"
    known = groups(program)
    if args.list:
        for group, classes in known.items():
            print(group)
            for cls, names in classes:
                for name in names:
                    print(f"  {cls.__module__}.{cls.__name__}.{name}")
        return 0
    wanted = list(known) if args.groups in ([], ["all"]) else args.groups
    unknown = [g for g in wanted if g not in known]
    if unknown:
        parser.error(f"unknown group(s) {', '.join(unknown)}; known: {', '.join(known)}")
    suite = unittest.TestSuite()
    for group in wanted:
        for cls, names in known[group]:
            suite.addTests(cls(name) for name in names)

    signal.signal(signal.SIGTERM, interrupted)
    started = time.monotonic()
    e2e = NativeSuite(args.linux) if args.native else WineSuite(args.win64)
    try:
        e2e.start()
        harness.PanelCase.current = e2e
        result = unittest.TextTestRunner(verbosity=2, stream=sys.stdout).run(suite)
    finally:
        harness.PanelCase.current = None
        e2e.stop()
    # A case with failing subtests counts once.
    failed = len({id(getattr(test, "test_case", test))
                  for test, _ in result.failures + result.errors})
    passed = result.testsRun - failed - len(result.skipped)
    print(f"e2e: took {time.monotonic() - started:.0f} s")
    print(f"e2e: {passed} passed, {failed} failed, {len(result.skipped)} skipped")
    if failed:
        print(f"e2e: diagnostics of the failed cases are under {e2e.failures}")
    return 0 if result.wasSuccessful() and result.testsRun > 0 else 1


if __name__ == "__main__":
    sys.exit(main())
