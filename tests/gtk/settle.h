// Letting GTK and the X server catch up, for tests and their helper programs.
#pragma once

#include <gdk/gdkx.h>
#include <gtk/gtk.h>

#include <X11/Xlib.h>

#include <chrono>
#include <functional>
#include <thread>

namespace gtktest {

// Everything the X server and GTK have to deliver is handled: the requests are flushed and
// answered, and the main context has nothing pending, twice in a row.
inline void settle() {
  Display* dpy = gdk_x11_display_get_xdisplay(gdk_display_get_default());
  int quiet = 0;
  for (int round = 0; round < 200 && quiet < 2; ++round) {
    XSync(dpy, False);
    bool any = false;
    while (g_main_context_pending(nullptr)) {
      g_main_context_iteration(nullptr, FALSE);
      any = true;
    }
    quiet = any ? 0 : quiet + 1;
    if (!any) std::this_thread::sleep_for(std::chrono::milliseconds(2));
  }
}

// Handles events until `done` holds or the time is up; returns whether it held.
inline bool settleUntil(const std::function<bool()>& done,
                        std::chrono::milliseconds patience = std::chrono::seconds(3)) {
  auto until = std::chrono::steady_clock::now() + patience;
  while (!done()) {
    if (std::chrono::steady_clock::now() > until) return false;
    settle();
    std::this_thread::sleep_for(std::chrono::milliseconds(5));
  }
  return true;
}

}  // namespace gtktest
