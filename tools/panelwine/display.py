"""The X display's old home: testbed.py starts every display now (Display, answers, SCREEN are
kept here under their old names for the scripts that still import them from here)."""

from .testbed import SCREEN, Display, answers  # noqa: F401
