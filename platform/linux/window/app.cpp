#include "platform/linux/window/app.h"

#include <dlfcn.h>
#include <errno.h>
#include <fcntl.h>
#include <glib-unix.h>
#include <signal.h>
#include <unistd.h>
#ifdef GDK_WINDOWING_X11
#include <X11/Xlib.h>
#include <X11/Xproto.h>
#include <gdk/gdkx.h>
#endif

#include <cstdlib>
#include <cstdio>
#include <cstring>
#include <string_view>
#include <memory>
#include <utility>
#include <vector>

#include "platform/linux/error_box/basic.h"
#include "platform/linux/window/icon_file.h"
#include "platform/linux/window/form.h"
#include "platform/linux/window/text.h"

namespace elements::gtk {

namespace {

THIMainForm* runningForm = nullptr;
bool quitPosted = false;

// ---- signals ------------------------------------------------------------------------------
//
// Every catchable signal whose default action would end the process ends the session instead,
// as SIGTERM does: the handler only hands the signal to the loop through a pipe, and the loop
// lets go of the port (a moving chassis gets its stop on the one thread that writes to the port)
// and ends with exit code 0. Should the loop not take it within a few seconds (it is stuck), the
// handler ends the program itself: the program's ending stops the chassis straight at the port,
// allocating nothing. The signals that dump a core by default are the runtime-error report's
// (the program's fault path). Stopping the program from the terminal (Ctrl+Z) lets go of a held
// button before the program stops. SIGPIPE is ignored: a closed reader of standard error must
// not end a panel whose chassis may be moving.

constexpr unsigned kLoopDeadlineSeconds = 3;
int signalPipe[2] = {-1, -1};
volatile sig_atomic_t endingSignal = 0;  // the signal that is ending the program, once one came
volatile sig_atomic_t endingTaken = 0;   // the loop has taken it: no deadline any more

bool suspends(int sig) {
  return sig == SIGTSTP || sig == SIGTTIN || sig == SIGTTOU;
}

void onSignal(int sig) {
  int saved = errno;
  if (!suspends(sig)) {
    if (endingSignal) {
      // The deadline's alarm with the loop still stuck: end from here. Any other signal while an
      // ending runs changes nothing.
      if (sig == SIGALRM && !endingTaken) {
        if (runningForm) runningForm->letGoAtFault();
        _exit(runtime().finishEnding(0));
      }
      errno = saved;
      return;
    }
    endingSignal = sig;
    alarm(kLoopDeadlineSeconds);
  }
  unsigned char b = static_cast<unsigned char>(sig);
  ssize_t n = ::write(signalPipe[1], &b, 1);
  (void)n;
  errno = saved;
}

// From the loop: the signals the handler passed on.
gboolean onSignalPipe(gint fd, GIOCondition, gpointer) {
  unsigned char got[64];
  ssize_t n = ::read(fd, got, sizeof got);
  for (ssize_t i = 0; i < n; ++i) {
    if (suspends(got[i])) {
      if (runningForm) runningForm->letGoOfHeldButtons();
      if (GdkDisplay* display = gdk_display_get_default()) gdk_display_flush(display);
      kill(getpid(), SIGSTOP);
      continue;
    }
    endingTaken = 1;
    alarm(0);
    if (runningForm) runningForm->endSession();
    std::exit(runtime().finishEnding(0));
  }
  return G_SOURCE_CONTINUE;
}

void installSignals() {
  if (signalPipe[0] >= 0 || pipe2(signalPipe, O_CLOEXEC | O_NONBLOCK) != 0) return;
  g_unix_fd_add(signalPipe[0], G_IO_IN, &onSignalPipe, nullptr);
  struct sigaction action {};
  action.sa_handler = &onSignal;
  action.sa_flags = SA_RESTART;
  sigemptyset(&action.sa_mask);
  for (int sig : {SIGTERM, SIGHUP, SIGINT, SIGUSR1, SIGUSR2, SIGALRM, SIGVTALRM, SIGPROF, SIGTSTP,
                  SIGTTIN, SIGTTOU})
    sigaddset(&action.sa_mask, sig);
#ifdef SIGPOLL
  sigaddset(&action.sa_mask, SIGPOLL);
#endif
#ifdef SIGSTKFLT
  sigaddset(&action.sa_mask, SIGSTKFLT);
#endif
#ifdef SIGPWR
  sigaddset(&action.sa_mask, SIGPWR);
#endif
  for (int sig = SIGRTMIN; sig <= SIGRTMAX; ++sig)
    sigaddset(&action.sa_mask, sig);
  // Each handled signal is held back while the handler runs for another.
  for (int sig = 1; sig < NSIG; ++sig)
    if (sigismember(&action.sa_mask, sig) == 1) sigaction(sig, &action, nullptr);
  signal(SIGPIPE, SIG_IGN);
}

#ifdef GDK_WINDOWING_X11
// ---- X errors -----------------------------------------------------------------------------
//
// The program's own X error handler stands in front of whatever handler GDK sets, at all times
// (XSetErrorHandler below takes GDK's calls): GDK's error traps keep working, since every error
// that is not the program's own business goes on to GDK's handler as before.
// - The main window destroyed by another client is a close: the window closes as the window
//   manager's close would, without asking (the loop ends, the stop goes out, exit code 0). Its
//   errors, and from then on every error (the window's pixmaps and pictures fail one after
//   another while the panel closes), go nowhere.
// - Any other error that nothing expected makes GDK end the process (its warning, then exit 1):
//   the warning is the last moment, and the chassis is stopped there first. Errors arrive before
//   the events that explain them are handled, so it is asked there, on a connection of its own,
//   whether the main window still exists: if not, this is still the close, and ends as one.

using XErrorFn = int (*)(Display*, XErrorEvent*);
XErrorFn xlibDefault = nullptr;  // Xlib's own handler
XErrorFn behindUs = nullptr;     // the handler the rest of the program has set
Window watchedWindow = 0;        // the main window's X window while the loop runs
char watchedDisplay[256] = {};   // the name of the display it is on
bool windowDestroyed = false;
Display* asking = nullptr;  // the connection of the question whether the window still exists
bool askFailed = false;

gboolean closeDestroyedWindow(gpointer) {
  if (runningForm) runningForm->requestClose(false);
  return G_SOURCE_REMOVE;
}

int onXError(Display* display, XErrorEvent* error) {
  if (display == asking) {
    askFailed = true;
    return 0;
  }
  bool ours = watchedWindow && error->resourceid == watchedWindow &&
              (error->error_code == BadWindow || error->error_code == BadDrawable);
  if (ours && !windowDestroyed) {
    windowDestroyed = true;
    g_idle_add_full(G_PRIORITY_HIGH, &closeDestroyedWindow, nullptr, nullptr);
  }
  if (windowDestroyed) return 0;
  XErrorFn next = behindUs ? behindUs : xlibDefault;
  return next ? next(display, error) : 0;
}

bool mainWindowGone() {
  if (!watchedWindow) return false;
  asking = XOpenDisplay(watchedDisplay);
  if (!asking) return false;
  askFailed = false;
  XWindowAttributes attributes;
  bool gone = !XGetWindowAttributes(asking, watchedWindow, &attributes) || askFailed;
  XCloseDisplay(asking);
  asking = nullptr;
  return gone;
}

// Every log message of the program and its libraries passes here: GDK's message about an X error
// nothing expected is the last moment before GDK ends the process.
GLogWriterOutput onLog(GLogLevelFlags level, const GLogField* fields, gsize count, gpointer data) {
  const char* domain = nullptr;
  const char* message = nullptr;
  for (gsize i = 0; i < count; ++i) {
    if (std::strcmp(fields[i].key, "GLIB_DOMAIN") == 0)
      domain = static_cast<const char*>(fields[i].value);
    else if (std::strcmp(fields[i].key, "MESSAGE") == 0 && fields[i].length < 0)
      message = static_cast<const char*>(fields[i].value);
  }
  if (domain && message && std::strcmp(domain, "Gdk") == 0 &&
      std::strstr(message, "X Window System error")) {
    // Whichever it is, no window may be used any more: the let-go goes straight to the port.
    if (runningForm) runningForm->displayLost();
    if (mainWindowGone()) _exit(runtime().finishEnding(0));
    int code = runtime().finishEnding(1);
    g_log_writer_default(level, fields, count, data);
    static const char kSaid[] = "panel: an unexpected X error ends the panel\n";
    ssize_t n = ::write(STDERR_FILENO, kSaid, sizeof kSaid - 1);
    (void)n;
    _exit(code);
  }
  return g_log_writer_default(level, fields, count, data);
}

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

// The program's icon groups by name: one or two, so a list searched in turn.
struct NamedIcon {
  std::wstring name;
  IconEntry entry;
};

std::vector<NamedIcon>& icons() {
  static std::vector<NamedIcon> table;
  return table;
}

IconEntry* findIcon(std::wstring_view name) {
  for (NamedIcon& icon : icons())
    if (icon.name == name) return &icon.entry;
  return nullptr;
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
  preferPlainX11();
  if (!gtk_init_check(nullptr, nullptr)) return false;
  installSignals();
#ifdef GDK_WINDOWING_X11
  if (GDK_IS_X11_DISPLAY(gdk_display_get_default())) {
    XSetIOErrorHandler(&onDisplayLost);
    // There is one writer for the whole process, set once.
    static bool logWatched = false;
    if (!std::exchange(logWatched, true)) g_log_set_writer_func(&onLog, nullptr, nullptr);
  }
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
#ifdef GDK_WINDOWING_X11
  GtkWidget* shown = form.exists() ? Widget::of(form)->handle() : nullptr;
  GdkWindow* window = shown ? gtk_widget_get_window(shown) : nullptr;
  if (window && GDK_IS_X11_WINDOW(window)) {
    watchedWindow = GDK_WINDOW_XID(window);
    const char* name = DisplayString(GDK_WINDOW_XDISPLAY(window));
    std::snprintf(watchedDisplay, sizeof watchedDisplay, "%s", name ? name : "");
  }
  windowDestroyed = false;
#endif
  while (!rt.loopTerminated()) {
    // One turn of GLib's loop for each wake, as gtk_main takes it: asking the loop whether
    // anything else is pending after every turn would poll the display's connection once more
    // for every event.
    g_main_context_iteration(nullptr, TRUE);
    // A quit posted in the meantime ends the loop once what is pending has run, as WM_QUIT does.
    if (quitPosted && !drainMessages()) rt.terminateLoop();
  }
  runningForm = nullptr;
  // Releasing the main window destroys every control with it; each element records that its
  // widget is gone.
  if (form.exists()) form.native()->destroyWindow();
  drainMessages();
#ifdef GDK_WINDOWING_X11
  watchedWindow = 0;
#endif
}

void messageBox(const std::wstring& text, const std::wstring& caption) {
  showMessageBox(utf8(text).c_str(), utf8(caption).c_str());
}

void registerIcon(const std::wstring& name, const unsigned char* bytes, std::size_t size) {
  IconEntry* entry = findIcon(name);
  if (!entry) entry = &icons().emplace_back(NamedIcon{name, {}}).entry;
  entry->bytes = bytes;
  entry->size = size;
}

Icon loadIcon(const wchar_t* name) {
  IconEntry* found = findIcon(name);
  if (!found) return nullptr;
  IconEntry& entry = *found;
  if (!entry.loaded) {
    entry.loaded = true;
    std::vector<IconImage> images = readIconFile(entry.bytes, entry.size);
    for (IconImage& image : images) {
      auto* pixels = new std::vector<std::uint8_t>(std::move(image.rgba));
      GdkPixbuf* pixbuf = gdk_pixbuf_new_from_data(
          pixels->data(), GDK_COLORSPACE_RGB, TRUE, 8, image.width, image.height, image.width * 4,
          [](guchar*, gpointer p) { delete static_cast<std::vector<std::uint8_t>*>(p); }, pixels);
      // Smallest first.
      entry.images =
          g_list_insert_sorted(entry.images, pixbuf, [](gconstpointer a, gconstpointer b) {
            return gdk_pixbuf_get_width(GDK_PIXBUF(a)) - gdk_pixbuf_get_width(GDK_PIXBUF(b));
          });
    }
  }
  return entry.images;
}

}  // namespace elements::gtk

#ifdef GDK_WINDOWING_X11
// Every call to set the X error handler, GDK's included, comes here: the program's handler stays
// in front and the one asked for is put behind it.
extern "C" __attribute__((visibility("default"))) XErrorHandler XSetErrorHandler(
    XErrorHandler handler) {
  using namespace elements::gtk;
  using Set = XErrorHandler (*)(XErrorHandler);
  static Set xlibSet = reinterpret_cast<Set>(dlsym(RTLD_NEXT, "XSetErrorHandler"));
  if (!xlibSet) return nullptr;
  if (!xlibDefault) {
    xlibDefault = xlibSet(&onXError);
    behindUs = xlibDefault;
  }
  XErrorHandler previous = behindUs;
  behindUs = handler ? handler : xlibDefault;
  return previous;
}
#endif
