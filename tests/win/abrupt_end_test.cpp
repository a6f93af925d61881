// The two ways the panel ends without destroying its scheme, seen from outside: a runtime error
// and the end of the Windows session. A child process of this test runs a panel with ВПЕРЁД
// held, then faults on purpose or is told the session ends; the test reads the box it shows (if
// any), dismisses it and checks the exit code and what the child's serial device was given.
// Linked with the program's own replacements for the C++ runtime's throw helpers
// (platform/win32/lean_runtime.cpp), as panel.exe is; its allocator is its own (below).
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

#include "core/panel/program.h"
#include "core/panel/runtime_error.h"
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
    // Every attempt is recorded; the one numbered `failAt` reports failure, `partialAt` one
    // byte taken.
    ++attempts;
    DWORD written = 0;
    WriteFile(file_, bytes.data(), static_cast<DWORD>(bytes.size()), &written, nullptr);
    if (attempts == failAt) return {failure, 0};
    if (attempts == partialAt) return {{}, 1};
    return {{}, static_cast<std::uint32_t>(bytes.size())};
  }
  int attempts = 0;
  int failAt = 0;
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

// The child: a running panel on port 3 with ВПЕРЁД pressed, then the fault. `history` says what
// became of the press and the writes: "held" (the press went out, no release), "stopped" (press
// and release went out), "failed-stop" or "partial-stop" (released, but the stop failed or went
// out in part), "failed-press" (the press failed, still held).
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
  running.choosePort(3);
  if (history == "failed-press") device.failAt = 1;
  if (history == "failed-stop") device.failAt = 2;
  if (history == "partial-stop") device.partialAt = 2;
  running.press(paneltest::Ctl::ForwardButton);
  if (history == "stopped" || history.ends_with("-stop"))
    running.release(paneltest::Ctl::ForwardButton);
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

struct Outcome {
  std::wstring caption, text;
  DWORD exitCode = 0;
  std::string written;
};

struct Search {
  DWORD pid;
  HWND found;
};

Outcome runChild(const std::string& kind, const std::string& history = "held") {
  Outcome out;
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
  Search search{pi.dwProcessId, nullptr};
  for (int i = 0; i < 300 && !search.found; ++i) {
    if (WaitForSingleObject(pi.hProcess, 50) == WAIT_OBJECT_0) break;
    EnumWindows(
        [](HWND h, LPARAM lp) -> BOOL {
          auto* s = reinterpret_cast<Search*>(lp);
          DWORD pid = 0;
          GetWindowThreadProcessId(h, &pid);
          wchar_t title[64]{};
          GetWindowTextW(h, title, 64);
          if (pid == s->pid && std::wstring(title) == L"Error" && IsWindowVisible(h)) {
            s->found = h;
            return FALSE;
          }
          return TRUE;
        },
        reinterpret_cast<LPARAM>(&search));
  }
  if (search.found) {
    wchar_t buf[2048]{};
    GetWindowTextW(search.found, buf, 64);
    out.caption = buf;
    GetDlgItemTextW(search.found, 0xFFFF, buf, 2048);
    out.text = buf;
    PostMessageW(search.found, WM_COMMAND, IDOK, 0);
  }
  if (WaitForSingleObject(pi.hProcess, 15000) != WAIT_OBJECT_0) {
    TerminateProcess(pi.hProcess, 1);
    ADD_FAILURE() << "the child did not end";
  }
  GetExitCodeProcess(pi.hProcess, &out.exitCode);
  CloseHandle(pi.hThread);
  CloseHandle(pi.hProcess);
  std::ifstream in(file, std::ios::binary);
  std::stringstream ss;
  ss << in.rdbuf();
  out.written = ss.str();
  DeleteFileA(file.c_str());
  return out;
}

TEST(RuntimeError, FaultsEndWithTheirNumberAfterTheBoxAndAStop) {
  const struct {
    const char* kind;
    int number;
  } cases[] = {{"access", 216},    {"divide", 200}, {"stack", 202}, {"memory", 203},
               {"exhausted", 203}, {"length", 217}, {"range", 217}};
  for (const auto& c : cases) {
    Outcome o = runChild(c.kind);
    EXPECT_EQ(o.caption, L"Error") << c.kind;
    std::wstring head = L"Runtime error " + std::to_wstring(c.number) + L" at $";
    EXPECT_EQ(o.text.substr(0, head.size()), head) << c.kind;
    // The address on the first line is the first frame line too, and an empty line ends it.
    std::size_t eol = o.text.find(L"\r\n");
    ASSERT_NE(eol, std::wstring::npos) << c.kind;
    std::wstring address = o.text.substr(head.size(), eol - head.size());
    EXPECT_GE(address.size(), 8u) << c.kind;
    EXPECT_EQ(address.find_first_not_of(L"0123456789ABCDEF"), std::wstring::npos) << c.kind;
    EXPECT_EQ(o.text.compare(eol + 2, 3 + address.size() + 2, L"  $" + address + L"\r\n"), 0)
        << c.kind << ": " << std::string(o.text.begin(), o.text.end());
    EXPECT_GE(o.text.size(), 4u);
    EXPECT_EQ(o.text.substr(o.text.size() - 4), L"\r\n\r\n") << c.kind;
    EXPECT_EQ(o.exitCode, static_cast<DWORD>(c.number)) << c.kind;
    // The chassis was moving: it got its stop before the process ended.
    EXPECT_EQ(o.written, "1\n5\n") << c.kind;
  }
}

// A stop counts only when it went out whole: the end of the session and a runtime error send it
// once more when the last command tried was anything else, and add nothing otherwise.
TEST(LettingGoAtTheEnd, AStopThatDidNotGoOutWholeIsSentOnceMore) {
  const struct {
    const char* history;
    const char* written;  // every write attempt, in order
  } histories[] = {
      {"stopped", "1\n5\n"},
      {"failed-stop", "1\n5\n5\n"},
      {"partial-stop", "1\n5\n5\n"},
      {"failed-press", "1\n5\n"},
  };
  const struct {
    const char* kind;
    DWORD exitCode;
  } ends[] = {{"session", 0}, {"access", 216}, {"exhausted", 203}};
  for (const auto& e : ends) {
    for (const auto& h : histories) {
      SCOPED_TRACE(std::string(e.kind) + " / " + h.history);
      Outcome o = runChild(e.kind, h.history);
      EXPECT_EQ(o.exitCode, e.exitCode);
      EXPECT_EQ(o.written, h.written);
    }
  }
}

// Without its main window the program could never see a message: it ends at once through the
// report, with nothing written to the line, instead of waiting forever.
TEST(RuntimeError, AMainWindowThatCannotBeMadeEndsTheProgramWithTheReport) {
  Outcome o = runChild("nowindow");
  EXPECT_EQ(o.caption, L"Error");
  EXPECT_EQ(o.text.substr(0, 22), L"Runtime error 217 at $");
  EXPECT_EQ(o.exitCode, 217u);
  EXPECT_EQ(o.written, "");
}

TEST(SessionEnd, EndsWithZeroAfterStoppingTheChassis) {
  Outcome o = runChild("session");
  EXPECT_EQ(o.caption, L"") << "no error box";
  EXPECT_EQ(o.exitCode, 0u);
  EXPECT_EQ(o.written, "1\n5\n");
}

}  // namespace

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
