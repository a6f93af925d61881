// What the world does to the serial line, with a real panel running in this process over the
// real serial calls and pseudo-terminals behind COM 1 to COM 20 (tests/win/with_pty.py): the
// device missing, held by another process, unplugged and plugged in again, a far end that stops
// reading, the same port reopened a thousand times, and every entry of the list chosen once.
// After each, the panel must still answer messages and get commands through once a port works.
#include <windows.h>

#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "core/values/event.h"
#include "platform/win32/window/text.h"
#include "tests/win/pty_line.h"
#include "tests/support/link_doubles.h"
#include "tests/win/panel_test.h"

namespace paneltest {
namespace {

// What each write did, seen on writtenLink: the recorder sits in front of the echo field, which
// the scheme links there, and passes every count on.
using testsupport::WrittenCounts;

using elements::win::widenUtf8;

// A wide text for a failure message (UTF-8, which the test log shows as it is).
std::string narrowForTrace(const std::wstring& text) {
  int n = WideCharToMultiByte(CP_UTF8, 0, text.data(), static_cast<int>(text.size()), nullptr, 0,
                              nullptr, nullptr);
  std::string out(static_cast<std::size_t>(n > 0 ? n : 0), '\0');
  if (n > 0)
    WideCharToMultiByte(CP_UTF8, 0, text.data(), static_cast<int>(text.size()), out.data(), n,
                        nullptr, nullptr);
  return out;
}

// Where the system says COM N leads.
std::wstring deviceBehind(int port) {
  return widenUtf8(serial::win32SerialDevice().deviceBehind(port));
}

// The system's message for an error code, without the full stop and line break it ends with.
std::wstring systemWords(DWORD code) {
  wchar_t text[512] = {};
  DWORD n = FormatMessageW(FORMAT_MESSAGE_FROM_SYSTEM | FORMAT_MESSAGE_IGNORE_INSERTS, nullptr,
                           code, 0, text, 512, nullptr);
  std::wstring words(text, n);
  while (!words.empty() && (words.back() == L'.' || words.back() == L'\r' ||
                            words.back() == L'\n' || words.back() == L' '))
    words.pop_back();
  return words;
}

// A running panel over the real serial calls.
class SerialFaults : public PanelTest<RealPorts> {
 protected:
  void SetUp() override {
    ASSERT_TRUE(pty::havePorts(20)) << "COM 1 to COM 20";
    buildAndStart();
  }

