// THIMainForm: the panel's main window. It is a top-level window that carries the taskbar entry
// itself; it answers its controls' colour and command notifications, keeps the close protocol
// and shows itself in the start step.
#pragma once

#include <windows.h>

#include <vector>

#include "elements/event.h"
#include "elements/win/thiwin.h"

namespace elements::win {

// The main window's border style; the number is the setting's.
enum class BorderStyle : std::uint8_t {
  Sizable = 0,  // the ordinary overlapped window; every value but Dialog gives it
  Dialog = 3,   // title bar, system menu and close box; not sizable, no minimise or maximise box
};

class THIMainForm : public THIWin {
 public:
  THIMainForm();
  ~THIMainForm() override;

  // Settings besides the common ones, written before init() makes the window.
  std::wstring caption;
  BorderStyle borderStyle = BorderStyle::Sizable;
  HICON icon = nullptr;
  std::uint8_t taskbarOption = 0;  // 1: a tool window, without a taskbar entry
  bool dragByClientArea = false;
  std::uint8_t opacity = 255;     // below 255: a layered window, translucent by that much
  std::uint8_t initialState = 0;  // 0 normal, 1 minimised, 2 maximised
  bool clientSizeFlag = false;    // false: width and height are the outer size; true: the client
                                  // area's

  THI_Event onStart;
  THI_Event onClose;
  ReadLink closeQueryReadLink;  // a non-zero answer cancels a close

  // Run when a close or the end of the session has been accepted and before the event gate
  // closes: the last moment anything may still be sent.
  Hook beforeLettingGo;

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

  // Whether the close protocol has accepted a close.
  bool closeAccepted() const { return closeAccepted_; }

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
  bool closeAccepted_ = false;
};

}  // namespace elements::win
