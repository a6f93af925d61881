#!/usr/bin/env python3
"""The virtual chassis alone: pseudo-terminals on COM ports of a Wine prefix, printing every
command they receive until interrupted, for a panel you start yourself in that prefix.

    tools/chassis.py --prefix build/run-prefix --com 3

(tools/run starts the same chassis with the panel.)
"""

import argparse
import os
import signal
import sys
import threading

from panelwine import panel
from panelwine.chassis import ChassisLog
from panelwine.pty import PtyPort
from panelwine.wine import Wine


def main(argv=None):
    parser = argparse.ArgumentParser(description=__doc__.split("\n\n")[0], allow_abbrev=False)
    parser.add_argument("--prefix", required=True, help="the Wine prefix to attach to")
    parser.add_argument("--com", type=int, action="append", default=[],
                        help=f"COM port number ({panel.PORT_RANGE}) to stand on; may be "
                        "repeated")
    args = parser.parse_args(argv)
    coms = args.com or [3]
    for n in coms:
        if n not in panel.PORTS:
            parser.error(f"COM {n}: the panel offers COM {panel.PORTS[0]} to COM "
                         f"{panel.PORTS[-1]}")
    wine = Wine(os.path.abspath(args.prefix))
    ports = {n: PtyPort() for n in coms}
    for n, port in ports.items():
        wine.attach_port(n, port.slave_name)
        print(f"chassis on COM {n}: {port.slave_name}", flush=True)
    log = ChassisLog(ports).start()
    stop = threading.Event()
    for signum in (signal.SIGINT, signal.SIGTERM, signal.SIGHUP):
        signal.signal(signum, lambda *_: stop.set())
    stop.wait()
    log.stop()
    for n, port in ports.items():
        wine.detach_port(n)
        port.close()
    return 0


if __name__ == "__main__":
    sys.exit(main())
