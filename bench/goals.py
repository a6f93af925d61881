"""The goals of tools/bench's figures, and which figures of a run miss them.

Each goal is an upper bound. A figure the run could not measure (missing, or not a number)
misses its goal too: a benchmark that measured nothing has not shown that it is met.
"""

import math

# figure: the largest value that meets its goal
GOALS = {
    "press_overhead_ratio": 1.05,
    "network_ns": 60.0,
    "startup_floor_ratio": 1.05,
    "exe_bytes": 114688,
    "rss_ratio": 1.10,
    "idle_cpu_ms": 0,
}

# The native program's (bench/native/native_bench.py). native_replies_per_command has a goal of
# its own kind, the floor's count measured in the same run: the bench checks it beside these.
NATIVE_GOALS = {
    "native_startup_floor_ratio": 0.85,
    "native_startup_cold_ratio": 0.60,
    "native_rss_floor_ratio": 0.75,
    "native_rss_cold_ratio": 0.45,
    "native_press_cpu_ratio": 1.05,
    "native_idle_syscalls": 0,
    "native_bytes": 98304,
    "native_error_box_bytes": 20480,
}

MARK = "<< misses its goal"


def misses(figures, goals=GOALS):
    """[(figure, value or None, goal)] of the figures that miss their goals, in the goals'
    order."""
    missed = []
    for name, goal in goals.items():
        value = figures.get(name)
        if value is None or math.isnan(value) or value > goal:
            missed.append((name, value, goal))
    return missed


def report(missed):
    """The lines that say which figures miss their goals (none when all are met)."""
    if not missed:
        return ["bench: every figure meets its goal"]
    return [f"bench: {name} = {shown(value)} misses its goal (at most {goal})"
            for name, value, goal in missed]


def shown(value):
    if value is None:
        return "not measured"
    return str(value) if isinstance(value, int) else f"{value:.3f}"
