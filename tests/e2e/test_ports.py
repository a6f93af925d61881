"""Choosing the port: by keyboard and with the mouse in the drop-down, switching, choosing
"ПОРТ НЕ ОПРЕДЕЛЁН", and nothing written anywhere before a port is chosen."""

import termios
import unittest

from harness import BYTES_TIMEOUT, PRESS, PanelCase, only
from panelwine.proc import wait_until


class Ports(PanelCase):
    GROUP = "ports"
    COMS = (1, 2, 3, 4, 12, 20)

    def test_down_three_times_in_the_list_chooses_com_3(self):
        # The list has the focus at start; each Down selects the next entry and reopens the
        # port, so COM 1 and COM 2 are opened and closed on the way and must stay silent.
        run = self.start_panel()
        run.choose_port_by_keyboard(3)
        run.press_and_release("ForwardButton", "left", 3)
        run.finish(self)

    def test_choosing_an_entry_with_the_mouse_opens_that_port(self):
        for n in (3, 1, 12, 20):
            with self.case(com=n):
                run = self.start_panel()
                run.choose_port_by_mouse(n)
                run.press_and_release("BackButton", "left", n)
                run.finish(self)

    def test_after_switching_ports_bytes_go_to_the_new_port_only(self):
        run = self.start_panel()
        run.choose_port_by_keyboard(3)
        run.press_and_release("ForwardButton", "left", 3)
        run.choose_port_by_mouse(4)
        run.press_and_release("BackButton", "left", 4)
        run.choose_port_by_mouse(20)
        run.press_and_release("SpeedButton", "right", 20)
        run.choose_port_by_mouse(3)
        run.press_and_release("LeftButton", "middle", 3)
        run.finish(self)

    def test_choosing_the_same_entry_again_reopens_it_and_keeps_writing_to_it(self):
        # Every choice opens the port afresh: the speed that another program set behind the
        # panel's back is the panel's 19200 again, whichever way the entry was chosen before.
        run = self.start_panel()
        run.choose_port_by_mouse(3)
        run.press_and_release("RightButton", "left", 3)
        self.assert_reopened_by(run, 3, lambda: run.choose_port_by_mouse(3))
        run.press_and_release("RightButton", "left", 3)
        run.choose_port_by_mouse(4)
        run.press_and_release("SpeedButton", "middle", 4)
        run.choose_port_by_keys(2)
        self.assert_reopened_by(run, 2, lambda: run.choose_port_by_mouse(2))
        run.press_and_release("BackButton", "right", 2)
        run.finish(self)

    def assert_reopened_by(self, run, com, choose):
        port = run.ports[com]
        self.assertEqual(port.speed(), termios.B19200, f"COM {com} as the panel set it")
        port.set_speed(termios.B9600)
        choose()
        self.assertTrue(wait_until(lambda: port.speed() == termios.B19200, BYTES_TIMEOUT,
                                   step=0.2), f"COM {com} was not opened and configured again")

    def test_port_not_defined_closes_the_port(self):
        run = self.start_panel()
        run.choose_port_by_keyboard(3)
        run.press_and_release("ForwardButton", "left", 3)
        run.choose_port_by_mouse(0)
        for element in PRESS:
            run.press(element)
            run.release(element)
        # COM 4 then gets exactly its own commands: the presses above were handled by then,
        # and wrote nowhere.
        run.choose_port_by_mouse(4)
        run.press_and_release("SpeedButton", "left", 4)
        run.finish(self)

    def test_switching_and_port_not_defined_with_the_keys(self):
        run = self.start_panel()
        run.choose_port_by_keyboard(3)
        run.press_and_release("BackButton", "left", 3)
        run.choose_port_by_keys(4)
        run.press_and_release("RightButton", "right", 4)
        run.choose_port_by_keys(0)  # "ПОРТ НЕ ОПРЕДЕЛЁН": the port is closed, presses go nowhere
        for element in PRESS:
            run.press(element)
            run.release(element)
        run.choose_port_by_keys(1)
        run.press_and_release("SpeedButton", "middle", 1)
        run.finish(self)

    def test_nothing_is_written_before_a_port_is_chosen(self):
        run = self.start_panel()
        for element in PRESS:
            for button in ("left", "right", "middle"):
                run.press(element, button)
                run.release(element)
        run.choose_port_by_mouse(3)
        run.press_and_release("ForwardButton", "left", 3)
        run.finish(self)

    @only("native", "the reasons are the termios device's, said on standard error")
    def test_a_port_whose_device_denies_access_says_why_once_on_standard_error(self):
        # COM 3 leads to a device that refuses the panel: the panel tells which port, which
        # device and why, once however often the operator tries, and nothing about the port that
        # works.
        run = self.start_panel(coms=(3, 4), denied=(3,))
        run.choose_port_by_mouse(3)
        for element in ("ForwardButton", "SpeedButton"):
            run.press(element)
            run.release(element)
        self.assertTrue(wait_until(lambda: run.echo_colour() == "not sent", 10, step=0.3))
        run.choose_port_by_mouse(4)
        run.press_and_release("LeftButton", "left", 4)
        run.finish(self)
        told = [line for line in run.stderr().splitlines() if line.startswith("panel: ")]
        self.assertEqual(told, [
            f"panel: COM 3 → {run.ports[3].slave_name}: доступ запрещён (Permission denied); "
            "добавьте пользователя в группу dialout"])


if __name__ == "__main__":
    unittest.main()
