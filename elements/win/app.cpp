#include "elements/win/app.h"

#include <commctrl.h>

namespace elements::win {

void startLibraries() {
  InitCommonControls();
  INITCOMMONCONTROLSEX icc{sizeof(INITCOMMONCONTROLSEX),
                           ICC_WIN95_CLASSES | ICC_STANDARD_CLASSES | ICC_USEREX_CLASSES};
  InitCommonControlsEx(&icc);
}

void startStep() {
  runtime().openGate();
  runtime().runStartList();
}

bool drainMessages() {
  bool quit = false;
  MSG msg;
  while (PeekMessageW(&msg, nullptr, 0, 0, PM_REMOVE)) {
    if (msg.message == WM_QUIT) {
      quit = true;
      continue;  // the queue is still drained to the end
    }
    TranslateMessage(&msg);
    DispatchMessageW(&msg);
  }
  return !quit;
}

void runMessageLoop(THIMainForm& form) {
  ElementRuntime& rt = runtime();
  while (!rt.loopTerminated()) {
    WaitMessage();
    if (!drainMessages()) rt.terminateLoop();
  }
  // Releasing the main window destroys every control with it; each element records that its
  // window is gone.
  if (form.handle()) DestroyWindow(form.handle());
}

void messageBox(const std::wstring& text, const std::wstring& caption) {
  MessageBoxW(nullptr, text.c_str(), caption.c_str(), 0);
}

Icon loadIcon(const wchar_t* name) {
  return LoadIconW(GetModuleHandleW(nullptr), name);
}

}  // namespace elements::win
