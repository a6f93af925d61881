// Links, the event gate, the read rule and the start list.
#include "core/values/event.h"

#include <string>
#include <type_traits>
#include <vector>

#include <gtest/gtest.h>

#include "tests/native/gate_fixture.h"

namespace elements {
namespace {

// Link target: take logs each forwarded value as text with the link's index, and answerWith logs a
// read as "read" and fills the value with answer.
struct Recorder {
  std::vector<std::pair<std::string, std::uint16_t>> calls;
  void take(TData& v, std::uint16_t index) { calls.emplace_back(toString(v), index); }
  TData answer;
  void answerWith(TData& v, std::uint16_t index) {
    calls.emplace_back("read", index);
    v = answer;
  }
};

using LinkTest = OpenGateTest;

TEST_F(LinkTest, ForwardLinkDeliversValueAndItsOwnIndex) {
  Recorder r;
  // The index 7 is fixed when the link is made, and the target receives it unchanged on every
  // fire.
  THI_Event ev = link<&Recorder::take>(r, 7);
  TData v = TData::fromStr("1\n");
  fire(ev, v);
  ASSERT_EQ(r.calls.size(), 1u);
  EXPECT_EQ(r.calls[0].first, "1\n");
  EXPECT_EQ(r.calls[0].second, 7);
}

// Firing an empty slot leaves the value untouched, and reading an empty read link returns a null
// value.
TEST_F(LinkTest, EmptySlotDoesNothing) {
  THI_Event empty;
  TData v = TData::fromInt(3);
  fire(empty, v);
  EXPECT_EQ(v.intValue(), 3);
  EXPECT_TRUE(read(ReadLink{}).isNull());
}

TEST_F(LinkTest, ReadLinkPassesAFreshNullThatTheTargetFills) {
  Recorder r;
  r.answer = TData::fromInt(12);
  TData seen;
  struct Probe {
    TData* seen;
    void look(TData& v, std::uint16_t) {
      *seen = v;
      v.setInt(4);
    }
  } probe{&seen};
  // seen starts as a string, so finding it null afterwards proves look ran and was handed a fresh
  // null value.
  seen.setStr("not yet called");
  // read returns whatever the target wrote into the value, here 4.
  TData got = read(readLink<&Probe::look>(probe, 2));
  EXPECT_TRUE(seen.isNull());
  EXPECT_EQ(got.intValue(), 4);
}

TEST(EventGate, ClosedGateDropsForwardAndReadLinks) {
  // There is no fixture here: the gate is closed explicitly. Neither take nor answerWith runs, and
  // read gives null rather than the answer 9.
  runtime().closeGate();
  Recorder r;
  r.answer = TData::fromInt(9);
  TData v = TData::fromInt(1);
  fire(link<&Recorder::take>(r, 0), v);
  TData got = read(readLink<&Recorder::answerWith>(r, 0));
  EXPECT_TRUE(r.calls.empty());
  EXPECT_TRUE(got.isNull());
}

// A hook is the program's own duty (the stop before letting go of the port): it runs whether the
// gate is open or closed, and an empty one does nothing.
TEST(Hook, CallsItsTargetWhateverTheGateAndAnEmptyOneNothing) {
  struct Counter {
    int calls = 0;
    void count() { ++calls; }
  } counter;
  Hook h = hook<&Counter::count>(counter);
  ASSERT_TRUE(h.connected());
  // The gate starts closed, so the first call shows that a hook runs through a closed gate.
  ASSERT_FALSE(runtime().gateOpen());
  h();
  runtime().openGate();
  h();
  // The gate is closed again so that later tests start closed, which
  // EventGate.ClosedFromProcessStart relies on.
  runtime().closeGate();
  EXPECT_EQ(counter.calls, 2);
  Hook empty;
  EXPECT_FALSE(empty.connected());
  empty();
}

// Forward links are fired and read links read; the other way round does not compile.
template <class L>
concept Fireable = requires(const L& l, TData& v) {
  fire(l, v);
};
template <class L>
concept Readable = requires(const L& l) {
  read(l);
};
// Each link kind works with only its own operation, so a mismatch is a compile error, not a
// runtime no-op.
static_assert(Fireable<THI_Event> && !Readable<THI_Event>);
static_assert(Readable<ReadLink> && !Fireable<ReadLink>);
// Nor can a link of one kind be put in a slot of the other.
static_assert(!std::is_assignable_v<ReadLink&, THI_Event> &&
              !std::is_assignable_v<THI_Event&, ReadLink>);

// This holds only while every test, in any order, ends with the gate closed.
TEST(EventGate, ClosedFromProcessStart) {
  // Every test leaves the gate closed, so whichever test ran before, this is the start state.
  EXPECT_FALSE(runtime().gateOpen());
}

TEST_F(LinkTest, ReadIntegerRule) {
  struct Case {
    const char* name;
    bool connected;
    TData answer;
    std::int32_t fallback;
    TData incoming;
    std::int32_t expected;
    bool incomingConsumed;
  };
  // A connected link's answer goes through the toInteger rules (2.5 to 2, "12" to 12), and an
  // answer of 0 still counts. A null answer, or no link, gives the fallback. Only when the
  // fallback is 0 is the incoming head used and dropped.
  const Case cases[] = {
      {"integer answer", true, TData::fromInt(3), 5, TData::fromInt(8), 3, false},
      {"string answer", true, TData::fromStr("12"), 5, TData{}, 12, false},
      {"real answer", true, TData::fromReal(2.5), 5, TData{}, 2, false},
      {"answer 0 is an answer", true, TData::fromInt(0), 5, TData{}, 0, false},
      {"no answer: fallback", true, TData{}, 5, TData::fromInt(8), 5, false},
      {"unconnected: fallback", false, TData{}, 19200, TData::fromInt(8), 19200, false},
      {"no fallback: incoming", false, TData{}, 0, TData::fromInt(8), 8, true},
      {"no fallback: incoming text", false, TData{}, 0, TData::fromStr("-4"), -4, true},
      {"nothing at all", false, TData{}, 0, TData{}, 0, false},
  };
  for (const auto& c : cases) {
    Recorder r;
    r.answer = c.answer;
    ReadLink ev = c.connected ? readLink<&Recorder::answerWith>(r, 2) : ReadLink{};
    TData incoming = c.incoming;
    // The trailing "behind" makes consumption visible: once the head is used, "behind" is all that
    // remains.
    incoming.append(TData::fromStr("behind"));
    EXPECT_EQ(readInteger(ev, c.fallback, incoming), c.expected) << c.name;
    if (c.incomingConsumed) {
      EXPECT_EQ(toString(incoming), "behind") << c.name;
    } else {
      EXPECT_EQ(toString(incoming), toString(c.incoming)) << c.name;
    }
    // A connected link is read exactly once, with its index 2, even when its empty answer leads to
    // the fallback.
    if (c.connected) {
      ASSERT_EQ(r.calls.size(), 1u) << c.name;
      EXPECT_EQ(r.calls[0].second, 2) << c.name;
    }
  }
}

// The start callback gets only a void* to its object, so the log it writes to is a global.
std::vector<std::string>* startLog;
struct Starter {
  std::string name;
  static void start(void* self) { startLog->push_back(static_cast<Starter*>(self)->name); }
};

TEST(StartList, RunsOnceInRegistrationOrderThenEmpties) {
  std::vector<std::string> log;
  startLog = &log;
  Starter a{"a"}, b{"b"}, c{"c"};
  // The registration order b, a, c differs from alphabetical order, so the log shows the list runs
  // in registration order.
  runtime().addStartProcedure(&Starter::start, &b);
  runtime().addStartProcedure(&Starter::start, &a);
  runtime().addStartProcedure(&Starter::start, &c);
  EXPECT_EQ(runtime().startListSize(), 3u);
  runtime().runStartList();
  EXPECT_EQ(log, (std::vector<std::string>{"b", "a", "c"}));
  EXPECT_EQ(runtime().startListSize(), 0u);
  // The list emptied after the first run, so a second run adds nothing to the log.
  runtime().runStartList();
  EXPECT_EQ(log.size(), 3u);
}

}  // namespace
}  // namespace elements
