"""The virtual chassis as a window: the chassis seen from above, driving as its commands arrive,
with its trail and the last command; tools/run opens it beside the panel.

    python3 -m panelwine.chassis_view [--at X,Y] [--picture PNG]

A thin view of track.Track in a process of its own, on GTK 3 through PyGObject (Debian's
python3-gi, python3-gi-cairo and gir1.2-gtk-3.0, which tools/bootstrap installs): it reads one
command a line on standard input, "T MEANING", T on the system's monotonic clock (the clock of
time.monotonic() in every process), and draws the chassis where the track puts it now, about 30
times a second. At the end of its input it saves the track as a PNG (--picture) and ends; closing
the window only hides it.

ChassisWindow, below, is tools/run's side: it starts this program with a Python that has GTK,
hands it every command the chassis log hears, and keeps a track of its own to tell at the end.
"""

import argparse
import math
import os
import subprocess
import sys
import time

from .track import SPEEDS, Track

SIZE = (360, 400)  # the window's drawing area: the ground, and a status line under it
GROUND = 360
BODY = (0.22, 0.30)  # metres across and along, as drawn
MIN_SPAN = 1.5  # metres of ground shown at least, so a short drive is still seen moving

# The chassis' colours: those of the panel's icon (tools/make_icon.py).
BODY_RGB = (40 / 255, 110 / 255, 60 / 255)
WHEEL_RGB = (25 / 255, 25 / 255, 25 / 255)
ARROW_RGB = (250 / 255, 210 / 255, 40 / 255)
TRAIL_RGB = (0.15, 0.35, 0.85)


def view_box(points):
    """(centre x, centre y, metres per side) that holds every point with a margin."""
    xs = [p.x for p in points]
    ys = [p.y for p in points]
    span = max(MIN_SPAN, max(xs) - min(xs) + 1.0, max(ys) - min(ys) + 1.0)
    return (max(xs) + min(xs)) / 2, (max(ys) + min(ys)) / 2, span


def draw(cr, track, t, width=SIZE[0], height=SIZE[1]):
    """The ground with a half-metre grid, the trail, the start, the chassis, the status line."""
    points = track.points(t)
    pose = points[-1] if len(points) > 1 else track.pose_at(t)
    cx, cy, span = view_box(points)
    ground = min(width, height - (SIZE[1] - GROUND))
    scale = ground / span

    def at(x, y):
        return ground / 2 + (x - cx) * scale, ground / 2 - (y - cy) * scale

    cr.set_source_rgb(1, 1, 1)
    cr.paint()
    cr.set_source_rgb(0.88, 0.88, 0.88)
    cr.set_line_width(1)
    step = 0.5
    for k in range(math.floor((cx - span) / step), math.ceil((cx + span) / step) + 1):
        x, _ = at(k * step, 0)
        cr.move_to(x, 0)
        cr.line_to(x, ground)
    for k in range(math.floor((cy - span) / step), math.ceil((cy + span) / step) + 1):
        _, y = at(0, k * step)
        cr.move_to(0, y)
        cr.line_to(ground, y)
    cr.stroke()

    # The chassis in its own frame: x across, y ahead, in metres, turned clockwise by heading.
    cr.save()
    cr.translate(*at(pose.x, pose.y))
    cr.rotate(math.radians(pose.heading))
    cr.scale(scale, -scale)
    w, h = BODY
    cr.set_source_rgb(*WHEEL_RGB)
    for sx in (-1, 1):
        for sy in (-1, 1):
            cr.rectangle(sx * w / 2 - (0.06 if sx < 0 else 0), sy * h / 4 - 0.06, 0.06, 0.12)
    cr.fill()
    cr.set_source_rgb(*BODY_RGB)
    cr.rectangle(-w / 2, -h / 2, w, h)
    cr.fill()
    cr.set_source_rgb(*ARROW_RGB)
    cr.move_to(0, h / 2 - 0.03)
    cr.line_to(-w / 3, h / 2 - 0.03 - w / 3)
    cr.line_to(w / 3, h / 2 - 0.03 - w / 3)
    cr.close_path()
    cr.fill()
    cr.rectangle(-w / 12, -h / 3, w / 6, h / 2)
    cr.fill()
    cr.restore()

    # Over the chassis, so that a short drive's trail is seen too. The start: a ring where the
    # chassis stood first.
    cr.set_source_rgb(0.6, 0.6, 0.6)
    cr.set_line_width(2)
    cr.arc(*at(0, 0), 6, 0, 2 * math.pi)
    cr.stroke()

    cr.set_source_rgb(*TRAIL_RGB)
    cr.set_line_width(3)
    cr.move_to(*at(points[0].x, points[0].y))
    for p in points[1:]:
        cr.line_to(*at(p.x, p.y))
    cr.stroke()

    cr.set_source_rgb(0.95, 0.95, 0.95)
    cr.rectangle(0, ground, width, height - ground)
    cr.fill()
    cr.set_source_rgb(0, 0, 0)
    cr.select_font_face("Sans")
    cr.set_font_size(13)
    cr.move_to(8, ground + 17)
    cr.show_text(f"last command: {track.last or '—'}    "
                 f"speed {track.step + 1} of {len(SPEEDS)}")
    cr.move_to(8, ground + 34)
    cr.show_text(f"x {pose.x:+.2f} m   y {pose.y:+.2f} m   heading {pose.heading:.0f}°"
                 f"    grid 0.5 m")


