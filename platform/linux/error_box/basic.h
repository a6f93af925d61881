// What the window port and the runtime-error box program share, in GTK's own C terms and nothing
// of the kit around it, so that the box program (which shows one box) needs no more than this.
#pragma once

namespace elements::gtk {

// Before GTK starts: the X11 backend first (through XWayland on a Wayland desktop), and no GL.
// Nothing here draws with GL, but on an X server where no GTK program has run yet GTK would
// probe GL to choose a visual, loading the GL driver stack: a good part of the start-up time and
// more than half the memory at ready. A GDK_GL the user set is kept.
void preferPlainX11();

// A modal box without owner: the text, one OK button, no icon, the caption as its title (both
// UTF-8). Enter, Escape, OK and the close box dismiss it; returns then.
void showMessageBox(const char* text, const char* caption);

}  // namespace elements::gtk
