// The serial-port element against a recording device: what it opens and how it configures the
// port, what it writes and reports, when it closes, and the stop it sends for a moving chassis.
#include "core/serial/com.h"

#include <algorithm>
#include <cstdint>
#include <limits>
#include <optional>
#include <string>
#include <vector>

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include "core/panel/com_settings.h"
#include "tests/support/fake_serial.h"
#include "tests/support/fake_timers.h"
#include "tests/support/link_doubles.h"
#include "tests/native/gate_fixture.h"

namespace serial {
namespace {

using elements::link;
using elements::readLink;
using elements::TData;
using Op = FakeSerialDevice::Op;
using Lines = std::vector<std::string>;

// The scheme's line format as the fake writes it: 19200 baud, no parity, 8 data bits, 1 stop bit,
// no flow control.
constexpr const char* kSchemeFormat = "19200 N 8 1 none";

using testsupport::AnsweringLink;
using testsupport::FakeTimers;
using testsupport::UseTimers;
using testsupport::WrittenCounts;

// Stands in for the scheme's road of the element's own stop: the stop command back into
// writeText, as a release does.
struct Road {
  THICOM* com = nullptr;
  bool writes = true;
  int fired = 0;
  std::vector<bool> nullValue;
  void take(TData& v, std::uint16_t) {
    ++fired;
    nullValue.push_back(v.isNull());
    if (!writes) return;
    TData stop = TData::fromStr("5\n");
    com->writeText(stop, 3);
  }
};

// The three calls of a successful open and configure with the scheme's settings.
Lines openLog(int port, int handle, const std::string& format = kSchemeFormat) {
  std::string h = std::to_string(handle);
  return {"open " + std::to_string(port) + " -> " + h, "format " + h + " " + format,
          "setTimeouts " + h};
}

Lines operator+(Lines a, const Lines& b) {
  a.insert(a.end(), b.begin(), b.end());
  return a;
}

// Public members: the tables below reach the fixture from plain lambdas.
class ComTest : public elements::OpenGateTest {
 public:
  void SetUp() override {
    OpenGateTest::SetUp();
    configure();
  }
  void TearDown() override {
    letGo();
    OpenGateTest::TearDown();
  }

  // A fresh device and a fresh element, for the next row of a table.
  void restart() {
    letGo();
    fake = FakeSerialDevice();
    reports = WrittenCounts();
    portList = AnsweringLink();
    configure();
  }

  // The operator picks entry `port` in the list.
  void choose(std::int32_t port) {
    portList.value = TData::fromInt(port);
    TData selected = TData::fromInt(port);
    com->reopenPort(selected, 0);
  }
  void send(std::string_view text) {
    TData v = TData::fromStr(text);
    com->writeText(v, 3);
  }
  Lines logSince(std::size_t from) const {
    Lines all = fake.log();
    return Lines(all.begin() + static_cast<std::ptrdiff_t>(from), all.end());
  }
  // The texts written since call `from`, in order.
  Lines writesSince(std::size_t from) const {
    Lines texts;
    for (std::size_t i = from; i < fake.calls.size(); ++i)
      if (fake.calls[i].op == Op::Write) texts.push_back(fake.calls[i].text);
    return texts;
  }
  // The texts written on the handle that the last open made.
  Lines writesOnLastOpen() const {
    std::size_t at = 0;
    for (std::size_t i = 0; i < fake.calls.size(); ++i)
      if (fake.calls[i].op == Op::Open) at = i;
    return writesSince(at);
  }
  std::vector<std::int32_t> portsLeftMoving() const {
    std::vector<std::int32_t> ports(THICOM::kMaxPortsLeftMoving + 1);
    ports.resize(com->portsLeftMoving(ports));
    return ports;
  }
  void stall() { fake.failWrite = true; }
  void free() { fake.failWrite = false; }

  FakeSerialDevice fake;
  AnsweringLink portList;
  WrittenCounts reports;
  std::optional<THICOM> com;

