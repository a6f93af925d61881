// Program main in the test's own process: the shared program main cases (the "/ih" switch and
// its box, a normal start that ends with a close; tests/support/program_cases.h), the switch
// read from the whole Windows command line, and the texts of both whatever the system's ANSI
// code page is.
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
#include "tests/support/program_cases.h"
#include "tests/win/running_panel.h"

namespace panel {
namespace {

std::wstring textOf(HWND h) {
  wchar_t buf[512]{};
  GetWindowTextW(h, buf, 512);
  return buf;
}

using paneltest::utf8;

// The box's buttons: the message box keeps only the ones it shows.
BOOL CALLBACK collectButtons(HWND h, LPARAM out) {
  wchar_t kind[32]{};
  GetClassNameW(h, kind, 32);
  if (lstrcmpiW(kind, L"Button") == 0 && (GetWindowLongW(h, GWL_STYLE) & WS_VISIBLE))
    reinterpret_cast<std::vector<std::string>*>(out)->push_back(utf8(textOf(h)));
  return TRUE;
}

// The watcher of a run: it looks every 50 ms from a thread timer, which runs inside whatever
// message loop is going on (the box's or the panel's), notes what it sees, answers the box with
// its button, and closes the panel after choosing the entry asked for.
struct Watch {
  testsupport::ProgramRun* run = nullptr;
  int choice = testsupport::kNoChoice;
  bool answered = false;
};
Watch watching;

void CALLBACK watch(HWND, UINT, UINT_PTR, DWORD) {
  Watch& w = watching;
  if (!w.run || w.answered) return;
  if (HWND box = FindWindowW(L"#32770", L"Pultix Info")) {
    w.run->boxTitle = utf8(textOf(box));
    wchar_t buf[256]{};
    GetDlgItemTextW(box, 0xFFFF, buf, 256);  // the box's text line
    w.run->boxText = utf8(buf);
    EnumChildWindows(box, &collectButtons, reinterpret_cast<LPARAM>(&w.run->boxButtons));
    w.answered = true;
    PostMessageW(box, WM_COMMAND, IDOK, 0);
  }
  if (theScheme && elements::win::handleOf(*theScheme->MainForm) && !w.answered) {
    HWND main = elements::win::handleOf(*theScheme->MainForm);
    w.run->panelShown = IsWindowVisible(main) != FALSE;
    w.answered = true;
    if (w.choice != testsupport::kNoChoice) {
      // The operator's choice: the list's selection, then the notification it sends.
      HWND list = elements::win::handleOf(*theScheme->PortList);
      SendMessageW(list, CB_SETCURSEL, static_cast<WPARAM>(w.choice), 0);
      SendMessageW(main, WM_COMMAND, MAKEWPARAM(GetDlgCtrlID(list), CBN_SELCHANGE),
                   reinterpret_cast<LPARAM>(list));
    }
    PostMessageW(main, WM_CLOSE, 0, 0);
  }
}

// Program main from its command line, as panel.exe starts it.
class ProgramTest : public ::testing::Test, public testsupport::ProgramDriver {
 protected:
  testsupport::ProgramRun run(const std::string& argument, int choice) override {
    return runLine(argument.empty() ? "panel.exe" : "panel.exe " + argument, choice);
  }

  testsupport::ProgramRun runLine(const std::string& line, int choice = testsupport::kNoChoice) {
    serial::FakeSerialDevice fresh;
    testsupport::ProgramRun r;
    watching = {&r, choice, false};
    paneltest::resetElementRuntime();
    UINT_PTR timer = SetTimer(nullptr, 0, 50, &watch);
    r.exitCode = runProgram(line, fresh);
    KillTimer(nullptr, timer);
    watching = {};
    r.schemeLeft = theScheme != nullptr;
    r.log = fresh.log();
    return r;
  }

  serial::FakeSerialDevice device;  // for the panel built without program main
};

// The first argument as the Windows command line gives it: quoted, after an empty one, with more
// after it; the switch anywhere else is not the first argument and starts the panel.
TEST_F(ProgramTest, TheSwitchIsTheFirstArgumentOfTheWholeCommandLine) {
  for (const char* line :
       {"\"C:\\x\\panel.exe\" \"/ih\"", "panel.exe \"\" /ih", "panel.exe /ih more"}) {
    testsupport::ProgramRun r = runLine(line);
    EXPECT_EQ(r.exitCode, 0) << line;
    EXPECT_EQ(r.boxTitle, "Pultix Info") << line;
    EXPECT_EQ(r.boxText, "Сделано в Pultix.") << line;
    EXPECT_FALSE(r.panelShown) << line;
    EXPECT_TRUE(r.log.empty()) << line;
  }
  testsupport::ProgramRun r = runLine("panel.exe x /ih");
  EXPECT_EQ(r.exitCode, 0);
  EXPECT_EQ(r.boxTitle, "");
  EXPECT_TRUE(r.panelShown);
  EXPECT_FALSE(r.schemeLeft);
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

namespace testsupport {
INSTANTIATE_TYPED_TEST_SUITE_P(Win32, ProgramCases, panel::ProgramTest);
}  // namespace testsupport