  // Presses and releases button b and expects exactly its two commands on the line.
  void expectCommandsArrive(pty::PtyLine& line, int b) {
    pressAndRelease(kButtons[b]);
    EXPECT_EQ(line.receive(4), pressCommand(kButtons[b]) + "5\n");
  }
};

TEST_F(SerialFaults, EachOfCom1ToCom20ChosenOnceGetsItsCommandsAndNoOtherPortDoes) {
  std::vector<std::unique_ptr<pty::PtyLine>> lines;
  for (int n = 1; n <= 20; ++n)
    lines.push_back(std::make_unique<pty::PtyLine>(n));
  for (int n = 1; n <= 20; ++n) {
    SCOPED_TRACE(n);
    choosePort(n);
    ASSERT_TRUE(scheme->ComPort->isOpen());
    expectCommandsArrive(*lines[n - 1], n % 5);
  }
  choosePort(0);  // "ПОРТ НЕ ОПРЕДЕЛЁН" lets go of COM 20
  EXPECT_FALSE(scheme->ComPort->isOpen());
  for (int n = 1; n <= 20; ++n)
    EXPECT_EQ(lines[n - 1]->receive(0), "") << "stray bytes on COM " << n;
}

TEST_F(SerialFaults, AMissingDeviceLeavesTheElementClosedAndThePanelRunning) {
  pty::PtyLine before(8);
  pty::PtyLine line(9);
  choosePort(8);
  ASSERT_TRUE(scheme->ComPort->isOpen());
  expectCommandsArrive(before, 0);

  line.remove();  // no COM 9 link at all now
  choosePort(9);
  EXPECT_FALSE(scheme->ComPort->isOpen()) << "nothing answers to \\\\.\\Com9";
  pressAndRelease(kButtons[1]);
  EXPECT_EQ(echoText(), L"5\n") << "the echo still shows each command";
  EXPECT_EQ(before.receive(0), "") << "the port chosen before was let go of";
  EXPECT_TRUE(answersAnotherThread());
  // The echo's tooltip says why, naming the device and in the system's words. (Wine still
  // opens the name of a device that is gone; configuring the port is what fails there.)
  std::wstring why = echoHint();
  EXPECT_EQ(why.rfind(L"COM 9 → " + deviceBehind(9) + L": ", 0), 0u) << narrowForTrace(why);
  std::wstring words = systemWords(scheme->ComPort->lastFailure().result.osError);
  ASSERT_FALSE(words.empty());
  EXPECT_NE(why.find(L" (" + words + L")"), std::wstring::npos) << narrowForTrace(why);

  line.replug();
  choosePort(9);
  ASSERT_TRUE(scheme->ComPort->isOpen());
  EXPECT_EQ(echoHint(), L"") << "the port opened: nothing to say";
  expectCommandsArrive(line, 2);
}

TEST_F(SerialFaults, WhenTheDeviceIsUnpluggedInUseWritesFailAndChoosingItAgainAfterReplugWorks) {
  pty::PtyLine line(11);
  choosePort(11);
  ASSERT_TRUE(scheme->ComPort->isOpen());
  WrittenCounts reports;
  reports.insertInto(scheme->ComPort->writtenLink);
  SendMessageW(hwndOf(Ctl::ForwardButton), WM_LBUTTONDOWN, MK_LBUTTON, MAKELPARAM(10, 10));
  pump();
  EXPECT_EQ(line.receive(2), "1\n");

  line.hangUp();
  // Released while unplugged, then a whole command: each write fails and returns.
  SendMessageW(hwndOf(Ctl::ForwardButton), WM_LBUTTONUP, 0, MAKELPARAM(10, 10));
  pump();
  pressAndRelease(kButtons[3]);
  EXPECT_EQ(reports.seen, (std::vector<std::int32_t>{2, 0, 0, 0}));
  EXPECT_TRUE(scheme->ComPort->isOpen()) << "a failed write leaves the port open";
  EXPECT_EQ(echoText(), L"5\n");
  EXPECT_EQ(echoColour(), kEchoUnsentColour) << "the stop did not go out";
  EXPECT_TRUE(answersAnotherThread());
  std::wstring why = echoHint();
  EXPECT_EQ(why.rfind(L"COM 11 → " + deviceBehind(11) + L": команда не передана (", 0), 0u)
      << narrowForTrace(why);

  line.replug();
  choosePort(11);
  ASSERT_TRUE(scheme->ComPort->isOpen());
  // The stop the chassis was owed since the unplug goes out first.
  EXPECT_EQ(line.receive(2), "5\n");
  expectCommandsArrive(line, 4);
  EXPECT_EQ(echoColour(), kEchoSentColour);
  EXPECT_EQ(echoHint(), L"");
}

TEST_F(SerialFaults, AStalledReaderMakesWritesTimeOutWhileThePanelKeepsAnswering) {
  pty::PtyLine line(12);
  choosePort(12);
  ASSERT_TRUE(scheme->ComPort->isOpen());
  WrittenCounts reports;
  reports.insertInto(scheme->ComPort->writtenLink);
  expectCommandsArrive(line, 0);

  ASSERT_GT(line.stall(), 0u) << "the far end's buffer was filled";
  // Commands until one can no longer be written whole (a little room may be left), then more:
  // each press and release returns, the write time-outs end them.
  auto incomplete = [&] {
    for (std::int32_t n : reports.seen) {
      if (n < 2) return true;
    }
    return false;
  };
  reports.seen.clear();
  for (int i = 0; i < 2500 && !incomplete(); ++i)
    pressAndRelease(kButtons[i % 5]);
  ASSERT_TRUE(incomplete()) << "with the buffer full, writes cannot all complete";
  reports.seen.clear();
  for (int i = 0; i < 10; ++i)
    pressAndRelease(kButtons[i % 5]);
  EXPECT_EQ(reports.seen, std::vector<std::int32_t>(20, 0)) << "nothing more fits";
  EXPECT_EQ(echoColour(), kEchoUnsentColour);
  EXPECT_EQ(echoHint(), L"COM 12 → " + deviceBehind(12) +
                            L": команда не передана: линия не приняла её за время ожидания");
  EXPECT_TRUE(scheme->ComPort->isOpen());
  EXPECT_TRUE(answersAnotherThread());

  // Reading again: the stop owed since the stall goes out first, then the line takes commands
  // whole once more.
  line.resume();
  line.receive(0);  // whatever squeezed in while stalled
  ASSERT_TRUE(scheme->ComPort->stopOwed());
  reports.seen.clear();
  pressAndRelease(kButtons[4]);
  EXPECT_EQ(line.receive(6), "5\n" + pressCommand(kButtons[4]) + "5\n");
  EXPECT_EQ(reports.seen, (std::vector<std::int32_t>{2, 2}));
  EXPECT_EQ(echoColour(), kEchoSentColour);
  EXPECT_EQ(echoHint(), L"") << "a command went out whole";
}

// The process's open handles, counted by asking about each handle value in turn. Wine answers
// GetProcessHandleCount with 0 whatever is open, so the count is taken both ways.
struct HandleCount {
  DWORD reported = 0;
  int found = 0;
  friend bool operator==(const HandleCount&, const HandleCount&) = default;
};

HandleCount openHandles() {
  HandleCount count;
  GetProcessHandleCount(GetCurrentProcess(), &count.reported);
  for (std::uintptr_t value = 4; value < 0x20000; value += 4) {
    DWORD flags = 0;
    count.found += GetHandleInformation(reinterpret_cast<HANDLE>(value), &flags) != FALSE;
  }
  return count;
}

TEST_F(SerialFaults, ReopeningAPortAThousandTimesLeavesNoHandleBehind) {
  pty::PtyLine line(13);
  choosePort(13);  // the first open may set up what the process keeps for later ones
  ASSERT_TRUE(scheme->ComPort->isOpen());
  expectCommandsArrive(line, 1);

  HandleCount before = openHandles();
  ASSERT_GT(before.found, 0);
  for (int i = 0; i < 1000; ++i)
    choosePort(13);
  HandleCount after = openHandles();
  EXPECT_EQ(after.reported, before.reported);
  EXPECT_EQ(after.found, before.found);
  ASSERT_TRUE(scheme->ComPort->isOpen());
  expectCommandsArrive(line, 2);
}

// Another process holding the port. The element opens with share mode 0, so on Windows the
// open fails while the other holds it. Wine does not apply share modes to the terminal devices
// behind these ports, so there the second open succeeds; the test asks the platform with an
// exclusive open of its own and expects the element to have fared the same, and the panel to
// run on either way.
TEST_F(SerialFaults, APortHeldByAnotherProcessIsOpenedOnlyIfThePlatformAllows) {
  pty::PtyLine line(10);
  std::string tag = std::to_string(GetCurrentProcessId());
  std::string readyName = "panel-hold-ready-" + tag;
  std::string releaseName = "panel-hold-release-" + tag;
  HANDLE ready = CreateEventA(nullptr, TRUE, FALSE, readyName.c_str());
  HANDLE release = CreateEventA(nullptr, TRUE, FALSE, releaseName.c_str());
  ASSERT_TRUE(ready && release);

  char self[MAX_PATH] = {};
  GetModuleFileNameA(nullptr, self, MAX_PATH);
  std::string command =
      std::string("\"") + self + "\" --hold-port 10 " + readyName + " " + releaseName;
  STARTUPINFOA si{};
  si.cb = sizeof si;
  PROCESS_INFORMATION pi{};
  ASSERT_TRUE(CreateProcessA(nullptr, command.data(), nullptr, nullptr, FALSE, 0, nullptr, nullptr,
                             &si, &pi));
  HANDLE waits[] = {ready, pi.hProcess};
  ASSERT_EQ(WaitForMultipleObjects(2, waits, FALSE, 20000), WAIT_OBJECT_0)
      << "the holder did not get the port";

  HANDLE probe = CreateFileA("\\\\.\\Com10", GENERIC_READ | GENERIC_WRITE, 0, nullptr,
                             OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr);
  const bool sharedAnyway = probe != INVALID_HANDLE_VALUE;
  if (sharedAnyway) CloseHandle(probe);
  RecordProperty("held_port_opens_anyway", sharedAnyway ? "yes" : "no");

  choosePort(10);
  EXPECT_EQ(scheme->ComPort->isOpen(), sharedAnyway);
  // Where the platform refuses, the operator learns that another program has the port.
  if (!sharedAnyway) {
    std::wstring why = echoHint();
    EXPECT_NE(why.find(L"порт занят другой программой"), std::wstring::npos) << narrowForTrace(why);
  }
  pressAndRelease(kButtons[0]);
  EXPECT_EQ(line.receive(sharedAnyway ? 4 : 0), sharedAnyway ? "1\n5\n" : "");
  EXPECT_TRUE(answersAnotherThread());

  SetEvent(release);
  WaitForSingleObject(pi.hProcess, 20000);
  DWORD code = 1;
  GetExitCodeProcess(pi.hProcess, &code);
  EXPECT_EQ(code, 0u) << "the holder let go of the port";
  CloseHandle(pi.hThread);
  CloseHandle(pi.hProcess);
  CloseHandle(ready);
  CloseHandle(release);

  // Once the other process has let go, choosing the port again opens it.
  choosePort(10);
  ASSERT_TRUE(scheme->ComPort->isOpen());
  expectCommandsArrive(line, 3);
}

// The other process of the test above: holds \\.\ComN exclusively until told to let go.
int holdPort(int number, const char* readyName, const char* releaseName) {
  std::string name = "\\\\.\\Com" + std::to_string(number);
  HANDLE port = CreateFileA(name.c_str(), GENERIC_READ | GENERIC_WRITE, 0, nullptr, OPEN_EXISTING,
                            FILE_ATTRIBUTE_NORMAL, nullptr);
  if (port == INVALID_HANDLE_VALUE) return 2;
  HANDLE ready = OpenEventA(EVENT_MODIFY_STATE, FALSE, readyName);
  HANDLE release = OpenEventA(SYNCHRONIZE, FALSE, releaseName);
  if (!ready || !release) return 3;
  SetEvent(ready);
  DWORD waited = WaitForSingleObject(release, 60000);
  CloseHandle(port);
  return waited == WAIT_OBJECT_0 ? 0 : 4;
}

}  // namespace
}  // namespace paneltest

int main(int argc, char** argv) {
  if (argc == 5 && std::strcmp(argv[1], "--hold-port") == 0)
    return paneltest::holdPort(std::atoi(argv[2]), argv[3], argv[4]);
  ::testing::InitGoogleTest(&argc, argv);
  return RUN_ALL_TESTS();
}
