// Between two tests in one process, the element runtime goes back to its state at process
// start: the gate closed, the start list empty, the loop not terminated, and
// nothing left in the thread's queue from the test before.
#pragma once

#include <windows.h>

#include "elements/runtime.h"

namespace panel::testing {

inline void resetElementRuntime() {
  elements::runtime().reset();
  MSG m;
  while (PeekMessageW(&m, nullptr, 0, 0, PM_REMOVE)) {
  }
}

}  // namespace panel::testing
