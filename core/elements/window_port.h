// What a platform's window port provides besides the native controls: the libraries' start, the
// start step, the message loop, message boxes, icons and the text conversions the elements need.
// Declared here, in the elements' terms; each platform defines them (platform/*/window/).
#pragma once

#include <memory>
#include <string>
#include <string_view>

#include "core/elements/window.h"
#include "core/values/runtime.h"

namespace elements {
class THIMainForm;
}

namespace elements::port {

// The native control for an element, of the element's kind, made from its settings. It may not
// exist (the system refused it): the element then does nothing.
std::unique_ptr<NativeControl> makeNative(THIWin& element);

// Opens the event gate, then runs the start list (which shows the main window).
void startStep();
// Waits for events and handles them until a close has been accepted; then destroys every window
// of the program. No idle work.
void runMessageLoop(THIMainForm& form);
// Asks the loop to end once what is waiting has been handled, as a quit message would.
void postQuit();
// Ends the process with `code` at once: the end of a session.
[[noreturn]] void exitProcess(int code);

// A box without owner: the text, one OK button, no icon, the caption as its title. Returns when
// the operator dismisses it.
void messageBox(const std::wstring& text, const std::wstring& caption);
// An icon of the program's resources by name, as the main window's icon setting takes it;
// nullptr when there is none.
const void* loadIcon(const wchar_t* name);

// The elements' texts are bytes of code page 1251 (what the serial line and the list carry);
// the system's texts (a failure's reason) are UTF-8. Shown text is wide.
std::wstring widen1251(std::string_view bytes);
std::string narrow1251(std::wstring_view text);
std::wstring widenUtf8(std::string_view text);

}  // namespace elements::port
