#!/usr/bin/env python3
"""The picture of the panel that the README shows: panel.exe under Wine in a virtual desktop of
its own, where Wine draws the frame and the title bar as Windows does. Waits until the panel is
on the screen and fully painted, keeps the desktop's picture, then closes the panel by its close
box as the operator would, and fails unless it ends with exit code 0.

    screenshot.py PANEL_EXE OUTPUT_PNG
"""

import os
import sys
import time

from panelwine import build, panel, screen
from panelwine.desktop import Desktop, below_controls, close_box
from panelwine.operator import Operator
from panelwine.proc import wait_until
from panelwine.testbed import Display
from panelwine.wine import Wine

# Room for the window at the desktop's origin, and a margin that shows its edges.
SIZE = (panel.OUTER_RECT[2] + 56, panel.OUTER_RECT[3] + 38)
START_SECONDS = 60  # the first start in a fresh prefix is slow


def fail(text):
    print(f"screenshot: {text}", file=sys.stderr)
    return 1


def main(exe, out):
    display = Display(reuse=True).start()
    wine = Wine(os.environ.get("WINEPREFIX") or os.path.join(build.build_dir(), "wineprefix"),
                display.name).ensure_prefix()
    helper = build.helper_exe(os.path.dirname(os.path.abspath(exe)))
    desktop = Desktop(wine, helper, name="panelshot", size=SIZE)
    launch = desktop.launch(exe)
    try:
        launch.windows_pid(START_SECONDS)

        def shown():
            windows = desktop.windows()
            main_window = windows.top_level(panel.TITLE, launch.pid)
            controls = windows.controls(main_window) if main_window else {}
            return (main_window, controls) if len(controls) == len(panel.CONTROLS) else None
        found = wait_until(shown, START_SECONDS, step=0.5)
        if not found:
            return fail("the panel did not appear")
        main_window, controls = found
        # Painted: the client area shows its colour and two pictures in a row are the same.
        probe_x, probe_y = below_controls(main_window, controls)
        previous = None
        for _ in range(100):
            picture = screen.pixels(wine.env, (0, 0, *SIZE))
            colour = picture[probe_y * SIZE[0] + probe_x]
            if colour == panel.BACKGROUND and picture == previous:
                break
            previous = picture
            time.sleep(0.2)
        else:
            return fail(f"the panel was not painted (the probe shows {colour})")
        if not screen.screenshot(wine.env, out, (0, 0, *SIZE)):
            return fail(f"{out} could not be written")
        print(f"screenshot: {out} ({SIZE[0]}x{SIZE[1]})")
        Operator(wine.env).click(*close_box(main_window))
        code = launch.exit_code(20)
        if code is None:
            return fail("the panel did not close by its close box")
        if code != 0:
            return fail(f"the panel ended with exit code {code}")
        return 0
    finally:
        launch.kill()
        display.stop()


if __name__ == "__main__":
    if len(sys.argv) != 3:
        sys.exit("usage: screenshot.py PANEL_EXE OUTPUT_PNG")
    sys.exit(main(sys.argv[1], sys.argv[2]))
