#!/usr/bin/env python3
"""The tools of tools/ as a newcomer meets them: what they do not take is refused at once,
before anything is installed or built; each --help shows every option it takes with an
example; bootstrap without the rights to install says what to run as root; a device another
program holds is refused with its holder named; two demos keep a picture each; the benchmark
names the figures that miss their goals.

    test_tools.py [CLASS...]      (ctest runs one class per test: tools.CLASS)

Nothing here needs a build: each tool is started with a build directory of its own that stays
empty, and with stand-ins for the installer and the build system that note being called.
"""

import importlib
import os
import re
import shutil
import subprocess
import sys
import tempfile
import unittest

HERE = os.path.dirname(os.path.abspath(__file__))
ROOT = os.path.dirname(os.path.dirname(HERE))
TOOLS = os.path.join(ROOT, "tools")
sys.path[:0] = [TOOLS, os.path.join(ROOT, "tests", "e2e"), os.path.join(ROOT, "bench")]

import goals  # noqa: E402  (bench/goals.py)
from panelwine.pty import PtyPort  # noqa: E402
from panelwine.screen import own_picture  # noqa: E402

# What installing or building runs first: bootstrap asks dpkg-query, the builds run cmake and
# the tests ctest. Each stand-in notes its name; installing goes through apt-get or sudo.
STAND_INS = ("dpkg-query", "cmake", "ctest", "apt-get", "sudo")


class Sandbox:
    """A build directory of its own and a PATH whose stand-ins note every call."""

    def __init__(self, case):
        self.dir = tempfile.mkdtemp(prefix="tools-test-")
        case.addCleanup(shutil.rmtree, self.dir, True)
        self.bin = os.path.join(self.dir, "bin")
        self.calls = os.path.join(self.dir, "calls")
        os.makedirs(self.bin)
        open(self.calls, "w").close()
        for name in STAND_INS:
            self.stand_in(name, f'echo {name} >>"{self.calls}"\nexit 1')
        self.env = dict(os.environ, PATH=self.bin + os.pathsep + os.environ["PATH"],
                        PANEL_BUILD=os.path.join(self.dir, "build"))
        self.env.pop("DISPLAY", None)

    def stand_in(self, name, body):
        path = os.path.join(self.bin, name)
        with open(path, "w") as f:
            f.write("#!/bin/sh\n" + body + "\n")
        os.chmod(path, 0o755)

    def run(self, *command, **options):
        return subprocess.run(command, env=self.env, stdin=subprocess.DEVNULL,
                              capture_output=True, text=True, timeout=60, **options)

    def called(self):
        with open(self.calls) as f:
            return f.read().split()


def tool(name):
    return os.path.join(TOOLS, name)


def bash_options(script):
    """The options a bash tool's own parser takes: the labels of its `case` branches that are
    options (-x, --xyz, --), each branch a tuple of its spellings."""
    with open(script) as f:
        source = f.read()
    found = []
    for labels in re.findall(r"^\s*(-[-\w]*(?:\s*\|\s*-[-\w]*)*)\)", source, re.M):
        found.append(tuple(label.strip() for label in labels.split("|")))
    return found


def parser_options(module):
    """The options of a Python tool's argparse parser, each a tuple of its spellings."""
    parser = importlib.import_module(module).make_parser()
    return [tuple(action.option_strings) for action in parser._actions if action.option_strings]


