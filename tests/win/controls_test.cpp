// The window kit's controls on their own, outside the panel's scheme: each element sees its
// control's messages first, and the control's own processing still happens after it.
#include <windows.h>

#include <commctrl.h>

#include <memory>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "elements/event.h"
#include "elements/win/controls.h"
#include "elements/win/mainform.h"
#include "tests/support/element_runtime.h"

namespace {

using elements::TData;
using elements::win::THIButton;
using elements::win::THIEdit;
using elements::win::THIMainForm;
using elements::win::THIWin;

// The far end of a link: what arrived, as text.
struct Recorder {
  std::vector<std::string> got;
  void take(TData& value, std::uint16_t) { got.push_back(elements::toString(value)); }
};

class Controls : public ::testing::Test {
 protected:
  void SetUp() override {
    paneltest::resetElementRuntime();
    form = std::make_unique<THIMainForm>();
    form->width = 300;
    form->height = 200;
    form->init();
    ShowWindow(form->handle(), SW_SHOWNORMAL);
    elements::EventGate::open();
  }
  void TearDown() override {
    elements::EventGate::close();
    edit.reset();
    button.reset();
    form.reset();
    paneltest::resetElementRuntime();
  }
  void makeEdit() {
    edit = std::make_unique<THIEdit>(*form);
    edit->width = 100;
    edit->height = 24;
    edit->onChange = elements::link<&Recorder::take>(changes, 0);
    edit->init();
  }
  void makeButton() {
    button = std::make_unique<THIButton>(*form);
    button->top = 40;
    button->width = 80;
    button->height = 30;
    button->caption = L"B";
    button->onMouseDown = elements::link<&Recorder::take>(downs, 0);
    button->onMouseUp = elements::link<&Recorder::take>(ups, 0);
    button->onClick = elements::link<&Recorder::take>(clicks, 0);
    button->init();
  }

  std::unique_ptr<THIMainForm> form;
  std::unique_ptr<THIEdit> edit;
  std::unique_ptr<THIButton> button;
  Recorder changes, downs, ups, clicks;
};

DWORD caretOf(HWND h) {
  DWORD start = 0, end = 0;
  SendMessageW(h, EM_GETSEL, reinterpret_cast<WPARAM>(&start), reinterpret_cast<LPARAM>(&end));
  return start;
}

TEST_F(Controls, EditTakesTypingWithItsEventButTheProgramsTextSilentlyWithTheCaretKept) {
  makeEdit();
  HWND h = edit->handle();
  for (wchar_t c : std::wstring(L"abcd"))
    SendMessageW(h, WM_CHAR, c, 1);
  EXPECT_EQ(changes.got, (std::vector<std::string>{"a", "ab", "abc", "abcd"}));
  SendMessageW(h, EM_SETSEL, 2, 2);

  TData value = TData::fromStr("xyz");
  edit->doText(value, 0);
  wchar_t text[16]{};
  GetWindowTextW(h, text, 16);
  EXPECT_STREQ(text, L"xyz");
  EXPECT_EQ(caretOf(h), 2u);
  EXPECT_EQ(changes.got.size(), 4u) << "the program's own text fired the change event";

  // The caret past the new end lands at the end.
  SendMessageW(h, EM_SETSEL, 3, 3);
  TData shorter = TData::fromStr("q");
  edit->doText(shorter, 0);
  EXPECT_EQ(caretOf(h), 1u);
}

TEST_F(Controls, ButtonFiresItsEventsAndStillDoesWhatAButtonDoes) {
  makeButton();
  HWND h = button->handle();
  SendMessageW(h, WM_LBUTTONDOWN, MK_LBUTTON, MAKELPARAM(5, 5));
  EXPECT_EQ(downs.got, std::vector<std::string>{"0"});
  // The BUTTON class's own processing followed: it holds the mouse and shows itself pushed.
  EXPECT_EQ(GetCapture(), h);
  EXPECT_TRUE(SendMessageW(h, BM_GETSTATE, 0, 0) & BST_PUSHED);
  SendMessageW(h, WM_LBUTTONUP, 0, MAKELPARAM(5, 5));
  EXPECT_EQ(ups.got, std::vector<std::string>{"0"});
  EXPECT_NE(GetCapture(), h);
  EXPECT_FALSE(SendMessageW(h, BM_GETSTATE, 0, 0) & BST_PUSHED);
  // And it told its parent that it was clicked.
  EXPECT_EQ(clicks.got.size(), 1u);
}

// Another subclass of the control, put on after the element's (a test's watcher, an
// accessibility tool): it sees every message first.
LRESULT CALLBACK countMessages(HWND h, UINT msg, WPARAM wp, LPARAM lp, UINT_PTR, DWORD_PTR data) {
  ++*reinterpret_cast<int*>(data);
  return DefSubclassProc(h, msg, wp, lp);
}

TEST_F(Controls, ElementIsFoundFromItsOwnWindowOnlyAndCanGoBeforeItWithAnotherSubclassOnTop) {
  makeButton();
  HWND h = button->handle();
  EXPECT_EQ(THIWin::fromHandle(h), button.get());
  EXPECT_EQ(THIWin::fromHandle(form->handle()), nullptr);
  EXPECT_EQ(THIWin::fromHandle(GetDesktopWindow()), nullptr);
  EXPECT_EQ(THIWin::fromHandle(nullptr), nullptr);

  int seen = 0;
  ASSERT_TRUE(SetWindowSubclass(h, &countMessages, 1, reinterpret_cast<DWORD_PTR>(&seen)));
  SendMessageW(h, WM_LBUTTONDOWN, MK_LBUTTON, MAKELPARAM(5, 5));
  SendMessageW(h, WM_LBUTTONUP, 0, MAKELPARAM(5, 5));
  EXPECT_EQ(downs.got.size(), 1u) << "the element behind the other subclass missed the press";
  EXPECT_GT(seen, 0);

  // The element goes first; its window, still subclassed, goes with it and reaches nothing of
  // the element on its way out.
  button.reset();
  EXPECT_FALSE(IsWindow(h));
  EXPECT_EQ(ups.got.size(), 1u);
}

}  // namespace
