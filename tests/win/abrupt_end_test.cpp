// The endings of the Windows program, seen from outside: the shared ending cases
// (tests/support/ending_cases.h: a close, the end of the session and the faults, each with
// ВПЕРЁД held, and a stop that did not go out) over a child process of this test, and what only
// Windows has: a main window the system refuses to make, and the faults of its own allocator and
// of the C++ runtime's throw helpers. The child runs a panel with ВПЕРЁД held and ends the way it
// is told; the test reads the box it shows (if any), dismisses it and checks the exit code and
// what the child's serial device was given.
// Linked with the program's own replacements for the C++ runtime's throw helpers
// (core/panel/lean_runtime.cpp), as panel.exe is; its allocator is its own (below).
#include <windows.h>

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <new>
#include <sstream>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "core/panel/ending.h"
#include "core/panel/program.h"
#include "core/panel/runtime_error.h"
#include "tests/support/ending_cases.h"
#include "tests/support/fake_serial.h"
#include "tests/win/running_panel.h"

namespace {

// A serial device whose writes land in a file that the parent reads afterwards. Its write
// allocates nothing (the file is opened before the child's trouble starts), so it also serves
// a child whose memory is exhausted.
class FileRecordingDevice : public serial::FakeSerialDevice {
 public:
  explicit FileRecordingDevice(const char* path)
      : file_(CreateFileA(path, FILE_APPEND_DATA, FILE_SHARE_READ, nullptr, OPEN_ALWAYS,
                          FILE_ATTRIBUTE_NORMAL, nullptr)) {}
  serial::WriteResult write(serial::DeviceHandle, std::string_view bytes) override {
    // Every attempt is recorded; the one numbered `failAt` and every one from `failFrom` on
    // report failure, `partialAt` one byte taken.
    ++attempts;
    DWORD written = 0;
    WriteFile(file_, bytes.data(), static_cast<DWORD>(bytes.size()), &written, nullptr);
    if (attempts == failAt || (failFrom && attempts >= failFrom)) return {failure, 0};
    if (attempts == partialAt) return {{}, 1};
    return {{}, static_cast<std::uint32_t>(bytes.size())};
  }
  int attempts = 0;
  int failAt = 0;
  int failFrom = 0;
  int partialAt = 0;

