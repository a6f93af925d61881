"""The Windows program driven from outside (drive.PanelRun): panel.exe under Wine, each start in a
virtual desktop of its own on a display of the suite's own, with a pseudo-terminal behind each
COM port it may touch. Where the controls are, their texts, the list's state and the boxes are
read back from the real windows by the in-Wine helper (desktop.Windows)."""

import json
import os
import shutil
import tempfile

from . import build, panel
from .desktop import Desktop, below_controls, close_box
from .display import Display
from .drive import BYTES_TIMEOUT, EXIT_TIMEOUT, START_TIMEOUT, PanelRun, centre
from .operator import Operator
from .proc import wait_until
from .pty import XOFF, XON, PtyPort
from .wine import Wine


class WineSuite:
    """What all runs of one suite share: the display, the prefix and its wineserver."""

    PROGRAM = "win"

    def __init__(self, win64):
        self.win64 = os.path.abspath(win64)
        self.build = os.path.dirname(self.win64)
        self.exe = os.environ.get("PANEL_E2E_EXE") or build.panel_exe(self.win64)
        self.helper = build.helper_exe(self.win64)
        self.failures = os.path.join(self.build, "e2e-failures", self.PROGRAM)
        self.workdir = os.path.join(self.build, "e2e-work")
        self.display = None
        self.wine = None
        self.desktops = 0

    def start(self):
        for path in (self.exe, self.helper):
            if not os.path.exists(path):
                raise RuntimeError(f"{path} is missing: build first (tools/build)")
        shutil.rmtree(self.workdir, ignore_errors=True)
        os.makedirs(self.workdir)
        # A display of our own: the cases move the pointer and send keys, which must reach
        # nobody else's windows.
        self.display = Display(reuse=False).start()
        self.wine = Wine(os.path.join(self.build, "e2e-prefix"), self.display.name)
        self.wine.ensure_prefix()
        # The prefix is the suite's alone: a server still there is left from a run that was
        # killed, and goes.
        self.wine.kill_server()
        self.wine.start_server()
        return self

    def stop(self):
        if self.wine:
            self.wine.stop_server()
        if self.display:
            self.display.stop()

    def new_desktop(self):
        self.desktops += 1
        workdir = os.path.join(self.workdir, f"desktop-{self.desktops:03d}")
        os.makedirs(workdir)
        return Desktop(self.wine, self.helper, name=f"e2e{self.desktops}", workdir=workdir)

    def run(self, coms, arguments=None, exact=None):
        return WineRun(self, coms, arguments, exact)

    @property
    def Run(self):  # noqa: N802 (the class of its runs)
        return WineRun

    # --- tools/run, as the operator starts it --------------------------------------------------

    TOOL = ("tools/run",)
    TOOL_PICTURES = ("run-demo", "run-track")  # the demo's screenshot, the chassis' track
    TOOL_SIGNAL_WORDS = "closing the panel as Alt+F4 would"  # what a run says on a signal

    def tool_prefix(self):
        """The Wine prefix of the suite's runs of tools/run: theirs alone."""
        return os.path.join(self.build, "run-tool-prefix")

    def tool_options(self, ready=True):
        """The options that give tools/run the suite's prefix. With `ready` the prefix is made
        here when it is new (that takes a while), so that tools/run finds it ready, and a server
        still there, left from a run that was killed, goes with whatever it still runs."""
        if ready:
            Wine(self.tool_prefix(), self.display.name).ensure_prefix().kill_server()
        return ["--prefix", self.tool_prefix()]

    def tool_ended(self):
        """After a killed tools/run: Wine's processes run in sessions of their own and outlive
        it."""
        Wine(self.tool_prefix(), self.display.name).kill_server()

    def tool_panel_finder(self):
        """A function that returns {element: rectangle} of the panel that tools/run opened
        straight on the display (the helper reads it back from there), or None until all its
        controls are there."""
        # A folder of its own for each run's reports, which are numbered from 1 again.
        os.makedirs(self.workdir, exist_ok=True)
        workdir = tempfile.mkdtemp(prefix="tool-run-", dir=self.workdir)
        desktop = Desktop(Wine(self.tool_prefix(), self.display.name), self.helper, name=None,
                          workdir=workdir)

        def look():
            windows = desktop.windows()
            main = windows.top_level(panel.TITLE)
            controls = windows.controls(main) if main else {}
            if len(controls) != len(panel.CONTROLS):
                return None
            return {element: w["rect"] for element, w in controls.items()}
        return look


