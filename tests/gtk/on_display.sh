#!/usr/bin/env bash
# on_display.sh COMMAND...: runs COMMAND on a virtual X display of its own (Xvfb, no window
# manager), so that a GTK test's windows, pointer and keyboard focus are its own whatever else
# runs at the same time. The display goes when the command ends.
set -uo pipefail
. "$(dirname "$0")/../../tools/lib.sh"
unset DISPLAY
ensure_display || exit 1
trap stop_display EXIT
"$@"
