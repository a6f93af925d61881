// Process entry of panel.exe.
#include <windows.h>

#include "platform/win32/window/app.h"
#include "core/panel/program.h"
#include "core/panel/runtime_error.h"
#include "platform/win32/serial/win32_serial.h"

int WINAPI WinMain(HINSTANCE, HINSTANCE, LPSTR, int) {
  // Installed first, so that a fault or failed allocation anywhere after it ends in the panel's
  // own report.
  panel::installRuntimeErrorReport();
  // Gives the runtime its timers and initialises the common controls before the program makes any
  // window.
  elements::win::startLibraries();
  return panel::runProgram(GetCommandLineA(), serial::win32SerialDevice());
}