def save_picture(track, t, path):
    import cairo
    surface = cairo.ImageSurface(cairo.FORMAT_RGB24, *SIZE)
    draw(cairo.Context(surface), track, t)
    surface.write_to_png(path)


def main(argv=None):
    parser = argparse.ArgumentParser(description=__doc__.split("\n\n")[0])
    parser.add_argument("--at", default=None, metavar="X,Y", help="where the window goes")
    parser.add_argument("--picture", default=None, metavar="PNG",
                        help="save the track here at the end of the input")
    args = parser.parse_args(argv)

    import gi
    gi.require_version("Gtk", "3.0")
    from gi.repository import GLib, Gtk

    track = Track()
    pending = bytearray()
    window = Gtk.Window(title="Шасси — вид сверху")
    window.set_default_size(*SIZE)
    window.set_resizable(False)
    area = Gtk.DrawingArea()
    area.set_size_request(*SIZE)
    area.connect("draw", lambda _w, cr: draw(cr, track, time.monotonic()))
    window.add(area)
    window.connect("delete-event", lambda w, _e: w.hide() or True)
    if args.at:
        window.move(*(int(v) for v in args.at.split(",")))
    window.show_all()

    def finish():
        if args.picture:
            save_picture(track, time.monotonic(), args.picture)
        Gtk.main_quit()

    def readable(fd, _condition):
        data = os.read(fd, 4096)
        pending.extend(data)
        while b"\n" in pending:
            line, _, rest = bytes(pending).partition(b"\n")
            pending[:] = rest
            stamp, _, meaning = line.decode("utf-8", "replace").partition(" ")
            try:
                track.hear(meaning, float(stamp))
            except ValueError:
                pass
        if not data:
            finish()
            return False
        return True

    GLib.unix_fd_add_full(GLib.PRIORITY_DEFAULT, sys.stdin.fileno(),
                          GLib.IOCondition.IN | GLib.IOCondition.HUP, readable)
    GLib.timeout_add(33, lambda: area.queue_draw() or True)
    Gtk.main()
    return 0


# --- tools/run's side ---------------------------------------------------------------------------

# Debian's Python, where python3-gi is installed, when the one running tools/run is another.
SYSTEM_PYTHON = "/usr/bin/python3"


def gtk_python():
    """A Python that has GTK 3 and cairo for the view, or None."""
    probe = "import gi, cairo; gi.require_version('Gtk', '3.0'); from gi.repository import Gtk"
    for python in dict.fromkeys((sys.executable, SYSTEM_PYTHON)):
        try:
            if subprocess.run([python, "-c", probe], capture_output=True,
                              timeout=30).returncode == 0:
                return python
        except (OSError, subprocess.TimeoutExpired):
            continue
    return None


class ChassisWindow:
    """tools/run's chassis window: `hear` is a chassis-log listener; `finish` ends the window,
    which saves the picture, and returns (picture or None, lines that tell the track)."""

    def __init__(self, display, at, picture):
        self.track = Track()
        self.picture = picture
        self.process = None
        self.problem = None
        python = gtk_python()
        if not python:
            self.problem = "GTK 3 for Python is missing (python3-gi; tools/bootstrap installs it)"
            return
        tools = os.path.dirname(os.path.dirname(os.path.abspath(__file__)))
        env = dict(os.environ, DISPLAY=display, PYTHONPATH=tools)
        if os.path.exists(picture):
            os.remove(picture)
        self.process = subprocess.Popen(
            [python, "-m", "panelwine.chassis_view", "--at", f"{at[0]},{at[1]}",
             "--picture", picture], env=env, stdin=subprocess.PIPE,
            stdout=subprocess.DEVNULL, start_new_session=True)

    def hear(self, _com, _data, meaning, t):
        self.track.hear(meaning, t)
        if self.process and self.process.poll() is None:
            try:
                self.process.stdin.write(f"{t!r} {meaning}\n".encode())
                self.process.stdin.flush()
            except OSError:
                pass

    def finish(self):
        lines = self.track.describe(time.monotonic())
        if not self.process:
            return None, lines
        try:
            self.process.stdin.close()
        except OSError:
            pass
        try:
            self.process.wait(timeout=20)
        except subprocess.TimeoutExpired:
            self.process.kill()
            self.process.wait()
        return (self.picture if os.path.exists(self.picture) else None), lines

    def tell(self, say):
        """Ends the window and says where the chassis went and where its picture is."""
        picture, lines = self.finish()
        for line in lines:
            say(f"track: {line}")
        if picture:
            say(f"track picture: {picture}")
        else:
            say(f"no track picture: {self.problem or 'the chassis window ended early'}")


if __name__ == "__main__":
    sys.exit(main())
