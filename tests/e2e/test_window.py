"""The main window as the operator gets it: found by its title, where and how large it is, and
how it ends. Nothing is chosen here, so no port may receive anything."""

import unittest

from harness import PanelCase, only
from panelwine import native
from panelwine.panel import OUTER_RECT, TITLE
from panelwine.proc import wait_until

WS_CAPTION = 0x00C00000
WS_SYSMENU = 0x00080000
WS_THICKFRAME = 0x00040000
WS_MINIMIZEBOX = 0x00020000
WS_MAXIMIZEBOX = 0x00010000


class MainWindow(PanelCase):
    GROUP = "window"

    def test_shown_by_its_title_at_its_place_and_size(self):
        run = self.start_panel()
        self.assertEqual(run.window_title(), TITLE)
        self.assertEqual(run.window_rect(), run.WINDOW_RECT, "left, top, right, bottom")
        run.finish(self)

    @only("win", "Win32 reports the foreground window and Wine's desktop is an X window")
    def test_the_foreground_window_of_a_desktop_at_the_screen_origin(self):
        run = self.start_panel()
        self.assertTrue(run.main["foreground"], "the panel is the foreground window at start")
        # The same seen from X: the desktop at the screen's origin and the panel's X window, as
        # large as the outer rectangle, at the desktop's origin.
        desktop = run.desktop.x_window()
        self.assertIsNotNone(desktop)
        self.assertEqual(run.op.x_geometry(desktop)[:2], [0, 0])
        geometries = [run.op.x_geometry(w) for w in run.op.find_window(TITLE, 0)]
        left, top, right, bottom = OUTER_RECT
        self.assertIn([left, top, right - left, bottom - top], geometries)
        run.finish(self)

    @only("win", "the frame is the window's own style on Win32 (the window manager's on Linux)")
    def test_title_bar_has_a_close_box_and_no_sizing(self):
        run = self.start_panel()
        style = run.main["style"]
        self.assertEqual(style & WS_CAPTION, WS_CAPTION, "title bar")
        self.assertTrue(style & WS_SYSMENU, "system menu and close box")
        for flag, name in ((WS_THICKFRAME, "sizing frame"), (WS_MINIMIZEBOX, "minimise box"),
                           (WS_MAXIMIZEBOX, "maximise box")):
            self.assertFalse(style & flag, name)
        # Dragging the lower right corner outwards leaves the size as it is.
        rect = run.main["rect"]
        run.op.down(rect[2] - 1, rect[3] - 1)
        run.op.move(rect[2] + 60, rect[3] + 40)
        run.op.up(rect[2] + 60, rect[3] + 40)
        after = run.top_level(TITLE, 10)
        self.assertEqual(after["rect"], list(OUTER_RECT))
        run.finish(self)

    @only("native", "the frame is the window manager's on Linux, asked for with hints")
    def test_the_hints_for_the_window_manager(self):
        run = self.start_panel()
        client = native.CLIENT
        hints = run.x_property("WM_NORMAL_HINTS")
        self.assertIn("program specified location: 0, 0", hints)
        self.assertIn(f"program specified minimum size: {client[0]} by {client[1]}", hints)
        self.assertIn(f"program specified maximum size: {client[0]} by {client[1]}", hints)
        # Motif hints: functions move and close; decorations border, title and menu.
        self.assertEqual(run.x_property("_MOTIF_WM_HINTS").replace(" ", "").strip(),
                         "0x3,0x24,0x1a,0x0,0x0")
        self.assertIn("32 x 32", run.x_property("_NET_WM_ICON"))
        run.finish(self)

    def test_every_way_of_closing_ends_with_exit_code_0(self):
        # The close box: Wine's own on its frame; on Linux the window manager's, which sends
        # WM_DELETE_WINDOW.
        for way in ("close_with_alt_f4", "close_by_close_box"):
            with self.case(way=way):
                run = self.start_panel()
                getattr(run, way)()
                self.assertEqual(run.wait_exit(), 0)
                run.check_all_ports()

    @only("win", "the system menu is the window's own on Win32 (the window manager's on Linux)")
    def test_the_system_menu_closes_it_with_exit_code_0(self):
        run = self.start_panel()
        run.close_by_system_menu()
        self.assertEqual(run.wait_exit(), 0)
        run.check_all_ports()

    def test_alt_f4_while_the_port_list_has_the_focus_ends_with_exit_code_0(self):
        # The list has the focus at start and keeps it while a port is chosen with the keys;
        # a list control may take F4 for its own, Alt held or not. A press with the right mouse
        # button leaves the focus where it was, and shows the port chosen.
        for chosen in (0, 3):
            with self.case(chosen=chosen):
                run = self.start_panel()
                if chosen:
                    run.choose_port_by_keyboard(chosen)
                    run.press_and_release("ForwardButton", "right", chosen)
                if run.READS_CONTROLS:
                    self.assertTrue(wait_until(lambda: run.list_state() == (chosen, True), 10,
                                               step=0.3),
                                    f"entry {chosen} selected, the list with the focus: "
                                    f"{run.list_state()}")
                run.close_with_alt_f4()
                self.assertEqual(run.wait_exit(), 0)
                run.check_all_ports()


@only("native", "what GTK loads on its way to the window")
class Start(PanelCase):
    GROUP = "window"

    def test_on_a_new_x_server_gl_is_loaded_only_when_the_user_asks_for_it(self):
        # The first GTK program on an X server probes GL to choose its visual, and notes the
        # choice on the root window for those after it: each start here has a server of its own.
        for gdk_gl, loaded in ((None, False), ("always", True)):
            with self.case(GDK_GL=gdk_gl):
                display = native.VirtualDisplay().start()
                self.addCleanup(display.stop)
                run = self.start_panel(display=display.name, gdk_gl=gdk_gl)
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


if __name__ == "__main__":
    unittest.main()
