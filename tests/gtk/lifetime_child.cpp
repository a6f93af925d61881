// lifetime_child KIND [HISTORY]: a panel that ends the way KIND says, for
// tests/gtk/lifetime_test.cpp.
//
// Built like the shipped program, without the sanitizers, so that faults and exhausted memory
// take the road they take there. It builds the panel over the termios device (COM 3 is what
// XDG_CONFIG_HOME's port folder says), chooses COM 3, presses ВПЕРЁД with real input, lets its
// writes go as HISTORY says (one of testsupport::History's names, "held" when not given: the
// button stays held), prints READY, and then: access, divide, stack, memory fault that way; stuck
// never runs the loop again (a signal's ending must not wait for it); xerror makes an X request
// that fails where nothing expects it; anything else runs the loop until a close, a signal, the
// display's end or the window's destruction ends it. The program's ending is set as the panel
// sets it.
#include <X11/extensions/XTest.h>

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <new>
#include <string>

#include <pthread.h>
#include <unistd.h>

#include "platform/linux/window/app.h"
#include "core/panel/ending.h"
#include "core/panel/resources.h"
#include "core/panel/runtime_error.h"
#include "core/panel/scheme.h"
#include "platform/linux/serial/termios_device.h"
#include "tests/gtk/settle.h"

namespace {

volatile int zero = 0;
volatile int seven = 7;
volatile int* volatile nowhere = nullptr;

__attribute__((noinline)) int recurse(int n) {
  volatile char pad[4096];
  pad[0] = static_cast<char>(n);
  if (n > zero + 100000000) return pad[0];
  return recurse(n + 1) + pad[0];
}

// The termios device with writes that fail on purpose: every write still reaches the line, so
// that the test reads each attempt, but the one numbered `failAt` and every one from `failFrom`
// on report failure, and `partialAt` reports one byte taken. Allocates nothing, as the endings
// that write through it may not.
class LineWithFaults : public serial::SerialDevice {
 public:
  explicit LineWithFaults(serial::SerialDevice& line) : line_(line) {}
  serial::OpenResult open(std::int32_t port) override { return line_.open(port); }
  serial::FormatResult setLineFormat(serial::DeviceHandle port,
                                     const serial::LineFormat& format) override {
    return line_.setLineFormat(port, format);
  }
  serial::DeviceResult setTimeouts(serial::DeviceHandle port,
                                   const serial::Timeouts& timeouts) override {
    return line_.setTimeouts(port, timeouts);
  }
  serial::WriteResult write(serial::DeviceHandle port, std::string_view bytes) override {
    ++attempts_;
    serial::WriteResult result = line_.write(port, bytes);
    if (attempts_ == failAt || (failFrom && attempts_ >= failFrom))
      return {serial::DeviceResult::failure(serial::DeviceStatus::IoError, EIO), 0};
    if (attempts_ == partialAt) return {{}, 1};
    return result;
  }
  void close(serial::DeviceHandle port) override { line_.close(port); }
  std::string deviceBehind(std::int32_t port) override { return line_.deviceBehind(port); }
  serial::FailureExplanation explain(std::uint32_t osError) override {
    return line_.explain(osError);
  }

  int failAt = 0;
  int failFrom = 0;
  int partialAt = 0;

 private:
  serial::SerialDevice& line_;
  int attempts_ = 0;
};

}  // namespace

int main(int argc, char** argv) {
  if (argc != 2 && argc != 3) return 2;
  std::string kind = argv[1];
  std::string history = argc == 3 ? argv[2] : "held";
  static LineWithFaults device(serial::posixSerialDevice());
  if (history == "failed-press") device.failAt = 1;
  if (history == "failed-stop") device.failAt = 2;
  if (history == "partial-stop") device.partialAt = 2;
  if (history == "dead-line") device.failFrom = 2;
  panel::installRuntimeErrorReport();
  if (!elements::gtk::startLibraries()) return 90;
  panel::registerResources();
  auto scheme = panel::TClassMainForm_20978D0::create(device);
  panel::setRuntimeErrorStop(scheme->stopOnRuntimeError);
  panel::setEndingPort(scheme->ComPort.get());
  elements::runtime().setEnding(&panel::finishEnding);
  elements::gtk::startStep();
  GtkWidget* window = elements::gtk::widgetOf(*scheme->MainForm);
  gtktest::settleUntil([&] { return gdk_window_is_viewable(gtk_widget_get_window(window)); });
  gtk_combo_box_set_active(GTK_COMBO_BOX(elements::gtk::widgetOf(*scheme->PortList)), 3);
  gtktest::settle();
  if (!scheme->ComPort->isOpen()) return 91;

  Display* dpy = gdk_x11_display_get_xdisplay(gdk_display_get_default());
  int x = 0, y = 0, ox = 0, oy = 0;
  gtk_widget_translate_coordinates(elements::gtk::widgetOf(*scheme->ForwardButton), window, 10, 10,
                                   &x, &y);
  gdk_window_get_origin(gtk_widget_get_window(window), &ox, &oy);
  XTestFakeMotionEvent(dpy, 0, ox + x, oy + y, CurrentTime);
  XTestFakeButtonEvent(dpy, 1, True, CurrentTime);
  gtktest::settle();
  if (!scheme->ForwardButton->held()) return 92;
  if (history == "stopped" || history.ends_with("-stop")) {
    XTestFakeButtonEvent(dpy, 1, False, CurrentTime);
    gtktest::settle();
    if (scheme->ForwardButton->held()) return 93;
  }
  std::printf("READY\n");
  std::fflush(stdout);

  if (kind == "access") *nowhere = 1;
  if (kind == "forklock") {
    // A lock that fork takes for its child, held for good: as the heap's lock is by a thread
    // that faults inside malloc. A report that forked would wait on it for ever.
    pthread_atfork(
        [] {
          for (;;)
            pause();
        },
        nullptr, nullptr);
    *nowhere = 1;
  }
  if (kind == "divide") std::printf("%d", seven / zero);
  if (kind == "stack") std::printf("%d", recurse(0));
  if (kind == "memory") {
    void* p = ::operator new(static_cast<std::size_t>(-1) / 4);
    std::printf("%p", p);
  }
  if (kind == "stuck") {
    for (;;)
      pause();
  }
  if (kind == "xerror") {
    // No window has this number: BadWindow, with no trap of GDK's around the request.
    XMapWindow(dpy, 0x3ffffffe);
    XFlush(dpy);
  }
  elements::gtk::runMessageLoop(*scheme->MainForm);
  return elements::runtime().finishEnding(0);
}
