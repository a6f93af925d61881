#include "elements/gtk/app.h"

#include <glib-unix.h>
#include <signal.h>
#include <unistd.h>
#ifdef GDK_WINDOWING_X11
#include <X11/Xlib.h>
#include <gdk/gdkx.h>
#endif

#include <algorithm>
#include <cstdlib>
#include <map>
#include <memory>
#include <utility>
#include <vector>

#include "elements/gtk/icon_file.h"
#include "elements/gtk/mainform.h"
#include "elements/gtk/text.h"

namespace elements::gtk {

namespace {

THIMainForm* runningForm = nullptr;
bool quitPosted = false;

// The session ends: a moving chassis is stopped and the process ends with exit code 0, from the
// loop, so the stop goes out on the one thread that writes to the port.
gboolean onEndSignal(gpointer) {
  if (runningForm) runningForm->endSession();
  std::exit(0);
}

#ifdef GDK_WINDOWING_X11
// The X server went away (the X session ended, the server was stopped). GDK would end the
// process at once; a moving chassis is stopped first, without touching any window: nothing of
// X may be used from here.
int onDisplayLost(Display*) {
  if (runningForm) runningForm->displayLost();
  _exit(runtime().finishEnding(0));
}
#endif

struct IconEntry {
  const unsigned char* bytes = nullptr;
  std::size_t size = 0;
  GList* images = nullptr;
  bool loaded = false;
};

std::map<std::wstring, IconEntry>& icons() {
  static std::map<std::wstring, IconEntry> table;
  return table;
}

// Timers as main-context sources: they tick from the loop.
class GtkTimers final : public TimerPort {
 public:
  TimerId startTimer(unsigned ms, Tick tick, void* arg) override {
    auto* entry = new Entry{tick, arg};
    return g_timeout_add_full(G_PRIORITY_DEFAULT, ms, &GtkTimers::onTick, entry,
                              [](gpointer e) { delete static_cast<Entry*>(e); });
  }
  void stopTimer(TimerId id) override { g_source_remove(static_cast<guint>(id)); }

