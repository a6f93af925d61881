"""A held command button that is let go of stops the chassis, whatever happens to the release:
with the left, right or middle mouse button, released on the button, elsewhere on the panel or
outside it; and a stop that a stalled line held up is owed until it goes out: tried again while
the port stays open, sent first when the port is chosen again, and at the end the panel says so
if it still could not send it. The echo field shows meanwhile that it did not."""

import unittest

from harness import PRESS, STOP, PanelCase
from panelwine.panel import STOP_NOT_SENT_EXIT, TITLE, stop_not_sent_text
from panelwine.desktop import centre
from panelwine.proc import wait_until
from panelwine.pty import XOFF, XON

MOUSE_BUTTONS = ("left", "right", "middle")


class Runaway(PanelCase):
    GROUP = "runaway"

    def test_a_release_anywhere_stops_the_chassis(self):
        # Each place of release with a command button of its own: the commands tell the presses
        # apart, and no two presses can make a double-click.
        spots = {
            "on the button": ("ForwardButton", lambda run, element: run.held[element]),
            "window background": ("BackButton", lambda run, element: run.background_point()),
            "label": ("RightButton", lambda run, element: centre(run.controls["CommandLabel"])),
            "desktop beside the panel": ("LeftButton", lambda run, element: run.outside_point()),
        }
        for button in MOUSE_BUTTONS:
            run = self.start_panel(coms=(3,))
            run.choose_port_by_keyboard(3)
            for spot, (element, where) in spots.items():
                with self.case(button=button, release=spot):
                    run.press(element, button)
                    run.expect(3, PRESS[element])
                    run.release(element, button, at=where(run, element))
                    run.expect(3, STOP)
            with self.case(button=button, release="all, after the end"):
                run.finish(self)

    def stall_with_forward_held(self, run):
        """COM 3 chosen with flow control on its device, ВПЕРЁД held, then the chassis's XOFF
        holds the line."""
        port = run.ports[3]
        # Set before the port is opened: the panel keeps the flow control it finds.
        port.set_software_flow_control(True)
        run.choose_port_by_keyboard(3)
        run.press("ForwardButton")
        run.expect(3, PRESS["ForwardButton"])
        self.assertEqual(run.wait_echo("1\n", "sent"), ("1\n", "sent"))
        port.send(XOFF)
        self.assertTrue(wait_until(port.write_blocked, 5, step=0.01), "the XOFF holds the line")
        return port

    def test_a_stop_held_up_by_a_stalled_line_goes_out_before_the_end(self):
        run = self.start_panel(coms=(3,))
        port = self.stall_with_forward_held(run)
        run.release("ForwardButton")
        # The echo follows the write: once it shows the stop, the write has given up.
        self.assertEqual(run.wait_echo("5\n", "not sent"), ("5\n", "not sent"))
        self.assertEqual(run.received(3), PRESS["ForwardButton"], "nothing passes the XOFF")
        port.send(XON)
        run.close_with_alt_f4()
        run.expect(3, STOP)
        self.assertEqual(run.wait_exit(), 0)
        run.check_all_ports()

    def test_an_owed_stop_goes_out_once_the_line_frees_while_the_port_stays_open(self):
        run = self.start_panel(coms=(3,))
        port = self.stall_with_forward_held(run)
        run.release("ForwardButton")
        self.assertEqual(run.wait_echo("5\n", "not sent"), ("5\n", "not sent"))
        port.send(XON)
        # Nobody touches the panel: the stop goes out by itself, and the echo turns blue.
        run.expect(3, STOP)
        self.assertEqual(run.wait_echo("5\n", "sent"), ("5\n", "sent"))
        run.finish(self)

    def test_a_stop_owed_to_a_port_goes_out_when_that_port_is_chosen_again(self):
        run = self.start_panel(coms=(3, 4))
        port = self.stall_with_forward_held(run)
        run.release("ForwardButton")
        self.assertEqual(run.wait_echo("5\n", "not sent"), ("5\n", "not sent"))
        # Away to COM 4 (the stop tried on COM 3 before letting go of it is lost too), then back
        # to COM 3 while it is still stalled, then the line frees.
        run.choose_port_by_mouse(4)
        run.choose_port_by_mouse(3)
        self.assertEqual(run.wait_echo("5\n", "not sent"), ("5\n", "not sent"))
        self.assertEqual(run.received(3), PRESS["ForwardButton"], "nothing passes the XOFF")
        port.send(XON)
        run.expect(3, STOP)
        self.assertEqual(run.wait_echo("5\n", "sent"), ("5\n", "sent"))
        run.finish(self)

    def test_a_close_that_cannot_send_the_stop_says_so(self):
        run = self.start_panel(coms=(3,))
        self.stall_with_forward_held(run)
        run.close_with_alt_f4()
        # The panel goes on trying for about a second, then tells the operator which port.
        box = run.top_level(TITLE, 15)
        self.assertIsNotNone(box, "no box says that the stop was not sent")
        children = run.children(box)
        self.assertIn(stop_not_sent_text(3), [w["text"] for w in children])
        ok = [w for w in children if w["class"].lower() == "button" and w.get("visible")]
        self.assertEqual([w["text"] for w in ok], ["OK"])
        # The mouse button still held since the press is let go of first, then OK is clicked.
        run.release("ForwardButton")
        left, top, right, bottom = ok[0]["rect"]
        run.op.click((left + right) // 2, (top + bottom) // 2)
        self.assertEqual(run.wait_exit(), STOP_NOT_SENT_EXIT)
        run.check_all_ports()


if __name__ == "__main__":
    unittest.main()
