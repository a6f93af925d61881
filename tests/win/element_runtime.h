// Between two panels (or two sets of elements) in one process, the element runtime goes back to
// its state at process start: the gate closed, the start list empty, the loop not terminated,
// and nothing left in the thread's queue from before.
#pragma once

#include <windows.h>

#include "core/values/runtime.h"

namespace paneltest {

inline void resetElementRuntime() {
  elements::runtime().reset();
  MSG m;
  while (PeekMessageW(&m, nullptr, 0, 0, PM_REMOVE)) {
  }
}

}  // namespace paneltest
