// The serial-port element with the real Win32 serial calls, under Wine, against pseudo-terminals
// that stand in for the chassis: tests/win/with_pty.py links them as COM ports and records every
// byte that reaches the far end.
#include <windows.h>

#include <gtest/gtest.h>

#include <optional>
#include <string>
#include <vector>

#include "core/values/event.h"
#include "core/panel/com_settings.h"
#include "core/serial/com.h"
#include "platform/win32/serial/win32_serial.h"
#include "tests/support/link_doubles.h"
#include "tests/win/pty_line.h"

namespace {

using elements::link;
using elements::TData;
using serial::THICOM;

using testsupport::AnsweringLink;
using testsupport::WrittenCounts;

// ComPort as the scheme sets it up, with writtenLink connected to see what each write did.
class ComPort {
 public:
  ComPort() : com(serial::win32SerialDevice()) {
    panel::applyComPortSettings(com);
    com.portReadLink = elements::readLink<&AnsweringLink::answer>(list, 2);
    com.writtenLink = link<&WrittenCounts::take>(reports, 0);
  }
  // The port list's current index is `port`.
  void choose(std::int32_t port) {
    list.value = TData::fromInt(port);
    TData selected = TData::fromInt(port);
    com.reopenPort(selected, 0);
  }
  // What writtenLink reported for this write.
  std::int32_t send(const std::string& text) {
    std::size_t before = reports.seen.size();
    TData v = TData::fromStr(text);
    com.writeText(v, 3);
    return reports.seen.size() == before + 1 ? reports.seen.back() : -1;
  }

  AnsweringLink list;
  WrittenCounts reports;
  THICOM com;
};

class SerialWin : public ::testing::Test {
 protected:
  void SetUp() override {
    elements::runtime().openGate();
    ASSERT_TRUE(pty::havePorts(2));
    ports = pty::ports();
  }
  void TearDown() override { elements::runtime().closeGate(); }

