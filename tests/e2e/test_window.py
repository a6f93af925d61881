"""The main window as the operator gets it: found by its title, where and how large it is, and
how it ends. Nothing is chosen here, so no port may receive anything."""

import unittest

from harness import PanelCase
from panelwine.desktop import close_box
from panelwine.panel import OUTER_RECT, TITLE
from panelwine.proc import wait_until

WS_CAPTION = 0x00C00000
WS_SYSMENU = 0x00080000
WS_THICKFRAME = 0x00040000
WS_MINIMIZEBOX = 0x00020000
WS_MAXIMIZEBOX = 0x00010000


class MainWindow(PanelCase):
    GROUP = "window"

    def test_shown_by_its_title_at_its_outer_rectangle(self):
        run = self.start_panel()
        self.assertEqual(run.main["text"], TITLE)
        self.assertEqual(run.main["rect"], list(OUTER_RECT),
                         "outer rectangle (left, top, right, bottom)")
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

    def test_every_way_of_closing_ends_with_exit_code_0(self):
        def alt_f4(run):
            run.close_with_alt_f4()

        def close_box_click(run):
            run.op.click(*close_box(run.main))

        def system_menu(run):
            run.op.key("alt+space")
            run.op.key("c")

        for way in (alt_f4, close_box_click, system_menu):
            with self.case(way=way.__name__):
                run = self.start_panel()
                way(run)
                self.assertEqual(run.wait_exit(), 0)
                run.check_all_ports()

    def test_alt_f4_while_the_port_list_has_the_focus_ends_with_exit_code_0(self):
        # The list has the focus at start and keeps it while a port is chosen with the keys;
        # a list control may take F4 for its own, Alt held or not.
        for chosen in (0, 3):
            with self.case(chosen=chosen):
                run = self.start_panel()
                if chosen:
                    run.choose_port_by_keyboard(chosen)
                port_list = run.control("PortList")
                chosen_now = wait_until(
                    lambda: run.control("PortList")["cursel"] == chosen, 10, step=0.3)
                self.assertTrue(chosen_now, f"entry {chosen} is not selected")
                self.assertEqual(run.focus(), port_list["hwnd"], "the list has the focus")
                run.close_with_alt_f4()
                self.assertEqual(run.wait_exit(), 0)
                run.check_all_ports()


if __name__ == "__main__":
    unittest.main()