 private:
  // As the scheme sets ComPort up; writtenLink is connected here to see the reports.
  void configure() {
    com.emplace(fake);
    panel::applyComPortSettings(*com);
    com->portReadLink = readLink<&AnsweringLink::answer>(portList, 2);
    com->writtenLink = link<&WrittenCounts::take>(reports, 0);
  }
  void letGo() {
    com.reset();
    EXPECT_THAT(fake.misuse, ::testing::IsEmpty());
    EXPECT_EQ(fake.heldCount(), 0u) << "a port was left open";
  }
};

TEST(ComConstruction, LeavesSettingsZeroLinksEmptyAndThePortClosed) {
  FakeSerialDevice fake;
  {
    THICOM com(fake);
    EXPECT_FALSE(com.isOpen());
    EXPECT_EQ(com.portHandle.get(), kInvalidHandle);
    EXPECT_EQ(com.fallbackPortIndex, 0);
    EXPECT_EQ(com.defaultBaudRate, 0);
    EXPECT_EQ(com.parityIndex, 0);
    EXPECT_EQ(com.timeoutMs, 0u);
    EXPECT_FALSE(com.writtenLink.connected());
    EXPECT_FALSE(com.baudReadLink.connected());
    EXPECT_FALSE(com.portReadLink.connected());
  }
  EXPECT_THAT(fake.log(), ::testing::IsEmpty());
}

TEST_F(ComTest, FailureTable) {
  struct Case {
    const char* name;
    bool FakeSerialDevice::*fail;
    bool open;
    Lines log;
    ComStep failedStep;  // what lastFailure names afterwards
  };
  const Case cases[] = {
      {"no failure", nullptr, true, openLog(3, 1), ComStep::NoFailure},
      {"open fails", &FakeSerialDevice::failOpen, false, {"open 3 -> fail"}, ComStep::Open},
      {"reading the settings fails: not fatal, the format is still applied",
       &FakeSerialDevice::failReadState, true, openLog(3, 1), ComStep::GetState},
      {"the format cannot be built", &FakeSerialDevice::failBuild, false,
       Lines{"open 3 -> 1", std::string("format 1 ") + kSchemeFormat, "close 1"},
       ComStep::BuildSettings},
      {"the format is not applied: no time-outs", &FakeSerialDevice::failApply, false,
       Lines{"open 3 -> 1", std::string("format 1 ") + kSchemeFormat, "close 1"},
       ComStep::SetState},
      {"setTimeouts fails", &FakeSerialDevice::failSetTimeouts, false,
       openLog(3, 1) + Lines{"close 1"}, ComStep::SetTimeouts},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    restart();
    if (c.fail) fake.*c.fail = true;

    choose(3);
    EXPECT_EQ(com->isOpen(), c.open);
    // The reason is kept, with the device's own result, for tests and a debugger.
    EXPECT_EQ(com->lastFailure().step, c.failedStep);
    EXPECT_EQ(com->lastFailure().result,
              c.failedStep == ComStep::NoFailure ? DeviceResult::success() : fake.failure);
    EXPECT_EQ(fake.log(), c.log);

    // Open: the command goes out and is reported. Closed: dropped without a trace.
    std::size_t before = fake.calls.size();
    send("1\n");
    EXPECT_EQ(logSince(before), c.open ? Lines{"write 1 1\n"} : Lines{});
    EXPECT_EQ(reports.seen, c.open ? std::vector<std::int32_t>{2} : std::vector<std::int32_t>{});
    send("5\n");  // leave the chassis stopped, so that teardown adds no stop of its own
  }
}

// The device is asked for the port by its number, one and two digits alike; a number below 1
// (the list's first entry, "ПОРТ НЕ ОПРЕДЕЛЁН") names no port, and no device is asked at all.
TEST_F(ComTest, ThePortAskedForIsTheNumberAndBelowOneThereIsNone) {
  struct Case {
    std::int32_t port;
    bool asked;
  };
  const Case cases[] = {
      {1, true},   {3, true},  {12, true},  {20, true},
      {256, true}, {0, false}, {-7, false}, {std::numeric_limits<std::int32_t>::min(), false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.port);
    restart();
    choose(c.port);
    EXPECT_EQ(fake.opens(),
              c.asked ? std::vector<std::int32_t>{c.port} : std::vector<std::int32_t>{});
    EXPECT_EQ(com->isOpen(), c.asked);
    EXPECT_EQ(com->lastFailure().step, c.asked ? ComStep::NoFailure : ComStep::NoPort);
    EXPECT_EQ(com->reason(), c.asked ? "" : "порт не выбран: выберите его в списке");
  }
}

TEST_F(ComTest, TheLineFormatIsTheBaudAndParityOfTheSettingsWith8N1AndNoFlowControl) {
  struct Case {
    std::int32_t baud;
    std::int32_t parityIndex;
    LineFormat format;
  };
  const Case cases[] = {
      {19200, 0, {19200, Parity::Off, 8, StopBits::One, FlowControl::Off}},
      {9600, 1, {9600, Parity::Odd, 8, StopBits::One, FlowControl::Off}},
      {115200, 2, {115200, Parity::Even, 8, StopBits::One, FlowControl::Off}},
      {300, 3, {300, Parity::Mark, 8, StopBits::One, FlowControl::Off}},
      // Passed on as it is: whether a speed can be set is the device's to say.
      {-5, 4, {-5, Parity::Space, 8, StopBits::One, FlowControl::Off}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.baud);
    com->defaultBaudRate = c.baud;
    com->parityIndex = c.parityIndex;
    choose(3);
    auto formats = fake.callsOf(Op::SetLineFormat);
    ASSERT_FALSE(formats.empty());
    EXPECT_EQ(formats.back().format, c.format);
    EXPECT_EQ(formats.back().handle, com->portHandle.get());
  }
  // The scheme's own settings: 19200 baud, no parity, 8 data bits, 1 stop bit.
  EXPECT_EQ(FakeSerialDevice::formatText(fake.callsOf(Op::SetLineFormat).front().format),
            kSchemeFormat);
}

TEST_F(ComTest, AllFiveTimeoutsAreTimeoutMs) {
  for (std::uint32_t ms : {10u, 0u, 1u, 4294967295u}) {
    SCOPED_TRACE(ms);
    com->timeoutMs = ms;
    choose(3);
    auto set = fake.callsOf(Op::SetTimeouts);
    ASSERT_FALSE(set.empty());
    EXPECT_EQ(set.back().timeouts, (Timeouts{ms, ms, ms, ms, ms}));
    EXPECT_EQ(set.back().handle, com->portHandle.get());
  }
}

TEST_F(ComTest, ParityIndexOutsideNoemsLeavesThePortClosed) {
  for (std::int32_t parity : {5, -1, 1000, std::numeric_limits<std::int32_t>::min()}) {
    SCOPED_TRACE(parity);
    com->parityIndex = 0;
    choose(3);
    ASSERT_TRUE(com->isOpen());
    DeviceHandle held = com->portHandle.get();
    com->parityIndex = parity;
    std::size_t before = fake.calls.size();
    choose(3);
    // The old port is still let go of; no device is opened with a made-up line format.
    EXPECT_EQ(logSince(before), Lines{"close " + std::to_string(held)});
    EXPECT_FALSE(com->isOpen());
    EXPECT_EQ(com->lastFailure().step, ComStep::Parity);
    EXPECT_EQ(com->lastFailure().result, DeviceResult::failure(DeviceStatus::Rejected, 0));
  }
}

// "Why is the port closed?" has an answer: no such device, or one held elsewhere. The next
// reopen starts with a clean slate.
TEST_F(ComTest, AFailedOpenKeepsItsReason) {
  fake.absentPorts.insert(7);
  choose(7);
  EXPECT_FALSE(com->isOpen());
  EXPECT_EQ(com->lastFailure().step, ComStep::Open);
  EXPECT_EQ(com->lastFailure().result.status, DeviceStatus::NotFound);
  EXPECT_EQ(com->lastFailure().result.osError, 2u);

  THICOM other(fake);
  other.fallbackPortIndex = 2;  // COM 3
  TData none;
  other.reopenPort(none, 0);
  ASSERT_TRUE(other.isOpen());
  choose(3);
  EXPECT_FALSE(com->isOpen());
  EXPECT_EQ(com->lastFailure().step, ComStep::Open);
  EXPECT_EQ(com->lastFailure().result.status, DeviceStatus::Busy);
  EXPECT_EQ(com->lastFailure().result.osError, 32u);

  other.portHandle.reset();
  choose(3);
  EXPECT_TRUE(com->isOpen());
  EXPECT_EQ(com->lastFailure().step, ComStep::NoFailure);
}

TEST_F(ComTest, EveryReopenClosesFirst) {
  struct Case {
    const char* name;
    std::int32_t first, second;
    std::vector<std::int32_t> absent;
    Lines log;
    bool open;
  };
  const Case cases[] = {
      {"same port again", 3, 3, {}, openLog(3, 1) + Lines{"close 1"} + openLog(3, 2), true},
      {"another port", 3, 12, {}, openLog(3, 1) + Lines{"close 1"} + openLog(12, 2), true},
      {"new port cannot be opened",
       3,
       7,
       {7},
       openLog(3, 1) + Lines{"close 1", "open 7 -> fail"},
       false},
      {"the no-port entry: closed, and no device asked",
       3,
       0,
       {},
       openLog(3, 1) + Lines{"close 1"},
       false},
      {"from Closed nothing to close", 7, 3, {7}, Lines{"open 7 -> fail"} + openLog(3, 1), true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    restart();
    fake.absentPorts.insert(c.absent.begin(), c.absent.end());
    choose(c.first);
    choose(c.second);
    EXPECT_EQ(fake.log(), c.log);
    EXPECT_EQ(com->isOpen(), c.open);
  }
}

TEST_F(ComTest, WrittenLinkReportsWhatTheDeviceTook) {
  struct Case {
    const char* name;
    TData value;
    bool failWrite;
    std::optional<std::uint32_t> reported;
    std::string bytes;  // what reaches the device
    std::int32_t fired;
  };
  const Case cases[] = {
      {"a command", TData::fromStr("1\n"), false, {}, "1\n", 2},
      {"empty text: a zero-byte write", TData::fromStr(""), false, {}, "", 0},
      {"null: a zero-byte write", TData{}, false, {}, "", 0},
      {"integer in decimal", TData::fromInt(-42), false, {}, "-42", 3},
      {"real in its text form", TData::fromReal(2.5), false, {}, "2.5", 3},
      {"bytes after a zero byte",
       TData::fromStr(std::string("a\0b", 3)),
       false,
       {},
       std::string("a\0b", 3),
       3},
      {"failed write reports 0", TData::fromStr("1\n"), true, {}, "1\n", 0},
      {"short write reports the count", TData::fromStr("1\n"), false, 1u, "1\n", 1},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    restart();
    choose(3);
    fake.failWrite = c.failWrite;
    fake.reportedWritten = c.reported;
    std::size_t before = fake.calls.size();
    TData v = c.value;
    com->writeText(v, 3);
    EXPECT_EQ(logSince(before), Lines{"write 1 " + c.bytes});
    EXPECT_EQ(reports.seen, std::vector<std::int32_t>{c.fired});
    bool whole = !c.failWrite && (!c.reported || *c.reported == c.bytes.size());
    EXPECT_EQ(com->lastFailure().step, whole ? ComStep::NoFailure : ComStep::Write);
    EXPECT_EQ(com->lastFailure().result.ok(), !c.failWrite);
    // The port stays open whatever the write did; the next command goes to the same handle.
    EXPECT_TRUE(com->isOpen());
    send("5\n");
    EXPECT_EQ(fake.log().back(), "write 1 5\n");
  }
}

TEST_F(ComTest, NothingIsWrittenOrReportedWhileClosed) {
  struct Case {
    const char* name;
    void (*reachClosed)(ComTest&);
  };
  const Case cases[] = {
      {"no entry chosen yet", [](ComTest&) {}},
      {"open failed",
       [](ComTest& t) {
         t.fake.failOpen = true;
         t.choose(3);
       }},
      {"configure failed",
       [](ComTest& t) {
         t.fake.failApply = true;
         t.choose(3);
       }},
      {"the no-port entry after an open port",
       [](ComTest& t) {
         t.choose(3);
         t.choose(0);
       }},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    restart();
    c.reachClosed(*this);
    ASSERT_FALSE(com->isOpen());
    std::size_t before = fake.calls.size();
    send("1\n");
    send("5\n");
    com->stopIfMoving();
    EXPECT_THAT(logSince(before), ::testing::IsEmpty());
    EXPECT_THAT(reports.seen, ::testing::IsEmpty());
  }
}

// A fault or a signal may interrupt the element right after a command's bytes went out, before
// the element has noted what it wrote: the stop made from there must still go out.
TEST_F(ComTest, AStopAskedForRightAfterACommandWentOutIsWrittenBeforeTheElementNotedIt) {
  struct Case {
    const char* name;
    Lines before;  // written before the interrupted command
  };
  const Case cases[] = {
      {"the first command on the port", {}},
      {"a command after a stop", {"1\n", "5\n"}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    restart();
    choose(3);
    for (const std::string& text : c.before)
      send(text);
    std::size_t before = fake.calls.size();
    fake.afterWrite = [this] { com->stopIfMoving(); };
    send("2\n");
    EXPECT_EQ(writesSince(before), (Lines{"2\n", "5\n"}));
  }
}

TEST_F(ComTest, DestructionClosesAnOpenPortOnceAndAClosedOneNotAtAll) {
  struct Case {
    const char* name;
    std::vector<std::int32_t> choices;  // port 9 cannot be opened
    Lines closesAtDestruction;
  };
  const Case cases[] = {
      {"open", {3}, {"close 1"}},
      {"reopened", {3, 3}, {"close 2"}},
      {"never opened", {}, {}},
      {"closed by a failed reopen", {3, 9}, {}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    restart();
    fake.absentPorts.insert(9);
    for (std::int32_t port : c.choices)
      choose(port);
    std::size_t before = fake.calls.size();
    com.reset();
    EXPECT_EQ(logSince(before), c.closesAtDestruction);
    EXPECT_EQ(fake.heldCount(), 0u);
  }
}

TEST_F(ComTest, ReadRuleForPortAndBaud) {
  // How a read link is set up: not connected, connected but silent, or answering a value.
  struct Source {
    bool connected;
    std::optional<TData> answer;
  };
  const Source unconnected{false, std::nullopt};
  const Source silent{true, std::nullopt};
  auto answers = [](TData v) { return Source{true, std::move(v)}; };
  struct Case {
    const char* name;
    Source portSource;
    std::uint8_t fallbackPortIndex;
    Source baudSource;
    std::int32_t defaultBaudRate;
    TData incoming;
    std::int32_t port;
    std::int32_t baud;
  };
  const TData none;
  const Case cases[] = {
      {"scheme: the list's answer, not the selection value", answers(TData::fromInt(3)), 4,
       unconnected, 19200, TData::fromInt(7), 3, 19200},
      {"text answer", answers(TData::fromStr("12")), 4, unconnected, 19200, none, 12, 19200},
      {"real answer rounds half to even", answers(TData::fromReal(2.5)), 4, unconnected, 19200,
       none, 2, 19200},
      {"silent list: fallback index plus one", silent, 4, unconnected, 19200, TData::fromInt(7), 5,
       19200},
      {"unconnected, index 0: port 1", unconnected, 0, unconnected, 19200, none, 1, 19200},
      {"unconnected, index 255: port 256", unconnected, 255, unconnected, 19200, none, 256, 19200},
      {"baud answer beats the default", answers(TData::fromInt(3)), 4,
       answers(TData::fromInt(9600)), 19200, none, 3, 9600},
      {"silent baud: the default", answers(TData::fromInt(3)), 4, silent, 19200, none, 3, 19200},
      {"no default: the incoming value", answers(TData::fromInt(3)), 4, unconnected, 0,
       TData::fromStr("4800"), 3, 4800},
      {"no default, silent baud, no value: 0", answers(TData::fromInt(3)), 4, silent, 0, none, 3,
       0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    FakeSerialDevice device;
    AnsweringLink portTarget{c.portSource.answer, {}, {}};
    AnsweringLink baudTarget{c.baudSource.answer, {}, {}};
    {
      THICOM element(device);
      element.fallbackPortIndex = c.fallbackPortIndex;
      element.defaultBaudRate = c.defaultBaudRate;
      if (c.portSource.connected)
        element.portReadLink = readLink<&AnsweringLink::answer>(portTarget, 2);
      if (c.baudSource.connected)
        element.baudReadLink = readLink<&AnsweringLink::answer>(baudTarget, 9);
      TData v = c.incoming;
      element.reopenPort(v, 0);
      EXPECT_EQ(device.callsOf(Op::Open).at(0).port, c.port);
      EXPECT_EQ(device.callsOf(Op::SetLineFormat).at(0).format,
                (LineFormat{c.baud, Parity::Off, 8, StopBits::One, FlowControl::Off}));
    }
    // A connected link is asked once, with a fresh null value and its own index.
    using Indexes = std::vector<std::uint16_t>;
    EXPECT_EQ(portTarget.indexes, c.portSource.connected ? Indexes{2} : Indexes{});
    EXPECT_EQ(baudTarget.indexes, c.baudSource.connected ? Indexes{9} : Indexes{});
    EXPECT_THAT(portTarget.askedWithNull, ::testing::Each(true));
    EXPECT_THAT(baudTarget.askedWithNull, ::testing::Each(true));
    EXPECT_THAT(device.misuse, ::testing::IsEmpty());
  }
}

// The chassis runs its last command until it is told "5\n": the element sends that stop before
// it lets go of a port it left moving, and only then.
TEST_F(ComTest, StopsAMovingChassisBeforeLettingGo) {
  enum class Trigger { Reopen, Destroy, StopIfMoving };
  struct State {
    const char* name;
    void (*reach)(ComTest&);
    bool stops;
  };
  const State states[] = {
      {"moving",
       [](ComTest& t) {
         t.choose(3);
         t.send("1\n");
       },
       true},
      {"stopped",
       [](ComTest& t) {
         t.choose(3);
         t.send("1\n");
         t.send("5\n");
       },
       false},
      {"no command yet", [](ComTest& t) { t.choose(3); }, false},
      {"moving, last write failed",
       [](ComTest& t) {
         t.choose(3);
         t.fake.failWrite = true;
         t.send("2\n");
         t.fake.failWrite = false;  // the line recovers; the stop at letting go gets through
       },
       true},
      {"moving, then an empty text",
       [](ComTest& t) {
         t.choose(3);
         t.send("1\n");
         t.send("");
       },
       true},
      {"stopped, then an empty text",
       [](ComTest& t) {
         t.choose(3);
         t.send("1\n");
         t.send("5\n");
         t.send("");
       },
       false},
      {"only an empty text",
       [](ComTest& t) {
         t.choose(3);
         t.send("");
       },
       false},
      {"stop already sent",
       [](ComTest& t) {
         t.choose(3);
         t.send("3\n");
         t.com->stopIfMoving();
       },
       false},
      {"moving, then reopened: the new handle has no command",
       [](ComTest& t) {
         t.choose(3);
         t.send("4\n");
         t.choose(3);
       },
       false},
      {"closed after moving",
       [](ComTest& t) {
         t.choose(3);
         t.send("6\n");
         t.fake.absentPorts.insert(9);
         t.choose(9);
       },
       false},
  };
  for (Trigger trigger : {Trigger::Reopen, Trigger::Destroy, Trigger::StopIfMoving}) {
    for (const State& s : states) {
      SCOPED_TRACE(std::string(s.name) + " / trigger " + std::to_string(static_cast<int>(trigger)));
      TearDown();
      fake = FakeSerialDevice();
      reports = WrittenCounts();
      SetUp();
      s.reach(*this);
      DeviceHandle held = com->portHandle.get();
      std::size_t reported = reports.seen.size();
      std::size_t before = fake.calls.size();

      if (trigger == Trigger::Reopen) choose(3);
      if (trigger == Trigger::Destroy) com.reset();
      if (trigger == Trigger::StopIfMoving) com->stopIfMoving();

      Lines after = logSince(before);
      Lines writes;
      for (const std::string& line : after)
        if (line.starts_with("write")) writes.push_back(line);
      const std::string stop = "write " + std::to_string(held) + " 5\n";
      EXPECT_EQ(writes, s.stops ? Lines{stop} : Lines{});
      if (s.stops && trigger != Trigger::StopIfMoving) {
        // The stop goes out on the old handle, before that handle is closed.
        auto closed = std::find(after.begin(), after.end(), "close " + std::to_string(held));
        ASSERT_NE(closed, after.end());
        EXPECT_LT(std::find(after.begin(), after.end(), stop), closed);
      }
      EXPECT_EQ(reports.seen.size(), reported) << "the stop is not reported on writtenLink";
      if (trigger == Trigger::StopIfMoving) {
        EXPECT_EQ(com->isOpen(), held != kInvalidHandle);
        // Once stopped, letting go writes nothing more.
        std::size_t stopped = fake.calls.size();
        com->stopIfMoving();
        com.reset();
        EXPECT_THAT(logSince(stopped),
                    ::testing::Each(::testing::Not(::testing::StartsWith("write"))));
      }
    }
  }
}

// A stop counts only when it went out whole. Each way of letting go of the port makes one
// attempt at the stop when the last command tried there was anything else; none otherwise.
TEST_F(ComTest, RetryRuleTable) {
  enum class LetGo { AnotherEntry, Hook, Direct, Destruction };
  const struct {
    LetGo way;
    const char* name;
  } ways[] = {{LetGo::AnotherEntry, "another entry chosen"},
              {LetGo::Hook, "close accepted or session ending (the window's hook)"},
              {LetGo::Direct, "runtime error (straight to the port)"},
              {LetGo::Destruction, "destruction"}};
  struct History {
    const char* name;
    void (*run)(ComTest&);
    bool stopsAtLettingGo;
  };
  const History histories[] = {
      {"nothing tried yet", [](ComTest&) {}, false},
      {"press and stop went out",
       [](ComTest& t) {
         t.send("1\n");
         t.send("5\n");
       },
       false},
      {"failed stop",
       [](ComTest& t) {
         t.send("1\n");
         t.fake.failWrite = true;
         t.send("5\n");
       },
       true},
      {"stop timed out part way (one byte of two)",
       [](ComTest& t) {
         t.send("2\n");
         t.fake.reportedWritten = 1u;
         t.send("5\n");
       },
       true},
      {"stop reported failed although the driver gave a full count",
       [](ComTest& t) {
         t.fake.failWrite = true;
         t.send("5\n");
       },
       true},
      {"failed press",
       [](ComTest& t) {
         t.fake.failWrite = true;
         t.send("3\n");
       },
       true},
      {"partial press",
       [](ComTest& t) {
         t.fake.reportedWritten = 1u;
         t.send("4\n");
       },
       true},
      {"failed stop, then an empty text",
       [](ComTest& t) {
         t.send("1\n");
         t.fake.failWrite = true;
         t.send("5\n");
         t.fake.failWrite = false;
         t.send("");
       },
       true},
      {"failed stop, then a press and a stop that went out",
       [](ComTest& t) {
         t.fake.failWrite = true;
         t.send("5\n");
         t.fake.failWrite = false;
         t.send("6\n");
         t.send("5\n");
       },
       false},
      {"pressed, then a stop of other bytes",
       [](ComTest& t) {
         t.send("1\n");
         t.send("5");
       },
       true},
  };
  for (const auto& w : ways) {
    for (const History& h : histories) {
      for (bool lineRecovers : {true, false}) {
        SCOPED_TRACE(std::string(w.name) + " / " + h.name +
                     (lineRecovers ? " / the line recovers" : " / the line stays dead"));
        restart();
        choose(3);
        h.run(*this);
        EXPECT_EQ(com->knownStopped(), !h.stopsAtLettingGo);
        fake.failWrite = !lineRecovers;
        fake.reportedWritten.reset();
        std::size_t reported = reports.seen.size();
        std::size_t before = fake.calls.size();
        switch (w.way) {
          case LetGo::AnotherEntry:
            choose(4);
            break;
          case LetGo::Hook:
            com->stopBeforeLettingGo();
            break;
          case LetGo::Direct:
            com->stopIfMoving();
            break;
          case LetGo::Destruction:
            com.reset();
            break;
        }
        Lines got = logSince(before);
        Lines writes;
        for (const std::string& line : got)
          if (line.starts_with("write")) writes.push_back(line);
        // One attempt, on the old handle, whether it gets through or not.
        EXPECT_EQ(writes, h.stopsAtLettingGo ? Lines{"write 1 5\n"} : Lines{});
        if (h.stopsAtLettingGo && w.way != LetGo::Hook && w.way != LetGo::Direct) {
          auto closed = std::find(got.begin(), got.end(), "close 1");
          ASSERT_NE(closed, got.end());
          EXPECT_LT(std::find(got.begin(), got.end(), "write 1 5\n"), closed);
        }
        // The element's own stop is no command of the scheme: writtenLink stays quiet.
        EXPECT_EQ(reports.seen.size(), reported);
        if (w.way == LetGo::Hook || w.way == LetGo::Direct) {
          // The port is still held. A stop that went out ends the matter; one that did not is
          // tried once more at the next letting go, and only once.
          EXPECT_TRUE(com->isOpen());
          EXPECT_EQ(com->knownStopped(), !h.stopsAtLettingGo || lineRecovers);
          std::size_t second = fake.calls.size();
          com.reset();
          Lines again;
          for (const std::string& line : logSince(second))
            if (line.starts_with("write")) again.push_back(line);
          EXPECT_EQ(again, h.stopsAtLettingGo && !lineRecovers ? Lines{"write 1 5\n"} : Lines{});
        }
        fake.failWrite = false;
      }
    }
  }
}

// While the panel keeps running, the stop before letting go takes the road of every other
// command (onStopNeeded); the element writes it itself only when that road brought no write.
TEST_F(ComTest, StopBeforeLettingGoTakesTheRoadWhenThereIsOne) {
  struct Case {
    const char* name;
    bool linked;
    bool roadWrites;
    bool gateOpen;
    int fired;
    std::vector<std::int32_t> reportedByTheRoad;
  };
  const Case cases[] = {
      {"the road writes: reported like any command", true, true, true, 1, {2}},
      {"linked to something that writes nothing: written directly", true, false, true, 1, {}},
      {"no link: written directly", false, true, true, 0, {}},
      {"gate closed: written directly", true, true, false, 0, {}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    restart();
    Road road{&*com, c.roadWrites, 0, {}};
    if (c.linked) com->onStopNeeded = link<&Road::take>(road, 1);
    choose(3);
    send("1\n");
    std::size_t reported = reports.seen.size();
    std::size_t before = fake.calls.size();
    if (!c.gateOpen) elements::runtime().closeGate();
    choose(5);
    elements::runtime().openGate();
    EXPECT_EQ(road.fired, c.fired);
    EXPECT_THAT(road.nullValue, ::testing::Each(true));
    // Exactly one stop, on the old handle, before it is closed; then the new port opens.
    Lines got = logSince(before);
    ASSERT_GE(got.size(), 2u);
    EXPECT_EQ(got[0], "write 1 5\n");
    EXPECT_EQ(got[1], "close 1");
    EXPECT_EQ(std::count(got.begin(), got.end(), "write 1 5\n"), 1);
    EXPECT_EQ(std::vector<std::int32_t>(
                  reports.seen.begin() + static_cast<std::ptrdiff_t>(reported), reports.seen.end()),
              c.reportedByTheRoad);
    // Stopped: the next letting go sends nothing more.
    std::size_t after = fake.calls.size();
    com->stopBeforeLettingGo();
    EXPECT_EQ(fake.calls.size(), after);
    EXPECT_EQ(road.fired, c.fired);
  }
}

// COM 3 left owing a stop: a press, then the release's stop and the let-go's both lost; COM 4
// open, the line free again.
void owe(ComTest& t) {
  t.choose(3);
  t.send("1\n");
  t.stall();
  t.send("5\n");
  t.choose(4);
  t.free();
}

// A stop that did not go out is owed to the port by its number, for the life of the element:
// when that port is opened again, the stop is written right after the open, before anything
// else, and it counts only when it goes out whole.
TEST_F(ComTest, AStopOwedIsSentWhenItsPortOpensAgain) {
  struct Case {
    const char* name;
    void (*run)(ComTest&);
    Lines onTheLastOpen;  // what the last handle got, the operator's "3\n" after the run included
    std::vector<std::int32_t> leftMovingBeforeTheCommand;
  };
  const Case cases[] = {
      {"stalled, switched away, back",
       [](ComTest& t) {
         owe(t);
         t.choose(3);
       },
       {"5\n", "3\n"},
       {}},
      {"back while still stalled, away, then back once the line is free",
       [](ComTest& t) {
         owe(t);
         t.stall();
         t.choose(3);  // the stop is tried at once and lost again
         t.choose(4);
         t.free();
         t.choose(3);
       },
       {"5\n", "3\n"},
       {}},
      {"back twice: the stop went out on the first visit",
       [](ComTest& t) {
         owe(t);
         t.choose(3);
         t.choose(4);
         t.choose(3);
       },
       {"3\n"},
       {}},
      {"other ports in between",
       [](ComTest& t) {
         owe(t);
         t.choose(5);
         t.choose(12);
         t.choose(3);
       },
       {"5\n", "3\n"},
       {}},
      {"a failed open in between keeps the debt",
       [](ComTest& t) {
         owe(t);
         t.fake.absentPorts.insert(3);
         t.choose(3);
         t.fake.absentPorts.clear();
         t.choose(3);
       },
       {"5\n", "3\n"},
       {}},
      {"never stalled",
       [](ComTest& t) {
         t.choose(3);
         t.send("1\n");
         t.send("5\n");
         t.choose(4);
         t.choose(3);
       },
       {"3\n"},
       {}},
      {"held while switched away, the let-go's stop went out",
       [](ComTest& t) {
         t.choose(3);
         t.send("1\n");
         t.choose(4);
         t.choose(3);
       },
       {"3\n"},
       {}},
      {"held while switched away, the let-go's stop lost",
       [](ComTest& t) {
         t.choose(3);
         t.send("1\n");
         t.stall();
         t.choose(4);
         t.free();
         t.choose(3);
       },
       {"5\n", "3\n"},
       {}},
      {"back while the line is still stalled: still owed, and first before the command",
       [](ComTest& t) {
         owe(t);
         t.stall();
         t.choose(3);
         t.free();
       },
       {"5\n", "5\n", "3\n"},
       {3}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    restart();
    c.run(*this);
    EXPECT_EQ(portsLeftMoving(), c.leftMovingBeforeTheCommand);
    send("3\n");
    EXPECT_EQ(writesOnLastOpen(), c.onTheLastOpen);
    send("5\n");
    EXPECT_FALSE(com->leftMoving());
  }
}

// What an ending needs to know: which ports may still have a moving chassis.
TEST_F(ComTest, PortsLeftMovingNameTheOpenPortFirstThenThoseLetGo) {
  choose(3);
  EXPECT_FALSE(com->leftMoving());
  send("1\n");
  EXPECT_EQ(portsLeftMoving(), (std::vector<std::int32_t>{3}));
  stall();
  choose(7);  // the let-go's stop on COM 3 is lost
  EXPECT_EQ(portsLeftMoving(), (std::vector<std::int32_t>{3}));
  free();
  send("2\n");
  stall();
  choose(12);  // and COM 7's
  free();
  send("4\n");
  EXPECT_EQ(portsLeftMoving(), (std::vector<std::int32_t>{12, 3, 7}));
  send("5\n");
  EXPECT_EQ(portsLeftMoving(), (std::vector<std::int32_t>{3, 7}));
  EXPECT_TRUE(com->leftMoving());
  choose(7);
  choose(3);
  EXPECT_EQ(portsLeftMoving(), std::vector<std::int32_t>{});
  EXPECT_FALSE(com->leftMoving());
}

// While the open port owes a stop, it is tried again on the kit's timer until it goes out whole;
// then the timer goes. Nothing runs while nothing is owed.
TEST_F(ComTest, AnOwedStopIsRetriedOnATimerUntilItGoesOut) {
  struct Case {
    const char* name;
    bool road;  // the scheme's road linked: the retry is reported like any command
    void (*loseTheStop)(ComTest&);
  };
  const Case cases[] = {
      {"failed stop, straight to the port", false, [](ComTest& t) { t.stall(); }},
      {"failed stop, along the road", true, [](ComTest& t) { t.stall(); }},
      {"stop taken in part", false, [](ComTest& t) { t.fake.reportedWritten = 1u; }},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    restart();
    FakeTimers timers;
    UseTimers use(timers);
    Road road{&*com, true, 0, {}};
    if (c.road) com->onStopNeeded = link<&Road::take>(road, 1);
    choose(3);
    send("1\n");
    send("5\n");
    send("6\n");
    EXPECT_EQ(timers.started, 0u) << "a timer while nothing is owed";

    c.loseTheStop(*this);
    send("5\n");
    ASSERT_EQ(timers.running.size(), 1u);
    EXPECT_EQ(timers.running.begin()->second.ms, THICOM::kRetryMs);
    EXPECT_TRUE(com->stopOwed());

    // Still lost: one try a tick, the timer stays.
    for (int i = 0; i < 3; ++i) {
      std::size_t before = fake.calls.size();
      timers.tickAll();
      EXPECT_EQ(writesSince(before), Lines{"5\n"});
      EXPECT_EQ(timers.running.size(), 1u);
    }
    // The line recovers: the next tick's stop goes out whole and the timer goes.
    free();
    fake.reportedWritten.reset();
    std::size_t reported = reports.seen.size();
    std::size_t before = fake.calls.size();
    timers.tickAll();
    EXPECT_EQ(writesSince(before), Lines{"5\n"});
    EXPECT_TRUE(timers.running.empty());
    EXPECT_FALSE(com->stopOwed());
    EXPECT_TRUE(com->knownStopped());
    EXPECT_EQ(reports.seen.size() - reported, c.road ? 1u : 0u);
    EXPECT_EQ(timers.started, 1u);
    EXPECT_THAT(timers.misuse, ::testing::IsEmpty());
  }
}

// The operator's next command while a stop is owed goes out after that stop; a release is that
// stop itself. Either way the command ends the debt: the operator has the chassis again.
TEST_F(ComTest, TheNextCommandGoesAfterAnOwedStop) {
  struct Case {
    const char* name;
    const char* command;
    bool lineRecovers;
    Lines writes;
    std::vector<std::int32_t> reported;
    bool timerAfter;
  };
  const Case cases[] = {
      {"a press, the line recovered", "1\n", true, {"5\n", "1\n"}, {2}, false},
      {"a press, the line still stalled", "1\n", false, {"5\n", "1\n"}, {0}, false},
      {"a release, the line recovered", "5\n", true, {"5\n"}, {2}, false},
      {"a release, the line still stalled", "5\n", false, {"5\n"}, {0}, true},
      {"an empty text changes nothing", "", false, {""}, {0}, true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    restart();
    FakeTimers timers;
    UseTimers use(timers);
    choose(3);
    send("2\n");
    stall();
    send("5\n");
    if (c.lineRecovers) free();
    std::size_t reported = reports.seen.size();
    std::size_t before = fake.calls.size();
    send(c.command);
    EXPECT_EQ(writesSince(before), c.writes);
    EXPECT_EQ(std::vector<std::int32_t>(
                  reports.seen.begin() + static_cast<std::ptrdiff_t>(reported), reports.seen.end()),
              c.reported);
    EXPECT_EQ(!timers.running.empty(), c.timerAfter);
    free();
    send("5\n");
    EXPECT_TRUE(timers.running.empty());
  }
}

// The timer belongs to the open port: letting go of it, or of the element, ends the timer.
TEST_F(ComTest, TheRetryTimerEndsWithThePort) {
  enum class LetGo { AnotherEntry, PortNotDefined, Destruction };
  for (LetGo way : {LetGo::AnotherEntry, LetGo::PortNotDefined, LetGo::Destruction}) {
    SCOPED_TRACE(static_cast<int>(way));
    restart();
    FakeTimers timers;
    {
      UseTimers use(timers);
      choose(3);
      send("1\n");
      stall();
      send("5\n");
      ASSERT_EQ(timers.running.size(), 1u);
      if (way == LetGo::AnotherEntry) choose(4);
      if (way == LetGo::PortNotDefined) choose(0);
      if (way == LetGo::Destruction) com.reset();
      EXPECT_TRUE(timers.running.empty());
      EXPECT_THAT(timers.misuse, ::testing::IsEmpty());
      free();
    }
    if (!com) restart();
  }
}

}  // namespace
}  // namespace serial

namespace serial {
namespace {

// What the element told the operator: each text onReason carried, and each one given to the
// program's log.
struct Reasons {
  std::vector<std::string> seen;
  void take(TData& v, std::uint16_t) { seen.push_back(elements::toString(v)); }
};
std::vector<std::string> logged;
void logReason(const std::string& text) {
  logged.push_back(text);
}

// The reason follows the port: told when the chosen port does not open or a command does not go
// out whole, once per change (a stop retried against the same fault says nothing new), and taken
// back when a port opens or a command goes out whole; the log is told only the reasons.
TEST_F(ComTest, TheReasonIsToldOncePerChangeAndGoesWhenACommandGoesOutWhole) {
  FakeTimers timers;
  UseTimers use(timers);
  Reasons reasons;
  logged.clear();
  com->onReason = link<&Reasons::take>(reasons, 2);
  com->reasonLog = &logReason;
  fake.devicesBehind[3] = "/dev/ttyUSB0";
  fake.devicesBehind[7] = "/dev/ttyACM0";
  fake.explanations[2] = {FailureCause::NoDevice, "No such file or directory"};
  fake.explanations[31] = {FailureCause::Other, "Input/output error"};
  fake.absentPorts.insert(7);
  const std::string absent =
      "COM 7 → /dev/ttyACM0: устройство не найдено (No such file or directory); проверьте, "
      "подключено ли оно";
  const std::string failedWrite = "COM 3 → /dev/ttyUSB0: команда не передана (Input/output error)";
  const std::string halfWrite =
      "COM 3 → /dev/ttyUSB0: команда передана не целиком: 1 из 2 байт за время ожидания";

  choose(3);
  EXPECT_THAT(reasons.seen, ::testing::IsEmpty()) << "a port that opens has nothing to tell";
  choose(7);
  send("1\n");  // dropped while closed: the reason stays
  choose(7);    // the same reason again: not told twice
  EXPECT_EQ(com->reason(), absent);
  choose(0);
  choose(3);
  stall();
  send("1\n");
  send("5\n");  // fails the same way: the stop is owed, the reason the same
  timers.tickAll();
  timers.tickAll();
  free();
  timers.tickAll();  // the owed stop goes out whole
  fake.reportedWritten = 1u;
  send("1\n");
  fake.reportedWritten.reset();
  send("5\n");

  EXPECT_EQ(reasons.seen, (Lines{absent, "порт не выбран: выберите его в списке", "", failedWrite,
                                 "", halfWrite, ""}));
  EXPECT_EQ(logged,
            (Lines{absent, "порт не выбран: выберите его в списке", failedWrite, halfWrite}));
  EXPECT_EQ(com->reason(), "");
  com->reasonLog = nullptr;
}

// The failure that keeps a port closed is the one told, whichever step it was, with the
// explanation of that step's code.
TEST_F(ComTest, TheReasonNamesTheStepThatKeptThePortClosed) {
  struct Case {
    const char* name;
    void (*fail)(FakeSerialDevice&);
    const char* text;
  };
  const Case cases[] = {
      {"open", [](FakeSerialDevice& f) { f.failOpen = true; },
       "COM 4 → /dev/fake4: порт не открылся (general failure)"},
      {"the format", [](FakeSerialDevice& f) { f.failBuild = true; },
       "COM 4 → /dev/fake4: порт не принял настройки линии (general failure)"},
      {"settings", [](FakeSerialDevice& f) { f.failApply = true; },
       "COM 4 → /dev/fake4: порт не принял настройки линии (general failure)"},
      {"time-outs", [](FakeSerialDevice& f) { f.failSetTimeouts = true; },
       "COM 4 → /dev/fake4: порт не принял времена ожидания (general failure)"},
      // Not fatal: the format is applied on cleared settings, and nothing is told.
      {"reading the settings", [](FakeSerialDevice& f) { f.failReadState = true; }, ""},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    restart();
    fake.explanations[31] = {FailureCause::Other, "general failure"};
    c.fail(fake);
    choose(4);
    EXPECT_EQ(com->reason(), c.text);
  }
  restart();
  com->parityIndex = 9;
  choose(4);
  EXPECT_EQ(com->reason(), "COM 4 → /dev/fake4: неверная чётность в настройках порта");
}

}  // namespace
}  // namespace serial