 private:
  HANDLE file_;
};

// The child's allocator: once armed, every request fails, as in a process whose memory is
// really exhausted. Whatever allocates after that comes back to the new-handler.
bool exhausted = false;

volatile int zero = 0;
volatile int seven = 7;
volatile int* nowhere = nullptr;

// Deep enough to exhaust any stack; the depth check only hides the recursion from the compiler.
int recurse(int n) {
  volatile char pad[4096];
  pad[0] = static_cast<char>(n);
  if (n > zero + 100000000) return pad[0];
  return recurse(n + 1) + pad[0];
}

// Refuses the creation of the panel's main window, as a system out of window resources would.
LRESULT CALLBACK refuseMainWindow(int code, WPARAM wp, LPARAM lp) {
  if (code == HCBT_CREATEWND) {
    auto* create = reinterpret_cast<CBT_CREATEWNDW*>(lp);
    wchar_t name[64]{};
    GetClassNameW(reinterpret_cast<HWND>(wp), name, 64);
    if (create->lpcs->hwndParent == nullptr && std::wstring(name) == L"PanelMainForm") return 1;
  }
  return CallNextHookEx(nullptr, code, wp, lp);
}

// The child: a running panel on port 3 with ВПЕРЁД pressed, then the ending `kind`: "close",
// "session" or a fault. `history` is one of testsupport::History's names: "held" (the press went
// out, no release), "stopped" (press and release went out), "failed-stop" or "partial-stop"
// (released, but the stop failed or went out in part), "failed-press" (the press failed, still
// held), "dead-line" (every write after the press fails). The program's ending is set as program
// main sets it.
[[noreturn]] void child(const std::string& kind, const char* path, const std::string& history) {
  panel::installRuntimeErrorReport();
  static FileRecordingDevice device(path);
  if (kind == "nowindow") {
    SetWindowsHookExW(WH_CBT, &refuseMainWindow, nullptr, GetCurrentThreadId());
    panel::runProgram("panel.exe", device);
    ExitProcess(98);  // the program came back without a window to wait on
  }
  static paneltest::RunningPanel running(device);
  running.buildAndStart();
  panel::setRuntimeErrorStop(running.scheme->stopOnRuntimeError);
  panel::setEndingPort(running.scheme->ComPort.get());
  elements::runtime().setEnding(&panel::finishEnding);
  running.choosePort(3);
  if (history == "failed-press") device.failAt = 1;
  if (history == "failed-stop") device.failAt = 2;
  if (history == "partial-stop") device.partialAt = 2;
  if (history == "dead-line") device.failFrom = 2;
  running.press(paneltest::Ctl::ForwardButton);
  if (history == "stopped" || history.ends_with("-stop"))
    running.release(paneltest::Ctl::ForwardButton);
  if (kind == "close") {
    // The close as the window's system menu or Alt+F4 asks for it; then the program's loop and
    // its ending.
    SendMessageW(running.mainWindow(), WM_CLOSE, 0, 0);
    elements::port::runMessageLoop(*running.scheme->MainForm);
    ExitProcess(static_cast<UINT>(elements::runtime().finishEnding(0)));
  }
  if (kind == "session") SendMessageW(running.mainWindow(), WM_ENDSESSION, TRUE, 0);
  if (kind == "access") *nowhere = 1;
  if (kind == "divide") std::printf("%d", seven / zero);
  if (kind == "stack") std::printf("%d", recurse(0));
  if (kind == "memory") {
    void* p = ::operator new(SIZE_MAX / 2);
    std::printf("%p", p);
  }
  if (kind == "exhausted") {
    exhausted = true;
    auto* p = new std::string(64, 'x');
    std::printf("%p", static_cast<void*>(p));
  }
  // Failures that the standard library reports through its throw helpers.
  if (kind == "length") {
    std::string s;
    s.reserve(SIZE_MAX);  // beyond what a string can ever hold
  }
  if (kind == "range") std::printf("%d", std::vector<int>(3).at(static_cast<std::size_t>(seven)));
  ExitProcess(99);
}

std::string tempFile() {
  char dir[MAX_PATH], path[MAX_PATH];
  GetTempPathA(MAX_PATH, dir);
  GetTempFileNameA(dir, "rte", 0, path);
  return path;
}

std::string readFile(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  std::stringstream ss;
  ss << in.rdbuf();
  return ss.str();
}

struct Search {
  DWORD pid;
  HWND found;
};

// The child's runs as the shared cases read them; the box's texts in UTF-8.
testsupport::EndingRun runChild(const std::string& kind, const std::string& history = "held") {
  testsupport::EndingRun out;
  std::string file = tempFile();
  char self[MAX_PATH];
  GetModuleFileNameA(nullptr, self, MAX_PATH);
  std::string cmd =
      std::string("\"") + self + "\" --crash " + kind + " \"" + file + "\" " + history;
  STARTUPINFOA si{};
  si.cb = sizeof si;
  PROCESS_INFORMATION pi{};
  if (!CreateProcessA(nullptr, cmd.data(), nullptr, nullptr, FALSE, 0, nullptr, nullptr, &si,
                      &pi)) {
    ADD_FAILURE() << "cannot start the child";
    return out;
  }
  // A box of the child: a message box (its window class) that it shows, whatever its title.
  Search search{pi.dwProcessId, nullptr};
  for (int i = 0; i < 300 && !search.found; ++i) {
    if (WaitForSingleObject(pi.hProcess, 50) == WAIT_OBJECT_0) break;
    EnumWindows(
        [](HWND h, LPARAM lp) -> BOOL {
          auto* s = reinterpret_cast<Search*>(lp);
          DWORD pid = 0;
          GetWindowThreadProcessId(h, &pid);
          wchar_t windowClass[16]{};
          GetClassNameW(h, windowClass, 16);
          if (pid == s->pid && std::wstring(windowClass) == L"#32770" && IsWindowVisible(h)) {
            s->found = h;
            return FALSE;
          }
          return TRUE;
        },
        reinterpret_cast<LPARAM>(&search));
  }
  if (search.found) {
    // What the device had been given while the box shows: the child waits on it.
    out.writtenBeforeBox = readFile(file);
    wchar_t buf[2048]{};
    GetWindowTextW(search.found, buf, 64);
    out.boxTitle = paneltest::utf8(buf);
    GetDlgItemTextW(search.found, 0xFFFF, buf, 2048);
    out.boxText = paneltest::utf8(buf);
    PostMessageW(search.found, WM_COMMAND, IDOK, 0);
  }
  if (WaitForSingleObject(pi.hProcess, 15000) != WAIT_OBJECT_0) {
    TerminateProcess(pi.hProcess, 1);
    ADD_FAILURE() << "the child did not end";
  }
  DWORD code = 0;
  GetExitCodeProcess(pi.hProcess, &code);
  out.exitCode = static_cast<int>(code);
  CloseHandle(pi.hThread);
  CloseHandle(pi.hProcess);
  out.written = readFile(file);
  DeleteFileA(file.c_str());
  return out;
}

// The shared cases' driver: the child of this program under Wine.
class EndingTest : public ::testing::Test, public testsupport::EndingDriver {
 protected:
  testsupport::EndingRun end(testsupport::Way way, testsupport::History history,
                             const char* fault) override {
    const char* kind = way == testsupport::Way::Close        ? "close"
                       : way == testsupport::Way::SessionEnd ? "session"
                                                             : fault;
    return runChild(kind, testsupport::nameOf(history));
  }
  // Exhausted memory, where every allocation fails (this program's own allocator, below), and
  // the C++ runtime's failures that its throw helpers report.
  std::vector<testsupport::Fault> moreFaults() override {
    return {{"exhausted", 203, 1, true}, {"length", 217}, {"range", 217}};
  }
};

// Without its main window the program could never see a message: it ends at once through the
// report, with nothing written to the line, instead of waiting forever.
TEST(RuntimeError, AMainWindowThatCannotBeMadeEndsTheProgramWithTheReport) {
  testsupport::EndingRun o = runChild("nowindow");
  EXPECT_EQ(o.boxTitle, "Error");
  EXPECT_EQ(o.boxText.substr(0, 22), "Runtime error 217 at $");
  EXPECT_EQ(o.exitCode, 217);
  EXPECT_EQ(o.written, "");
}

}  // namespace

namespace testsupport {
INSTANTIATE_TYPED_TEST_SUITE_P(Win32, EndingCases, EndingTest);
}  // namespace testsupport

// The replacement allocator of this program (see `exhausted`): the standard loop of asking the
// new-handler until it gives up.
void* operator new(std::size_t size) {
  for (;;) {
    if (!exhausted) {
      if (void* p = std::malloc(size ? size : 1)) return p;
    }
    std::new_handler handler = std::get_new_handler();
    if (!handler) throw std::bad_alloc();
    handler();
  }
}
void* operator new[](std::size_t size) {
  return ::operator new(size);
}
// The runtime's own operator delete frees with std::free, which pairs with the malloc above.

int main(int argc, char** argv) {
  if (argc == 5 && std::strcmp(argv[1], "--crash") == 0) child(argv[2], argv[3], argv[4]);
  ::testing::InitGoogleTest(&argc, argv);
  return RUN_ALL_TESTS();
}
