// Program main: the "/ih" switch, then the scheme's whole life. The same source for every
// platform; each program's entry finds the first argument by its platform's rule.
#pragma once

#include <string_view>

#include "core/serial/com.h"
#include "core/serial/serial_device.h"

namespace panel {

// Runs the program for a Windows command line; the result is the process's exit code.
int runProgram(std::string_view commandLine, serial::SerialDevice& device);

// Runs the program for its first argument ("" when there is none). `reasonLog`, when given, is
// told each new reason why the port is not open or a command did not go out (the echo's tooltip
// says it in any case).
int runPanel(std::string_view firstArgument, serial::SerialDevice& device,
             serial::THICOM::ReasonLog reasonLog = nullptr);

// The information box that "/ih" shows.
void showInfoBox();

}  // namespace panel
