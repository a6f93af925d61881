"""The panel's facts as its operator meets them: the texts it shows, the bytes it writes, the
ports it offers, its window's outer rectangle and its colours.

Where each control sits is not restated here: tools and tests read the rectangles back from the
real windows (desktop.Windows), so a change of the layout cannot leave a stale copy behind.
"""

from collections import namedtuple

TITLE = "ПУЛЬТ УПРАВЛЕНИЯ ШАССИ"
INFO_TITLE = "Pultix Info"
INFO_TEXT = "Сделано в Pultix."
INFO_ARGUMENT = "/ih"
CAPTION_LINE = "СИМВОЛ ПЕРЕДАЧИ КОМАНДЫ"

PORTS = range(1, 21)  # "COM 1" to "COM 20"
PORT_RANGE = f"{PORTS[0]} to {PORTS[-1]}"
PORT_NOT_DEFINED = "ПОРТ НЕ ОПРЕДЕЛЁН"
PORT_ITEMS = [PORT_NOT_DEFINED] + [f"COM {n}" for n in PORTS]  # index n is port n

Button = namedtuple("Button", "element caption command meaning")

# The five command buttons in the order the panel creates them; the command each press
# writes, and what the chassis makes of it.
BUTTONS = (
    Button("ForwardButton", "ВПЕРЁД", b"1\n", "forward"),
    Button("BackButton", "НАЗАД", b"2\n", "back"),
    Button("RightButton", "ВПРАВО", b"3\n", "right"),
    Button("LeftButton", "ВЛЕВО", b"4\n", "left"),
    Button("SpeedButton", "СКОРОСТЬ", b"6\n", "speed"),
)
PRESS = {b.element: b.command for b in BUTTONS}
STOP = b"5\n"  # every release
COMMANDS = {**{b.command: b.meaning for b in BUTTONS}, STOP: "stop"}

# How each control is found among the main window's children: (window class, text), where a
# text of None means any.
CONTROLS = {
    "PortList": ("ComboBox", None),
    "CommandLabel": ("Static", CAPTION_LINE),
    "CommandEcho": ("Edit", None),
    **{b.element: ("Button", b.caption) for b in BUTTONS},
}

OUTER_RECT = (0, 0, 344, 702)  # left, top, right, bottom: at the screen's origin, 344 x 702
BACKGROUND = (192, 220, 192)  # the main window's light green, as r, g, b
# The echo field's text: blue when the command went out whole, red when it did not.
ECHO_SENT = (0, 0, 255)
ECHO_NOT_SENT = (255, 0, 0)

# A program that must end while a chassis may still be moving (a stop "5\n" it could not send)
# says so in a box titled as the panel, and in its exit code.
STOP_NOT_SENT_EXIT = 5


def stop_not_sent_text(*ports):
    return ("Команда СТОП не передана в " + ", ".join(f"COM {n}" for n in ports)
            + ": шасси может продолжать движение")


def ending_words(code, when=""):
    """What a tool tells its user about the panel's exit code: the number, and what it means
    when it is not an ordinary end."""
    words = f"the panel ended with exit code {code}{when}"
    if code == STOP_NOT_SENT_EXIT:
        words += (": it could not send the stop (\"5\\n\"), so the chassis may still be moving;"
                  " stop it by hand")
    elif code is not None and 200 <= code <= 217:
        words += ": a runtime error (its box showed the report)"
    return words
