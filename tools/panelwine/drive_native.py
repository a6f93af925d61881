"""The native program driven from outside (drive.PanelRun): build/linux/bin/panel on a virtual X
display of the suite's own without a window manager, its COM ports pseudo-terminals named in a
port folder of the run's own. Its controls are GTK widgets drawn inside its one X window, which
nothing outside can read back: the driver presses them where native.LAYOUT puts them, and reads
the echo field's colour off the screen."""

import os
import shutil
import signal
import subprocess
import sys
import tempfile
import time

from . import native, panel
from .drive import START_TIMEOUT, PanelRun
from .native import CLIENT, LAYOUT
from .operator import Operator, title_pattern, xdo
from .proc import wait_until
from .pty import PtyPort


class NativeSuite:
    """What all runs of one suite share: the program and its display."""

    PROGRAM = "native"

    def __init__(self, linux):
        self.linux = os.path.abspath(linux)
        self.build = os.path.dirname(self.linux)
        self.program = os.path.join(self.linux, "bin", "panel")
        self.failures = os.path.join(self.build, "e2e-failures", self.PROGRAM)
        self.display = None

    def start(self):
        if not os.path.exists(self.program):
            raise RuntimeError(f"{self.program} is missing: build first (tools/build)")
        self.display = native.VirtualDisplay().start()
        return self

    def stop(self):
        if self.display:
            self.display.stop()

    def run(self, coms, arguments=(), **options):
        return NativeRun(self, coms, arguments, **options)

    @property
    def Run(self):  # noqa: N802 (the class of its runs)
        return NativeRun

    # --- tools/run --native, as the operator starts it -----------------------------------------

    TOOL = ("tools/run", "--native")
    TOOL_PICTURES = ("run-native-demo", "run-native-track")  # the demo's screenshot, the track
    TOOL_SIGNAL_WORDS = "the panel is told to end (SIGTERM)"  # what a run says on a signal

    def tool_options(self, ready=True):
        """No options: the run makes its port folder itself."""
        return []

    def tool_ended(self):
        """After a killed run: its panel runs in a session of its own and outlives it; it is
        ended by its process id, which its window names."""
        op = Operator(dict(os.environ, DISPLAY=self.display.name))
        for window in op.find_window(panel.TITLE, 0):
            pid = xdo(op.env, "getwindowpid", window).strip()
            if pid.isdigit():
                try:
                    os.kill(int(pid), signal.SIGKILL)
                except ProcessLookupError:
                    pass

    def tool_panel_finder(self):
        """A function that returns {element: rectangle} of the panel that tools/run opened on
        the display (where native.LAYOUT puts them in its window), or None until it shows."""
        op = Operator(dict(os.environ, DISPLAY=self.display.name))

        def look():
            found = op.find_window(panel.TITLE, 0, visible=True)
            if not found:
                return None
            x, y = op.x_geometry(found[0])[:2]
            return {element: (x + left, y + top, x + left + width, y + top + height)
                    for element, (left, top, width, height) in LAYOUT.items()}
        return look


class OtherWindow:
    """A window of another X client that has taken the keyboard focus: where to point into it,
    and its closing (the client keeps it until its input ends)."""

    def __init__(self, process, point):
        self.process, self.point = process, point

    def close(self):
        self.process.stdin.close()
        self.process.wait(timeout=10)


