// What every window port shares: the close protocol, the lost-release rule of a push button, the
// echo's sent-or-unsent rule, the colour values and the character height of a font size. The
// settings header comes in too, so that the native build compiles every port-neutral header.
#include "core/elements/close_protocol.h"
#include "core/elements/colour_font.h"
#include "core/elements/held_buttons.h"
#include "core/elements/sent_text.h"
#include "core/elements/window_settings.h"

#include <optional>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "tests/native/gate_fixture.h"
#include "tests/support/link_doubles.h"

namespace elements {
namespace {

// A main window as far as its close protocol goes, with the let-go hook trying to send as the
// serial element's stop does.
struct Form : CloseProtocol {
  using CloseProtocol::acceptClose;
};

struct Journal {
  std::vector<std::string> entries;
  THI_Event stopLink;  // what the let-go hook sends through
  void closed(TData&, std::uint16_t) { entries.push_back("close event"); }
  void letGo() {
    entries.push_back(runtime().gateOpen() ? "let go, gate open" : "let go, gate closed");
    TData stop = TData::fromStr("5\n");
    fire(stopLink, stop);
  }
  void sent(TData& v, std::uint16_t) { entries.push_back("sent " + toString(v)); }
};

struct CloseProtocolTest : OpenGateTest {
  Journal journal;
  testsupport::AnsweringLink query;
  void SetUp() override {
    OpenGateTest::SetUp();
    journal.stopLink = link<&Journal::sent>(journal, 0);
  }
  void wire(Form& form) {
    form.onClose = link<&Journal::closed>(journal, 0);
    form.beforeLettingGo = hook<&Journal::letGo>(journal);
    form.closeQueryReadLink = readLink<&testsupport::AnsweringLink::answer>(query, 0);
  }
};

TEST_F(CloseProtocolTest, TheOperatorsCloseIsRefusedByANonZeroAnswerAndLeavesEverythingOpen) {
  Form form;
  wire(form);
  for (TData answer : {TData::fromInt(1), TData::fromInt(-1), TData::fromStr("7")}) {
    query.value = answer;
    EXPECT_FALSE(form.acceptClose(true)) << toString(answer);
  }
  EXPECT_EQ(query.calls(), 3u);
  EXPECT_FALSE(form.closeAccepted());
  EXPECT_TRUE(journal.entries.empty());
  EXPECT_TRUE(runtime().gateOpen());
}

TEST_F(CloseProtocolTest, AnAcceptedCloseFiresTheCloseThenLetsGoWhileTheGateIsOpenThenClosesIt) {
  struct Case {
    const char* name;
    std::optional<TData> answer;
    bool askFirst;
    std::size_t queryCalls;
  };
  const Case cases[] = {
      {"the operator's, no answer", std::nullopt, true, 1},
      {"the operator's, zero", TData::fromInt(0), true, 1},
      {"an owner's: the query, which would refuse, is not asked", TData::fromInt(1), false, 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    Form form;
    wire(form);
    query = {};
    query.value = c.answer;
    journal.entries.clear();
    runtime().openGate();

    EXPECT_TRUE(form.acceptClose(c.askFirst));
    EXPECT_EQ(query.calls(), c.queryCalls);
    EXPECT_TRUE(form.closeAccepted());
    EXPECT_FALSE(runtime().gateOpen());
    const std::vector<std::string> once{"close event", "let go, gate open", "sent 5\n"};
    EXPECT_EQ(journal.entries, once);

    // Accepted once: a later request of either kind does nothing more and asks nothing.
    runtime().openGate();
    EXPECT_FALSE(form.acceptClose(true));
    EXPECT_FALSE(form.acceptClose(false));
    EXPECT_TRUE(form.closeAccepted());
    EXPECT_EQ(query.calls(), c.queryCalls);
    EXPECT_EQ(journal.entries, once);
  }
}

TEST(HeldButtons, ALostReleaseIsReportedOnceForTheFirstHeldButtonOfLeftRightMiddle) {
  struct Case {
    std::vector<int> pressed;
    std::vector<int> released;
    int reported;
  };
  const Case cases[] = {
      {{}, {}, -1},          // nothing held: nothing to report
      {{0}, {}, 0},          // left
      {{2}, {}, 2},          // middle alone
      {{2, 1}, {}, 1},       // right before middle, whatever the order of the presses
      {{1, 0, 2}, {}, 0},    // left first
      {{0, 1}, {0}, 1},      // left let go: the right one is still held
      {{0, 1}, {0, 1}, -1},  // both let go
      {{1}, {0}, 1},         // a release of a button that was not held changes nothing
  };
  for (const Case& c : cases) {
    HeldButtons held;
    for (int b : c.pressed)
      held.press(b);
    for (int b : c.released)
      held.release(b);
    EXPECT_EQ(held.any(), c.reported >= 0);
    EXPECT_EQ(held.takeLostRelease(), c.reported);
    // Every held button is forgotten: no second report, nothing held.
    EXPECT_EQ(held.takeLostRelease(), -1);
    EXPECT_FALSE(held.any());
  }
}

// A finger is a press of its own: the first of left, right and middle not held, let go of by
// its own end, once.
TEST(HeldButtons, ATouchPressesTheFirstFreeButtonAndItsEndReleasesItOnce) {
  enum Kind { Press, Release, Begin, End, Lost };
  struct Step {
    Kind kind;
    int arg;       // the mouse button, or the touch
    int reported;  // what a touch or a lost release reports; ignored for the mouse
  };
  struct Case {
    const char* name;
    std::vector<Step> steps;
    bool heldAfter;
  };
  const Case cases[] = {
      {"one finger", {{Begin, 7, 0}, {End, 7, 0}}, false},
      {"the same touch reported twice presses once",
       {{Begin, 7, 0}, {Begin, 7, -1}, {End, 7, 0}},
       false},
      {"two fingers: the second is the right button, each ends its own",
       {{Begin, 7, 0}, {Begin, 8, 1}, {End, 7, 0}, {End, 8, 1}},
       false},
      {"the first finger lifted, a third takes the left button again",
       {{Begin, 7, 0}, {Begin, 8, 1}, {End, 7, 0}, {Begin, 9, 0}, {End, 9, 0}},
       true},
      {"three fingers hold all three; a fourth presses nothing and its end releases nothing",
       {{Begin, 1, 0}, {Begin, 2, 1}, {Begin, 3, 2}, {Begin, 4, -1}, {End, 4, -1}},
       true},
      {"a mouse button held: the finger takes the next", {{Press, 0, 0}, {Begin, 7, 1}}, true},
      {"an end of a touch that began elsewhere", {{Begin, 7, 0}, {End, 8, -1}}, true},
      {"a lost release forgets the finger: its lift writes no second stop",
       {{Begin, 7, 0}, {Lost, 0, 0}, {End, 7, -1}},
       false},
      {"the mouse button's release lets go of the finger that held it",
       {{Begin, 7, 0}, {Release, 0, 0}, {End, 7, -1}},
       false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    HeldButtons held;
    for (std::size_t i = 0; i < c.steps.size(); ++i) {
      const Step& s = c.steps[i];
      auto touch = static_cast<HeldButtons::TouchId>(s.arg);
      switch (s.kind) {
        case Press:
          held.press(s.arg);
          break;
        case Release:
          held.release(s.arg);
          break;
        case Begin:
          EXPECT_EQ(held.touchBegan(touch), s.reported) << "step " << i;
          break;
        case End:
          EXPECT_EQ(held.touchEnded(touch), s.reported) << "step " << i;
          break;
        case Lost:
          EXPECT_EQ(held.takeLostRelease(), s.reported) << "step " << i;
          break;
      }
    }
    EXPECT_EQ(held.any(), c.heldAfter);
  }
}

TEST(SentText, ATextIsSentOnlyWhenAWriteOfExactlyItsLengthCameSinceTheTextBeforeIt) {
  struct Case {
    const char* what;
    std::vector<std::int64_t> counts;  // written before the text
    std::size_t bytes;
    bool whole;
  };
  const Case cases[] = {
      {"no write at all (no port, a closed gate)", {}, 2, false},
      {"the whole command", {2}, 2, true},
      {"part of it", {1}, 2, false},
      {"nothing of it (a stalled line)", {0}, 2, false},
      {"a failed write", {-1}, 2, false},
      {"more than the text: not this text's write", {3}, 2, false},
      {"the last count decides: a failure after a whole write", {2, -1}, 2, false},
      {"the last count decides: a whole write after a failure", {-1, 2}, 2, true},
      {"an empty text after an empty write", {0}, 0, true},
  };
  for (const Case& c : cases) {
    SentText sent;
    for (std::int64_t n : c.counts)
      sent.written(n);
    EXPECT_EQ(sent.takeWhole(c.bytes), c.whole) << c.what;
    // The text used the count up: the next text without a write of its own is unsent.
    EXPECT_FALSE(sent.takeWhole(c.bytes)) << c.what << ", the text after it";
  }
}

TEST(ColourSetting, ASystemColourCarriesItsIndexBehindBit31AndAnRgbValueIsNoSystemColour) {
  EXPECT_EQ(static_cast<std::uint32_t>(systemColour(24)), 0x80000018u);
  for (int index : {0, 5, 15, 24, 255}) {
    EXPECT_TRUE(isSystemColour(systemColour(index))) << index;
    EXPECT_EQ(systemColourIndex(systemColour(index)), index);
  }
  for (Colour rgb : {0x000000, 0xC0DCC0, 0x800000, 0xFFFFFF})
    EXPECT_FALSE(isSystemColour(rgb)) << rgb;
}

TEST(CharacterHeight, APointSizeBecomesPixelsRoundedToTheNearestHalfUp) {
  struct Case {
    int points, ppi, pixels;
  };
  const Case cases[] = {
      {8, 96, 11},    // 10.67: the panel's fonts on an ordinary screen
      {23, 96, 31},   // 30.67
      {9, 100, 13},   // 12.5 exactly: up
      {8, 120, 13},   // 13.33: down
      {10, 120, 17},  // 16.67
      {0, 96, 0},
  };
  for (const Case& c : cases)
    EXPECT_EQ(characterHeightAt(c.points, c.ppi), c.pixels) << c.points << " pt at " << c.ppi;
}

}  // namespace
}  // namespace elements
