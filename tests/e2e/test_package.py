"""The Debian package that cpack makes of the shipped native tree: its control fields, its files
where a desktop looks for them, lintian's verdict, and the program started from its menu entry."""

import os
import shlex
import shutil
import signal
import subprocess
import tempfile
import time
import unittest

from harness import START_TIMEOUT, PanelCase, only


@only("native", "the Debian package is the Linux program's")
class Package(PanelCase):
    """The Debian package that cpack makes of the shipped tree, unpacked into a scratch root: the
    program started as the desktop's menu starts it, from its entry's Exec line."""

    GROUP = "package"
    APP_ID = "com.pultix.ChassisPanel"

    @classmethod
    def setUpClass(cls):
        linux = PanelCase.current.linux
        cls.scratch = tempfile.mkdtemp(prefix="panel-e2e-package-")
        cls.addClassCleanup(shutil.rmtree, cls.scratch, ignore_errors=True)
        made = subprocess.run(["cpack", "--config", os.path.join(linux, "CPackConfig.cmake"),
                               "-B", cls.scratch], cwd=cls.scratch, capture_output=True,
                              text=True, timeout=300)
        debs = [f for f in os.listdir(cls.scratch) if f.endswith(".deb")]
        if made.returncode != 0 or len(debs) != 1:
            raise AssertionError(f"cpack made {debs}: {made.stdout}{made.stderr}")
        cls.deb = os.path.join(cls.scratch, debs[0])
        cls.root = os.path.join(cls.scratch, "root")
        subprocess.run(["dpkg-deb", "-x", cls.deb, cls.root], check=True, timeout=60)

    def field(self, name):
        return subprocess.run(["dpkg-deb", "-f", self.deb, name], capture_output=True,
                              text=True, check=True, timeout=60).stdout

    def test_lintian_finds_no_error(self):
        checked = subprocess.run(["lintian", "--tag-display-limit", "0", self.deb],
                                 capture_output=True, text=True, timeout=300)
        errors = [line for line in checked.stdout.splitlines() if line.startswith("E:")]
        self.assertEqual(errors, [], checked.stdout)

    def test_control_names_its_libraries_and_the_dialout_group(self):
        self.assertEqual(self.field("Package").strip(), "chassis-panel")
        depends = self.field("Depends")
        for library in ("libc6", "libgtk-3-0", "libx11-6"):
            self.assertIn(library, depends)
        self.assertIn("dialout group", " ".join(self.field("Description").split()))

    def test_the_files_are_where_a_desktop_looks_for_them(self):
        usr = os.path.join(self.root, "usr")
        for path in ["bin/chassis-panel", "libexec/chassis-panel/panel-error-box",
                     f"share/applications/{self.APP_ID}.desktop",
                     f"share/metainfo/{self.APP_ID}.metainfo.xml",
                     "share/man/man1/chassis-panel.1.gz", "share/doc/chassis-panel/copyright",
                     *(f"share/icons/hicolor/{n}x{n}/apps/{self.APP_ID}.png"
                       for n in (16, 22, 24, 32, 48, 64, 128, 256))]:
            with self.subTest(path=path):
                self.assertTrue(os.path.isfile(os.path.join(usr, path)))
        for program in ("bin/chassis-panel", "libexec/chassis-panel/panel-error-box"):
            with self.subTest(program=program):
                described = subprocess.run(["file", "-b", os.path.join(usr, program)],
                                           capture_output=True, text=True, timeout=30).stdout
                self.assertIn(", stripped", described)

    def desktop_command(self):
        """The entry's Exec line as the menu runs it, its program taken from the scratch root
        (field codes such as %f stand for files the menu would pass: none here)."""
        entry = os.path.join(self.root, "usr", "share", "applications", f"{self.APP_ID}.desktop")
        with open(entry, encoding="utf-8") as f:
            lines = [line.strip() for line in f]
        execs = [line.split("=", 1)[1] for line in lines if line.startswith("Exec=")]
        self.assertEqual(len(execs), 1, lines)
        words = [w for w in shlex.split(execs[0]) if not w.startswith("%")]
        self.assertEqual(os.path.dirname(words[0]), "", "a command found on PATH")
        words[0] = os.path.join(self.root, "usr", "bin", words[0])
        return words

    def test_the_program_from_its_menu_entry_drives_the_chassis_and_shows_its_error_box(self):
        run = self.start_panel(command=self.desktop_command())
        run.choose_port_by_keyboard(3)
        run.press_and_release("ForwardButton", "left", 3)
        # The stop is on the line a moment before the panel has its write's result; a fault in
        # between rightly sends it again. The fault comes once the panel knows it went out.
        time.sleep(0.5)
        # The installed panel finds its box in libexec: a fault shows it, as in the build tree.
        run.send_signal(signal.SIGBUS)
        box = run.wait_box("Error", START_TIMEOUT)
        self.assertTrue(box, "no runtime-error box: panel-error-box was not found")
        run.dismiss_box(box)
        self.assertEqual(run.wait_exit(), 216, "an access violation's runtime error")
        run.check_all_ports()


if __name__ == "__main__":
    unittest.main()