class Options(unittest.TestCase):
    def test_what_a_tool_does_not_take_is_refused_before_anything_is_installed_or_built(self):
        cases = [
            (["run", "--comm", "3=/dev/ttyUSB0"], "unknown option --comm"),
            (["run", "/ih"], "arguments for the panel follow --, as in tools/run -- /ih"),
            (["run", "--native", "/ih"],
             "arguments for the panel follow --, as in tools/run --native -- /ih"),
            (["run", "--native", "--dmeo"], "unknown option --dmeo"),
            (["run", "--com", "21=/dev/ptmx"], "expected N=DEVICE with N from 1 to 20"),
            (["run", "--native", "--com", "3=/dev/null"], "/dev/null is not a terminal"),
            (["run", "--com", "3=/dev/no-such-device"], "/dev/no-such-device does not exist"),
            (["test", "--no-biuld"], "unknown option --no-biuld"),
            (["test", "-R"], "-R needs a value"),
            (["bench", "--strikt"], "unknown option --strikt"),
            (["fuzz", "5", "dat"], "no target dat"),
            (["fuzz", "--nobuild", "5"], "unknown option --nobuild"),
            (["fuzz", "five"], "usage: tools/fuzz"),
            (["e2e", "--lst"], "unrecognized arguments: --lst"),
        ]
        for (name, *args), message in cases:
            with self.subTest(command=" ".join([f"tools/{name}", *args])):
                box = Sandbox(self)
                result = box.run(tool(name), *args)
                self.assertEqual(result.returncode, 2, result.stdout + result.stderr)
                self.assertIn(message, result.stdout + result.stderr)
                self.assertEqual(box.called(), [], "nothing installed or built")
                self.assertFalse(os.path.exists(box.env["PANEL_BUILD"]), "no build directory")

    def test_each_help_gives_an_example_of_every_option_its_parsers_take(self):
        run_options = bash_options(tool("run"))
        helps = [
            (["run", "--help"], "tools/run", run_options + parser_options("run_panel")),
            (["run", "--native", "--help"], "tools/run --native",
             run_options + parser_options("run_native")),
            (["test", "--help"], "tools/test", bash_options(tool("test"))),
            (["bench", "--help"], "tools/bench", bash_options(tool("bench"))),
            (["fuzz", "--help"], "tools/fuzz", bash_options(tool("fuzz"))),
            (["e2e", "--help"], "tools/e2e", parser_options("run")),
        ]
        for (name, *args), prog, options in helps:
            with self.subTest(command=" ".join([f"tools/{name}", *args])):
                box = Sandbox(self)
                result = box.run(tool(name), *args)
                self.assertEqual(result.returncode, 0, result.stderr)
                self.assertEqual(box.called(), [], "help installs and builds nothing")
                _, _, examples = result.stdout.partition("\nExamples:\n")
                lines = [line.split() for line in examples.splitlines()
                         if line.strip().startswith(prog + " ")]
                self.assertTrue(lines, result.stdout)
                for spellings in options:
                    self.assertTrue(any(s in words for s in spellings for words in lines),
                                    f"no example of {' / '.join(spellings)}:\n{result.stdout}")


class Bootstrap(unittest.TestCase):
    def test_without_the_rights_to_install_it_prints_the_command_for_root(self):
        # An account that is not root, on a PATH with no sudo: the stand-in of dpkg-query finds
        # nothing installed.
        box = Sandbox(self)
        path = os.path.join(box.dir, "path")
        os.makedirs(path)
        for name in ("bash", "dirname", "id", "uname", "grep"):
            os.symlink(shutil.which(name), os.path.join(path, name))
        os.symlink(os.path.join(box.bin, "dpkg-query"), os.path.join(path, "dpkg-query"))
        os.chmod(box.dir, 0o755)
        os.chmod(box.calls, 0o666)
        command = [tool("bootstrap")]
        if os.getuid() == 0:
            command = [shutil.which("setpriv"), "--reuid=65534", "--regid=65534", "--clear-groups", *command]
        result = subprocess.run(command, env={"PATH": path}, stdin=subprocess.DEVNULL,
                                capture_output=True, text=True, timeout=60)
        self.assertEqual(result.returncode, 2, result.stdout + result.stderr)
        self.assertNotIn("installing", result.stdout)
        self.assertIn("not root, no sudo", result.stderr)
        command_line = [line.strip() for line in result.stderr.splitlines()
                        if "apt-get install" in line]
        self.assertEqual(len(command_line), 1, result.stderr)
        self.assertRegex(command_line[0], r"^apt-get update && apt-get install -y "
                         r"--no-install-recommends cmake ninja-build .*libbenchmark-dev$")
        self.assertEqual(box.called(), ["dpkg-query"] * len(box.called()))


class HeldDevice(unittest.TestCase):
    def test_a_device_another_program_holds_is_refused_naming_it(self):
        port = PtyPort()
        self.addCleanup(port.close)
        import run_native
        # Open, but not locked (as a test's own end of the line is): the device is free.
        self.assertEqual(run_native.check(["--com", f"3={port.slave_name}"]), 0)
        # Another program opens it and locks it, as the native panel does.
        holder = subprocess.Popen(
            [sys.executable, "-c",
             "import fcntl, os, sys\n"
             "fd = os.open(sys.argv[1], os.O_RDWR | os.O_NOCTTY)\n"
             "fcntl.flock(fd, fcntl.LOCK_EX)\n"
             "print(flush=True)\n"
             "sys.stdin.read()\n", port.slave_name],
            stdin=subprocess.PIPE, stdout=subprocess.PIPE, text=True)
        self.addCleanup(holder.wait)
        self.addCleanup(holder.stdin.close)
        holder.stdout.readline()
        holder.stdout.close()
        box = Sandbox(self)
        result = box.run(tool("run"), "--native", "--com", f"3={port.slave_name}")
        self.assertEqual(result.returncode, 2, result.stdout + result.stderr)
        self.assertIn(f"COM 3: {port.slave_name} is in use by", result.stdout)
        self.assertIn(f"(pid {holder.pid})", result.stdout)
        self.assertEqual(box.called(), [], "nothing installed or built")


