// The end of every ending: the owed stop tried again for about a second, and the operator's
// message when a chassis may still be moving after that.
#include "core/panel/ending.h"

#include <optional>
#include <string>
#include <vector>

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include "core/panel/com_settings.h"
#include "core/serial/com.h"
#include "tests/support/fake_serial.h"
#include "tests/support/link_doubles.h"

namespace panel {
namespace {

using elements::TData;
using serial::FakeSerialDevice;
using serial::THICOM;

// The device the test's pauses reach: the line recovers after a given number of them.
FakeSerialDevice* device = nullptr;
int pauses = 0;
std::optional<int> recoverAfter;
std::vector<unsigned> pausedFor;
void pause(unsigned ms) {
  pausedFor.push_back(ms);
  if (recoverAfter && ++pauses == *recoverAfter) device->failWrite = false;
}

TEST(SettleOwedStop, TriesAgainUntilTheStopGoesOutOrAboutASecondHasPassed) {
  struct Case {
    const char* name;
    bool moving;                      // a press went out, no stop yet
    bool stalled;                     // the line takes nothing
    std::optional<int> recoverAfter;  // pauses until the line takes bytes again
    bool settled;
    std::size_t stops;   // the stops written
    std::size_t paused;  // the pauses made
  };
  const Case cases[] = {
      {"nothing owed: nothing written, no pause", false, false, {}, true, 0, 0},
      {"moving on a free line: one stop", true, false, {}, true, 1, 0},
      {"stalled, then free after three pauses", true, true, 3, true, 4, 3},
      {"stalled to the end: every try made",
       true,
       true,
       {},
       false,
       static_cast<std::size_t>(kEndingTries),
       static_cast<std::size_t>(kEndingTries - 1)},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    FakeSerialDevice fake;
    device = &fake;
    pauses = 0;
    recoverAfter = c.recoverAfter;
    pausedFor.clear();
    THICOM com(fake);
    applyComPortSettings(com);
    testsupport::AnsweringLink list;
    list.value = TData::fromInt(3);
    elements::runtime().openGate();
    com.portReadLink = elements::readLink<&testsupport::AnsweringLink::answer>(list, 2);
    TData none;
    com.reopenPort(none, 0);
    elements::runtime().closeGate();  // as at an ending: the gate is shut
    if (c.moving) {
      TData press = TData::fromStr("1\n");
      com.writeText(press, 3);
    }
    fake.failWrite = c.stalled;
    std::size_t before = fake.writes().size();

    EXPECT_EQ(settleOwedStop(com, &pause), c.settled);
    std::vector<std::string> all = fake.writes();
    std::vector<std::string> written(all.begin() + static_cast<std::ptrdiff_t>(before), all.end());
    EXPECT_EQ(written, std::vector<std::string>(c.stops, "5\n"));
    EXPECT_EQ(pausedFor, std::vector<unsigned>(c.paused, kEndingPauseMs));
    EXPECT_EQ(com.leftMoving(), !c.settled);
    fake.failWrite = false;
  }
  // About a second in all, each try bounded by the port's own 30 ms.
  EXPECT_GE((kEndingTries - 1) * kEndingPauseMs, 800u);
  EXPECT_LE((kEndingTries - 1) * kEndingPauseMs, 1200u);
}

TEST(StopNotSentText, NamesEveryPortAndFitsItsBuffer) {
  struct Case {
    std::vector<std::int32_t> ports;
    const char* text;
  };
  const Case cases[] = {
      {{3}, "Команда СТОП не передана в COM 3: шасси может продолжать движение"},
      {{12, 3, 7},
       "Команда СТОП не передана в COM 12, COM 3, COM 7: шасси может продолжать движение"},
      {{-2147483647 - 1},
       "Команда СТОП не передана в COM -2147483648: шасси может продолжать движение"},
  };
  for (const Case& c : cases) {
    char out[512];
    std::size_t n = stopNotSentText(out, c.ports);
    EXPECT_EQ(std::string(out, n), c.text);
    EXPECT_EQ(out[n], '\0');
  }
  // Cut short, still terminated; nothing written past the buffer (the sanitizers watch).
  char small[9];
  std::int32_t three = 3;
  std::size_t n = stopNotSentText(small, {&three, 1});
  EXPECT_EQ(n, 8u);
  EXPECT_EQ(small[8], '\0');
  EXPECT_EQ(stopNotSentText({}, {&three, 1}), 0u);
}

}  // namespace
}  // namespace panel
