/*
 * Runs the panel from the command line's first argument. The info switch only shows a box.
 * Otherwise it builds the scheme and arms the runtime-error stop for the message loop.
 */
#include "panel/program.h"

#include "element_kit.h"
#include "panel/first_argument.h"
#include "panel/runtime_error.h"
#include "panel/scheme.h"

namespace panel {

void showInfoBox() {
  elements::kit::messageBox(L"Сделано в Pultix.", L"Pultix Info");
}

int runProgram(std::string_view commandLine, serial::SerialDevice& device) {
  return runPanel(firstArgument(commandLine), device);
}

int runPanel(std::string_view argument, serial::SerialDevice& device) {
  if (isInfoSwitch(argument)) {
    // The scheme is never built and no window of the panel is ever shown.
    showInfoBox();
    return 0;
  }
  std::unique_ptr<TClassMainForm_20978D0> scheme = TClassMainForm_20978D0::create(device);
  if (!scheme->MainForm->handle()) reportNoMainWindow();
  setRuntimeErrorStop(scheme->stopOnRuntimeError);
  elements::kit::startStep();
  elements::kit::runMessageLoop(*scheme->MainForm);
  // Disarmed before the scheme is destroyed, so a later report does not stop through a scheme that
  // is gone.
  setRuntimeErrorStop({});
  scheme.reset();
  return 0;
}

}  // namespace panel