class NativeRun(PanelRun):
    PROGRAM = "native"
    TELLS_ON_STDERR = True
    COMMAND_LINE = "argv"
    # The frame is the window manager's (there is none here): the client area, at the origin.
    WINDOW_RECT = [0, 0, *CLIENT]
    # GTK's double click is a second press of its own, with its release.
    DOUBLE_CLICK = b"1\n5\n1\n5\n"

    def __init__(self, suite, coms, arguments=(), cooked=False, denied=(), command=None,
                 display=None, gdk_gl=None):
        super().__init__(coms)
        self.suite = suite
        self.arguments = list(arguments)
        self.command = command or [suite.program]
        self.env = dict(os.environ, DISPLAY=display or suite.display.name, LC_ALL="C.UTF-8")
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
        self.denied = denied
        self.op = Operator(self.env)
        self.process = None
        self.window = None
        self.origin = (0, 0)
        self._stderr = None

    def start(self):
        # The devices of `denied` refuse the panel. Root's power over file permissions would
        # pass over that: as root the panel then runs without any capability (setpriv), still
        # as the same user, so that the display and the files it needs stay its own.
        wrapper = []
        for n in self.denied:
            os.chmod(self.ports[n].slave_name, 0)
        if self.denied and os.geteuid() == 0:
            if not shutil.which("setpriv"):
                raise AssertionError("setpriv (util-linux) is needed to run the panel without "
                                     "root's capabilities")
            wrapper = ["setpriv", "--inh-caps=-all", "--bounding-set=-all", "--"]
        self.process = subprocess.Popen([*wrapper, *self.command, *self.arguments], env=self.env,
                                        stdin=subprocess.DEVNULL, stdout=subprocess.DEVNULL,
                                        stderr=subprocess.PIPE, start_new_session=True)
        return self

    # --- windows -----------------------------------------------------------------------------

    def wait_main_window(self, title=panel.TITLE):
        """This run's window, once it is mapped (focus cannot be given before): of this run's
        process, since the window of an earlier run whose case failed may still be there."""
        def mine():
            return [w for w in self.op.find_window(title, 0, visible=True)
                    if xdo(self.env, "getwindowpid", w).strip() == str(self.process.pid)]
        found = wait_until(mine, START_TIMEOUT, step=0.2)
        if not found:
            raise AssertionError(f"no window titled {title!r} appeared")
        self.window = found[0]
        self.origin = tuple(self.geometry(self.window)[:2])
        # No window manager gives the window the keyboard: the operator clicks it into focus.
        xdo(self.env, "windowfocus", self.window, check=True)
        return self.window

    def geometry(self, window):
        return self.op.x_geometry(window)

    def window_title(self):
        return xdo(self.env, "getwindowname", self.window).strip()

    def window_rect(self):
        x, y, width, height = self.geometry(self.window)
        return [x, y, x + width, y + height]

    def own_titles(self):
        """The titles of every window on the display (the suite's own)."""
        ids = xdo(self.env, "search", "--name", ".").split()
        return {xdo(self.env, "getwindowname", i).strip() for i in ids}

    def x_property(self, name):
        """What xprop shows of the property: after the "=" for a value, the indented lines
        for a structure."""
        out = subprocess.run(["xprop", "-id", self.window, name], env=self.env,
                             capture_output=True, text=True, timeout=30).stdout
        head, _, rest = out.partition("\n")
        return (head.split("=", 1)[1].strip() + "\n" if "=" in head else "") + rest

    def stderr(self):
        """What the program wrote on standard error, once it has ended."""
        if self._stderr is None:
            self._stderr = self.process.stderr.read().decode()
        return self._stderr

    # --- geometry ----------------------------------------------------------------------------

    def point(self, x, y):
        return self.origin[0] + x, self.origin[1] + y

    def rect(self, element):
        left, top, width, height = LAYOUT[element]
        x, y = self.point(left, top)
        return x, y, x + width, y + height

    def echo_rect(self):
        return self.rect("CommandEcho")

    def label_point(self):
        """A point on the caption line's text (its box is about its text's)."""
        return self.point(LAYOUT["CommandLabel"][0] + 40, LAYOUT["CommandLabel"][1] + 6)

    def outside_point(self):
        return self.point(CLIENT[0] + 200, 300)

    def background_point(self):
        return self.point(170, 560)

    # --- the port list -----------------------------------------------------------------------

    def choose_port_by_mouse(self, n, entries=len(panel.PORT_ITEMS)):
        """Opens the list with a click and clicks entry `n` of its popup menu. GTK shows the
        menu as a window of its own, its entries one height each, placed so that the entry
        chosen now covers the list; where that would leave the screen, the menu stays on it and
        scrolls its entries instead, an arrow at the top covering those above. The entries from
        the one chosen now on are therefore where the list is and below, whatever the scroll;
        one above the entry chosen now is chosen with the keys (choose_port_by_keys)."""
        if n < self.port:
            self.choose_port_by_keys(n)
            return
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

        if not wait_until(menu_shown, START_TIMEOUT, step=0.3):
            raise AssertionError("the port list's menu did not open")
        x, _, w, h = menu
        step = h // entries
        top = self.point(0, LAYOUT["PortList"][1])[1]
        time.sleep(0.3)
        self.op.click(x + w // 2, top + (n - self.port) * step + step // 2)
        if not wait_until(lambda: not menu_shown(), START_TIMEOUT, step=0.3):
            raise AssertionError("the port list's menu stayed open")
        self.port = n

    # --- the line ----------------------------------------------------------------------------

    def prepare_stall(self, com):
        """Nothing: the program's line is raw whatever the device's settings, so no XOFF can
        hold it (the chassis stops reading instead)."""

    def stall(self, com):
        """The chassis stops reading until the line is full."""
        self.ports[com].stall()
        if not self.ports[com].write_blocked():
            raise AssertionError("the full line takes nothing more")

    def free(self, com):
        self.ports[com].resume()

    # --- other windows, closing, boxes -------------------------------------------------------

    def other_window_takes_the_focus(self):
        """Another X client maps a window of its own and takes the keyboard focus."""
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
        process = subprocess.Popen([sys.executable, "-c", script], env=self.env,
                                   stdin=subprocess.PIPE, stdout=subprocess.PIPE, text=True)
        process.stdout.readline()
        return OtherWindow(process, (740, 640))

    def take_the_focus_back(self):
        xdo(self.env, "windowfocus", self.window, check=True)

    def close_by_close_box(self):
        """WM_DELETE_WINDOW, as a window manager's close box sends it (xdotool's windowclose
        would destroy the window instead)."""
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
            "x.XSendEvent.argtypes = [ctypes.c_void_p, ctypes.c_ulong, ctypes.c_int, "
            "ctypes.c_long,\n"
            "                         ctypes.c_void_p]\n"
            "x.XSendEvent(d, w, 0, 0, ctypes.byref(e))\n"
            "x.XSync.argtypes = [ctypes.c_void_p, ctypes.c_int]\n"
            "x.XSync(d, 0)\n")
        subprocess.run([sys.executable, "-c", script, self.window], env=self.env, check=True,
                       timeout=30)

    def wait_box(self, title, timeout=START_TIMEOUT):
        """A visible window titled `title` other than the main window (a box may carry the
        panel's title), or None."""
        found = wait_until(lambda: [
            i for i in xdo(self.env, "search", "--onlyvisible", "--name",
                           title_pattern(title)).split() if i != self.window], timeout, step=0.3)
        return found[0] if found else None

    def dismiss_box(self, box):
        """Return: the box's one button, OK, has the focus."""
        xdo(self.env, "windowfocus", box, check=True)
        time.sleep(0.3)
        self.op.key("Return")

    # --- the end -----------------------------------------------------------------------------

    def send_signal(self, signum):
        self.process.send_signal(signum)

    def exit_code(self, timeout):
        try:
            return self.process.wait(timeout=timeout)
        except subprocess.TimeoutExpired:
            return None

    @property
    def screen_env(self):
        return self.env

    def end(self):
        if self.process and self.process.poll() is None:
            self.process.kill()
            self.process.wait()
        if self.process and self.process.stderr:
            self.process.stderr.close()
        shutil.rmtree(self.config, ignore_errors=True)

