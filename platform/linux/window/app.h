// The program's lifetime around the main window on GTK 3: the libraries' start, the start step,
// the message loop and its termination, the end of a session, message boxes and the program's
// icons.
#pragma once

#include <gtk/gtk.h>

#include <cstddef>
#include <string>

#include "core/elements/main_form.h"
#include "core/values/runtime.h"
#include "platform/linux/window/widget.h"

namespace elements::gtk {

// Starts GTK on the X11 display (through XWayland on a Wayland desktop, since the main window
// must be placed at a given position, which only X11 lets a program do), or on whatever display
// GTK finds when there is no X11. The element runtime starts with the gate closed and the start
// list empty, and gets the kit's timers. From here on every signal that would end the process
// ends the session (THIMainForm::endSession) from the loop, Ctrl+Z in a terminal lets go of a
// held button before the program stops, losing the X display ends the session, another client
// destroying the main window closes it, and an X error nothing expected stops the chassis before
// it ends the program. False when no display can be opened.
bool startLibraries();

// The kit's timers: main-context timeouts, ticking from the loop.
TimerPort& timers();

// Opens the event gate, then runs the start list (which shows the main window).
void startStep();

// Waits for events and handles them until a close has been accepted; then destroys every
// window of the program. No idle work: the loop sleeps in the main context's poll.
void runMessageLoop(THIMainForm& form);

// Handles every event waiting now, without blocking; false once the quit request has been taken.
bool drainMessages();

// The main window element is going away: nothing may reach it from here on (a signal, the
// display going away).
void formGone(THIMainForm& form);

// Asks the loop to end once what is waiting has been handled, as a quit message would.
void postQuitMessage();

// A modal box without owner: the text, one OK button, no icon, the caption as its title.
// Returns when the operator dismisses it.
void messageBox(const std::wstring& text, const std::wstring& caption);

// The program's icons, as the Win32 kit finds them in the resources: registered by name from
// the bytes of an .ico file (its 24-bit images with their masks), loaded once and kept.
void registerIcon(const std::wstring& name, const unsigned char* bytes, std::size_t size);
// The icon of that name, or nullptr when none is registered or its data cannot be read.
Icon loadIcon(const wchar_t* name);

}  // namespace elements::gtk
