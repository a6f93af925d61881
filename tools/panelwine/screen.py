"""Pictures of the X screen (ImageMagick's import)."""

import fcntl
import os
import subprocess

from .proc import quiet


def screenshot(env, path, rect=None):
    """The X screen as a PNG, or the part of it in rect (left, top, right, bottom); True when
    it was written."""
    os.makedirs(os.path.dirname(os.path.abspath(path)), exist_ok=True)
    crop = []
    if rect:
        left, top, right, bottom = rect
        crop = ["-crop", f"{right - left}x{bottom - top}+{left}+{top}", "+repage"]
    result = subprocess.run(["import", "-window", "root", *crop, "-strip", path], env=env,
                            timeout=60, **quiet())
    return result.returncode == 0 and os.path.exists(path)


def own_picture(directory, stem):
    """(path, lock): the path of a picture in `directory` that no other run is writing at the
    same time, stem.png or else stem-2.png, stem-3.png..., kept for this run by the open lock
    file beside it until that is closed (at the latest when the process ends)."""
    os.makedirs(directory, exist_ok=True)
    n = 1
    while True:
        path = os.path.join(directory, f"{stem}.png" if n == 1 else f"{stem}-{n}.png")
        lock = open(os.path.join(directory, f".{os.path.basename(path)}.lock"), "a")
        try:
            fcntl.flock(lock, fcntl.LOCK_EX | fcntl.LOCK_NB)
            return path, lock
        except BlockingIOError:
            lock.close()
            n += 1


def pixels(env, rect):
    """The colours (r, g, b) of the screen's pixels inside rect (left, top, right, bottom), row
    by row."""
    left, top, right, bottom = rect
    geometry = f"{right - left}x{bottom - top}+{left}+{top}"
    result = subprocess.run(["import", "-window", "root", "-crop", geometry, "+repage",
                             "-depth", "8", "rgb:-"], env=env, stdin=subprocess.DEVNULL,
                            capture_output=True, timeout=60)
    data = result.stdout
    if result.returncode != 0 or len(data) != 3 * (right - left) * (bottom - top):
        raise RuntimeError(f"no picture of the screen at {rect}: {result.stderr!r}")
    return [tuple(data[i:i + 3]) for i in range(0, len(data), 3)]


def near(colour, reference, tolerance=90):
    """Whether `colour` is `reference` give or take what smoothing the text's edges leaves:
    each of r, g, b within `tolerance`."""
    return all(abs(c - r) <= tolerance for c, r in zip(colour, reference))
