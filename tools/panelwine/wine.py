"""A Wine prefix of ours and its wineserver; COM ports pointed at devices; Windows paths and
command lines; asking a program to close as the operator would.

What Wine does that shapes this code:
- Whenever its device manager starts (the first Wine process of a wineserver session) Wine
  points dosdevices/com1, com2, ... at the /dev/ttyS* devices it finds, replacing what is
  there. A prefix of ours therefore names every COM port in HKLM\\Software\\Wine\\Ports, each
  pointing at a link of ours (PREFIX/panel-ports/comN), and COM N is pointed at a device by
  pointing that link at it; the dosdevices link is written again as well.
- Debian's Wine does not read the fonts in its own data directory (package fonts-wine), so
  without them a title bar falls back to another face and its close box shows the letter "r"
  in place of Marlett's cross. The prefix's Fonts folder, which Wine does read, gets the caption
  font and the caption-button glyphs; every other face is left to the system's matching.
- The wineserver opens devices for its programs; Wine's programs are started in sessions of
  their own (proc.detached), so that Ctrl+C in a terminal reaches the tool alone.
"""

import os
import shutil
import subprocess
import tempfile

from . import panel
from .proc import detached, quiet

WINE64 = os.environ.get("WINE64", "/usr/lib/wine/wine64")
WINESERVER = os.environ.get("WINESERVER", "/usr/lib/wine/wineserver")
if not os.access(WINESERVER, os.X_OK):
    WINESERVER = shutil.which("wineserver") or WINESERVER

WINE_FONTS = "/usr/share/wine/fonts"
CAPTION_FONTS = ("marlett.ttf", "tahoma.ttf", "tahomabd.ttf")


def win_path(path):
    """A Unix path as Wine's Z: drive sees it."""
    return "Z:" + os.path.abspath(path).replace("/", "\\")


def command_line(exe, arguments=()):
    """The Windows command line that starts `exe` with `arguments`: the quoted program path,
    then each argument quoted as the C runtime splits them back."""
    line = f"\"{win_path(exe)}\""
    if arguments:
        line += " " + subprocess.list2cmdline(list(arguments))
    return line


def wine_environment(prefix=None, base=None):
    """The environment for Wine's programs: Wine never stops to offer its Mono or Gecko
    installers, and keeps its logs quiet (each unless the caller's environment says otherwise)."""
    env = dict(os.environ if base is None else base)
    env.setdefault("WINEDLLOVERRIDES", "mscoree,mshtml=")
    env.setdefault("WINEDEBUG", "-all")
    env["WINEARCH"] = "win64"
    if prefix:
        env["WINEPREFIX"] = prefix
    return env


