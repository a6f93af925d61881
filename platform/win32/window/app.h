// The program's lifetime around the main window: the libraries' start, the start step, the
// message loop and its termination. (The end of a Windows session is the main window's own.)
#pragma once

#include <string>

#include "core/values/runtime.h"
#include "platform/win32/window/mainform.h"

namespace elements::win {

// Initialises the common controls and gives the element runtime the kit's timers; the runtime
// starts with the gate closed and the start list empty.
void startLibraries();

// The kit's timers: thread timers, ticking from the message loop.
TimerPort& timers();

// Opens the event gate, then runs the start list (which shows the main window).
void startStep();

// Waits for messages and drains the queue until the quit message; then destroys every window of
// the program. No idle work: the loop sleeps in WaitMessage.
void runMessageLoop(THIMainForm& form);

// Takes and dispatches every message waiting now, without blocking; false once the quit
// message has been taken.
bool drainMessages();

// A message box without owner: the text, one OK button, no icon. Returns when the operator
// dismisses it.
void messageBox(const std::wstring& text, const std::wstring& caption);

// An icon group of the program's resources, by name; nullptr when there is none.
using Icon = HICON;
Icon loadIcon(const wchar_t* name);

}  // namespace elements::win
