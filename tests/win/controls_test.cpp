// The window port's controls on their own, outside the panel's scheme: each element sees its
// control's messages first, and the control's own processing still happens after it.
#include <windows.h>

#include <commctrl.h>

#include <memory>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "core/elements/button.h"
#include "core/elements/edit.h"
#include "core/elements/main_form.h"
#include "core/values/event.h"
#include "platform/win32/window/app.h"
#include "platform/win32/window/window.h"
#include "tests/win/element_runtime.h"

namespace {

using elements::TData;
using elements::THIButton;
using elements::THIEdit;
using elements::THIMainForm;
using elements::win::elementOf;
using elements::win::handleOf;
using elements::win::tooltipOf;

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
    ShowWindow(handleOf(*form), SW_SHOWNORMAL);
    elements::runtime().openGate();
  }
  void TearDown() override {
    elements::runtime().closeGate();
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
  HWND h = handleOf(*edit);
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
  HWND h = handleOf(*button);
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
  HWND h = handleOf(*button);
  EXPECT_EQ(elementOf(h), static_cast<elements::THIWin*>(button.get()));
  EXPECT_EQ(elementOf(handleOf(*form)), nullptr);
  EXPECT_EQ(elementOf(GetDesktopWindow()), nullptr);
  EXPECT_EQ(elementOf(nullptr), nullptr);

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

// A hint is shown as a tooltip over its control, and a control without one gets none; the
// button behind it still gets its presses.
TEST_F(Controls, AHintBecomesTheControlsTooltip) {
  elements::win::startLibraries();
  makeEdit();
  EXPECT_EQ(tooltipOf(*edit), nullptr);
  button = std::make_unique<THIButton>(*form);
  button->width = 80;
  button->height = 30;
  button->hint = L"Подсказка";
  button->onMouseDown = elements::link<&Recorder::take>(downs, 0);
  button->init();
  HWND tip = tooltipOf(*button);
  ASSERT_NE(tip, nullptr);
  EXPECT_EQ(SendMessageW(tip, TTM_GETTOOLCOUNT, 0, 0), 1);
  wchar_t text[64]{};
  TTTOOLINFOW tool{};
  tool.cbSize = sizeof tool;
  tool.hwnd = handleOf(*form);
  tool.uId = reinterpret_cast<UINT_PTR>(handleOf(*button));
  tool.lpszText = text;
  SendMessageW(tip, TTM_GETTEXTW, 64, reinterpret_cast<LPARAM>(&tool));
  EXPECT_STREQ(text, L"Подсказка");
  SendMessageW(handleOf(*button), WM_LBUTTONDOWN, MK_LBUTTON, MAKELPARAM(5, 5));
  SendMessageW(handleOf(*button), WM_LBUTTONUP, 0, MAKELPARAM(5, 5));
  EXPECT_EQ(downs.got, std::vector<std::string>{"0"});
  button.reset();
  EXPECT_FALSE(IsWindow(tip)) << "the tooltip goes with its control";
}

// The main window's opacity and client-size settings take effect: below 255 the window is
// layered and translucent by that much; with the client-size flag the size given is the client
// area's, else the outer one.
TEST(MainFormSettings, OpacityAndClientSizeTakeEffect) {
  const struct {
    std::uint8_t opacity;
    bool clientSize;
  } cases[] = {{255, false}, {128, false}, {0, false}, {255, true}, {200, true}};
  for (const auto& c : cases) {
    SCOPED_TRACE(testing::Message()
                 << "opacity " << int{c.opacity} << " client size " << c.clientSize);
    paneltest::resetElementRuntime();
    THIMainForm form;
    form.left = 20;
    form.top = 30;
    form.width = 300;
    form.height = 200;
    form.borderStyle = elements::BorderStyle::Dialog;
    form.opacity = c.opacity;
    form.clientSizeFlag = c.clientSize;
    form.init();
    HWND h = handleOf(form);
    ASSERT_NE(h, nullptr);
    auto exStyle = static_cast<DWORD>(GetWindowLongPtrW(h, GWL_EXSTYLE));
    EXPECT_EQ((exStyle & WS_EX_LAYERED) != 0, c.opacity < 255);
    if (c.opacity < 255) {
      BYTE alpha = 0;
      DWORD flags = 0;
      ASSERT_TRUE(GetLayeredWindowAttributes(h, nullptr, &alpha, &flags));
      EXPECT_EQ(alpha, c.opacity);
      EXPECT_TRUE(flags & LWA_ALPHA);
    }
    RECT outer{}, client{};
    GetWindowRect(h, &outer);
    GetClientRect(h, &client);
    EXPECT_EQ(outer.left, 20);
    EXPECT_EQ(outer.top, 30);
    if (c.clientSize) {
      EXPECT_EQ(client.right, 300);
      EXPECT_EQ(client.bottom, 200);
      EXPECT_GT(outer.right - outer.left, 300);
    } else {
      EXPECT_EQ(outer.right - outer.left, 300);
      EXPECT_EQ(outer.bottom - outer.top, 200);
      EXPECT_LT(client.bottom, 200);
    }
  }
  paneltest::resetElementRuntime();
}

}  // namespace
