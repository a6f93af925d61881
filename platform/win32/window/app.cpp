#include "platform/win32/window/app.h"

#include <windows.h>

#include <commctrl.h>

#include <memory>
#include <vector>

#include "core/elements/main_form.h"
#include "core/elements/window_port.h"
#include "platform/win32/window/controls.h"
#include "platform/win32/window/form.h"

namespace elements::win {

namespace {

// Thread timers: WM_TIMER without a window, dispatched by the loop to timerProc.
class Win32Timers final : public TimerPort {
 public:
  TimerId startTimer(unsigned ms, Tick tick, void* arg) override {
    UINT_PTR id = SetTimer(nullptr, 0, ms, &Win32Timers::timerProc);
    if (id) {
      if (Entry* e = find(id))
        *e = {id, tick, arg};
      else
        entries().push_back({id, tick, arg});
    }
    return id;
  }
  void stopTimer(TimerId id) override {
    KillTimer(nullptr, id);
    if (Entry* e = find(id)) {
      *e = entries().back();
      entries().pop_back();
    }
  }

 private:
  // A handful of timers at most (the owed stop's retry), so a list searched in turn: a tree
  // would bring its balancing code into the exe for nothing.
  struct Entry {
    UINT_PTR id;
    Tick tick;
    void* arg;
  };
  static std::vector<Entry>& entries() {
    static std::vector<Entry> table;
    return table;
  }
  static Entry* find(UINT_PTR id) {
    for (Entry& e : entries())
      if (e.id == id) return &e;
    return nullptr;
  }
  static void CALLBACK timerProc(HWND, UINT, UINT_PTR id, DWORD) {
    if (Entry* e = find(id)) e->tick(e->arg);
  }
};

}  // namespace

TimerPort& timers() {
  static Win32Timers port;
  return port;
}

void startLibraries() {
  runtime().setTimers(&timers());
  InitCommonControls();
  INITCOMMONCONTROLSEX icc{sizeof(INITCOMMONCONTROLSEX),
                           ICC_WIN95_CLASSES | ICC_STANDARD_CLASSES | ICC_USEREX_CLASSES};
  InitCommonControlsEx(&icc);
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

}  // namespace elements::win

namespace elements::port {

std::unique_ptr<NativeControl> makeNative(THIWin& element) {
  std::unique_ptr<win::Window> native;
  switch (element.kind()) {
    case ControlKind::Form:
      native = std::make_unique<win::Form>(static_cast<THIMainForm&>(element));
      break;
    case ControlKind::PushButton:
      native = std::make_unique<win::Button>(static_cast<THIButton&>(element));
      break;
    case ControlKind::SingleLineEdit:
      native = std::make_unique<win::Edit>(static_cast<THIEdit&>(element));
      break;
    case ControlKind::DropDownList:
      native = std::make_unique<win::ComboBox>(static_cast<THIComboBox&>(element));
      break;
    case ControlKind::Label:
      native = std::make_unique<win::Label>(static_cast<THILabel&>(element));
      break;
  }
  if (native) native->create();
  return native;
}

void startStep() {
  runtime().openGate();
  runtime().runStartList();
}

void runMessageLoop(THIMainForm& form) {
  // No idle work: the loop sleeps in WaitMessage. The only timer is the one a stop that is still
  // owed runs while it is owed.
  ElementRuntime& rt = runtime();
  while (!rt.loopTerminated()) {
    WaitMessage();
    if (!win::drainMessages()) rt.terminateLoop();
  }
  // Releasing the main window destroys every control with it; each native control records that
  // its window is gone.
  if (form.exists()) form.native()->destroyWindow();
}

void postQuit() {
  PostQuitMessage(0);
}

void exitProcess(int code) {
  ExitProcess(static_cast<UINT>(code));
}

void messageBox(const std::wstring& text, const std::wstring& caption) {
  MessageBoxW(nullptr, text.c_str(), caption.c_str(), 0);
}

const void* loadIcon(const wchar_t* name) {
  return LoadIconW(GetModuleHandleW(nullptr), name);
}

}  // namespace elements::port
