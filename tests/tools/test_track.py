#!/usr/bin/env python3
"""The virtual chassis' track (tools/panelwine/track.py): poses from timed commands."""

import math
import os
import sys
import unittest

sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "..", "tools"))

from panelwine.track import SPEEDS, TURN_RATES, Pose, Track  # noqa: E402


def drive(*timed):
    """A track fed (t, meaning) pairs."""
    track = Track()
    for t, meaning in timed:
        track.hear(meaning, t)
    return track


class Poses(unittest.TestCase):
    def assertPose(self, pose, x, y, heading):
        self.assertAlmostEqual(pose.x, x, places=9)
        self.assertAlmostEqual(pose.y, y, places=9)
        self.assertAlmostEqual(pose.heading, heading, places=9)

    def test_each_command_held_one_second_then_stopped(self):
        v, w = SPEEDS[0], TURN_RATES[0]
        cases = [
            ("forward", (0.0, v, 0.0)),
            ("back", (0.0, -v, 0.0)),
            ("right", (0.0, 0.0, w)),          # clockwise seen from above
            ("left", (0.0, 0.0, 360.0 - w)),
            ("stop", (0.0, 0.0, 0.0)),
            ("raw 0d 0a  b'\\r\\n'", (0.0, 0.0, 0.0)),  # heard, ignored
        ]
        for meaning, want in cases:
            with self.subTest(meaning=meaning):
                track = drive((10.0, meaning), (11.0, "stop"))
                self.assertPose(track.pose_at(11.0), *want)
                self.assertPose(track.pose_at(50.0), *want)  # stopped: stays there
                self.assertEqual(track.last, "stop")

    def test_a_command_stays_in_force_until_the_next_one(self):
        track = drive((0.0, "forward"))
        self.assertPose(track.pose_at(0.5), 0.0, SPEEDS[0] * 0.5, 0.0)
        self.assertPose(track.pose_at(2.0), 0.0, SPEEDS[0] * 2.0, 0.0)
        track.hear("back", 2.0)  # straight from forward to back, no stop between
        self.assertPose(track.pose_at(3.0), 0.0, SPEEDS[0], 0.0)

    def test_forward_follows_the_heading_after_a_turn(self):
        right_angle = 90.0 / TURN_RATES[0]  # seconds to turn a quarter
        track = drive((0.0, "right"), (right_angle, "forward"), (right_angle + 1.0, "stop"))
        self.assertPose(track.pose_at(9.0), SPEEDS[0], 0.0, 90.0)
        track.hear("left", 10.0)
        track.hear("back", 10.0 + 2 * right_angle)  # facing left now: back goes right
        self.assertPose(track.pose_at(11.0 + 2 * right_angle), 2 * SPEEDS[0], 0.0, 270.0)

    def test_forward_then_back_as_long_returns_to_the_start(self):
        track = drive((0.0, "forward"), (0.7, "stop"), (1.0, "back"), (1.7, "stop"))
        self.assertAlmostEqual(track.pose_at(5.0).distance_to(Pose()), 0.0, places=9)
        self.assertEqual(len(track.trail), 2 + 1, "start, the far end, and back at the start")

    def test_speed_cycles_its_steps_and_keeps_the_motion_in_force(self):
        self.assertGreater(len(SPEEDS), 2)
        track = drive((0.0, "forward"), (1.0, "speed"), (2.0, "stop"))
        self.assertPose(track.pose_at(3.0), 0.0, SPEEDS[0] + SPEEDS[1], 0.0)
        for _ in range(len(SPEEDS) - 1):
            track.hear("speed", 3.0)
        self.assertEqual(track.step, 0, "the last step wraps to the first")
        self.assertEqual([(leg.meaning, leg.step) for leg in track.legs],
                         [("forward", 0), ("forward", 1)])

    def test_the_trail_keeps_every_corner_and_the_pose_now_last(self):
        track = drive((0.0, "forward"), (1.0, "right"), (1.5, "forward"))
        points = track.points(2.0)
        self.assertEqual(len(points), 4)
        self.assertPose(points[0], 0.0, 0.0, 0.0)
        self.assertPose(points[1], 0.0, SPEEDS[0], 0.0)
        self.assertPose(points[2], 0.0, SPEEDS[0], TURN_RATES[0] * 0.5)
        h = math.radians(TURN_RATES[0] * 0.5)
        self.assertPose(points[3], SPEEDS[0] * 0.5 * math.sin(h),
                        SPEEDS[0] * (1 + 0.5 * math.cos(h)), TURN_RATES[0] * 0.5)

    def test_describe_tells_each_leg_and_where_it_ended(self):
        track = drive((0.0, "forward"), (1.0, "stop"), (2.0, "left"), (3.0, "stop"))
        lines = track.describe(4.0)
        self.assertEqual(len(lines), 3)
        self.assertIn(f"forward 1.00 s at speed 1: {SPEEDS[0]:.3f} m", lines[0])
        self.assertIn(f"left 1.00 s at speed 1: turned {-TURN_RATES[0]:+.0f}°", lines[1])
        self.assertEqual(lines[2], f"ends {SPEEDS[0]:.3f} m from the start (furthest "
                         f"{SPEEDS[0]:.3f} m), heading {-TURN_RATES[0]:+.0f}°, speed 1 of "
                         f"{len(SPEEDS)}, stop")


if __name__ == "__main__":
    unittest.main()
