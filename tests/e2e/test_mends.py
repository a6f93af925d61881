"""Never letting go of a moving chassis: whenever the panel is about to lose control of a port
while the last command written to it was not the stop command, it writes "5\\n" first."""

import signal
import time
import unittest

from harness import PRESS, STOP, PanelCase, only
from panelwine.operator import xdo

# The exit code of a runtime error that a fault signal (SIGQUIT) reports.
FAULT_EXIT = 217


class Mends(PanelCase):
    GROUP = "mends"

    def hold(self, element="ForwardButton", button="left", coms=(3,)):
        """The panel on COM 3 (chosen with the keys) with `element` held."""
        run = self.start_panel(coms=coms)
        run.choose_port_by_keyboard(3)
        run.press(element, button)
        run.expect(3, PRESS[element])
        return run

    def test_alt_f4_while_a_button_is_held_stops_the_chassis(self):
        run = self.hold()
        run.close_with_alt_f4()
        run.expect(3, STOP)
        self.assertEqual(run.wait_exit(), 0)
        run.release("ForwardButton")
        run.check_all_ports()

    def test_losing_the_focus_to_another_window_while_a_button_is_held_stops_the_chassis(self):
        run = self.hold()
        other = run.other_window_takes_the_focus()
        try:
            run.expect(3, STOP)
            # The release comes over the other window; the panel must not write a second stop.
            run.release("ForwardButton", at=other.point)
            time.sleep(0.5)
            run.check_all_ports()
        finally:
            other.close()
        run.take_the_focus_back()
        run.finish(self)

    def test_letting_go_of_the_port_while_a_button_is_held_stops_the_chassis_first(self):
        # A press with the right mouse button leaves the keyboard focus in the port list, so
        # the port can be let go of with the keys while the button is held and the chassis moves
        # on "1\n". Each way of letting go must write "5\n" to the port first; the release
        # that comes later is then the operator's to the port open at that moment, if any.
        def switch_port(run):
            run.key("Down")  # COM 4
            run.expect(3, STOP)
            run.release("ForwardButton")
            run.expect(4, STOP)
            run.press_and_release("BackButton", "left", 4)
            run.finish(self)

        def port_not_defined(run):
            run.key("Home")  # "ПОРТ НЕ ОПРЕДЕЛЁН"
            run.expect(3, STOP)
            run.release("ForwardButton")
            run.finish(self)

        def close(run):
            run.close_with_alt_f4()
            run.expect(3, STOP)
            self.assertEqual(run.wait_exit(), 0)
            run.release("ForwardButton")
            run.check_all_ports()

        for way in (switch_port, port_not_defined, close):
            with self.case(way=way.__name__):
                way(self.hold(button="right", coms=(1, 2, 3, 4)))

    @only("native", "a Windows program gets no signals; the Linux program ends on them")
    def test_sigterm_sighup_and_sigint_while_held_stop_the_chassis_and_end_with_0(self):
        for sig in (signal.SIGTERM, signal.SIGHUP, signal.SIGINT):
            with self.case(signal=sig.name):
                run = self.hold("BackButton")
                run.send_signal(sig)
                run.expect(3, STOP)
                self.assertEqual(run.wait_exit(), 0)
                run.release("BackButton")
                run.check_all_ports()

    @only("native", "a Windows program gets no signals; the Linux program ends on them")
    def test_signals_that_would_end_it_while_held_stop_the_chassis_first(self):
        # The ending ones end with 0 as SIGTERM does; SIGQUIT (Ctrl+Backslash) is a fault.
        for sig, code in ((signal.SIGUSR1, 0), (signal.SIGALRM, 0), (signal.SIGRTMIN, 0),
                          (signal.SIGQUIT, FAULT_EXIT)):
            with self.case(signal=sig.name):
                run = self.hold("BackButton")
                run.send_signal(sig)
                run.expect(3, STOP)
                if code:
                    box = run.wait_box("Error", 15)
                    self.assertTrue(box, "no report box")
                    run.dismiss_box(box)
                self.assertEqual(run.wait_exit(), code)
                run.release("BackButton")
                run.check_all_ports()

    @only("native", "GTK's X errors: another X client destroys the window")
    def test_the_window_destroyed_by_another_program_while_held_is_a_close(self):
        run = self.hold()
        xdo(run.env, "windowclose", run.window, check=True)
        run.expect(3, STOP)
        code = run.wait_exit()
        said = run.stderr()
        self.assertEqual(code, 0, said)
        self.assertNotIn("X Window System error", said)
        run.release("ForwardButton")
        run.check_all_ports()


if __name__ == "__main__":
    unittest.main()
