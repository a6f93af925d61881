// Program main on every window port, written once over a small driver: "/ih" shows the
// information box with its one button and no panel; any other first argument starts the panel,
// and a close ends it with zero, the scheme destroyed and the chosen port closed. Each kit's
// program test runs program main in its own process over a recording serial device, watches what
// it shows, and answers the box or closes the panel the way an operator would on that kit:
//
//   class ProgramTest : public ::testing::Test, public ProgramDriver {...};
//   INSTANTIATE_TYPED_TEST_SUITE_P(Win32, ProgramCases, ProgramTest);
//
// What only one kit has (the Windows command line around the first argument, the GTK box's
// button label) stays in that kit's file.
#pragma once

#include <gtest/gtest.h>

#include <string>
#include <type_traits>
#include <vector>

namespace testsupport {

// What one run of program main showed and did.
struct ProgramRun {
  int exitCode = -1;
  // The information box: its title, its text and the labels of its buttons, in UTF-8; the title
  // is empty when no box was shown.
  std::string boxTitle, boxText;
  std::vector<std::string> boxButtons;
  bool panelShown = false;       // the panel's window was shown
  bool schemeLeft = true;        // a scheme was still there after program main returned
  std::vector<std::string> log;  // the serial device's calls (FakeSerialDevice::log)
};

inline constexpr int kNoChoice = -1;

class ProgramDriver {
 public:
  virtual ~ProgramDriver() = default;
  // Program main with `argument` as the program's first argument ("" for none), in this process
  // and over a fresh recording device. A box shown is answered with its button; a panel shown
  // gets entry `choice` of its port list chosen (unless kNoChoice) and is then closed.
  virtual ProgramRun run(const std::string& argument, int choice) = 0;
};

template <class Kit>
class ProgramCases : public Kit {
  static_assert(std::is_base_of_v<ProgramDriver, Kit>);

 protected:
  ProgramRun runMain(const std::string& argument, int choice = kNoChoice) {
    return static_cast<ProgramDriver&>(*this).run(argument, choice);
  }
};
TYPED_TEST_SUITE_P(ProgramCases);

TYPED_TEST_P(ProgramCases, InfoSwitchShowsTheBoxWithOneButtonAndNoPanel) {
  ProgramRun r = this->runMain("/ih");
  EXPECT_EQ(r.exitCode, 0);
  EXPECT_EQ(r.boxTitle, "Pultix Info");
  EXPECT_EQ(r.boxText, "Сделано в Pultix.");
  EXPECT_EQ(r.boxButtons.size(), 1u);
  EXPECT_FALSE(r.panelShown);
  EXPECT_TRUE(r.log.empty()) << "no port touched";
}

TYPED_TEST_P(ProgramCases, OtherArgumentsStartThePanelAndACloseEndsItWithZero) {
  for (const char* argument : {"", "/IH", "-ih", "/ih2", "/i", "x"}) {
    SCOPED_TRACE(std::string("first argument \"") + argument + "\"");
    ProgramRun r = this->runMain(argument);
    EXPECT_EQ(r.exitCode, 0);
    EXPECT_EQ(r.boxTitle, "") << "no box";
    EXPECT_TRUE(r.panelShown);
    EXPECT_FALSE(r.schemeLeft) << "the scheme is destroyed at the end";
    EXPECT_TRUE(r.log.empty()) << "no port chosen, none touched";
  }
}

TYPED_TEST_P(ProgramCases, TheCloseEndsWithZeroAndClosesTheChosenPort) {
  ProgramRun r = this->runMain("/IH", 4);
  EXPECT_EQ(r.exitCode, 0);
  EXPECT_TRUE(r.panelShown);
  EXPECT_FALSE(r.schemeLeft) << "the scheme is destroyed at the end";
  ASSERT_FALSE(r.log.empty());
  EXPECT_EQ(r.log.front(), "open 4 -> 1");
  EXPECT_EQ(r.log.back(), "close 1") << "the port was closed";
}

REGISTER_TYPED_TEST_SUITE_P(ProgramCases, InfoSwitchShowsTheBoxWithOneButtonAndNoPanel,
                            OtherArgumentsStartThePanelAndACloseEndsItWithZero,
                            TheCloseEndsWithZeroAndClosesTheChosenPort);

}  // namespace testsupport
