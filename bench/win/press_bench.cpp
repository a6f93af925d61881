// The cost of one press through the whole panel against the platform work it cannot avoid.
//
// Runs the real scheme in this process, on a COM port that tools/bench puts behind a
// pseudo-terminal (tests/win/with_pty.py). One press sample is a WM_LBUTTONDOWN sent to ВПЕРЁД,
// timed until the echo field has taken its new text (the serial write comes before it on the
// road). One bare sample is a WriteFile of the same two bytes on the same handle followed by a
// SetWindowTextW of the same text on the same edit control. Samples alternate, with the
// releases ("5\n") between them, so that every set-text changes the text as in real use, and
// which kind comes first changes from round to round, so that neither always follows the other.
// Prints "result key=value" lines.
//
//   press_bench.exe SAMPLES          the timed run
//   press_bench.exe ROUNDS count     the same rounds untimed, each sample and the pause after it
//                                    introduced by a marker that a wineserver started with -d1
//                                    shows in its trace: tools/bench counts the requests between
#include <windows.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

#include "core/values/event.h"
#include "platform/win32/serial/win32_serial.h"
#include "tests/win/running_panel.h"

namespace {

LONGLONG setTextDone = 0;
WNDPROC echoProc = nullptr;

// Notes the moment the echo field has its new text. Installed on the echo for both kinds of
// sample, so both pay for it alike. A plain replaced window procedure: a comctl32 subclass
// would read its chain from a window property on every message, a wineserver round trip that
// the panel's side would pay more often than the bare side.
LRESULT CALLBACK watchEcho(HWND h, UINT msg, WPARAM wp, LPARAM lp) {
  LRESULT r = CallWindowProcW(echoProc, h, msg, wp, lp);
  if (msg == WM_SETTEXT) {
    LARGE_INTEGER t;
    QueryPerformanceCounter(&t);
    setTextDone = t.QuadPart;
  }
  return r;
}

LONGLONG now() {
  LARGE_INTEGER t;
  QueryPerformanceCounter(&t);
  return t.QuadPart;
}

double median(std::vector<double> v) {
  std::sort(v.begin(), v.end());
  return v.empty() ? 0.0 : v[v.size() / 2];
}
double percentile(std::vector<double> v, double p) {
  std::sort(v.begin(), v.end());
  return v.empty() ? 0.0 : v[static_cast<std::size_t>(p * static_cast<double>(v.size() - 1))];
}

int firstPtyPort() {
  char text[64] = {};
  DWORD n = GetEnvironmentVariableA("PANEL_PTY_PORTS", text, sizeof text);
  return n == 0 || n >= sizeof text ? 0 : std::atoi(text);
}

// A request with this name in the wineserver's trace: the requests after it, up to the next
// mark, belong to the named part of a round.
void mark(const wchar_t* what) {
  GlobalFindAtomW(what);
}

}  // namespace

int main(int argc, char** argv) {
  int samples = argc > 1 ? std::atoi(argv[1]) : 10000;
  const bool counting = argc > 2 && std::string(argv[2]) == "count";
  int port = firstPtyPort();
  if (port < 1 || port > 20) {
    std::fprintf(stderr, "press_bench: run under with_pty.py with a port from 5 to 20\n");
    return 2;
  }
  // The panel as the tests run it, over the real serial calls; the operator picks "COM n".
  paneltest::RunningPanel panel(serial::win32SerialDevice());
  panel.buildAndStart();
  panel.choosePort(port);
  if (!panel.scheme->ComPort->isOpen()) {
    std::fprintf(stderr, "press_bench: COM%d did not open\n", port);
    return 3;
  }
  HANDLE line = reinterpret_cast<HANDLE>(panel.scheme->ComPort->portHandle.get());
  HWND button = panel.hwndOf(paneltest::Ctl::ForwardButton);
  HWND echo = panel.hwndOf(paneltest::Ctl::CommandEcho);
  echoProc = reinterpret_cast<WNDPROC>(
      SetWindowLongPtrW(echo, GWLP_WNDPROC, reinterpret_cast<LONG_PTR>(&watchEcho)));

  LARGE_INTEGER freq;
  QueryPerformanceFrequency(&freq);
  const double nsPerTick = 1e9 / static_cast<double>(freq.QuadPart);

  std::vector<double> press, release, barePress, bareRelease;
  press.reserve(samples);
  release.reserve(samples);
  barePress.reserve(samples);
  bareRelease.reserve(samples);
  int missed = 0;

  // Marks for the counting run; none in the timed one.
  auto markIf = [&](const wchar_t* what) {
    if (counting) mark(what);
  };
  auto pressSample = [&](UINT msg, WPARAM keys, std::vector<double>& out, const wchar_t* kind) {
    markIf(kind);
    setTextDone = 0;
    LONGLONG t0 = now();
    SendMessageW(button, msg, keys, MAKELPARAM(10, 10));
    if (setTextDone == 0) {
      ++missed;
    } else {
      out.push_back(static_cast<double>(setTextDone - t0) * nsPerTick);
    }
    markIf(L"panel-bench:pause");
    panel.pump();
  };
  auto bareSample = [&](const char* bytes, const wchar_t* text, std::vector<double>& out,
                        const wchar_t* kind) {
    markIf(kind);
    DWORD written = 0;
    LONGLONG t0 = now();
    WriteFile(line, bytes, 2, &written, nullptr);
    SetWindowTextW(echo, text);
    LONGLONG t1 = now();
    markIf(L"panel-bench:pause");
    if (written != 2) ++missed;
    out.push_back(static_cast<double>(t1 - t0) * nsPerTick);
    panel.pump();
  };

  // A warm-up round of each, left out of the figures.
  const int warmup = std::max(samples / 20, 10);
  for (int i = -warmup; i < samples; ++i) {
    std::vector<double> scratch;
    bool keep = i >= 0;
    auto panelPair = [&] {
      pressSample(WM_LBUTTONDOWN, MK_LBUTTON, keep ? press : scratch, L"panel-bench:press");
      if (keep && panel.echoText() != L"1\n") ++missed;
      pressSample(WM_LBUTTONUP, 0, keep ? release : scratch, L"panel-bench:release");
    };
    auto barePair = [&] {
      bareSample("1\n", L"1\n", keep ? barePress : scratch, L"panel-bench:bare");
      bareSample("5\n", L"5\n", keep ? bareRelease : scratch, L"panel-bench:bare_release");
    };
    if (i % 2 == 0) {
      panelPair();
      barePair();
    } else {
      barePair();
      panelPair();
    }
    // Far apart in time, so that no two presses make a double-click.
  }
  markIf(L"panel-bench:end");

  SetWindowLongPtrW(echo, GWLP_WNDPROC, reinterpret_cast<LONG_PTR>(echoProc));
  std::printf("result press_samples=%zu bare_samples=%zu missed=%d\n", press.size(),
              barePress.size(), missed);
  std::printf("result press_median_ns=%.0f press_p10_ns=%.0f press_p90_ns=%.0f\n", median(press),
              percentile(press, 0.1), percentile(press, 0.9));
  std::printf("result bare_median_ns=%.0f bare_p10_ns=%.0f bare_p90_ns=%.0f\n", median(barePress),
              percentile(barePress, 0.1), percentile(barePress, 0.9));
  std::printf("result release_median_ns=%.0f bare_release_median_ns=%.0f\n", median(release),
              median(bareRelease));
  std::fflush(stdout);
  elements::runtime().closeGate();
  panel.destroy();
  return missed == 0 ? 0 : 4;
}
