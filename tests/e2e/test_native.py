#!/usr/bin/env python3
"""End to end, the native Linux program (build/linux/bin/panel): real input through xdotool on a
virtual X display of the suite's own (no window manager), real bytes on pseudo-terminals that
its port folder names as COM ports, exact exit codes.

    tests/e2e/test_native.py [--linux build/linux] [unittest arguments]

The cases follow the Windows program's groups (window, first argument, ports, buttons, mends,
runaway, tools/run) with the native program's platform where it differs: its arguments come
split by the shell, its frame is the window manager's, GTK's double click is a second press, its
port list opens as a menu, and its line is raw whatever the device's defaults were. Package
checks the Debian package made of it.
"""

import argparse
import os
import shlex
import shutil
import signal
import subprocess
import sys
import tempfile
import termios
import time
import unittest

HERE = os.path.dirname(os.path.abspath(__file__))
ROOT = os.path.dirname(os.path.dirname(HERE))
sys.path.insert(0, HERE)

import harness  # noqa: E402  (the suite's waits and press points)
from panelwine import native, screen  # noqa: E402
from panelwine.native import CLIENT, LAYOUT  # noqa: E402
from panelwine.operator import Operator, title_pattern, xdo  # noqa: E402
from panelwine.panel import (INFO_TITLE, PRESS, STOP, STOP_NOT_SENT_EXIT,  # noqa: E402
                             TITLE as PANEL_TITLE, stop_not_sent_text)
from panelwine.proc import wait_until  # noqa: E402
from panelwine.pty import PtyPort  # noqa: E402

PROGRAM = None  # set by main()
DISPLAY = None
XOFF, XON = b"\x13", b"\x11"
MOUSE_BUTTONS = ("left", "right", "middle")


