// Start-up time of window programs: starts each, and notes when it is ready for the operator.
//
//   start_watch.exe RUNS [count] NAME=EXE ...
//
// Runs every program RUNS times, in rounds; the order within a round turns by one program from
// round to round, so that none always follows another. The clock starts just before
// CreateProcessW and stops when the program is ready: it has gone idle for input
// (WaitForInputIdle: its thread found its queue empty, so the window it showed before its loop
// has had its first WM_PAINT handled) and its main window is visible. Each program is then asked
// to close (WM_CLOSE, as the operator would) and waited for. Prints "startup round=... name=...
// ms=..." lines.
//
// With "count", the start and the moment of readiness are each marked by a request with a
// telling name, which a wineserver started with -d1 shows in its trace: tools/bench counts the
// requests of every other thread in between.
#include <windows.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

namespace {

struct Target {
  std::string name;
  std::wstring exe;
  HWND window = nullptr;
};

std::wstring widen(const char* s) {
  int n = MultiByteToWideChar(CP_UTF8, 0, s, -1, nullptr, 0);
  std::wstring out(static_cast<std::size_t>(n > 0 ? n - 1 : 0), L'\0');
  if (n > 0) MultiByteToWideChar(CP_UTF8, 0, s, -1, out.data(), n);
  return out;
}

// The visible top-level window of the process, if it has one yet.
struct Search {
  DWORD pid;
  HWND found;
};
BOOL CALLBACK matchWindow(HWND w, LPARAM lp) {
  auto* s = reinterpret_cast<Search*>(lp);
  DWORD pid = 0;
  GetWindowThreadProcessId(w, &pid);
  if (pid == s->pid && IsWindowVisible(w) && !GetWindow(w, GW_OWNER)) {
    s->found = w;
    return FALSE;
  }
  return TRUE;
}
HWND visibleWindowOf(DWORD pid) {
  Search s{pid, nullptr};
  EnumWindows(&matchWindow, reinterpret_cast<LPARAM>(&s));
  return s.found;
}

bool counting = false;
void mark(const wchar_t* what) {
  if (counting) GlobalFindAtomW(what);
}

// Why a start gave no time, for the report; empty when it gave one.
const char* failure = "";

double runOnce(const Target& t) {
  failure = "";
  std::wstring cmd = L"\"" + t.exe + L"\"";
  STARTUPINFOW si{};
  si.cb = sizeof si;
  PROCESS_INFORMATION pi{};
  LARGE_INTEGER freq, t0, t1;
  QueryPerformanceFrequency(&freq);
  mark(L"panel-bench:start");
  QueryPerformanceCounter(&t0);
  if (!CreateProcessW(nullptr, cmd.data(), nullptr, nullptr, FALSE, 0, nullptr, nullptr, &si,
                      &pi)) {
    failure = "not-started";
    return -1;
  }
  HWND w = nullptr;
  DWORD idle = WaitForInputIdle(pi.hProcess, 30000);
  if (idle != 0) {
    failure = idle == WAIT_TIMEOUT ? "never-idle" : "no-idle-state";
  } else {
    // Idle before its window shows would be a program that waits for something else first;
    // then the window is what it is waited for. Polled with a sleep: a spinning watcher would
    // take a core from the program it times.
    for (int i = 0; i < 30000 && !(w = visibleWindowOf(pi.dwProcessId)); ++i) {
      if (WaitForSingleObject(pi.hProcess, 1) == WAIT_OBJECT_0) break;
    }
  }
  QueryPerformanceCounter(&t1);
  mark(L"panel-bench:ready");
  if (!w && !*failure) {
    failure =
        WaitForSingleObject(pi.hProcess, 0) == WAIT_OBJECT_0 ? "ended-early" : "no-visible-window";
  }
  double ms = w ? static_cast<double>(t1.QuadPart - t0.QuadPart) * 1000.0 /
                      static_cast<double>(freq.QuadPart)
                : -1;
  if (w) PostMessageW(w, WM_CLOSE, 0, 0);
  if (WaitForSingleObject(pi.hProcess, 10000) != WAIT_OBJECT_0) TerminateProcess(pi.hProcess, 1);
  CloseHandle(pi.hThread);
  CloseHandle(pi.hProcess);
  // Settle before the next start.
  Sleep(200);
  return ms;
}

}  // namespace

int main(int argc, char** argv) {
  int arg = 1;
  int runs = argc > arg ? std::atoi(argv[arg++]) : 0;
  if (argc > arg && std::strcmp(argv[arg], "count") == 0) {
    counting = true;
    ++arg;
  }
  std::vector<Target> targets;
  for (; arg < argc; ++arg) {
    const char* eq = std::strchr(argv[arg], '=');
    if (!eq) break;
    targets.push_back(
        {std::string(argv[arg], static_cast<std::size_t>(eq - argv[arg])), widen(eq + 1)});
  }
  if (runs < 1 || targets.empty() || arg != argc) {
    std::fprintf(stderr, "usage: start_watch RUNS [count] NAME=EXE ...\n");
    return 2;
  }
  int failed = 0;
  // One unreported start of each first: the first start after a quiet spell pays for disk
  // caches that later ones find warm.
  for (const Target& t : targets)
    runOnce(t);
  const std::size_t n = targets.size();
  for (int i = 0; i < runs; ++i) {
    for (std::size_t k = 0; k < n; ++k) {
      const Target& t = targets[(static_cast<std::size_t>(i) + k) % n];
      mark((L"panel-bench:program=" + widen(t.name.c_str())).c_str());
      double ms = runOnce(t);
      if (ms < 0) ++failed;
      std::printf("startup round=%d name=%s ms=%.2f%s%s\n", i, t.name.c_str(), ms,
                  *failure ? " failed=" : "", failure);
      std::fflush(stdout);
    }
  }
  return failed == 0 ? 0 : 1;
}
