// THIMainForm: the panel's main window. It is a top-level window that carries the taskbar entry
// itself; it answers its controls' colour and command notifications, keeps the close protocol
// and shows itself in the start step.
#pragma once

#include <windows.h>

#include <vector>

#include "core/elements/close_protocol.h"
#include "core/values/event.h"
#include "platform/win32/window/thiwin.h"

namespace elements::win {

class THIMainForm : public THIWin, public MainFormSettings, public CloseProtocol {
 public:
  THIMainForm();
  ~THIMainForm() override;

  // The settings besides the common ones (MainFormSettings), written before init() makes the
  // window, and the icon, a setting of this kit's own kind.
  HICON icon = nullptr;

  // Fires in the start step, before the window shows itself. The close protocol's links and its
  // let-go hook are CloseProtocol's.
  THI_Event onStart;

  // Switched on by the scheme as its last building step.
  KeyNavigation* navigation = nullptr;
  KeyNavigation* keyNavigation() const override { return navigation; }

  // Registers the window class and makes the window, hidden until the start step. Without its
  // class or its window the element stays windowless (handle() null): the program checks that
  // before it waits for messages that could never come.
  void init() override;
  ControlKind kind() const override { return ControlKind::Form; }

  // The controls built on this window, in creation order.
  const std::vector<THIWin*>& controls() const { return controls_; }
  void addControl(THIWin* control) { controls_.push_back(control); }
  void removeControl(THIWin* control);

 protected:
  CreateArgs createArgs() const override { return {}; }

 private:
  static ATOM registerClass();
  static void startProcedure(void* self);
  static LRESULT CALLBACK windowProc(HWND hwnd, UINT msg, WPARAM wp, LPARAM lp);
  LRESULT onMessage(UINT msg, WPARAM wp, LPARAM lp);
  bool onCloseRequest(LPARAM lp);
  THIWin* controlOf(HWND hwnd) const;

  std::vector<THIWin*> controls_;
};

}  // namespace elements::win