class OtherWindow:
    """A window of another program that has taken the foreground: where to point into it, and
    its closing."""

    def __init__(self, point, close):
        self.point, self.close = point, close


class WineRun(PanelRun):
    PROGRAM = "win"
    READS_CONTROLS = True
    COMMAND_LINE = "windows"
    # Wine draws the frame itself: the window's outer rectangle, at the screen's origin.
    WINDOW_RECT = list(panel.OUTER_RECT)
    # A second press within the double-click time is a double-click message, which is no press.
    DOUBLE_CLICK = b"1\n5\n5\n"

    def __init__(self, suite, coms, arguments=None, exact=None):
        super().__init__(coms)
        self.suite = suite
        self.desktop = suite.new_desktop()
        self.op = Operator(suite.wine.env)
        self.ports = {n: PtyPort() for n in coms}
        self.arguments, self.exact = arguments, exact
        self.launch = None
        self.main = None  # the main window as the helper reported it
        self.controls = {}  # element -> its window as the helper reported it

    def start(self):
        # The links are written again before every start: Wine may have rewritten them.
        for n, port in self.ports.items():
            self.suite.wine.attach_port(n, port.slave_name)
        for n, port in self.ports.items():
            if self.suite.wine.port_device(n) != os.path.realpath(port.slave_name):
                raise RuntimeError(f"COM {n} does not lead to {port.slave_name}")
        self.launch = self.desktop.launch(self.suite.exe, self.arguments, self.exact)
        if self.launch.windows_pid(START_TIMEOUT) is None:
            raise AssertionError(f"the program did not start: {self.launch.state()}")
        return self

    # --- windows -----------------------------------------------------------------------------

    def windows(self):
        return self.desktop.windows()

    def own_windows(self):
        return [w for w in self.windows() if w.get("pid") == self.launch.pid]

    def own_titles(self):
        """The titles of the program's top-level windows, shown or hidden."""
        return [w["text"] for w in self.own_windows() if w.get("parent") == 0]

    def wait_main_window(self):
        """Finds the panel by its title and reads its window and controls back; fails if it
        never shows."""
        if not self.op.find_window(panel.TITLE, START_TIMEOUT):
            raise AssertionError(f"no window titled {panel.TITLE!r} appeared")

        def look():
            windows = self.windows()
            main = windows.top_level(panel.TITLE, self.launch.pid)
            controls = windows.controls(main) if main else {}
            return (main, controls) if len(controls) == len(panel.CONTROLS) else None
        shown = wait_until(look, START_TIMEOUT, step=0.5)
        if shown is None:
            raise AssertionError(f"the helper does not see the window {panel.TITLE!r} with "
                                 "all its controls")
        self.main, self.controls = shown
        return self.main

    def window_title(self):
        return self.main["text"]

    def window_rect(self):
        return self.main["rect"]

    def top_level(self, title, timeout):
        """The program's visible top-level window titled `title`, waiting for it."""
        return wait_until(lambda: self.windows().top_level(title, self.launch.pid), timeout,
                          step=0.5)

    def children(self, top):
        return self.windows().children(top)

    def control(self, element):
        """A control of the main window as the helper sees it now (its text, its state)."""
        found = self.windows().controls(self.main)
        if element not in found:
            raise AssertionError(f"the panel shows no {element}")
        return found[element]

    def focus(self):
        """The window that has the keyboard focus in the panel's thread, now."""
        main = self.top_level(panel.TITLE, 10)
        return main.get("thread_focus") if main else None

    def list_state(self):
        """(the list's entry selected now, whether the list has the keyboard focus)."""
        port_list = self.control("PortList")
        return port_list["cursel"], self.focus() == port_list["hwnd"]

    # --- geometry ----------------------------------------------------------------------------

    def rect(self, element):
        return self.controls[element]["rect"]

    def echo_rect(self):
        echo = self.control("CommandEcho")
        (x, y), (width, height) = echo["client_origin"], echo["client_size"]
        return x, y, x + width, y + height

    def echo_text(self):
        return self.control("CommandEcho")["text"]

    def outside_point(self):
        """A point on the desktop beside the panel, over no window of the program."""
        rect = self.main["rect"]
        return rect[2] + 200, rect[1] + 300

    def background_point(self):
        """A point of the main window's own client area, below the lowest control."""
        return below_controls(self.main, self.controls)

    # --- the port list -----------------------------------------------------------------------

    def open_port_list(self):
        """Clicks the list open and returns its drop-down part as the helper sees it."""
        self.op.click(*self.element_point("PortList"))

        def dropped():
            for w in self.own_windows():
                if w.get("class", "").lower() == "combolbox" and w.get("visible"):
                    return w
            return None
        lbox = wait_until(dropped, BYTES_TIMEOUT, step=0.5)
        if lbox is None:
            raise AssertionError("the port list did not drop down")
        return lbox

    def choose_port_by_mouse(self, index):
        """Opens the list with the mouse and clicks entry `index` (0 "ПОРТ НЕ ОПРЕДЕЛЁН",
        1 to 20 "COM 1" to "COM 20"), scrolling the list with the wheel when it is not shown."""
        lbox = self.open_port_list()
        height = lbox["item_height"]
        visible = max(1, lbox["client_size"][1] // height)
        top = lbox["top_index"]
        while not top <= index < top + visible:
            self.op.wheel(lbox["client_origin"][0] + 20, lbox["client_origin"][1] + 5,
                          "up" if index < top else "down")
            lbox = wait_until(
                lambda: next((w for w in self.own_windows()
                              if w.get("class", "").lower() == "combolbox"
                              and w.get("top_index") != top), None), BYTES_TIMEOUT, step=0.5)
            if lbox is None:
                raise AssertionError(f"the port list does not scroll to entry {index}")
            top = lbox["top_index"]
        x = lbox["client_origin"][0] + lbox["client_size"][0] // 3
        y = lbox["client_origin"][1] + (index - top) * height + height // 2
        self.op.click(x, y)
        self.port = index

    # --- the line ----------------------------------------------------------------------------

    def prepare_stall(self, com):
        """Before the port is opened: flow control on its device, which the program keeps."""
        self.ports[com].set_software_flow_control(True)

    def stall(self, com):
        """The chassis holds the line with an XOFF."""
        port = self.ports[com]
        port.send(XOFF)
        if not wait_until(port.write_blocked, 5, step=0.01):
            raise AssertionError("the XOFF does not hold the line")

    def free(self, com):
        self.ports[com].send(XON)

    # --- other windows, closing, boxes -------------------------------------------------------

    def other_window_takes_the_focus(self):
        """A window of the helper's beside the panel becomes the foreground window."""
        x, y = self.outside_point()
        if not self.desktop.popup(x - 100, y - 80):
            raise AssertionError("another window took no foreground")
        return OtherWindow((x, y), lambda: self.desktop.close_window("e2e popup"))

    def take_the_focus_back(self):
        """Back to the panel by its title bar."""
        rect = self.main["rect"]
        self.op.click(rect[0] + 120, rect[1] + 10)
        if self.top_level(panel.TITLE, 10) is None:
            raise AssertionError("the panel is not back")

    def close_by_close_box(self):
        self.op.click(*close_box(self.main))

    def close_by_system_menu(self):
        self.op.key("alt+space")
        self.op.key("c")

    def wait_box(self, title, timeout=START_TIMEOUT):
        """The program's box titled `title` (the main window may share the title: it is gone by
        then, or the box is the larger), or None."""
        if not self.op.find_window(title, timeout):
            return None
        return self.top_level(title, timeout)

    def box_texts(self, box):
        """(the texts the box shows, the captions of its visible buttons)."""
        children = self.children(box)
        return ([w["text"] for w in children],
                [w["text"] for w in children if w["class"].lower() == "button"
                 and w.get("visible")])

    def dismiss_box(self, box):
        """Clicks the box's one button, OK."""
        ok = [w for w in self.children(box) if w["class"].lower() == "button"
              and w.get("visible")]
        self.op.click(*centre(ok[0]["rect"]))

    # --- the end -----------------------------------------------------------------------------

    def exit_code(self, timeout):
        code = self.launch.exit_code(timeout)
        if code is not None:
            self.launch.wait_desktop(EXIT_TIMEOUT)
        return code

    def running(self):
        return (self.launch is not None and self.launch.pid is not None
                and not self.launch.ended())

    @property
    def screen_env(self):
        return self.suite.wine.env

    def save_diagnostics(self, directory):
        super().save_diagnostics(directory)
        if self.running():
            try:
                with open(os.path.join(directory, "windows.json"), "w", encoding="utf-8") as f:
                    for w in self.windows():
                        f.write(json.dumps(w, ensure_ascii=False) + "\n")
            except RuntimeError:
                pass

    def end(self):
        """The program (if it still runs), its desktop, the COM links."""
        if self.launch:
            self.launch.kill()
        for n in self.ports:
            self.suite.wine.detach_port(n)