 private:
  struct Entry {
    Tick tick;
    void* arg;
  };
  static gboolean onTick(gpointer data) {
    auto* entry = static_cast<Entry*>(data);
    entry->tick(entry->arg);
    return G_SOURCE_CONTINUE;
  }
};

}  // namespace

TimerPort& timers() {
  static GtkTimers port;
  return port;
}

bool startLibraries() {
  runtime().setTimers(&timers());
  gdk_set_allowed_backends("x11,*");
  if (!gtk_init_check(nullptr, nullptr)) return false;
  for (int sig : {SIGTERM, SIGHUP, SIGINT})
    g_unix_signal_add(sig, &onEndSignal, nullptr);
#ifdef GDK_WINDOWING_X11
  if (GDK_IS_X11_DISPLAY(gdk_display_get_default())) XSetIOErrorHandler(&onDisplayLost);
#endif
  return true;
}

void startStep() {
  runtime().openGate();
  runtime().runStartList();
}

void formGone(THIMainForm& form) {
  if (runningForm == &form) runningForm = nullptr;
}

void postQuitMessage() {
  quitPosted = true;
  g_main_context_wakeup(nullptr);
}

bool drainMessages() {
  while (g_main_context_pending(nullptr))
    g_main_context_iteration(nullptr, FALSE);
  bool quit = std::exchange(quitPosted, false);
  return !quit;
}

void runMessageLoop(THIMainForm& form) {
  // The form the session's end and a lost display reach while the loop runs: signals and X
  // errors are taken only from the loop.
  ElementRuntime& rt = runtime();
  runningForm = &form;
  while (!rt.loopTerminated()) {
    g_main_context_iteration(nullptr, TRUE);
    if (!drainMessages()) rt.terminateLoop();
  }
  runningForm = nullptr;
  // Releasing the main window destroys every control with it; each element records that its
  // widget is gone.
  if (GtkWidget* w = form.handle()) gtk_widget_destroy(w);
  drainMessages();
}

void messageBox(const std::wstring& text, const std::wstring& caption) {
  GtkWidget* box = gtk_window_new(GTK_WINDOW_TOPLEVEL);
  gtk_window_set_title(GTK_WINDOW(box), utf8(caption).c_str());
  gtk_window_set_resizable(GTK_WINDOW(box), FALSE);
  gtk_window_set_modal(GTK_WINDOW(box), TRUE);
  gtk_window_set_type_hint(GTK_WINDOW(box), GDK_WINDOW_TYPE_HINT_DIALOG);
  gtk_window_set_position(GTK_WINDOW(box), GTK_WIN_POS_CENTER);

  GtkWidget* column = gtk_box_new(GTK_ORIENTATION_VERTICAL, 16);
  gtk_container_set_border_width(GTK_CONTAINER(column), 16);
  GtkWidget* label = gtk_label_new(utf8(text).c_str());
  gtk_label_set_xalign(GTK_LABEL(label), 0.0f);
  gtk_label_set_selectable(GTK_LABEL(label), FALSE);
  GtkWidget* ok = gtk_button_new_with_label("OK");
  gtk_widget_set_halign(ok, GTK_ALIGN_CENTER);
  gtk_widget_set_size_request(ok, 88, -1);
  gtk_box_pack_start(GTK_BOX(column), label, TRUE, TRUE, 0);
  gtk_box_pack_start(GTK_BOX(column), ok, FALSE, FALSE, 0);
  gtk_container_add(GTK_CONTAINER(box), column);

  // Enter and Escape dismiss it, as they do a Windows message box; so do OK and the close box.
  GMainLoop* loop = g_main_loop_new(nullptr, FALSE);
  auto quit = +[](GtkWidget*, gpointer l) { g_main_loop_quit(static_cast<GMainLoop*>(l)); };
  g_signal_connect(ok, "clicked", G_CALLBACK(quit), loop);
  g_signal_connect(box, "delete-event",
                   G_CALLBACK(+[](GtkWidget*, GdkEvent*, gpointer l) -> gboolean {
                     g_main_loop_quit(static_cast<GMainLoop*>(l));
                     return TRUE;
                   }),
                   loop);
  g_signal_connect(box, "key-press-event",
                   G_CALLBACK(+[](GtkWidget*, GdkEventKey* e, gpointer l) -> gboolean {
                     if (e->keyval != GDK_KEY_Escape && e->keyval != GDK_KEY_Return &&
                         e->keyval != GDK_KEY_KP_Enter)
                       return FALSE;
                     g_main_loop_quit(static_cast<GMainLoop*>(l));
                     return TRUE;
                   }),
                   loop);
  gtk_widget_grab_focus(ok);
  gtk_widget_show_all(box);
  gtk_window_present(GTK_WINDOW(box));
  g_main_loop_run(loop);
  g_main_loop_unref(loop);
  gtk_widget_destroy(box);
  while (g_main_context_pending(nullptr))
    g_main_context_iteration(nullptr, FALSE);
}

void registerIcon(const std::wstring& name, const unsigned char* bytes, std::size_t size) {
  IconEntry& entry = icons()[name];
  entry.bytes = bytes;
  entry.size = size;
}

Icon loadIcon(const wchar_t* name) {
  auto it = icons().find(name);
  if (it == icons().end()) return nullptr;
  IconEntry& entry = it->second;
  if (!entry.loaded) {
    entry.loaded = true;
    std::vector<IconImage> images = readIconFile(entry.bytes, entry.size);
    std::sort(images.begin(), images.end(),
              [](const IconImage& a, const IconImage& b) { return a.width < b.width; });
    for (IconImage& image : images) {
      auto* pixels = new std::vector<std::uint8_t>(std::move(image.rgba));
      GdkPixbuf* pixbuf = gdk_pixbuf_new_from_data(
          pixels->data(), GDK_COLORSPACE_RGB, TRUE, 8, image.width, image.height, image.width * 4,
          [](guchar*, gpointer p) { delete static_cast<std::vector<std::uint8_t>*>(p); }, pixels);
      entry.images = g_list_append(entry.images, pixbuf);
    }
  }
  return entry.images;
}

}  // namespace elements::gtk
