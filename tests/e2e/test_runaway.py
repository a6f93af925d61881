"""A held command button that is let go of stops the chassis, whatever happens to the release:
with the left, right or middle mouse button, released on the button, elsewhere on the panel or
outside it; and a stop that a stalled line held up is owed until it goes out: tried again while
the port stays open, sent first when the port is chosen again, and at the end the panel says so
if it still could not send it. The echo field shows meanwhile that it did not.

How the line stalls is the driver's: under Wine the chassis's XOFF holds it (the Windows program
keeps the flow control it finds on the device); the native program's line is raw whatever it
finds, so there the chassis stops reading until the line is full."""

import time
import unittest

from harness import MOUSE_BUTTONS, PRESS, STOP, PanelCase, only
from panelwine.panel import STOP_NOT_SENT_EXIT, TITLE, stop_not_sent_text
from panelwine.pty import XOFF


class Runaway(PanelCase):
    GROUP = "runaway"

    def test_a_release_anywhere_stops_the_chassis(self):
        # Each place of release with a command button of its own: the commands tell the presses
        # apart, and no two presses can make a double-click.
        spots = {
            "on the button": ("ForwardButton", lambda run, element: run.held[element][0]),
            "window background": ("BackButton", lambda run, element: run.background_point()),
            "label": ("RightButton", lambda run, element: run.label_point()),
            "desktop beside the panel": ("LeftButton", lambda run, element: run.outside_point()),
        }
        for button in MOUSE_BUTTONS:
            run = self.start_panel(coms=(3,))
            run.choose_port_by_keyboard(3)
            for spot, (element, where) in spots.items():
                with self.case(button=button, release=spot):
                    run.press(element, button)
                    run.expect(3, PRESS[element])
                    run.release(element, at=where(run, element))
                    run.expect(3, STOP)
            with self.case(button=button, release="all, after the end"):
                run.finish(self)

    def stall_with_forward_held(self, run):
        """COM 3 chosen, ВПЕРЁД held and its command shown as sent, then the line stalls."""
        run.prepare_stall(3)
        run.choose_port_by_keyboard(3)
        run.press("ForwardButton")
        run.expect(3, PRESS["ForwardButton"])
        run.expect_echo("1\n", "sent")
        run.stall(3)

    def test_a_stop_held_up_by_a_stalled_line_goes_out_before_the_end(self):
        run = self.start_panel(coms=(3,))
        self.stall_with_forward_held(run)
        run.release("ForwardButton")
        # The echo follows the write: once it shows the stop, the write has given up.
        run.expect_echo("5\n", "not sent")
        self.assertEqual(run.received(3), PRESS["ForwardButton"], "nothing passes the stall")
        run.free(3)
        run.close_with_alt_f4()
        run.expect(3, STOP)
        self.assertEqual(run.wait_exit(), 0)
        run.check_all_ports()

    def test_an_owed_stop_goes_out_once_the_line_frees_while_the_port_stays_open(self):
        run = self.start_panel(coms=(3,))
        self.stall_with_forward_held(run)
        run.release("ForwardButton")
        run.expect_echo("5\n", "not sent")
        run.free(3)
        # Nobody touches the panel: the stop goes out by itself, and the echo turns blue.
        run.expect(3, STOP)
        run.expect_echo("5\n", "sent")
        run.finish(self)

    def test_a_stop_owed_to_a_port_goes_out_when_that_port_is_chosen_again(self):
        run = self.start_panel(coms=(1, 2, 3, 4))
        self.stall_with_forward_held(run)
        run.release("ForwardButton")
        run.expect_echo("5\n", "not sent")
        # Away to COM 4 (the stop tried on COM 3 before letting go of it is lost too), then back
        # to COM 3 while it is still stalled, then the line frees.
        run.choose_port_by_mouse(4)
        time.sleep(0.5)
        run.choose_port_by_mouse(3)
        time.sleep(0.5)
        run.expect_echo("5\n", "not sent")
        self.assertEqual(run.received(3), PRESS["ForwardButton"], "nothing passes the stall")
        run.free(3)
        run.expect(3, STOP)
        run.expect_echo("5\n", "sent")
        run.finish(self)

    def test_a_close_that_cannot_send_the_stop_says_so(self):
        run = self.start_panel(coms=(3,))
        self.stall_with_forward_held(run)
        run.close_with_alt_f4()
        # The panel goes on trying for about a second, then tells the operator which port, in a
        # box titled as the panel (and the native program on standard error too).
        box = run.wait_box(TITLE, 15)
        self.assertIsNotNone(box, "no box says that the stop was not sent")
        if run.READS_CONTROLS:
            texts, buttons = run.box_texts(box)
            self.assertIn(stop_not_sent_text(3), texts)
            self.assertEqual(buttons, ["OK"])
        # The mouse button still held since the press is let go of first, then OK.
        run.release("ForwardButton")
        run.dismiss_box(box)
        self.assertEqual(run.wait_exit(), STOP_NOT_SENT_EXIT)
        if run.TELLS_ON_STDERR:
            self.assertIn(stop_not_sent_text(3), run.stderr())
        run.check_all_ports()

    @only("native", "the Linux program's line is raw whatever the device's settings")
    def test_an_xoff_from_the_chassis_does_not_hold_the_stop(self):
        # The device comes with software flow control on; the panel's line is raw whatever it
        # finds, so the XOFF is a byte like any other.
        run = self.start_panel(coms=(3,))
        run.ports[3].set_software_flow_control(True)
        run.choose_port_by_keyboard(3)
        run.press("ForwardButton")
        run.expect(3, PRESS["ForwardButton"])
        run.ports[3].send(XOFF)
        time.sleep(0.2)
        run.release("ForwardButton")
        run.expect(3, STOP)
        run.expect_echo("5\n", "sent")
        run.finish(self)


if __name__ == "__main__":
    unittest.main()