class Wine:
    """A Wine prefix of ours (made once, then reused) and the programs of its wineserver."""

    def __init__(self, prefix, display=None):
        self.prefix = os.path.abspath(prefix)
        self.env = wine_environment(self.prefix)
        # Cyrillic window titles read back correctly through xdotool only in UTF-8.
        self.env["LC_ALL"] = "C.UTF-8"
        self.set_display(display)
        self.owns_server = False

    def set_display(self, display):
        if display:
            self.env["DISPLAY"] = display

    @property
    def ports_dir(self):
        return os.path.join(self.prefix, "panel-ports")

    def run(self, *args, timeout=120):
        return subprocess.run([WINE64, *args], env=self.env, timeout=timeout, **detached())

    def wait_server(self, timeout=600):
        subprocess.run([WINESERVER, "-w"], env=self.env, timeout=timeout, **quiet())

    def _marker(self, name):
        return os.path.join(self.prefix, name)

    def ensure_prefix(self):
        """Makes the prefix once (wineboot takes several seconds), with the caption fonts and
        every COM port of the panel's list mapped to a link of ours."""
        os.makedirs(self.prefix, exist_ok=True)
        if not os.path.exists(self._marker(".panel-ready")):
            self.run("wineboot", "-i", timeout=600)
            self.wait_server()
            open(self._marker(".panel-ready"), "w").close()
        self._link_caption_fonts()
        if not os.path.exists(self._marker(".panel-ports")):
            os.makedirs(self.ports_dir, exist_ok=True)
            self.import_registry(
                "HKEY_LOCAL_MACHINE\\Software\\Wine\\Ports",
                {f"COM{n}": os.path.join(self.ports_dir, f"com{n}") for n in panel.PORTS})
            open(self._marker(".panel-ports"), "w").close()
        return self

    def _link_caption_fonts(self):
        fonts = os.path.join(self.prefix, "drive_c", "windows", "Fonts")
        os.makedirs(fonts, exist_ok=True)
        for name in CAPTION_FONTS:
            source, target = os.path.join(WINE_FONTS, name), os.path.join(fonts, name)
            if os.path.exists(source) and not os.path.lexists(target):
                os.symlink(source, target)

    def import_registry(self, key, values):
        """Writes string `values` ({name: text}) under `key` of the prefix's registry."""
        with tempfile.NamedTemporaryFile("w", suffix=".reg", delete=False,
                                         encoding="utf-16") as reg:
            reg.write("Windows Registry Editor Version 5.00\r\n\r\n")
            reg.write(f"[{key}]\r\n")
            for name, text in values.items():
                escaped = text.replace("\\", "\\\\").replace("\"", "\\\"")
                reg.write(f"\"{name}\"=\"{escaped}\"\r\n")
        try:
            self.run("regedit", "/S", win_path(reg.name))
            self.wait_server(120)
        finally:
            os.unlink(reg.name)

    def ensure_default_desktop(self, size):
        """Every program of the prefix started without a desktop of its own runs inside one Wine
        virtual desktop of `size` (w, h): windows then get frames and title bars without a window
        manager, and showing or activating a window does not wait on X focus events that never
        come."""
        marker = self._marker(f".panel-desktop-{size[0]}x{size[1]}")
        if os.path.exists(marker):
            return self
        self.import_registry("HKEY_CURRENT_USER\\Software\\Wine\\Explorer",
                             {"Desktop": "Default"})
        self.import_registry("HKEY_CURRENT_USER\\Software\\Wine\\Explorer\\Desktops",
                             {"Default": f"{size[0]}x{size[1]}"})
        for name in os.listdir(self.prefix):
            if name.startswith(".panel-desktop-"):
                os.unlink(self._marker(name))
        open(marker, "w").close()
        return self

    def start_server(self):
        """A long-lived wineserver, with its services up, started away from our own pipes.

        Wine's background processes inherit the standard streams of the process that starts
        them; started here they hold none of ours (nor ctest's). `wineserver -p` answers 2
        when a server of this prefix runs already: then it is not ours to stop."""
        rc = subprocess.run([WINESERVER, "-p"], env=self.env, timeout=60,
                            **detached()).returncode
        self.owns_server = rc == 0
        # Boots the services now, so that the device manager has done its COM links before we
        # write ours.
        self.run("wineboot", timeout=300)
        return self

    def kill_server(self):
        """Ends a wineserver of this prefix and all its programs, whoever started it."""
        subprocess.run([WINESERVER, "-k"], env=self.env, timeout=60, **quiet())
        self.wait_server(60)

    def stop_server(self):
        if self.owns_server:
            self.kill_server()
            self.owns_server = False

    def attach_port(self, n, device):
        """COM n is `device` from now on: PREFIX/panel-ports/comN and dosdevices/comN."""
        os.makedirs(self.ports_dir, exist_ok=True)
        link = os.path.join(self.ports_dir, f"com{n}")
        _relink(link, device)
        # Wine opens "\\.\ComN" as dosdevices/comN, in lower case.
        _relink(os.path.join(self.prefix, "dosdevices", f"com{n}"), link)

    def detach_port(self, n):
        """COM n leads nowhere (the device is not there at all) until it is attached again."""
        link = os.path.join(self.ports_dir, f"com{n}")
        if os.path.islink(link):
            os.unlink(link)

    def port_device(self, n):
        """Where COM n leads now, following the links to the end."""
        return os.path.realpath(os.path.join(self.prefix, "dosdevices", f"com{n}"))

    def close_program(self, image):
        """Posts WM_CLOSE to the top-level windows of every program `image` (e.g. "panel.exe")
        of this prefix outside virtual desktops, as Alt+F4 on them would: Wine's taskkill
        without /f. Returns the running taskkill; it ends non-zero when it found no window."""
        return subprocess.Popen([WINE64, "taskkill", "/im", image], env=self.env, **detached())


def _relink(path, target):
    if os.path.lexists(path) and not os.path.islink(path):
        raise RuntimeError(f"{path} exists and is not a link")
    tmp = f"{path}.new"
    if os.path.lexists(tmp):
        os.unlink(tmp)
    os.symlink(target, tmp)
    os.replace(tmp, path)
