"""Child processes and waiting, the way every tool here needs them."""

import ctypes
import signal
import subprocess
import time


def wait_until(predicate, timeout, step=0.1):
    """Polls `predicate` until it returns something true or `timeout` seconds pass; returns its
    last value."""
    deadline = time.monotonic() + timeout
    while True:
        value = predicate()
        if value:
            return value
        if time.monotonic() >= deadline:
            return value
        time.sleep(step)


def quiet():
    """Popen arguments for a child that reads and prints nothing of ours."""
    return {"stdin": subprocess.DEVNULL, "stdout": subprocess.DEVNULL,
            "stderr": subprocess.DEVNULL}


def detached():
    """Popen arguments for Wine's processes and the virtual display: quiet, and in a session of
    their own. Wine's background processes (its services, the device manager) stay in the
    process group of the program that first starts them; there Ctrl+C in a terminal would reach
    them, or the panel itself, directly instead of the tool that is to close the panel
    properly. (A session of its own also keeps a terminal's hang-up away from them.)"""
    return dict(quiet(), start_new_session=True)


def die_with_parent():
    """For preexec_fn: the child ends when the process that started it ends, however it ends."""
    try:
        ctypes.CDLL("libc.so.6", use_errno=True).prctl(1, signal.SIGTERM)  # PR_SET_PDEATHSIG
    except (OSError, AttributeError):
        pass


def wait_quietly(process, timeout=30):
    """Waits for `process` at most `timeout` seconds; True when it has ended."""
    try:
        process.wait(timeout=timeout)
        return True
    except subprocess.TimeoutExpired:
        return False


def read_text(path):
    """The text of a file, or None while it does not exist."""
    try:
        with open(path, encoding="utf-8") as f:
            return f.read()
    except FileNotFoundError:
        return None
