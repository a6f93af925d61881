// The runtime-error report: a processor fault that nothing handles, exhausted memory or a
// broken C++ runtime ends the process with a box captioned "Error" and the error number as the
// exit code. Before the box, a chassis that may be moving is stopped.
#pragma once

#include <cstdint>
#include <span>

#include "core/values/event.h"

namespace panel {

// Sets the report up; everything the report needs later is set aside here, while there is
// memory.
void installRuntimeErrorReport();

// The stop the report makes before anything else: straight to the port, touching no window and
// allocating nothing. Given by the program once its scheme is built, emptied before the scheme
// goes.
void setRuntimeErrorStop(elements::Hook stop);

// Stops the chassis, shows the report and ends the process with `number`. `frames` starts with
// the faulting address. Allocates nothing from the C++ heap, so it also serves when memory is
// exhausted.
[[noreturn]] void reportRuntimeError(int number, std::uint64_t address,
                                     std::span<const std::uint64_t> frames);

// The program could not make its main window: it reports that as runtime error 217 rather than
// wait for messages from a window that does not exist.
[[noreturn]] void reportNoMainWindow();

}  // namespace panel
