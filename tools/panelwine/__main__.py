"""What the bash scripts of tools/ and ctest need from the package (tools/lib.sh wraps the
first five):

    python3 -m panelwine prefix DIR       make the Wine prefix DIR once (fonts, COM ports);
                                          prints the shell's exports for it: WINEPREFIX,
                                          WINEARCH, WINEDLLOVERRIDES, WINEDEBUG, WINE64,
                                          WINESERVER
    python3 -m panelwine desktop [WxH]    every program of $WINEPREFIX runs in one virtual
                                          desktop of that size (default 1024x768)
    python3 -m panelwine server           a long-lived wineserver for $WINEPREFIX with its
                                          services up, away from the caller's output pipes
    python3 -m panelwine winpath PATH...  each PATH as Wine's Z: drive sees it
    python3 -m panelwine display          prints "DISPLAY" when $DISPLAY answers, else starts a
                                          virtual X display and prints "DISPLAY PID" (the
                                          caller ends it with `end PID`)
    python3 -m panelwine end PID...       ends each process: SIGTERM, a wait, then SIGKILL
    python3 -m panelwine on-display [--spare] -- COMMAND...
                                          runs COMMAND on a virtual X display of its own (and
                                          with --spare names a second one in
                                          $PANEL_SPARE_DISPLAY, its server's id in
                                          $PANEL_SPARE_DISPLAY_PID); its exit status is
                                          COMMAND's
"""

import argparse
import os
import shlex
import sys

from . import desktop, testbed
from .wine import WINE64, WINESERVER, Wine, win_path, wine_environment

EXPORTED = ("WINEPREFIX", "WINEARCH", "WINEDLLOVERRIDES", "WINEDEBUG")


def size(text):
    width, sep, height = text.partition("x")
    if not sep or not width.isdigit() or not height.isdigit():
        raise argparse.ArgumentTypeError(f"{text}: expected WIDTHxHEIGHT")
    return int(width), int(height)


def main(argv=None):
    parser = argparse.ArgumentParser(prog="python3 -m panelwine",
                                     description=__doc__.split("\n\n")[0])
    commands = parser.add_subparsers(dest="command", required=True)
    prefix = commands.add_parser("prefix", help="make a Wine prefix and print its exports")
    prefix.add_argument("dir")
    shape = commands.add_parser("desktop", help="one virtual desktop for all programs of "
                                "$WINEPREFIX")
    shape.add_argument("size", nargs="?", type=size, default=desktop.SIZE)
    commands.add_parser("display", help="a display that answers")
    commands.add_parser("server", help="a long-lived wineserver for $WINEPREFIX")
    paths = commands.add_parser("winpath", help="paths as Wine's Z: drive sees them")
    paths.add_argument("paths", nargs="+")
    end = commands.add_parser("end", help="end processes by their ids")
    end.add_argument("pids", nargs="+", type=int)
    run = commands.add_parser("on-display", help="a command on a virtual display of its own")
    run.add_argument("--spare", action="store_true",
                     help="a second display, named in $PANEL_SPARE_DISPLAY")
    run.add_argument("program", nargs=argparse.REMAINDER, metavar="-- COMMAND")
    args = parser.parse_args(argv)
    if args.command in ("desktop", "server") and not os.environ.get("WINEPREFIX"):
        parser.error(f"{args.command}: WINEPREFIX is not set")

    if args.command == "prefix":
        wine = Wine(args.dir).ensure_prefix()
        env = wine_environment(wine.prefix)
        exports = {name: env[name] for name in EXPORTED}
        exports.update(WINE64=WINE64, WINESERVER=WINESERVER)
        print("export " + " ".join(f"{k}={shlex.quote(v)}" for k, v in exports.items()))
    elif args.command == "desktop":
        Wine(os.environ["WINEPREFIX"]).ensure_default_desktop(args.size)
    elif args.command == "server":
        Wine(os.environ["WINEPREFIX"]).start_server()
    elif args.command == "winpath":
        for path in args.paths:
            print(win_path(path))
    elif args.command == "end":
        for pid in args.pids:
            testbed.end_process(pid)
    elif args.command == "on-display":
        command = args.program[1:] if args.program[:1] == ["--"] else args.program
        if not command:
            parser.error("on-display: a command to run follows --")
        return testbed.on_display(command, spare=args.spare)
    else:
        display = testbed.Display(reuse=True).start(outlive=True)
        print(display.name if display.pid is None else f"{display.name} {display.pid}")
    return 0


if __name__ == "__main__":
    sys.exit(main())
