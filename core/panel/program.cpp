#include "core/panel/program.h"

#include <array>
#include <cstdint>

#include "core/elements/window_port.h"
#include "core/panel/ending.h"
#include "core/panel/first_argument.h"
#include "core/panel/runtime_error.h"
#include "core/panel/scheme.h"

namespace panel {

namespace {
serial::THICOM* endingPort = nullptr;
// Set aside: an ending may run where nothing can be allocated.
char stopNotSentMessage[512];
}  // namespace

void setEndingPort(serial::THICOM* port) {
  endingPort = port;
}

int finishEnding(int code) {
  if (!endingPort) return code;
  if (settleOwedStop(*endingPort, &pauseMilliseconds)) return code;
  std::array<std::int32_t, serial::THICOM::kMaxPortsLeftMoving + 1> ports{};
  std::size_t count = endingPort->portsLeftMoving(ports);
  stopNotSentText(stopNotSentMessage, {ports.data(), count});
  tellStopNotSent(stopNotSentMessage);
  return kStopNotSentExitCode;
}

void showInfoBox() {
  elements::port::messageBox(L"Сделано в Pultix.", L"Pultix Info");
}

int runProgram(std::string_view commandLine, serial::SerialDevice& device) {
  return runPanel(firstArgument(commandLine), device);
}

int runPanel(std::string_view argument, serial::SerialDevice& device,
             serial::THICOM::ReasonLog reasonLog) {
  if (isInfoSwitch(argument)) {
    // The scheme is never built and no window of the panel is ever shown.
    showInfoBox();
    return 0;
  }
  std::unique_ptr<TClassMainForm_20978D0> scheme = TClassMainForm_20978D0::create(device);
  if (!scheme->MainForm->exists()) reportNoMainWindow();
  setRuntimeErrorStop(scheme->stopOnRuntimeError);
  scheme->ComPort->reasonLog = reasonLog;
  // Every ending from here on (this one after the loop, the end of a session, a signal, the
  // display going away) settles a stop that is still owed before the process ends.
  setEndingPort(scheme->ComPort.get());
  elements::runtime().setEnding(&finishEnding);
  elements::port::startStep();
  elements::port::runMessageLoop(*scheme->MainForm);
  int code = elements::runtime().finishEnding(0);
  elements::runtime().setEnding(nullptr);
  setEndingPort(nullptr);
  setRuntimeErrorStop({});
  scheme.reset();
  return code;
}

}  // namespace panel
