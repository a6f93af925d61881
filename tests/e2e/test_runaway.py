"""A held command button that is let go of stops the chassis, whatever happens to the release:
with the left, right or middle mouse button, released on the button, elsewhere on the panel or
outside it; and a stop that a stalled line held up still goes out before the panel lets go of
the port, the echo field showing meanwhile that it did not."""

import unittest

from harness import PRESS, STOP, PanelCase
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

    def test_a_stop_held_up_by_a_stalled_line_goes_out_before_the_end(self):
        run = self.start_panel(coms=(3,))
        port = run.ports[3]
        # Set before the port is opened: the panel keeps the flow control it finds.
        port.set_software_flow_control(True)
        run.choose_port_by_keyboard(3)
        run.press("ForwardButton")
        run.expect(3, PRESS["ForwardButton"])
        self.assertEqual(run.wait_echo("1\n", "sent"), ("1\n", "sent"))
        port.send(XOFF)
        self.assertTrue(wait_until(port.write_blocked, 5, step=0.01), "the XOFF holds the line")
        run.release("ForwardButton")
        # The echo follows the write: once it shows the stop, the write has given up.
        self.assertEqual(run.wait_echo("5\n", "not sent"), ("5\n", "not sent"))
        self.assertEqual(run.received(3), PRESS["ForwardButton"], "nothing passes the XOFF")
        port.send(XON)
        run.close_with_alt_f4()
        run.expect(3, STOP)
        self.assertEqual(run.wait_exit(), 0)
        run.check_all_ports()


if __name__ == "__main__":
    unittest.main()
