"""What the bash scripts of tools/ need from the package (tools/lib.sh wraps these):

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
                                          caller stops it)
"""

import argparse
import os
import shlex
import sys

from . import desktop
from .display import Display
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
    else:
        display = Display(reuse=True).start(outlive=True)
        print(display.name if display.pid is None else f"{display.name} {display.pid}")
    return 0


if __name__ == "__main__":
    sys.exit(main())
