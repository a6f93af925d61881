# Shared by the bash scripts of tools/: paths, the platform, and the few things of the Python
# package panelwine (tools/panelwine) that a shell script needs in its own environment.
# shellcheck shell=bash

PANEL_ROOT=$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)
PANEL_BUILD=${PANEL_BUILD:-$PANEL_ROOT/build}
# Every Python program started from here imports the package as `panelwine`.
export PYTHONPATH="$PANEL_ROOT/tools${PYTHONPATH:+:$PYTHONPATH}"

is_windows() {
  case "$(uname -s)" in MINGW* | MSYS* | CYGWIN*) return 0 ;; *) return 1 ;; esac
}

# refuse TOOL WORDS...: a command line the tool does not take, said at once, before anything
# is installed or built; exit status 2.
refuse() {
  local tool=$1
  shift
  echo "$tool: $* ($tool --help lists what it takes)" >&2
  exit 2
}

as_root() {
  if [ "$(id -u)" -eq 0 ]; then "$@"; else sudo "$@"; fi
}

# Wine's programs: set by ensure_prefix, empty until then (a script's clean-up may run before).
WINE64=${WINE64:-}
WINESERVER=${WINESERVER:-}

# ensure_prefix DIR: the Wine prefix DIR, made once (fonts, COM ports); exports WINEPREFIX and
# the rest of Wine's environment, with WINE64 and WINESERVER.
ensure_prefix() {
  local exports
  exports=$(python3 -m panelwine prefix "$1")
  eval "$exports"
}

# ensure_virtual_desktop [WxH]: every program of the current prefix runs inside one Wine virtual
# desktop (frames and title bars without a window manager).
ensure_virtual_desktop() {
  python3 -m panelwine desktop "$@"
}

# end_process PID...: ends each process the one way every tool here does: SIGTERM, a wait, then
# SIGKILL (panelwine/testbed.py). A child of the caller is left for it to reap (wait).
end_process() {
  python3 -m panelwine end "$@" || true
}

# ensure_display: the display in $DISPLAY if it answers, else a virtual one (Xvfb), exported as
# DISPLAY and ended by stop_display (panelwine/testbed.py starts and ends it).
PANEL_XVFB_PID=
ensure_display() {
  local answer
  answer=$(python3 -m panelwine display)
  read -r DISPLAY PANEL_XVFB_PID <<<"$answer"
  export DISPLAY
}

stop_display() {
  if [ -n "$PANEL_XVFB_PID" ]; then
    end_process "$PANEL_XVFB_PID"
    PANEL_XVFB_PID=
  fi
}
