// Process entry of the panel on Linux (GTK 3, termios).
#include <cstdio>
#include <string>

#include "platform/linux/window/app.h"
#include "core/panel/first_argument.h"
#include "core/panel/program.h"
#include "core/panel/resources.h"
#include "core/panel/runtime_error.h"
#include "platform/linux/serial/termios_device.h"

namespace {

// A terminal, a journal or a desktop's log learns why the port will not open as the operator
// does, once per new reason.
void logReason(const std::string& text) {
  std::fprintf(stderr, "panel: %s\n", text.c_str());
  std::fflush(stderr);
}

}  // namespace

int main(int argc, char** argv) {
  panel::installRuntimeErrorReport();
  std::string argument = panel::firstArgumentOf(argc, argv);
  if (!elements::gtk::startLibraries()) {
    std::fprintf(stderr, "panel: no display to show the panel on (is DISPLAY set?)\n");
    return 1;
  }
  panel::registerResources();
  return panel::runPanel(argument, serial::posixSerialDevice(), &logReason);
}
