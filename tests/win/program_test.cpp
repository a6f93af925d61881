// Program main in the test's own process: the "/ih" switch and its box, a normal start that
// ends with a close, and the texts of both whatever the system's ANSI code page is.
#include <windows.h>

#include <cstdlib>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "core/values/event.h"
#include "platform/win32/window/app.h"
#include "core/panel/program.h"
#include "core/panel/scheme.h"
#include "tests/support/fake_serial.h"
#include "tests/win/running_panel.h"

namespace panel {
namespace {

// What a watcher saw while the program ran: it looks every 50 ms from a thread timer, which
// runs inside whatever message loop is going on (the box's or the panel's).
struct Sighting {
  bool infoBox = false;
  std::wstring boxText, boxCaption;
  bool panelWindow = false;
  bool closedPanel = false;
};
Sighting seen;

std::wstring textOf(HWND h) {
  wchar_t buf[512]{};
  GetWindowTextW(h, buf, 512);
  return buf;
}

void CALLBACK watch(HWND, UINT, UINT_PTR, DWORD) {
  if (HWND box = FindWindowW(L"#32770", L"Pultix Info")) {
    seen.infoBox = true;
    seen.boxCaption = textOf(box);
    wchar_t buf[256]{};
    GetDlgItemTextW(box, 0xFFFF, buf, 256);  // the box's text line
    seen.boxText = buf;
    PostMessageW(box, WM_COMMAND, IDOK, 0);
  }
  if (theScheme && theScheme->MainForm->handle() && !seen.closedPanel) {
    HWND main = theScheme->MainForm->handle();
    seen.panelWindow = IsWindowVisible(main) != FALSE;
    seen.closedPanel = true;
    PostMessageW(main, WM_CLOSE, 0, 0);
  }
}

class ProgramTest : public ::testing::Test {
 protected:
  void SetUp() override {
    seen = {};
    paneltest::resetElementRuntime();
    timer_ = SetTimer(nullptr, 0, 50, &watch);
  }
  void TearDown() override { KillTimer(nullptr, timer_); }
  UINT_PTR timer_ = 0;
  serial::FakeSerialDevice device;
};

TEST_F(ProgramTest, InfoSwitchShowsTheBoxAndNoPanel) {
  for (const char* line : {"panel.exe /ih", "\"C:\\x\\panel.exe\" \"/ih\"", "panel.exe \"\" /ih",
                           "panel.exe /ih more"}) {
    seen = {};
    EXPECT_EQ(runProgram(line, device), 0) << line;
    EXPECT_TRUE(seen.infoBox) << line;
    EXPECT_EQ(seen.boxText, L"Сделано в Pultix.") << line;
    EXPECT_EQ(seen.boxCaption, L"Pultix Info") << line;
    EXPECT_FALSE(seen.closedPanel) << line;
  }
  EXPECT_TRUE(device.calls.empty());
}

TEST_F(ProgramTest, OtherArgumentsStartThePanelAndACloseEndsItWithZero) {
  for (const char* line : {"panel.exe", "panel.exe /IH", "panel.exe -ih", "panel.exe /ih2",
                           "panel.exe /i", "panel.exe x /ih"}) {
    seen = {};
    elements::runtime().reset();
    EXPECT_EQ(runProgram(line, device), 0) << line;
    EXPECT_FALSE(seen.infoBox) << line;
    EXPECT_TRUE(seen.panelWindow) << line;
    EXPECT_EQ(theScheme, nullptr) << "the scheme is destroyed at the end";
  }
  EXPECT_TRUE(device.calls.empty());
}

// The panel's texts as the windows hold them, read through the wide calls.
TEST_F(ProgramTest, TextsReadTheSameInAnyCodePage) {
  ::testing::Test::RecordProperty("acp", static_cast<int>(GetACP()));
  if (const char* expected = std::getenv("PANEL_EXPECT_ACP")) {
    EXPECT_EQ(GetACP(), static_cast<UINT>(std::atoi(expected)));
  }
  using paneltest::Ctl;
  paneltest::RunningPanel running(device);
  running.build();
  EXPECT_EQ(textOf(running.mainWindow()), L"ПУЛЬТ УПРАВЛЕНИЯ ШАССИ");
  EXPECT_EQ(running.textOf(Ctl::CommandLabel), L"СИМВОЛ ПЕРЕДАЧИ КОМАНДЫ");
  EXPECT_EQ(running.textOf(Ctl::SpeedButton), L"СКОРОСТЬ");
  EXPECT_EQ(running.textOf(Ctl::ForwardButton), L"ВПЕРЁД");
  wchar_t item[64]{};
  SendMessageW(running.hwndOf(Ctl::PortList), CB_GETLBTEXT, 0, reinterpret_cast<LPARAM>(item));
  EXPECT_STREQ(item, L"ПОРТ НЕ ОПРЕДЕЛЁН");
  running.destroy();
}

}  // namespace
}  // namespace panel
