"""Everything that drives the panel on Linux, under Wine or natively, in one place.

tools/run, tools/chassis.py, tools/test (through tools/lib.sh), tools/bench, the end-to-end suite
(tests/e2e), the helpers of the in-process tests (tests/win/with_pty.py, screenshot.py) and
ctest's GTK tests (`python3 -m panelwine on-display`) use it.

    panel      the panel's facts: its titles and texts, the command bytes, the ports it offers,
               the outer rectangle of its window and its colours. Where its controls are is
               not restated here: it is read back from the real windows (desktop.Windows).
    build      where the build puts the program, the in-Wine helper and the prefixes
    proc       waiting, quiet and detached child processes
    wine       a prefix (made once: fonts, COM ports, optionally a desktop for all its
               programs), its wineserver, COM N pointed at a device, the Z: path of a file,
               an exact Windows command line, asking a program to close (WM_CLOSE)
    testbed    what every run and test stands on, made one way: a virtual X display (Xvfb on a
               free number) or the one that is given, a pseudo-terminal pair with a raw slave,
               ending a process by its id (SIGTERM, a wait, SIGKILL), a command on a display of
               its own (the GTK tests)
    launch     what tools/run's two launchers share: options, devices, signals, the demo's
               presses, the chassis' report
    desktop    a Wine virtual desktop, programs launched in it with an exact command line
               through the in-Wine helper (tests/e2e/e2e_helper.cpp) and their exit codes, the
               windows read back
    operator   the operator's mouse and keyboard (xdotool), windows found by their titles
    screen     screenshots and the colours of the screen's pixels
    pty        the one pseudo-terminal class over testbed's pairs (raw or cooked, XOFF, stall,
               hang-up and re-plug, the bytes received), and real devices made raw for a run
    chassis    the virtual chassis' log of the commands it receives
    drive      a running panel as the end-to-end cases drive it, whichever program it is;
               drive_wine (panel.exe in a Wine desktop) and drive_native (the GTK program) are
               its two drivers

Import it as `panelwine`: scripts in tools/ find it beside them; everything else gets
PYTHONPATH=tools from tools/lib.sh (which every bash script of tools/ sources) or from ctest.
Bash scripts reach what they need through `python3 -m panelwine` (see __main__.py).
"""
