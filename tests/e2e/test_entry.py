"""The first argument: "/ih" shows the information box and ends, everything else starts the
panel. Each case starts the program with its command line as the program's platform gives it:
on Windows one exact line, the quoted program path, a blank, then the text in the table, byte for
byte, which the program splits itself; on Linux the words as the shell has split them. A row
without a form for one platform has no such command line there (the shell splits at blanks
and takes quotes away before the program sees them)."""

import unittest
from collections import namedtuple

from harness import START_TIMEOUT, PanelCase
from panelwine.panel import INFO_TEXT, INFO_TITLE, TITLE

Start = namedtuple("Start", "case windows argv")

NORMAL_START = [
    Start("no argument", "", []),
    Start("upper case", "/IH", ["/IH"]),
    Start("a dash", "-ih", ["-ih"]),
    Start("one character more", "/ih2", ["/ih2"]),
    Start("one character less", "/i", ["/i"]),
    Start("/ih as the second argument", "first /ih", ["first", "/ih"]),
    Start("an opening quote alone", "\"/ih", ['"/ih']),
    Start("a quote inside", "/i\"h\"", None),
    Start("a blank after it, in the word", None, ["/ih "]),
]

INFO_BOX = [
    Start("/ih", "/ih", ["/ih"]),
    Start("in double quotes", "\"/ih\"", ['"/ih"']),
    Start("after an empty pair of quotes", "\"\" /ih", ["", "/ih"]),
    Start("right after an empty pair of quotes", "\"\"/ih", None),
    Start("followed by further arguments", "/ih /IH more", ["/ih", "/IH", "more"]),
    Start("after blanks and a tab", "   \t/ih", None),
]


def command_lines(table, run_class):
    """(case, command line) of the rows that the program of `run_class` can be given."""
    return [(row.case, getattr(row, run_class.COMMAND_LINE)) for row in table
            if getattr(row, run_class.COMMAND_LINE) is not None]


class NormalStart(PanelCase):
    GROUP = "entry_normal"

    def test_arguments_other_than_ih_start_the_panel(self):
        for case, arguments in command_lines(NORMAL_START, self.suite().Run):
            with self.case(case=case, arguments=arguments):
                run = self.start_panel(arguments=arguments)
                self.assertNotIn(INFO_TITLE, run.own_titles())
                run.finish(self)


class InfoBox(PanelCase):
    GROUP = "entry_box"

    def test_ih_shows_the_box_and_ends_with_exit_code_0(self):
        for case, arguments in command_lines(INFO_BOX, self.suite().Run):
            with self.case(case=case, arguments=arguments):
                run = self.start_panel(arguments=arguments, wait_window=False)
                box = run.wait_box(INFO_TITLE, START_TIMEOUT)
                self.assertIsNotNone(box, f"no window titled {INFO_TITLE!r} appeared")
                if run.READS_CONTROLS:
                    texts, buttons = run.box_texts(box)
                    self.assertIn(INFO_TEXT, texts)
                    self.assertEqual(buttons, ["OK"], "one OK button")
                # No window of the panel, shown or hidden: the scheme is never built.
                self.assertNotIn(TITLE, run.own_titles())
                run.dismiss_box(box)
                self.assertEqual(run.wait_exit(), 0)
                run.check_all_ports()


if __name__ == "__main__":
    unittest.main()
