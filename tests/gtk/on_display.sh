#!/usr/bin/env bash
# on_display.sh COMMAND...: runs COMMAND on a virtual X display of its own (Xvfb, no window
# manager), so that a GTK test's windows, pointer and keyboard focus are its own whatever else
# runs at the same time. Xvfb picks a free display number itself (-displayfd), so two of these
# started together never share one. The display goes when the command ends.
set -uo pipefail
fifo=$(mktemp -u)
mkfifo "$fifo"
Xvfb -displayfd 3 -screen 0 1280x1024x24 -nolisten tcp 3>"$fifo" >/dev/null 2>&1 &
xvfb=$!
trap 'kill "$xvfb" 2>/dev/null; wait "$xvfb" 2>/dev/null; rm -f "$fifo"' EXIT
if ! read -r -t 20 number <"$fifo"; then
  echo "on_display.sh: Xvfb did not start" >&2
  exit 1
fi
export DISPLAY=":$number"
"$@"
