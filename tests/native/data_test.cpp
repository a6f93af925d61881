// Conversions of TData and its chain of values.
#include "core/values/data.h"

#include <bit>
#include <charconv>
#include <cmath>
#include <limits>
#include <random>
#include <string>

#include <gtest/gtest.h>

namespace elements {
namespace {

// Each case pairs a value with the text toString gives it: a null value gives the empty string,
// the int32 limits keep their full digits, and a string comes back byte for byte, including an
// embedded NUL.
TEST(DataConversions, StringForm) {
  struct Case {
    TData value;
    std::string text;
  };
  // The embedded-NUL case builds both sides with an explicit length of 3; built from a plain
  // literal, the text would stop at the NUL.
  const Case cases[] = {
      {TData{}, ""},
      {TData::fromInt(0), "0"},
      {TData::fromInt(5), "5"},
      {TData::fromInt(-42), "-42"},
      {TData::fromInt(std::numeric_limits<std::int32_t>::min()), "-2147483648"},
      {TData::fromInt(std::numeric_limits<std::int32_t>::max()), "2147483647"},
      {TData::fromStr("1\n"), "1\n"},
      {TData::fromStr(std::string("a\0b", 3)), std::string("a\0b", 3)},
      {TData::fromReal(2.5), "2.5"},
      {TData::fromReal(-0.1), "-0.1"},
  };
  for (const auto& c : cases)
    EXPECT_EQ(toString(c.value), c.text) << c.text;
}

// A real's text is the shortest form that reads back as the same number, written as
// std::to_chars writes it (the shorter of fixed and scientific; a whole number exactly).
TEST(DataConversions, RealTextIsTheShortestFormToCharsGives) {
  // The reference text, written by std::to_chars with no format or precision; 64 bytes holds any
  // double's text in this form.
  auto toChars = [](double v) {
    char buf[64];
    auto end = std::to_chars(buf, buf + sizeof buf, v).ptr;
    return std::string(buf, end);
  };
  struct Case {
    double real;
    const char* text;
  };
  const Case cases[] = {
      {0.1, "0.1"},
      {0.3, "0.3"},
      {1.0, "1"},
      {100.0, "100"},
      {1e21, "1e+21"},
      {1e22, "1e+22"},
      {1e23, "1e+23"},
      {123456789012345680000.0, "123456789012345683968"},  // a whole number, exactly
      {9007199254740993.0, "9007199254740992"},
      {1e-7, "1e-07"},
      {4.35, "4.35"},
      {5e-324, "5e-324"},                                    // the least subnormal
      {2.2250738585072014e-308, "2.2250738585072014e-308"},  // the least normal
      {1.7976931348623157e308, "1.7976931348623157e+308"},
      {-0.0, "-0"},
  };
  // Each fixed case is checked twice: against the written text, and against to_chars itself, so
  // the two can't drift apart. A whole number such as 123456789012345680000.0 is written with all
  // its digits, 123456789012345683968.
  for (const auto& c : cases) {
    EXPECT_EQ(realToText(c.real), c.text) << c.text;
    EXPECT_EQ(realToText(c.real), toChars(c.real)) << c.text;
  }
  // Every kind of double: any bit pattern, powers of two and their neighbours (where the gap
  // below is half the gap above), short decimals.
  std::mt19937_64 random(20261213);
  // Each round checks four doubles. A random bit pattern is skipped when it decodes to an infinity
  // or a NaN, since only finite values are compared.
  for (int i = 0; i < 20000; ++i) {
    double any = std::bit_cast<double>(random());
    if (std::isfinite(any)) {
      ASSERT_EQ(realToText(any), toChars(any)) << std::hexfloat << any;
    }
    // random() % 2098 - 1074 ranges over -1074..1023, so the powers run from the least subnormal
    // 2^-1074 up to 2^1023.
    double power = std::ldexp(1.0, static_cast<int>(random() % 2098) - 1074);
    ASSERT_EQ(realToText(power), toChars(power)) << std::hexfloat << power;
    // The next double toward zero; for 2^-1074 that is 0.0, so zero is covered too.
    double below = std::nextafter(power, 0.0);
    ASSERT_EQ(realToText(below), toChars(below)) << std::hexfloat << below;
    // Up to eight digits divided by 10^0 through 10^11 gives short decimals such as 4.35 or
    // 0.00012345.
    double decimal = static_cast<double>(random() % 100000000) /
                     std::pow(10.0, static_cast<double>(random() % 12));
    ASSERT_EQ(realToText(decimal), toChars(decimal)) << decimal;
  }
}

TEST(DataConversions, TextReadAsInteger) {
  struct Case {
    const char* text;
    std::int32_t value;
  };
  // Surrounding spaces, a leading + and leading zeros are accepted. Any other character, a bare
  // sign, empty text or a value outside int32 gives 0.
  const Case cases[] = {
      {"0", 0},
      {"17", 17},
      {"-17", -17},
      {"+3", 3},
      {" 12 ", 12},
      {"007", 7},
      {"", 0},
      {"-", 0},
      {"12a", 0},
      {"a12", 0},
      {"1 2", 0},
      {"2147483647", 2147483647},
      {"-2147483648", std::numeric_limits<std::int32_t>::min()},
      {"2147483648", 0},
      {"-2147483649", 0},
      {"99999999999999999999", 0},
      {"COM 3", 0},
  };
  // textToInt and toInteger of a string value must agree on every case.
  for (const auto& c : cases) {
    EXPECT_EQ(textToInt(c.text), c.value) << '"' << c.text << '"';
    EXPECT_EQ(toInteger(TData::fromStr(c.text)), c.value) << '"' << c.text << '"';
  }
}

TEST(DataConversions, RealRoundsHalfToEven) {
  struct Case {
    double real;
    std::int32_t value;
  };
  // 2.5 goes to 2 and 3.5 to 4: ties go to the even neighbour. Values past the int32 range
  // saturate at its limits, and NaN gives 0.
  const Case cases[] = {
      {0.5, 0},
      {1.5, 2},
      {2.5, 2},
      {3.5, 4},
      {-0.5, 0},
      {-1.5, -2},
      {-2.5, -2},
      {2.4999, 2},
      {2.5001, 3},
      {-7.0, -7},
      {1e300, std::numeric_limits<std::int32_t>::max()},
      {-1e300, std::numeric_limits<std::int32_t>::min()},
      {std::numeric_limits<double>::infinity(), std::numeric_limits<std::int32_t>::max()},
      {std::nan(""), 0},
  };
  for (const auto& c : cases)
    EXPECT_EQ(toInteger(TData::fromReal(c.real)), c.value) << c.real;
}

TEST(DataConversions, IntegerOfOtherKinds) {
  EXPECT_EQ(toInteger(TData{}), 0);
  EXPECT_EQ(toInteger(TData::fromInt(-9)), -9);
  EXPECT_EQ(toReal(TData::fromInt(-9)), -9.0);
  EXPECT_EQ(toReal(TData::fromStr("12")), 12.0);
  EXPECT_EQ(toReal(TData{}), 0.0);
}

TEST(DataChain, CopyIsDeepAndDropFirstShifts) {
  TData v = TData::fromInt(1);
  v.append(TData::fromStr("two"));
  v.append(TData::fromReal(3.0));

  // The copy is taken before any drop, so it shows whether the chain was shared or duplicated.
  TData copy = v;
  // dropFirst removes the head, and the old second value becomes the head.
  v.dropFirst();
  EXPECT_EQ(v.kind(), DataKind::Str);
  EXPECT_EQ(v.strValue(), "two");
  ASSERT_NE(v.next(), nullptr);
  EXPECT_EQ(v.next()->realValue(), 3.0);

  // The copy still holds all three values.
  EXPECT_EQ(copy.intValue(), 1);
  ASSERT_NE(copy.next(), nullptr);
  EXPECT_EQ(copy.next()->strValue(), "two");
  ASSERT_NE(copy.next()->next(), nullptr);
  EXPECT_EQ(copy.next()->next()->realValue(), 3.0);
  EXPECT_EQ(copy.next()->next()->next(), nullptr);

  // Two more drops empty the chain: the value is then null with no next.
  v.dropFirst();
  v.dropFirst();
  EXPECT_TRUE(v.isNull());
  EXPECT_EQ(v.next(), nullptr);
  v.dropFirst();  // dropping from a null value leaves it null
  EXPECT_TRUE(v.isNull());
}

TEST(DataChain, SettingTheFirstValueKeepsTheChain) {
  TData v = TData::fromInt(1);
  v.append(TData::fromInt(2));
  // setStr replaces only the head's value; the link to the rest of the chain stays.
  v.setStr("x");
  EXPECT_EQ(toString(v), "x");
  ASSERT_NE(v.next(), nullptr);
  EXPECT_EQ(v.next()->intValue(), 2);
}

TEST(DataChain, LongChainCopiesAndReleasesWithoutRecursion) {
  // Built from the back, so that each step is one append to a single value.
  TData chain;
  // 200001 values. Each step appends the whole chain built so far to one new head, so no walk to
  // the tail is needed.
  for (int i = 200000; i >= 0; --i) {
    TData node = TData::fromInt(i);
    node.append(std::move(chain));
    chain = std::move(node);
  }
  TData v;
  v.append(std::move(chain));
  // Copying and then releasing a chain this deep would exhaust the stack if either recursed once
  // per value.
  TData copy = v;
  // Checking the moved-to value confirms that the copy's chain was carried over whole by the move.
  TData moved = std::move(copy);
  EXPECT_TRUE(moved.isNull());
  ASSERT_NE(moved.next(), nullptr);
  EXPECT_EQ(moved.next()->intValue(), 0);
}

}  // namespace
}  // namespace elements
