"""Where the virtual chassis drives: its pose (x, y in metres, heading in degrees) worked out from
the commands it hears and when it heard them, with its trail. Pure Python, no window: the chassis
window (chassis_view) draws it, tools/run prints it and tells where it ended.

The chassis as seen from above: heading 0 points up (y grows), and a right turn turns it
clockwise (heading grows). A command stays in force until the next one, as on the real chassis:
"1" drives forward along the heading, "2" back, "3" turns right in place, "4" left in place, "5"
stops, and "6" moves to the next speed step (the last one wraps to the first) without changing
what the chassis does. Anything else is heard and ignored.
"""

import math
from dataclasses import dataclass

# Metres per second along the heading, and degrees per second of a turn in place, per speed step.
SPEEDS = (0.3, 0.5, 0.7)
TURN_RATES = (60.0, 90.0, 120.0)

# What each command does: (direction along the heading, direction of turn); None for speed.
MOTIONS = {
    "forward": (1, 0),
    "back": (-1, 0),
    "right": (0, 1),
    "left": (0, -1),
    "stop": (0, 0),
}


@dataclass(frozen=True)
class Pose:
    x: float = 0.0
    y: float = 0.0
    heading: float = 0.0  # degrees, clockwise from up

    def distance_to(self, other):
        return math.hypot(self.x - other.x, self.y - other.y)


@dataclass(frozen=True)
class Leg:
    """One command's time in force: what it was, at which speed step, from where to where."""
    meaning: str
    step: int  # 0-based speed step
    seconds: float
    start: Pose
    end: Pose


def moved(pose, motion, step, seconds):
    """The pose after `seconds` of `motion` at speed step `step`."""
    ahead, turn = motion
    if turn:
        return Pose(pose.x, pose.y, (pose.heading + turn * TURN_RATES[step] * seconds) % 360.0)
    if ahead:
        d = ahead * SPEEDS[step] * seconds
        h = math.radians(pose.heading)
        return Pose(pose.x + d * math.sin(h), pose.y + d * math.cos(h), pose.heading)
    return pose


class Track:
    """Feed it `hear(meaning, t)` in time order (t in seconds on any one clock); `pose_at(t)`
    is where the chassis is at t, the command in force carried on to t."""

    def __init__(self):
        self.step = 0
        self.motion = MOTIONS["stop"]
        self.meaning = "stop"  # the command in force
        self.last = None  # the last command heard, whatever it was
        self.since = None  # when the command in force began
        self.pose = Pose()  # where it began
        self.trail = [Pose()]  # the pose at each change of motion
        self.legs = []

    def pose_at(self, t):
        if self.since is None:
            return self.pose
        return moved(self.pose, self.motion, self.step, max(0.0, t - self.since))

    def hear(self, meaning, t):
        self.last = meaning
        if meaning != "speed" and meaning not in MOTIONS:
            return
        now = self.pose_at(t)
        if self.since is not None and self.motion != MOTIONS["stop"]:
            self.legs.append(Leg(self.meaning, self.step, t - self.since, self.pose, now))
        if meaning == "speed":
            self.step = (self.step + 1) % len(SPEEDS)
        else:
            self.motion = MOTIONS[meaning]
            self.meaning = meaning
        self.pose = now
        self.since = t
        if now != self.trail[-1]:
            self.trail.append(now)

    def points(self, t):
        """The trail up to t, the chassis' pose now last (drawn as it moves)."""
        now = self.pose_at(t)
        return self.trail + ([now] if now != self.trail[-1] else [])

    def describe(self, t):
        """Lines that tell the track: each leg, then where it ended."""
        lines = []
        for leg in self.legs:
            if MOTIONS[leg.meaning][1]:
                turned = (leg.end.heading - leg.start.heading + 180.0) % 360.0 - 180.0
                what = f"turned {turned:+.0f}°"
            else:
                what = f"{leg.start.distance_to(leg.end):.3f} m"
            lines.append(f"{leg.meaning} {leg.seconds:.2f} s at speed {leg.step + 1}: {what}, "
                         f"to ({leg.end.x:+.3f}, {leg.end.y:+.3f}) heading {leg.end.heading:.0f}°")
        end = self.pose_at(t)
        furthest = max(Pose().distance_to(p) for p in self.points(t))
        heading = (end.heading + 180.0) % 360.0 - 180.0
        lines.append(f"ends {Pose().distance_to(end):.3f} m from the start "
                     f"(furthest {furthest:.3f} m), heading {heading:+.0f}°, "
                     f"speed {self.step + 1} of {len(SPEEDS)}, {self.meaning}")
        return lines
