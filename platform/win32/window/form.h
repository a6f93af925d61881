// The main window's native control: a top-level window of the port's own class, which carries
// the taskbar entry itself and answers its controls' colour and command notifications. What its
// messages mean (a close request, the end of the session, the loss of the activation) is the
// element's to decide (THIMainForm).
#pragma once

#include <windows.h>

#include "core/elements/main_form.h"
#include "platform/win32/window/window.h"

namespace elements::win {

class Form : public Window {
 public:
  explicit Form(THIMainForm& form) : Window(form), form_(form) {}
  ~Form() override;

  // Registers the window class and makes the window, hidden until the start step. Without its
  // class or its window the element stays windowless.
  void create() override;

  void showWindow() override;
  void destroyWindow() override;

 private:
  static ATOM registerClass();
  static LRESULT CALLBACK windowProc(HWND hwnd, UINT msg, WPARAM wp, LPARAM lp);
  LRESULT onMessage(UINT msg, WPARAM wp, LPARAM lp);
  // The control of this window that `hwnd` belongs to, if any.
  Window* controlOf(HWND hwnd) const;

  THIMainForm& form_;
};

}  // namespace elements::win