  std::vector<int> ports;
};

TEST_F(SerialWin, ChosenPortIsConfiguredAndGetsExactlyTheCommandBytes) {
  // A one-digit and a two-digit port number: the same "\\.\Com" prefix opens both.
  for (int number : ports) {
    SCOPED_TRACE(number);
    pty::PtyLine line(number);
    {
      ComPort port;
      port.choose(number);
      ASSERT_TRUE(port.com.isOpen());
      EXPECT_EQ(line.settings(), "speed=19200 data=8 parity=none stop=1 crtscts=off");

      EXPECT_EQ(port.send("1\n"), 2);
      EXPECT_EQ(line.receive(2), std::string("\x31\x0A"));
      EXPECT_EQ(port.send("5\n"), 2);
      EXPECT_EQ(line.receive(2), "5\n");
      EXPECT_EQ(port.send(""), 0);
    }
    // The chassis was stopped when the element let go: nothing more went out.
    EXPECT_EQ(line.receive(0), "");
  }
}

TEST_F(SerialWin, LettingGoOfAMovingChassisSendsTheStop) {
  pty::PtyLine line(ports[0]);
  {
    ComPort port;
    port.choose(ports[0]);
    ASSERT_TRUE(port.com.isOpen());
    EXPECT_EQ(port.send("3\n"), 2);
    EXPECT_EQ(line.receive(2), "3\n");
    // Choosing another entry while moving: the stop goes out on the old port first.
    port.choose(ports[1]);
    EXPECT_EQ(line.receive(2), "5\n");
    port.choose(ports[0]);
    EXPECT_EQ(port.send("1\n"), 2);
  }
  EXPECT_EQ(line.receive(4), "1\n5\n");
}

// The open asks for exclusive access (share mode 0) and opens only what exists. Wine applies
// share modes to files but not to character devices such as the pseudo-terminal behind a COM
// port, where a second open would succeed; so the share mode is shown on a file, through the
// same open the element uses.
TEST_F(SerialWin, TheRealOpenIsExclusiveAndOpensOnlyWhatExists) {
  std::string held = pty::controlDir() + "\\held";
  HANDLE file = CreateFileA(held.c_str(), GENERIC_WRITE, 0, nullptr, CREATE_ALWAYS,
                            FILE_ATTRIBUTE_NORMAL, nullptr);
  ASSERT_NE(file, INVALID_HANDLE_VALUE);
  CloseHandle(file);

  serial::OpenResult first = serial::openDeviceName(held);
  ASSERT_NE(first.handle, serial::kInvalidHandle);
  EXPECT_TRUE(first.result.ok());
  serial::OpenResult second = serial::openDeviceName(held);
  EXPECT_EQ(second.handle, serial::kInvalidHandle) << "a held name cannot be opened again";
  EXPECT_EQ(second.result.status, serial::DeviceStatus::Busy);
  EXPECT_EQ(second.result.osError, static_cast<std::uint32_t>(ERROR_SHARING_VIOLATION));
  serial::SerialDevice& device = serial::win32SerialDevice();
  device.close(first.handle);
  serial::DeviceHandle again = serial::openDeviceName(held).handle;
  EXPECT_NE(again, serial::kInvalidHandle) << "once let go, it opens again";
  if (again != serial::kInvalidHandle) device.close(again);

  std::string absent = pty::controlDir() + "\\absent";
  serial::OpenResult missing = serial::openDeviceName(absent);
  EXPECT_EQ(missing.handle, serial::kInvalidHandle);
  EXPECT_EQ(missing.result.status, serial::DeviceStatus::NotFound);
  EXPECT_EQ(missing.result.osError, static_cast<std::uint32_t>(ERROR_FILE_NOT_FOUND));
  EXPECT_EQ(GetFileAttributesA(absent.c_str()), INVALID_FILE_ATTRIBUTES) << "open created it";
}

// "ПОРТ НЕ ОПРЕДЕЛЁН" leaves the element Closed, though a port was open before, and the port it
// held was let go of (after the stop, since the chassis was moving).
TEST_F(SerialWin, TheNoPortEntryLeavesTheElementClosed) {
  pty::PtyLine line(ports[0]);
  ComPort port;
  port.choose(ports[0]);
  ASSERT_TRUE(port.com.isOpen());
  EXPECT_EQ(port.send("1\n"), 2);
  EXPECT_EQ(line.receive(2), "1\n");

  port.choose(0);  // "ПОРТ НЕ ОПРЕДЕЛЁН": no port to open
  EXPECT_FALSE(port.com.isOpen());
  EXPECT_EQ(port.com.lastFailure().step, serial::ComStep::NoPort);
  EXPECT_EQ(port.com.reason(), "порт не выбран: выберите его в списке");
  EXPECT_EQ(line.receive(2), "5\n");
  EXPECT_EQ(port.send("2\n"), -1) << "a closed element writes and reports nothing";
  EXPECT_EQ(line.receive(0), "");

  ComPort other;
  other.choose(ports[0]);
  EXPECT_TRUE(other.com.isOpen()) << "the old handle was closed";
}

TEST_F(SerialWin, WhenTheFarEndGoesAwayWritesFailWithoutHangingAndThePortStaysOpen) {
  pty::PtyLine line(ports[0]);
  ComPort port;
  port.choose(ports[0]);
  ASSERT_TRUE(port.com.isOpen());
  EXPECT_EQ(port.send("1\n"), 2);
  EXPECT_EQ(line.receive(2), "1\n");

  line.hangUp();
  EXPECT_EQ(port.send("2\n"), 0);
  EXPECT_TRUE(port.com.isOpen());
  EXPECT_EQ(port.com.lastFailure().step, serial::ComStep::Write);
  EXPECT_EQ(port.send("5\n"), 0) << "the next command is tried on the same handle";
  EXPECT_TRUE(port.com.isOpen());
  std::string prefix = "COM " + std::to_string(ports[0]) + " → ";
  EXPECT_EQ(port.com.reason().rfind(prefix, 0), 0u) << port.com.reason();
  EXPECT_NE(port.com.reason().find(": команда не передана ("), std::string::npos)
      << port.com.reason();

  // Plugged in again behind the same name: choosing the port once more opens the new one, and
  // the stop owed since the failed release goes out on it first.
  line.replug();
  port.choose(ports[0]);
  ASSERT_TRUE(port.com.isOpen());
  EXPECT_EQ(port.com.reason(), "");
  EXPECT_EQ(port.send("4\n"), 2);
  EXPECT_EQ(port.send("5\n"), 2);
  EXPECT_EQ(line.receive(6), "5\n4\n5\n");
}

// The texts the device gives the system, byte for byte: the device name of a port, one prefix
// for one and two digits, and the port-definition text of a line format, which BuildCommDCBA
// takes.
TEST(Win32Texts, DeviceNameIsThePrefixAndTheNumber) {
  EXPECT_EQ(serial::deviceName(1), "\\\\.\\Com1");
  EXPECT_EQ(serial::deviceName(3), "\\\\.\\Com3");
  EXPECT_EQ(serial::deviceName(12), "\\\\.\\Com12");
  EXPECT_EQ(serial::deviceName(20), "\\\\.\\Com20");
}

TEST(Win32Texts, DefinitionTextByteForByte) {
  using serial::FlowControl;
  using serial::Parity;
  using serial::StopBits;
  struct Case {
    serial::LineFormat format;
    const char* text;
    bool built;  // BuildCommDCBA takes it
  };
  const Case cases[] = {
      {{19200, Parity::Off, 8, StopBits::One, FlowControl::Off},
       "baud=19200 parity=N data=8 stop=1 octs=off",
       true},
      {{9600, Parity::Odd, 8, StopBits::One, FlowControl::Off},
       "baud=9600 parity=O data=8 stop=1 octs=off",
       true},
      {{115200, Parity::Even, 8, StopBits::One, FlowControl::Off},
       "baud=115200 parity=E data=8 stop=1 octs=off",
       true},
      {{300, Parity::Mark, 7, StopBits::Two, FlowControl::Cts},
       "baud=300 parity=M data=7 stop=2 octs=on",
       true},
      {{4800, Parity::Space, 5, StopBits::OneAndHalf, FlowControl::XonXoff},
       "baud=4800 parity=S data=5 stop=1.5 octs=off xon=on",
       true},
      {{-5, Parity::Space, 8, StopBits::One, FlowControl::Off},
       "baud=-5 parity=S data=8 stop=1 octs=off",
       false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.text);
    std::string text = serial::definitionText(c.format);
    EXPECT_EQ(text, c.text);
    DCB dcb{};
    dcb.DCBlength = sizeof dcb;
    EXPECT_EQ(BuildCommDCBA(text.c_str(), &dcb) != FALSE, c.built);
  }
  EXPECT_EQ(serial::definitionText(serial::LineFormat{}).size(), 42u) << "the scheme's line format";
}

}  // namespace
