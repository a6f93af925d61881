// The endings of the panel on every port, written once over a small driver: a child process runs a
// panel with ВПЕРЁД held on COM 3 and is ended one way (its window closed, the session's end, a
// fault); the test reads what reached the line, the box the child showed and its exit code. Each
// port's ending test starts its child its own way (Win32: the test program again under Wine, over
// a device that records every write in a file; Linux: lifetime_child over the termios device on a
// pseudo-terminal) and instantiates the cases:
//
//   class EndingTest : public ::testing::Test, public EndingDriver {...};
//   INSTANTIATE_TYPED_TEST_SUITE_P(Win32, EndingCases, EndingTest);
//
// What only one platform has (POSIX signals, Ctrl+Z, X errors and the display's end; Win32's
// window that cannot be made) stays in that port's file.
#pragma once

#include <gtest/gtest.h>

#include <optional>
#include <string>
#include <type_traits>
#include <vector>

#include "core/panel/ending.h"
#include "core/panel/runtime_error_text.h"

namespace testsupport {

// How the child is made to end.
enum class Way {
  Close,       // the operator's close of the main window
  SessionEnd,  // Win32: WM_ENDSESSION; Linux: SIGTERM, as at the end of a session
  Fault,       // a fault of the kind the driver is given
};

// What became of the press of ВПЕРЁД and of the writes before the ending.
enum class History {
  Held,         // the press went out, the button is still held
  Stopped,      // press and release went out
  FailedStop,   // released, but the stop's write failed
  PartialStop,  // released, but the device took one byte of the stop
  FailedPress,  // the press's write failed; still held
  DeadLine,     // the press went out, every later write fails; still held
};

// The child's name for a history: its command line carries it.
inline const char* nameOf(History h) {
  switch (h) {
    case History::Held:
      return "held";
    case History::Stopped:
      return "stopped";
    case History::FailedStop:
      return "failed-stop";
    case History::PartialStop:
      return "partial-stop";
    case History::FailedPress:
      return "failed-press";
    case History::DeadLine:
      return "dead-line";
  }
  return "?";
}

// A fault the child can make, and the runtime error it is reported as.
struct Fault {
  const char* kind;
  int number;
  // How many frames the report lists at least, the faulting one included.
  std::size_t frames = 1;
  // Also ended this way in the case of a stop that did not go out whole.
  bool withEveryHistory = false;
};

// The faults every port's child makes: an access violation, a division by zero, a stack that
// runs out and an allocation that cannot be had. A fault in the child's main is called from the
// C library: its report names that caller too.
inline const std::vector<Fault> kFaultsOfEveryPort = {
    {"access", 216, 2, true}, {"divide", 200, 2}, {"stack", 202}, {"memory", 203}};

// The address lines of a report: the faulting frame's, then one per calling frame.
inline std::vector<std::string> frameLines(const std::string& report) {
  std::vector<std::string> lines;
  for (std::size_t at = report.find("\n  $"); at != std::string::npos;
       at = report.find("\n  $", at + 1))
    lines.push_back(report.substr(at + 1, report.find_first_of("\r\n", at + 1) - at - 1));
  return lines;
}

// What one ending showed and did.
struct EndingRun {
  int exitCode = -1;
  // The box the child showed: its title and text in UTF-8; the title is empty when none showed.
  std::string boxTitle, boxText;
  // Every write the device was given, in order, failed ones included; and what of it had been
  // given when the box showed (empty when none showed).
  std::string written, writtenBeforeBox;
  // What the child said on standard error, where its platform has one for a windowed program.
  std::optional<std::string> standardError;
};

class EndingDriver {
 public:
  virtual ~EndingDriver() = default;
  // A child panel with COM 3 chosen and ВПЕРЁД pressed, its writes going as `history` says, ended
  // `way` (a fault of kind `fault`). A box it shows is read and dismissed with its button.
  virtual EndingRun end(Way way, History history, const char* fault = nullptr) = 0;
  // The faults this port's child makes beyond kFaultsOfEveryPort.
  virtual std::vector<Fault> moreFaults() { return {}; }
  // Whether this port's report of a stack that ran out walks the overflowed stack to its
  // callers: the recursion is many frames deep, and the report then lists as many as it has room
  // for.
  virtual bool walksAnOverflowedStack() { return false; }
};

template <class Port>
class EndingCases : public Port {
  static_assert(std::is_base_of_v<EndingDriver, Port>);