class Pictures(unittest.TestCase):
    def test_runs_at_the_same_time_keep_a_picture_each(self):
        folder = tempfile.mkdtemp(prefix="tools-test-")
        self.addCleanup(shutil.rmtree, folder, True)
        first, first_lock = own_picture(folder, "run-demo")
        second, second_lock = own_picture(folder, "run-demo")
        self.assertEqual(os.path.basename(first), "run-demo.png")
        self.assertEqual(os.path.basename(second), "run-demo-2.png")
        first_lock.close()
        # The first run has ended: the next one takes its name again.
        third, third_lock = own_picture(folder, "run-demo")
        self.assertEqual(third, first)
        second_lock.close()
        third_lock.close()


class BenchGoals(unittest.TestCase):
    MET = {"press_overhead_ratio": 1.01, "network_ns": 40.0, "startup_floor_ratio": 1.0,
           "exe_bytes": 100000, "rss_ratio": 1.05, "idle_cpu_ms": 0, "startup_ratio": 9.0}

    def test_the_figures_that_miss_their_goals_are_named(self):
        cases = [
            ({}, []),
            ({"rss_ratio": 1.10, "exe_bytes": 114688}, []),  # a goal reached exactly is met
            ({"rss_ratio": 1.11}, ["rss_ratio"]),
            ({"idle_cpu_ms": 10, "press_overhead_ratio": 1.2},
             ["press_overhead_ratio", "idle_cpu_ms"]),
            ({"network_ns": float("nan")}, ["network_ns"]),  # not measured
            ({"startup_ratio": 50.0}, []),  # information only, no goal
        ]
        for change, missed in cases:
            with self.subTest(change=change):
                found = goals.misses({**self.MET, **change})
                self.assertEqual([name for name, _, _ in found], missed)
                lines = goals.report(found)
                for name in missed:
                    self.assertTrue(any(name in line and "misses its goal" in line
                                        for line in lines), lines)

    def run_report(self, rss_kb, *options):
        """bench/report.py on the files of a made-up run whose panel peaks at rss_kb KiB over
        the minimal program's 20000: (exit code, what it printed)."""
        out = tempfile.mkdtemp(prefix="tools-test-")
        self.addCleanup(shutil.rmtree, out, True)
        files = {
            "trace.txt": "",
            "press.txt": "result press_median_ns=78700 bare_median_ns=77200 press_p10_ns=77000 "
                         "press_p90_ns=93000 bare_p10_ns=75000 bare_p90_ns=92000 "
                         "release_median_ns=78000 bare_release_median_ns=76000 "
                         "press_samples=100\n",
            "network.json": '{"benchmarks": [{"aggregate_name": "median", "cpu_time": 50.2, '
                            '"time_unit": "ns"}]}',
            "startup.txt": "".join(f"startup name={name} round=1 ms={ms}\n" for name, ms in (
                ("panel", 67), ("reference", 70), ("minimal", 50), ("minimal_comctl32", 58))),
            "rss.txt": "idle ticks=0 hz=100\n" + "".join(
                f"rss name={name} kb={kb}\n" for name, kb in (
                    ("panel", rss_kb), ("reference_panel", 23400), ("minimal_window", 20000),
                    ("minimal_comctl32", 22900))),
        }
        for name, text in files.items():
            with open(os.path.join(out, name), "w") as f:
                f.write(text)
        result = subprocess.run(
            [sys.executable, os.path.join(ROOT, "bench", "report.py"), out, "98816", "17408",
             "not pinned", *options], capture_output=True, text=True, timeout=60)
        return result.returncode, result.stdout + result.stderr

    def test_the_table_marks_a_missed_goal_and_strict_fails_for_it(self):
        code, text = self.run_report(23500)  # rss_ratio 1.175 against 1.10
        self.assertEqual(code, 0, text)
        marked = [line.split()[0] for line in text.splitlines() if goals.MARK in line]
        self.assertEqual(marked, ["rss_ratio"], text)
        self.assertIn("bench: rss_ratio = 1.175 misses its goal (at most 1.1)", text)
        self.assertTrue(text.rstrip().splitlines()[-1].startswith("figures: "), text)
        code, text = self.run_report(23500, "--strict")
        self.assertEqual(code, 1, text)
        code, text = self.run_report(21000, "--strict")  # 1.05: every goal met
        self.assertEqual(code, 0, text)
        self.assertNotIn(goals.MARK, text)
        self.assertIn("bench: every figure meets its goal", text)

    def test_a_figure_left_out_of_the_run_misses_its_goal(self):
        figures = dict(self.MET)
        del figures["idle_cpu_ms"]
        self.assertEqual(goals.misses(figures), [("idle_cpu_ms", None, 0)])


if __name__ == "__main__":
    unittest.main(verbosity=2)
