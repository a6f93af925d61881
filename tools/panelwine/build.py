"""Where the build puts things: the source tree, the build tree (PANEL_BUILD), the Windows
program, the in-Wine helper and the Wine prefixes of the tools and tests."""

import os

ROOT = os.path.dirname(os.path.dirname(os.path.dirname(os.path.abspath(__file__))))


def build_dir():
    return os.path.abspath(os.environ.get("PANEL_BUILD") or os.path.join(ROOT, "build"))


def win64_dir(build=None):
    return os.path.join(build or build_dir(), "win64")


def panel_exe(win64=None):
    return os.path.join(win64 or win64_dir(), "panel.exe")


def helper_exe(win64=None):
    """The in-Wine helper of the end-to-end suite and tools/run (tests/e2e/e2e_helper.cpp)."""
    return os.path.join(win64 or win64_dir(), "tests", "e2e", "e2e_helper.exe")