 protected:
  EndingDriver& driver() { return static_cast<EndingDriver&>(*this); }
  std::vector<Fault> faults() {
    std::vector<Fault> all = kFaultsOfEveryPort;
    for (const Fault& f : driver().moreFaults())
      all.push_back(f);
    return all;
  }
};
TYPED_TEST_SUITE_P(EndingCases);

inline constexpr char kPanelTitle[] = "ПУЛЬТ УПРАВЛЕНИЯ ШАССИ";

TYPED_TEST_P(EndingCases, ACloseOrTheSessionsEndWhileHeldStopsTheChassisAndEndsWithZero) {
  for (Way way : {Way::Close, Way::SessionEnd}) {
    SCOPED_TRACE(way == Way::Close ? "close" : "the session's end");
    EndingRun o = this->driver().end(way, History::Held);
    EXPECT_EQ(o.exitCode, 0);
    EXPECT_EQ(o.boxTitle, "") << "no box";
    EXPECT_EQ(o.written, "1\n5\n");
  }
}

TYPED_TEST_P(EndingCases, FaultsStopTheChassisBeforeTheBoxAndEndWithTheirNumber) {
  for (const Fault& f : this->faults()) {
    SCOPED_TRACE(f.kind);
    EndingRun o = this->driver().end(Way::Fault, History::Held, f.kind);
    EXPECT_EQ(o.boxTitle, "Error");
    std::string head = "Runtime error " + std::to_string(f.number) + " at $";
    EXPECT_EQ(o.boxText.substr(0, head.size()), head);
    // The address on the first line is the first frame line too, and an empty line ends it.
    std::size_t eol = o.boxText.find("\r\n");
    ASSERT_NE(eol, std::string::npos) << o.boxText;
    std::string address = o.boxText.substr(head.size(), eol - head.size());
    EXPECT_GE(address.size(), 8u);
    EXPECT_EQ(address.find_first_not_of("0123456789ABCDEF"), std::string::npos) << address;
    EXPECT_EQ(o.boxText.compare(eol + 2, 3 + address.size() + 2, "  $" + address + "\r\n"), 0)
        << o.boxText;
    ASSERT_GE(o.boxText.size(), 4u);
    EXPECT_EQ(o.boxText.substr(o.boxText.size() - 4), "\r\n\r\n");
    EXPECT_EQ(o.exitCode, f.number);
    // The chassis was moving: it got its stop before the box showed, and nothing came after.
    EXPECT_EQ(o.writtenBeforeBox, "1\n5\n");
    EXPECT_EQ(o.written, "1\n5\n");
    std::vector<std::string> frames = frameLines(o.boxText);
    std::size_t least = f.frames;
    if (f.number == panel::kStackOverflow && this->driver().walksAnOverflowedStack())
      least = panel::kMaxReportFrames;
    EXPECT_GE(frames.size(), least) << o.boxText;
    EXPECT_LE(frames.size(), panel::kMaxReportFrames) << o.boxText;
    if (f.number == panel::kStackOverflow) {
      for (std::size_t i = 2; i < frames.size(); ++i)
        EXPECT_EQ(frames[i], frames[1]) << "each caller is the recursion itself: " << o.boxText;
    }
    if (o.standardError) {
      EXPECT_NE(o.standardError->find(o.boxText), std::string::npos)
          << "also on standard error: " << *o.standardError;
    }
  }
}

// A stop counts only when it went out whole: every ending sends it once more when the last
// command tried was anything else, and adds nothing otherwise.
TYPED_TEST_P(EndingCases, AStopThatDidNotGoOutWholeIsSentOnceMore) {
  const struct {
    History history;
    const char* written;  // every write attempt, in order
  } histories[] = {
      {History::Stopped, "1\n5\n"},
      {History::FailedStop, "1\n5\n5\n"},
      {History::PartialStop, "1\n5\n5\n"},
      {History::FailedPress, "1\n5\n"},
  };
  struct End {
    Way way;
    const char* fault;
    int exitCode;
  };
  std::vector<End> ends = {{Way::Close, "close", 0}, {Way::SessionEnd, "session", 0}};
  for (const Fault& f : this->faults())
    if (f.withEveryHistory) ends.push_back({Way::Fault, f.kind, f.number});
  for (const End& e : ends) {
    for (const auto& h : histories) {
      SCOPED_TRACE(std::string(e.fault) + " / " + nameOf(h.history));
      EndingRun o = this->driver().end(e.way, h.history, e.way == Way::Fault ? e.fault : nullptr);
      EXPECT_EQ(o.exitCode, e.exitCode);
      EXPECT_EQ(o.written, h.written);
    }
  }
}

// A stop that cannot go out at all is tried again for about a second; then the operator is told
// in a box with the panel's title, and the exit code says that the chassis may be moving.
TYPED_TEST_P(EndingCases, AStopThatNeverGoesOutIsToldToTheOperatorAndEndsWithFive) {
  const std::string told = "Команда СТОП не передана в COM 3: шасси может продолжать движение";
  for (Way way : {Way::Close, Way::SessionEnd}) {
    SCOPED_TRACE(way == Way::Close ? "close" : "the session's end");
    EndingRun o = this->driver().end(way, History::DeadLine);
    EXPECT_EQ(o.boxTitle, kPanelTitle);
    EXPECT_EQ(o.boxText, told);
    EXPECT_EQ(o.exitCode, panel::kStopNotSentExitCode);
    // After the press only stops: the let-go's and every try of the ending, all before the
    // operator is told (the retry timer of an owed stop may add some while the loop still runs,
    // and letting go of the port at the very end one more).
    ASSERT_EQ(o.written.substr(0, 2), "1\n");
    for (std::size_t i = 2; i < o.written.size(); i += 2)
      EXPECT_EQ(o.written.substr(i, 2), "5\n") << "at byte " << i;
    ASSERT_EQ(o.written.compare(0, o.writtenBeforeBox.size(), o.writtenBeforeBox), 0);
    EXPECT_GE(o.writtenBeforeBox.size(), 2u + 2u * (1 + panel::kEndingTries)) << o.writtenBeforeBox;
    if (o.standardError) {
      EXPECT_NE(o.standardError->find("panel: " + told), std::string::npos) << *o.standardError;
    }
  }
}

REGISTER_TYPED_TEST_SUITE_P(EndingCases,
                            ACloseOrTheSessionsEndWhileHeldStopsTheChassisAndEndsWithZero,
                            FaultsStopTheChassisBeforeTheBoxAndEndWithTheirNumber,
                            AStopThatDidNotGoOutWholeIsSentOnceMore,
                            AStopThatNeverGoesOutIsToldToTheOperatorAndEndsWithFive);

}  // namespace testsupport