class NativeRun:
    """One start of the native program: its ports, its configuration folder, the operator."""

    def __init__(self, coms=(1, 2, 3, 4), args=(), cooked=False, denied=(), command=None,
                 display=None, gdk_gl=None):
        self.env = dict(os.environ, DISPLAY=display or DISPLAY, LC_ALL="C.UTF-8")
        self.env.pop("GDK_GL", None)
        if gdk_gl is not None:
            self.env["GDK_GL"] = gdk_gl
        self.config = tempfile.mkdtemp(prefix="panel-e2e-config-")
        os.makedirs(os.path.join(self.config, "chassis-panel", "ports"))
        self.env["XDG_CONFIG_HOME"] = self.config
        self.ports = {n: PtyPort(raw=not cooked) for n in coms}
        for n, port in self.ports.items():
            os.symlink(port.slave_name,
                       os.path.join(self.config, "chassis-panel", "ports", f"com{n}"))
        self.expected = {n: b"" for n in coms}
        # The devices of `denied` refuse the panel. Root's power over file permissions would
        # pass over that: as root the panel then runs without any capability (setpriv), still
        # as the same user, so that the display and the files it needs stay its own.
        wrapper = []
        for n in denied:
            os.chmod(self.ports[n].slave_name, 0)
        if denied and os.geteuid() == 0:
            if not shutil.which("setpriv"):
                raise AssertionError("setpriv (util-linux) is needed to run the panel without "
                                     "root's capabilities")
            wrapper = ["setpriv", "--inh-caps=-all", "--bounding-set=-all", "--"]
        self.op = Operator(self.env)
        self.process = subprocess.Popen([*wrapper, *(command or [PROGRAM]), *args], env=self.env,
                                        stdin=subprocess.DEVNULL, stdout=subprocess.DEVNULL,
                                        stderr=subprocess.PIPE, start_new_session=True)
        self.window = None
        self.origin = (0, 0)
        self.presses = {}
        self.held = {}
        self.port = 0  # the list's entry chosen now, as the operator chose it

    # --- windows -----------------------------------------------------------------------------

    def wait_window(self, title=PANEL_TITLE):
        found = self.op.find_window(title, harness.START_TIMEOUT)
        if not found:
            raise AssertionError(f"no window titled {title!r} appeared")
        self.window = found[0]
        self.origin = tuple(self.geometry(self.window)[:2])
        # No window manager gives the window the keyboard: the operator clicks it into focus.
        xdo(self.env, "windowfocus", self.window, check=True)
        return self.window

    def geometry(self, window):
        out = xdo(self.env, "getwindowgeometry", "--shell", window)
        values = dict(line.split("=", 1) for line in out.split() if "=" in line)
        return [int(values[k]) for k in ("X", "Y", "WIDTH", "HEIGHT")]

    def titles(self):
        ids = xdo(self.env, "search", "--name", ".").split()
        return {xdo(self.env, "getwindowname", i).strip() for i in ids}

    def x_property(self, name):
        """What xprop shows of the property: after the "=" for a value, the indented lines
        for a structure."""
        out = subprocess.run(["xprop", "-id", self.window, name], env=self.env,
                             capture_output=True, text=True, timeout=30).stdout
        head, _, rest = out.partition("\n")
        return (head.split("=", 1)[1].strip() + "\n" if "=" in head else "") + rest

    # --- the operator ------------------------------------------------------------------------

    def point(self, x, y):
        return self.origin[0] + x, self.origin[1] + y

    def element_point(self, element, k=0):
        left, top, width, height = LAYOUT[element]
        dx, dy = harness.PRESS_OFFSETS[k % len(harness.PRESS_OFFSETS)]
        return self.point(left + width // 2 + dx, top + height // 2 + dy)

    def press(self, element, button="left"):
        k = self.presses.get(element, 0)
        self.presses[element] = k + 1
        point = self.element_point(element, k)
        self.op.down(*point, button=button)
        self.held[element] = (point, button)
        return point

    def release(self, element, at=None):
        point, button = self.held.pop(element)
        self.op.up(*(at or point), button=button)

    def choose_port(self, n):
        """Gives the list the focus with the mouse (a click opens it; Escape closes it again,
        the focus staying on it), then picks entry `n` with the keys, from the first entry on,
        as the operator would with the list closed. The focus may have been on a button, where
        Down would have moved it on instead."""
        self.op.click(*self.element_point("PortList"))
        time.sleep(0.5)
        self.op.key("Escape")
        time.sleep(0.3)
        self.op.key("Home", *["Down"] * n)
        self.port = n

    def choose_port_by_mouse(self, n, entries=21):
        """Opens the list with a click and clicks entry `n` of its popup menu. GTK shows the
        menu as a window of its own, its entries one height each, placed so that the entry
        chosen now covers the list; where that would leave the screen, the menu stays on it and
        scrolls its entries instead, an arrow at the top covering those above. The entries from
        the one chosen now on are therefore where the list is and below, whatever the scroll."""
        if n < self.port:
            raise ValueError("entries above the one chosen need the menu scrolled")
        self.op.click(*self.element_point("PortList"))
        width = LAYOUT["PortList"][2]
        menu = []

        def menu_shown():
            for i in xdo(self.env, "search", "--onlyvisible", "--name", "").split():
                box = self.geometry(i)
                if i != self.window and width <= box[2] < CLIENT[0] and \
                        box[3] > 4 * LAYOUT["PortList"][3]:
                    menu[:] = box
                    return True
            return False

        if not wait_until(menu_shown, harness.START_TIMEOUT, step=0.3):
            raise AssertionError("the port list's menu did not open")
        x, _, w, h = menu
        step = h // entries
        top = self.point(0, LAYOUT["PortList"][1])[1]
        time.sleep(0.3)
        self.op.click(x + w // 2, top + (n - self.port) * step + step // 2)
        if not wait_until(lambda: not menu_shown(), harness.START_TIMEOUT, step=0.3):
            raise AssertionError("the port list's menu stayed open")
        self.port = n

    def press_and_release(self, element, button, com):
        self.press(element, button)
        self.expect(com, PRESS[element])
        self.release(element)
        self.expect(com, STOP)

    # --- bytes -------------------------------------------------------------------------------

    def expect(self, com, data, timeout=harness.BYTES_TIMEOUT):
        self.expected[com] += data
        want = self.expected[com]
        got = self.ports[com].wait_for_length(len(want), timeout)
        if got != want:
            raise AssertionError(f"COM {com} received {got!r}, expected {want!r}")

    def check_all_ports(self):
        wrong = {n: (p.drain(), self.expected[n]) for n, p in self.ports.items()
                 if p.drain() != self.expected[n]}
        if wrong:
            raise AssertionError("; ".join(f"COM {n} received {g!r}, expected {e!r}"
                                           for n, (g, e) in wrong.items()))

    def echo_colour(self):
        left, top, width, height = LAYOUT["CommandEcho"]
        x, y = self.point(left, top)
        pixels = screen.pixels(self.env, (x, y, x + width, y + height))
        red = any(r >= 160 and g < 90 and b < 90 for r, g, b in pixels)
        blue = any(b >= 160 and r < 90 and g < 90 for r, g, b in pixels)
        return {(False, False): "none", (True, False): "red", (False, True): "blue",
                (True, True): "both"}[red, blue]

    # --- the end -----------------------------------------------------------------------------

    def wait_exit(self, timeout=harness.EXIT_TIMEOUT):
        try:
            return self.process.wait(timeout=timeout)
        except subprocess.TimeoutExpired:
            raise AssertionError(f"the program is still running {timeout} s later")

    def finish(self, testcase):
        self.op.key("alt+F4")
        testcase.assertEqual(self.wait_exit(), 0, "exit code after a normal close")
        self.check_all_ports()

    def close(self):
        for element in list(self.held):
            for button in Operator.BUTTONS.values():
                xdo(self.env, "mouseup", button)
        self.held.clear()
        if self.process.poll() is None:
            self.process.kill()
            self.process.wait()
        for port in self.ports.values():
            port.close()
        shutil.rmtree(self.config, ignore_errors=True)


def close_by_window_manager(run):
    """WM_DELETE_WINDOW, as a window manager's close box sends it (xdotool's windowclose would
    destroy the window instead)."""
    script = (
        "import ctypes, sys\n"
        "x = ctypes.CDLL('libX11.so.6')\n"
        "x.XOpenDisplay.restype = ctypes.c_void_p\n"
        "x.XInternAtom.restype = ctypes.c_ulong\n"
        "x.XInternAtom.argtypes = [ctypes.c_void_p, ctypes.c_char_p, ctypes.c_int]\n"
        "d = x.XOpenDisplay(None)\n"
        "class E(ctypes.Structure):\n"
        "    _fields_ = [('type', ctypes.c_int), ('serial', ctypes.c_ulong),\n"
        "                ('send_event', ctypes.c_int), ('display', ctypes.c_void_p),\n"
        "                ('window', ctypes.c_ulong), ('message_type', ctypes.c_ulong),\n"
        "                ('format', ctypes.c_int), ('l', ctypes.c_long * 5),\n"
        "                ('pad', ctypes.c_long * 12)]\n"
        "w = int(sys.argv[1])\n"
        "e = E(33, 0, 1, d, w, x.XInternAtom(d, b'WM_PROTOCOLS', 0), 32)\n"
        "e.l[0] = x.XInternAtom(d, b'WM_DELETE_WINDOW', 0)\n"
        "x.XSendEvent.argtypes = [ctypes.c_void_p, ctypes.c_ulong, ctypes.c_int, ctypes.c_long,\n"
        "                         ctypes.c_void_p]\n"
        "x.XSendEvent(d, w, 0, 0, ctypes.byref(e))\n"
        "x.XSync.argtypes = [ctypes.c_void_p, ctypes.c_int]\n"
        "x.XSync(d, 0)\n")
    subprocess.run([sys.executable, "-c", script, run.window], env=run.env, check=True,
                   timeout=30)


def other_program_takes_the_focus(run):
    """Another X client maps a window of its own and takes the keyboard focus; returns the
    process, which keeps the window until it is ended."""
    script = (
        "import ctypes, sys, time\n"
        "x = ctypes.CDLL('libX11.so.6')\n"
        "x.XOpenDisplay.restype = ctypes.c_void_p\n"
        "x.XDefaultRootWindow.restype = ctypes.c_ulong\n"
        "x.XDefaultRootWindow.argtypes = [ctypes.c_void_p]\n"
        "x.XCreateSimpleWindow.restype = ctypes.c_ulong\n"
        "x.XCreateSimpleWindow.argtypes = [ctypes.c_void_p, ctypes.c_ulong] + "
        "[ctypes.c_int] * 2 + [ctypes.c_uint] * 3 + [ctypes.c_ulong] * 2\n"
        "d = x.XOpenDisplay(None)\n"
        "w = x.XCreateSimpleWindow(d, x.XDefaultRootWindow(d), 700, 600, 80, 80, 0, 0, 0)\n"
        "x.XMapWindow.argtypes = [ctypes.c_void_p, ctypes.c_ulong]\n"
        "x.XMapWindow(d, w)\n"
        "x.XSync.argtypes = [ctypes.c_void_p, ctypes.c_int]\n"
        "x.XSync(d, 0)\n"
        "time.sleep(0.2)\n"
        "x.XSetInputFocus.argtypes = [ctypes.c_void_p, ctypes.c_ulong, ctypes.c_int, "
        "ctypes.c_ulong]\n"
        "x.XSetInputFocus(d, w, 2, 0)\n"
        "x.XSync(d, 0)\n"
        "print('focused', flush=True)\n"
        "sys.stdin.read()\n")
    process = subprocess.Popen([sys.executable, "-c", script], env=run.env,
                               stdin=subprocess.PIPE, stdout=subprocess.PIPE, text=True)
    process.stdout.readline()
    return process


class NativeCase(unittest.TestCase):
    def start(self, **kwargs):
        run = NativeRun(**kwargs)
        self.addCleanup(run.close)
        return run

    def start_panel(self, **kwargs):
        run = self.start(**kwargs)
        run.wait_window()
        return run


class Window(NativeCase):
    def test_title_place_size_and_the_hints_for_the_window_manager(self):
        run = self.start_panel()
        # No window manager here: the client area's corner is the window's.
        self.assertEqual(run.geometry(run.window), [0, 0, *CLIENT])
        self.assertEqual(xdo(run.env, "getwindowname", run.window).strip(), PANEL_TITLE)
        hints = run.x_property("WM_NORMAL_HINTS")
        self.assertIn("program specified location: 0, 0", hints)
        self.assertIn(f"program specified minimum size: {CLIENT[0]} by {CLIENT[1]}", hints)
        self.assertIn(f"program specified maximum size: {CLIENT[0]} by {CLIENT[1]}", hints)
        # Motif hints: functions move and close; decorations border, title and menu.
        self.assertEqual(run.x_property("_MOTIF_WM_HINTS").replace(" ", "").strip(),
                         "0x3,0x24,0x1a,0x0,0x0")
        self.assertIn("32 x 32", run.x_property("_NET_WM_ICON"))
        run.finish(self)

    def test_every_way_of_closing_ends_with_exit_code_0(self):
        for way in ("alt+F4", "window manager"):
            with self.subTest(way=way):
                run = self.start_panel()
                if way == "alt+F4":
                    run.op.key("alt+F4")
                else:
                    close_by_window_manager(run)
                self.assertEqual(run.wait_exit(), 0)
                run.check_all_ports()


    def test_alt_f4_while_the_port_list_has_the_focus_ends_with_exit_code_0(self):
        # The list has the focus at start and keeps it while a port is chosen with the keys;
        # the list may take F4 for its own, Alt held or not. A press with the right mouse
        # button leaves the focus where it was, and shows the port chosen.
        for chosen in (0, 3):
            with self.subTest(chosen=chosen):
                run = self.start_panel(coms=(1, 2, 3))
                if chosen:
                    run.op.key(*["Down"] * chosen)
                    run.press_and_release("ForwardButton", "right", chosen)
                run.op.key("alt+F4")
                self.assertEqual(run.wait_exit(), 0)
                run.check_all_ports()


class Start(NativeCase):
    def test_on_a_new_x_server_gl_is_loaded_only_when_the_user_asks_for_it(self):
        # The first GTK program on an X server probes GL to choose its visual, and notes the
        # choice on the root window for those after it: each start here has a server of its own.
        for gdk_gl, loaded in ((None, False), ("always", True)):
            with self.subTest(GDK_GL=gdk_gl):
                display = native.VirtualDisplay().start()
                self.addCleanup(display.stop)
                run = self.start(display=display.name, gdk_gl=gdk_gl)
                run.wait_window()
                with open(f"/proc/{run.process.pid}/maps") as maps:
                    gl = sorted({line.split()[-1] for line in maps
                                 if "/libGL" in line or "/dri/" in line})
                self.assertEqual(bool(gl), loaded, gl)
                run.finish(self)
                display.stop()

    def test_no_svg_loader_is_mapped_once_the_window_shows(self):
        # The port list's arrow is drawn by the program: nothing on the way to ready is an SVG.
        run = self.start_panel()
        with open(f"/proc/{run.process.pid}/maps") as maps:
            svg = sorted({line.split()[-1] for line in maps if "/librsvg" in line})
        self.assertEqual(svg, [])
        run.finish(self)


class FirstArgument(NativeCase):
    NORMAL = [[], ["/IH"], ["-ih"], ["/ih2"], ["/i"], ["first", "/ih"], ['"/ih'], ["/ih "]]
    BOX = [["/ih"], ['"/ih"'], ["", "/ih"], ["/ih", "/IH", "more"]]

    def test_arguments_other_than_ih_start_the_panel(self):
        for args in self.NORMAL:
            with self.subTest(args=args):
                run = self.start_panel(args=args)
                self.assertNotIn(INFO_TITLE, run.titles())
                run.finish(self)

    def test_ih_shows_the_box_and_ends_with_exit_code_0(self):
        for args in self.BOX:
            with self.subTest(args=args):
                run = self.start(args=args)
                run.wait_window(INFO_TITLE)
                self.assertNotIn(PANEL_TITLE, run.titles())
                run.op.key("Return")  # the box's one button, OK
                self.assertEqual(run.wait_exit(), 0)
                run.check_all_ports()


class Ports(NativeCase):
    def test_down_three_times_chooses_com_3_and_com_1_and_2_stay_silent(self):
        run = self.start_panel()
        run.op.key("Down", "Down", "Down")
        run.press_and_release("ForwardButton", "left", 3)
        run.finish(self)

    def test_choosing_an_entry_with_the_mouse_opens_that_port(self):
        for n in (3, 1, 12, 20):
            with self.subTest(com=n):
                run = self.start_panel(coms=(1, 3, 12, 20))
                run.choose_port_by_mouse(n)
                run.press_and_release("BackButton", "left", n)
                run.finish(self)

    def test_choosing_the_same_entry_again_reopens_it_and_keeps_writing_to_it(self):
        # Each choice of the chosen entry opens the port afresh, as on Windows: the speed that
        # another program set behind the panel's back is the panel's 19200 again.
        run = self.start_panel()
        run.choose_port_by_mouse(3)
        run.press_and_release("RightButton", "left", 3)
        self.assert_reopened_by(run, 3, lambda: run.choose_port_by_mouse(3))
        run.press_and_release("RightButton", "left", 3)
        run.choose_port_by_mouse(4)
        run.press_and_release("SpeedButton", "middle", 4)
        run.choose_port(2)
        self.assert_reopened_by(run, 2, lambda: run.choose_port_by_mouse(2))
        run.press_and_release("BackButton", "right", 2)
        run.finish(self)

    def assert_reopened_by(self, run, com, choose):
        port = run.ports[com]
        self.assertEqual(port.speed(), termios.B19200, f"COM {com} as the panel set it")
        port.set_speed(termios.B9600)
        choose()
        self.assertTrue(wait_until(lambda: port.speed() == termios.B19200,
                                   harness.BYTES_TIMEOUT, step=0.2),
                        f"COM {com} was not opened and configured again")

    def test_switching_and_port_not_defined(self):
        run = self.start_panel()
        run.op.key("Down", "Down", "Down")
        run.press_and_release("BackButton", "left", 3)
        run.choose_port(4)
        run.press_and_release("RightButton", "right", 4)
        run.choose_port(0)  # "ПОРТ НЕ ОПРЕДЕЛЁН": the port is closed, presses go nowhere
        for element in PRESS:
            run.press(element)
            run.release(element)
        run.choose_port(1)
        run.press_and_release("SpeedButton", "middle", 1)
        run.finish(self)

    def test_nothing_is_written_before_a_port_is_chosen(self):
        run = self.start_panel()
        for element in PRESS:
            for button in MOUSE_BUTTONS:
                run.press(element, button)
                run.release(element)
        run.choose_port(3)
        run.press_and_release("LeftButton", "left", 3)
        run.finish(self)


class Reasons(NativeCase):
    def test_a_port_whose_device_denies_access_says_why_once_on_standard_error(self):
        """COM 3 leads to a device that refuses the panel: the panel tells which port, which
        device and why, once however often the operator tries, and nothing about the port that
        works."""
        run = self.start_panel(coms=(3, 4), denied=(3,))
        run.choose_port_by_mouse(3)
        for element in ("ForwardButton", "SpeedButton"):
            run.press(element)
            run.release(element)
        self.assertTrue(wait_until(lambda: run.echo_colour() == "red", 10, step=0.3))
        run.choose_port_by_mouse(4)
        run.press_and_release("LeftButton", "left", 4)
        run.finish(self)
        told = [line for line in run.process.stderr.read().decode().splitlines()
                if line.startswith("panel: ")]
        self.assertEqual(told, [
            f"panel: COM 3 → {run.ports[3].slave_name}: доступ запрещён (Permission denied); "
            "добавьте пользователя в группу dialout"])


class Buttons(NativeCase):
    def test_press_and_release_of_each_button_with_each_mouse_button(self):
        run = self.start_panel(coms=(3,))
        run.op.key("Down", "Down", "Down")
        for element in PRESS:
            for button in MOUSE_BUTTONS:
                with self.subTest(element=element, button=button):
                    run.press_and_release(element, button, 3)
        run.finish(self)

    def test_a_held_button_writes_its_command_once(self):
        run = self.start_panel(coms=(3,))
        run.op.key("Down", "Down", "Down")
        for element, button in (("ForwardButton", "left"), ("SpeedButton", "right"),
                                ("LeftButton", "middle")):
            with self.subTest(element=element, button=button):
                point = run.press(element, button)
                run.expect(3, PRESS[element])
                # Held, and moved about on the button: nothing more until the release.
                for k in range(1, 4):
                    time.sleep(0.3)
                    run.op.move(*run.element_point(element, k))
                time.sleep(0.5)
                run.check_all_ports()
                run.release(element, at=point)
                run.expect(3, STOP)
        run.finish(self)

    def test_quick_presses_at_points_apart_are_each_written(self):
        # However fast they come (GTK's double and triple clicks among them), each press writes
        # its command and each release the stop.
        run = self.start_panel(coms=(3,))
        run.op.key("Down", "Down", "Down")
        for k in range(3):
            run.op.click(*run.element_point("ForwardButton", k))
        run.expect(3, b"1\n5\n" * 3)
        run.finish(self)

    def test_a_double_click_is_two_presses_on_this_platform(self):
        run = self.start_panel(coms=(3,))
        run.op.key("Down", "Down", "Down")
        run.op.double_click(*run.element_point("ForwardButton"))
        run.expect(3, b"1\n5\n1\n5\n")
        run.finish(self)

    def test_a_click_with_the_keyboard_writes_nothing(self):
        run = self.start_panel(coms=(3,))
        run.op.key("Down", "Down", "Down")
        run.op.key("Right", "space", "Return")
        run.press_and_release("BackButton", "left", 3)
        run.finish(self)


class Runaway(NativeCase):
    def test_a_release_anywhere_stops_the_chassis(self):
        spots = {
            "on the button": ("ForwardButton", lambda run, point: point),
            "window background": ("BackButton", lambda run, point: run.point(170, 560)),
            "label": ("RightButton", lambda run, point: run.point(LAYOUT["CommandLabel"][0] + 40,
                                                                  LAYOUT["CommandLabel"][1] + 6)),
            "beside the panel": ("LeftButton", lambda run, point: run.point(CLIENT[0] + 200, 300)),
        }
        for button in MOUSE_BUTTONS:
            run = self.start_panel(coms=(3,))
            run.op.key("Down", "Down", "Down")
            for spot, (element, where) in spots.items():
                with self.subTest(button=button, release=spot):
                    point = run.press(element, button)
                    run.expect(3, PRESS[element])
                    run.release(element, at=where(run, point))
                    run.expect(3, STOP)
            run.finish(self)

    def test_an_xoff_from_the_chassis_does_not_hold_the_stop_on_this_platform(self):
        # The device comes with software flow control on; the panel's line is raw whatever it
        # finds, so the XOFF is a byte like any other.
        run = self.start_panel(coms=(3,))
        run.ports[3].set_software_flow_control(True)
        run.op.key("Down", "Down", "Down")
        run.press("ForwardButton")
        run.expect(3, b"1\n")
        run.ports[3].send(XOFF)
        time.sleep(0.2)
        run.release("ForwardButton")
        run.expect(3, STOP)
        self.assertTrue(wait_until(lambda: run.echo_colour() == "blue", 10, step=0.3),
                        "the stop went out whole")
        run.finish(self)

    def stall_with_forward_held(self, run):
        """COM 3 chosen, ВПЕРЁД held, then the chassis stops reading until the line is full."""
        run.op.key("Down", "Down", "Down")
        run.port = 3
        run.press("ForwardButton")
        run.expect(3, PRESS["ForwardButton"])
        self.assertTrue(wait_until(lambda: run.echo_colour() == "blue", 10, step=0.3))
        run.ports[3].stall()
        self.assertTrue(run.ports[3].write_blocked(), "the full line takes nothing more")

    def test_an_owed_stop_goes_out_once_the_line_frees_while_the_port_stays_open(self):
        run = self.start_panel(coms=(3,))
        self.stall_with_forward_held(run)
        run.release("ForwardButton")
        self.assertTrue(wait_until(lambda: run.echo_colour() == "red", 10, step=0.3),
                        "the stop did not go out: the echo is red")
        run.ports[3].resume()
        # Nobody touches the panel: the stop goes out by itself, and the echo turns blue.
        run.expect(3, STOP)
        self.assertTrue(wait_until(lambda: run.echo_colour() == "blue", 10, step=0.3))
        run.finish(self)

    def test_a_stop_owed_to_a_port_goes_out_when_that_port_is_chosen_again(self):
        run = self.start_panel(coms=(1, 2, 3, 4))
        self.stall_with_forward_held(run)
        run.release("ForwardButton")
        self.assertTrue(wait_until(lambda: run.echo_colour() == "red", 10, step=0.3))
        # Away to COM 4 (the stop tried on COM 3 before letting go of it is lost too), then back
        # to COM 3 while it is still stalled, then the line frees.
        run.choose_port_by_mouse(4)
        time.sleep(0.5)
        run.choose_port(3)
        time.sleep(0.5)
        self.assertTrue(wait_until(lambda: run.echo_colour() == "red", 10, step=0.3))
        self.assertEqual(run.ports[3].drain(), PRESS["ForwardButton"], "nothing passes")
        run.ports[3].resume()
        run.expect(3, STOP)
        self.assertTrue(wait_until(lambda: run.echo_colour() == "blue", 10, step=0.3))
        run.finish(self)

    def test_a_close_that_cannot_send_the_stop_says_so(self):
        run = self.start_panel(coms=(3,))
        self.stall_with_forward_held(run)
        run.op.key("alt+F4")
        # The panel goes on trying for about a second, then tells the operator which port: in a
        # box titled as the panel, and on standard error.
        box = wait_until(lambda: [
            i for i in xdo(run.env, "search", "--onlyvisible", "--name",
                           title_pattern(PANEL_TITLE)).split() if i != run.window], 15, step=0.3)
        self.assertTrue(box, "no box says that the stop was not sent")
        run.release("ForwardButton")
        xdo(run.env, "windowfocus", box[0], check=True)
        run.op.key("Return")
        self.assertEqual(run.wait_exit(), STOP_NOT_SENT_EXIT)
        self.assertIn(stop_not_sent_text(3), run.process.stderr.read().decode())
        self.assertEqual(run.ports[3].drain(), PRESS["ForwardButton"])


class Mends(NativeCase):
    def test_alt_f4_while_a_button_is_held_stops_the_chassis(self):
        run = self.start_panel(coms=(3,))
        run.op.key("Down", "Down", "Down")
        run.press("ForwardButton")
        run.expect(3, b"1\n")
        run.op.key("alt+F4")
        run.expect(3, STOP)
        self.assertEqual(run.wait_exit(), 0)
        run.release("ForwardButton")
        run.check_all_ports()

    def test_losing_the_focus_to_another_program_while_held_stops_the_chassis(self):
        run = self.start_panel(coms=(3,))
        run.op.key("Down", "Down", "Down")
        run.press("SpeedButton")
        run.expect(3, b"6\n")
        other = other_program_takes_the_focus(run)
        try:
            run.expect(3, STOP)
            # The release over the other window: no second stop.
            run.release("SpeedButton", at=(740, 640))
            time.sleep(0.5)
            run.check_all_ports()
        finally:
            other.stdin.close()
            other.wait(timeout=10)
        xdo(run.env, "windowfocus", run.window, check=True)
        run.finish(self)

    def test_letting_go_of_the_port_while_held_stops_the_chassis_first(self):
        run = self.start_panel()
        run.op.key("Down", "Down", "Down")
        run.press("ForwardButton", "right")  # the right button leaves the focus in the list
        run.expect(3, b"1\n")
        run.op.key("Down")  # COM 4
        run.expect(3, STOP)
        run.release("ForwardButton")
        run.expect(4, STOP)
        run.finish(self)

    def test_sigterm_sighup_and_sigint_while_held_stop_the_chassis_and_end_with_0(self):
        for sig in (signal.SIGTERM, signal.SIGHUP, signal.SIGINT):
            with self.subTest(signal=sig.name):
                run = self.start_panel(coms=(3,))
                run.op.key("Down", "Down", "Down")
                run.press("BackButton")
                run.expect(3, b"2\n")
                run.process.send_signal(sig)
                run.expect(3, STOP)
                self.assertEqual(run.wait_exit(), 0)
                run.release("BackButton")
                run.check_all_ports()

    def test_signals_that_would_end_it_while_held_stop_the_chassis_first(self):
        # The ending ones end with 0 as SIGTERM does; SIGQUIT (Ctrl+Backslash) is a fault.
        for sig, code in ((signal.SIGUSR1, 0), (signal.SIGALRM, 0), (signal.SIGRTMIN, 0),
                          (signal.SIGQUIT, 217)):
            with self.subTest(signal=sig.name):
                run = self.start_panel(coms=(3,))
                run.op.key("Down", "Down", "Down")
                run.press("BackButton")
                run.expect(3, b"2\n")
                run.process.send_signal(sig)
                run.expect(3, STOP)
                if code:
                    box = wait_until(lambda: xdo(run.env, "search", "--onlyvisible", "--name",
                                                 "^Error$").split(), 15, step=0.3)
                    self.assertTrue(box, "no report box")
                    xdo(run.env, "windowfocus", box[0], check=True)
                    run.op.key("Return")
                self.assertEqual(run.wait_exit(), code)
                run.release("BackButton")
                run.check_all_ports()

    def test_the_window_destroyed_by_another_program_while_held_is_a_close(self):
        run = self.start_panel(coms=(3,))
        run.op.key("Down", "Down", "Down")
        run.press("ForwardButton")
        run.expect(3, b"1\n")
        xdo(run.env, "windowclose", run.window, check=True)
        run.expect(3, STOP)
        code = run.wait_exit()
        said = run.process.stderr.read().decode()
        self.assertEqual(code, 0, said)
        self.assertNotIn("X Window System error", said)
        run.release("ForwardButton")
        run.check_all_ports()


class ToolsRun(NativeCase):
    def run_tool(self, *args, display=False):
        """tools/run --native to its end: (exit code, what it printed)."""
        build = os.path.dirname(os.path.dirname(os.path.dirname(PROGRAM)))
        env = dict(os.environ, PANEL_BUILD=build)
        env.pop("DISPLAY", None)
        if display:
            env["DISPLAY"] = DISPLAY
        result = subprocess.run([os.path.join(ROOT, "tools", "run"), "--native", "--no-build",
                                 *args], env=env, stdin=subprocess.DEVNULL,
                                capture_output=True, text=True, timeout=180)
        return result.returncode, result.stdout + result.stderr

    def test_what_is_not_understood_is_refused_before_anything_starts(self):
        # The same refusals, in the same words, as the Windows run's.
        cases = [
            (["--comm", "3=/dev/ttyUSB0"], "unknown option --comm"),
            (["/ih"], "arguments for the panel follow --, as in tools/run --native -- /ih"),
            (["--com", "3=/dev/null"], "/dev/null is not a terminal"),
            (["--com", f"3={ROOT}"], "is a directory, not a serial device"),
            (["--com", "3=/dev/no-such-device"], "/dev/no-such-device does not exist"),
            (["--com", "21=/dev/ptmx"], "expected N=DEVICE with N from 1 to 20"),
        ]
        for args, message in cases:
            with self.subTest(args=" ".join(args)):
                code, output = self.run_tool(*args, display=True)
                self.assertEqual(code, 2, output)
                self.assertIn(message, output)
                self.assertNotIn("virtual chassis", output, "nothing was started")

    def test_help_says_where_the_panel_arguments_go(self):
        code, output = self.run_tool("--help")
        self.assertEqual(code, 0, output)
        self.assertIn("tools/run --native -- /ih", output)

    def test_the_information_box_without_a_display_is_photographed_and_dismissed(self):
        build = os.path.dirname(os.path.dirname(os.path.dirname(PROGRAM)))
        shot = os.path.join(build, "run-native-demo.png")
        if os.path.exists(shot):
            os.remove(shot)
        code, output = self.run_tool("--", "/ih")
        self.assertIn(f"the information box \"{INFO_TITLE}\"", output)
        self.assertTrue(os.path.exists(shot), output)
        self.assertIn("the panel ended with exit code 0", output)
        self.assertEqual(code, 0, output)

    def test_the_demo_without_a_display_writes_ten_commands_a_screenshot_and_the_track(self):
        build = os.path.dirname(os.path.dirname(os.path.dirname(PROGRAM)))
        shot = os.path.join(build, "run-native-demo.png")
        if os.path.exists(shot):
            os.remove(shot)
        env = dict(os.environ, PANEL_BUILD=build)
        env.pop("DISPLAY", None)
        result = subprocess.run([os.path.join(ROOT, "tools", "run"), "--native",
                                 "--no-build"], env=env, capture_output=True, text=True,
                                timeout=180)
        self.assertEqual(result.returncode, 0, result.stdout + result.stderr)
        self.assertIn("no display to open the panel on ($DISPLAY is not set): a short demo",
                      result.stdout)
        self.assertIn("chassis log: 10 command(s): forward, stop, back, stop, right, stop, left, "
                      "stop, speed, stop", result.stdout)
        self.assertTrue(os.path.exists(shot))
        harness.check_demo_track(self, result.stdout, os.path.join(build, "run-native-track.png"))


class ToolsRunWithADevice(NativeCase):
    def test_a_device_given_with_com_is_the_port_and_sigterm_ends_the_run_with_the_stop(self):
        # A device in its default (cooked) settings, as nobody has set it up: the panel's line
        # is raw all the same, and the device gets its own settings back after the run.
        port = PtyPort(raw=False)
        self.addCleanup(port.close)
        before = termios.tcgetattr(port.slave)
        build = os.path.dirname(os.path.dirname(os.path.dirname(PROGRAM)))
        env = dict(os.environ, PANEL_BUILD=build, DISPLAY=DISPLAY)
        run = subprocess.Popen([os.path.join(ROOT, "tools", "run"), "--native",
                                "--no-build", "--com", f"3={port.slave_name}"], env=env,
                               stdin=subprocess.DEVNULL, stdout=subprocess.PIPE,
                               stderr=subprocess.STDOUT, text=True, start_new_session=True)
        self.addCleanup(lambda: run.poll() is None and run.kill())
        op = Operator(dict(env, LC_ALL="C.UTF-8"))
        found = op.find_window(PANEL_TITLE, harness.START_TIMEOUT)
        self.assertTrue(found, "the panel did not open")
        xdo(op.env, "windowfocus", found[0], check=True)
        op.key("Down", "Down", "Down")
        left, top, width, height = LAYOUT["ForwardButton"]
        op.down(left + width // 2, top + height // 2)
        self.assertEqual(port.wait_for_length(2, harness.BYTES_TIMEOUT), b"1\n")
        # The run is ended while the button is held: the panel stops the chassis and ends.
        os.killpg(run.pid, signal.SIGTERM)
        output, _ = run.communicate(timeout=harness.EXIT_TIMEOUT)
        op.up(left + width // 2, top + height // 2)
        self.assertEqual(run.returncode, 0, output)
        self.assertEqual(port.wait_for_length(4, harness.BYTES_TIMEOUT), b"1\n5\n", output)
        self.assertEqual(termios.tcgetattr(port.slave), before, "the device's own settings")
        self.assertIn("SIGTERM: the panel is told to end", output)


class Package(NativeCase):
    """The Debian package that cpack makes of the shipped tree, unpacked into a scratch root: the
    program started as the desktop's menu starts it, from its entry's Exec line."""

    APP_ID = "com.pultix.ChassisPanel"

    @classmethod
    def setUpClass(cls):
        linux = os.path.dirname(os.path.dirname(PROGRAM))
        cls.scratch = tempfile.mkdtemp(prefix="panel-e2e-package-")
        cls.addClassCleanup(shutil.rmtree, cls.scratch, ignore_errors=True)
        made = subprocess.run(["cpack", "--config", os.path.join(linux, "CPackConfig.cmake"),
                               "-B", cls.scratch], cwd=cls.scratch, capture_output=True,
                              text=True, timeout=300)
        debs = [f for f in os.listdir(cls.scratch) if f.endswith(".deb")]
        if made.returncode != 0 or len(debs) != 1:
            raise AssertionError(f"cpack made {debs}: {made.stdout}{made.stderr}")
        cls.deb = os.path.join(cls.scratch, debs[0])
        cls.root = os.path.join(cls.scratch, "root")
        subprocess.run(["dpkg-deb", "-x", cls.deb, cls.root], check=True, timeout=60)

    def field(self, name):
        return subprocess.run(["dpkg-deb", "-f", self.deb, name], capture_output=True,
                              text=True, check=True, timeout=60).stdout

    def test_lintian_finds_no_error(self):
        checked = subprocess.run(["lintian", "--tag-display-limit", "0", self.deb],
                                 capture_output=True, text=True, timeout=300)
        errors = [line for line in checked.stdout.splitlines() if line.startswith("E:")]
        self.assertEqual(errors, [], checked.stdout)

    def test_control_names_its_libraries_and_the_dialout_group(self):
        self.assertEqual(self.field("Package").strip(), "chassis-panel")
        depends = self.field("Depends")
        for library in ("libc6", "libgtk-3-0", "libx11-6", "libstdc++6"):
            self.assertIn(library, depends)
        self.assertIn("dialout group", " ".join(self.field("Description").split()))

    def test_the_files_are_where_a_desktop_looks_for_them(self):
        usr = os.path.join(self.root, "usr")
        for path in ["bin/chassis-panel", "libexec/chassis-panel/panel-error-box",
                     f"share/applications/{self.APP_ID}.desktop",
                     f"share/metainfo/{self.APP_ID}.metainfo.xml",
                     "share/man/man1/chassis-panel.1.gz", "share/doc/chassis-panel/copyright",
                     *(f"share/icons/hicolor/{n}x{n}/apps/{self.APP_ID}.png"
                       for n in (16, 22, 24, 32, 48, 64, 128, 256))]:
            with self.subTest(path=path):
                self.assertTrue(os.path.isfile(os.path.join(usr, path)))
        for program in ("bin/chassis-panel", "libexec/chassis-panel/panel-error-box"):
            with self.subTest(program=program):
                described = subprocess.run(["file", "-b", os.path.join(usr, program)],
                                           capture_output=True, text=True, timeout=30).stdout
                self.assertIn(", stripped", described)

    def desktop_command(self):
        """The entry's Exec line as the menu runs it, its program taken from the scratch root
        (field codes such as %f stand for files the menu would pass: none here)."""
        entry = os.path.join(self.root, "usr", "share", "applications", f"{self.APP_ID}.desktop")
        with open(entry, encoding="utf-8") as f:
            lines = [line.strip() for line in f]
        execs = [line.split("=", 1)[1] for line in lines if line.startswith("Exec=")]
        self.assertEqual(len(execs), 1, lines)
        words = [w for w in shlex.split(execs[0]) if not w.startswith("%")]
        self.assertEqual(os.path.dirname(words[0]), "", "a command found on PATH")
        words[0] = os.path.join(self.root, "usr", "bin", words[0])
        return words

    def test_the_program_from_its_menu_entry_drives_the_chassis_and_shows_its_error_box(self):
        run = self.start(command=self.desktop_command())
        run.wait_window()
        run.op.key("Down", "Down", "Down")
        run.press_and_release("ForwardButton", "left", 3)
        # The stop is on the line a moment before the panel has its write's result; a fault in
        # between rightly sends it again. The fault comes once the panel knows it went out.
        time.sleep(0.5)
        # The installed panel finds its box in libexec: a fault shows it, as in the build tree.
        run.process.send_signal(signal.SIGBUS)
        box = run.op.find_window("Error", harness.START_TIMEOUT)
        self.assertTrue(box, "no runtime-error box: panel-error-box was not found")
        xdo(run.env, "windowfocus", box[0], check=True)
        time.sleep(0.3)
        run.op.key("Return")
        self.assertEqual(run.wait_exit(), 216, "an access violation's runtime error")
        run.check_all_ports()


def main():
    global PROGRAM, DISPLAY
    parser = argparse.ArgumentParser(description=__doc__.split("\n\n")[0])
    parser.add_argument("--linux", default=os.path.join(ROOT, "build", "linux"),
                        help="the native program's build directory")
    args, rest = parser.parse_known_args()
    PROGRAM = os.path.join(os.path.abspath(args.linux), "bin", "panel")
    if not os.path.exists(PROGRAM):
        print(f"{PROGRAM} is missing: build first (tools/build)", file=sys.stderr)
        return 2
    display = native.VirtualDisplay().start()
    DISPLAY = display.name
    try:
        program = unittest.main(argv=[sys.argv[0], "-v", *rest], exit=False)
    finally:
        display.stop()
    return 0 if program.result.wasSuccessful() else 1


if __name__ == "__main__":
    sys.exit(main())
