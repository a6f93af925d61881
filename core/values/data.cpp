#include "core/values/data.h"

#include <bit>
#include <charconv>
#include <cmath>
#include <cstdint>
#include <limits>

namespace elements {

TData TData::fromInt(std::int32_t v) {
  TData d;
  d.setInt(v);
  return d;
}

TData TData::fromStr(std::string_view v) {
  TData d;
  d.setStr(v);
  return d;
}

TData TData::fromReal(double v) {
  TData d;
  d.setReal(v);
  return d;
}

TData::TData(const TData& other)
    : kind_(other.kind_), int_(other.int_), real_(other.real_), str_(other.str_) {
  // Copy the chain without recursion, so that a long chain cannot exhaust the stack.
  std::unique_ptr<TData>* tail = &next_;
  for (const TData* src = other.next_.get(); src; src = src->next_.get()) {
    auto node = std::make_unique<TData>();
    node->kind_ = src->kind_;
    node->int_ = src->int_;
    node->real_ = src->real_;
    node->str_ = src->str_;
    *tail = std::move(node);
    tail = &(*tail)->next_;
  }
}

TData& TData::operator=(const TData& other) {
  if (this != &other) *this = TData(other);
  return *this;
}

TData::~TData() {
  // Unlink the chain node by node; a recursive release could run out of stack.
  std::unique_ptr<TData> rest = std::move(next_);
  while (rest)
    rest = std::move(rest->next_);
}

void TData::setInt(std::int32_t v) {
  kind_ = DataKind::Int;
  int_ = v;
  str_.clear();
}

void TData::setStr(std::string_view v) {
  kind_ = DataKind::Str;
  str_.assign(v.data(), v.size());
}

void TData::setReal(double v) {
  kind_ = DataKind::Real;
  real_ = v;
  str_.clear();
}

void TData::setNull() {
  kind_ = DataKind::Null;
  str_.clear();
}

void TData::append(TData v) {
  std::unique_ptr<TData>* tail = &next_;
  while (*tail)
    tail = &(*tail)->next_;
  *tail = std::make_unique<TData>(std::move(v));
}

void TData::dropFirst() {
  if (!next_) {
    setNull();
    return;
  }
  std::unique_ptr<TData> second = std::move(next_);
  kind_ = second->kind_;
  int_ = second->int_;
  real_ = second->real_;
  str_ = std::move(second->str_);
  next_ = std::move(second->next_);
}

std::string intToText(std::int32_t v) {
  char buf[16];
  auto res = std::to_chars(buf, buf + sizeof buf, v);
  return std::string(buf, res.ptr);
}

std::int32_t textToInt(std::string_view text) {
  auto blank = [](char c) { return c == ' ' || c == '\t'; };
  while (!text.empty() && blank(text.front()))
    text.remove_prefix(1);
  while (!text.empty() && blank(text.back()))
    text.remove_suffix(1);
  bool negative = false;
  if (!text.empty() && (text.front() == '-' || text.front() == '+')) {
    negative = text.front() == '-';
    text.remove_prefix(1);
  }
  if (text.empty()) return 0;
  std::int64_t value = 0;
  for (char c : text) {
    if (c < '0' || c > '9') return 0;
    value = value * 10 + (c - '0');
    if (value > std::int64_t{std::numeric_limits<std::int32_t>::max()} + 1) return 0;
  }
  if (negative) value = -value;
  if (value > std::numeric_limits<std::int32_t>::max()) return 0;
  return static_cast<std::int32_t>(value);
}

std::int32_t realToInt(double v) {
  if (std::isnan(v)) return 0;
  constexpr double lo = std::numeric_limits<std::int32_t>::min();
  constexpr double hi = std::numeric_limits<std::int32_t>::max();
  if (v <= lo) return std::numeric_limits<std::int32_t>::min();
  if (v >= hi) return std::numeric_limits<std::int32_t>::max();
  // nearbyint follows the default rounding mode, which rounds halves to even.
  return static_cast<std::int32_t>(std::nearbyint(v));
}

namespace {

// An unsigned integer wide enough for what the exact conversion of a double needs (its value
// times four, scaled by up to ten to the 340th: some 1,130 bits), in 32-bit words, lowest first.
class BigNumber {
 public:
  explicit BigNumber(std::uint64_t v = 0) {
    for (; v; v >>= 32)
      word_[size_++] = static_cast<std::uint32_t>(v);
  }
  bool isZero() const { return size_ == 0; }
  void multiply(std::uint32_t m) {
    std::uint64_t carry = 0;
    for (int i = 0; i < size_; ++i) {
      std::uint64_t p = std::uint64_t{word_[i]} * m + carry;
      word_[i] = static_cast<std::uint32_t>(p);
      carry = p >> 32;
    }
    if (carry) word_[size_++] = static_cast<std::uint32_t>(carry);
  }
  void multiplyByPowerOf10(int n) {
    for (; n >= 9; n -= 9)
      multiply(1000000000u);
    for (; n > 0; --n)
      multiply(10);
  }
  void shiftLeft(int bits) {
    if (isZero() || bits == 0) return;
    int words = bits / 32;
    int rest = bits % 32;
    word_[size_] = 0;
    if (rest) {
      for (int i = size_; i > 0; --i)
        word_[i] = (word_[i] << rest) | (word_[i - 1] >> (32 - rest));
      word_[0] <<= rest;
      if (word_[size_]) ++size_;
    }
    for (int i = size_ - 1; i >= 0; --i)
      word_[i + words] = word_[i];
    for (int i = 0; i < words; ++i)
      word_[i] = 0;
    size_ += words;
  }
  void add(const BigNumber& o) {
    std::uint64_t carry = 0;
    int n = size_ > o.size_ ? size_ : o.size_;
    for (int i = 0; i < n; ++i) {
      std::uint64_t sum = carry + (i < size_ ? word_[i] : 0u) + (i < o.size_ ? o.word_[i] : 0u);
      word_[i] = static_cast<std::uint32_t>(sum);
      carry = sum >> 32;
    }
    size_ = n;
    if (carry) word_[size_++] = static_cast<std::uint32_t>(carry);
  }
  // this -= o, for o <= this.
  void subtract(const BigNumber& o) {
    std::int64_t borrow = 0;
    for (int i = 0; i < size_; ++i) {
      std::int64_t d = std::int64_t{word_[i]} - (i < o.size_ ? o.word_[i] : 0u) - borrow;
      borrow = d < 0;
      word_[i] = static_cast<std::uint32_t>(d + (borrow << 32));
    }
    trim();
  }
  friend int compare(const BigNumber& a, const BigNumber& b) {
    if (a.size_ != b.size_) return a.size_ < b.size_ ? -1 : 1;
    for (int i = a.size_ - 1; i >= 0; --i)
      if (a.word_[i] != b.word_[i]) return a.word_[i] < b.word_[i] ? -1 : 1;
    return 0;
  }
  friend BigNumber operator+(BigNumber a, const BigNumber& b) {
    a.add(b);
    return a;
  }
  // this /= d; gives the remainder.
  std::uint32_t divide(std::uint32_t d) {
    std::uint64_t rest = 0;
    for (int i = size_ - 1; i >= 0; --i) {
      std::uint64_t cur = (rest << 32) | word_[i];
      word_[i] = static_cast<std::uint32_t>(cur / d);
      rest = cur % d;
    }
    trim();
    return static_cast<std::uint32_t>(rest);
  }
  std::string decimal() const {
    if (isZero()) return "0";
    BigNumber n = *this;
    std::string out;
    while (!n.isZero()) {
      std::uint32_t chunk = n.divide(1000000000u);
      for (int i = 0; i < 9 && (chunk || !n.isZero()); ++i, chunk /= 10)
        out += static_cast<char>('0' + chunk % 10);
    }
    return std::string(out.rbegin(), out.rend());
  }

 private:
  void trim() {
    while (size_ > 0 && word_[size_ - 1] == 0)
      --size_;
  }
  std::uint32_t word_[40] = {};
  int size_ = 0;
};

// A finite positive double as its significand and binary exponent: v = significand * 2^exponent.
struct Binary {
  std::uint64_t significand;
  int exponent;
  bool smallerGapBelow;  // the lowest significand of its binade: the next double down is nearer
};

Binary binaryOf(double v) {
  std::uint64_t bits = std::bit_cast<std::uint64_t>(v);
  std::uint64_t fraction = bits & ((std::uint64_t{1} << 52) - 1);
  int biased = static_cast<int>((bits >> 52) & 0x7ff);
  if (biased == 0) return {fraction, -1074, false};
  return {fraction | (std::uint64_t{1} << 52), biased - 1075, fraction == 0 && biased > 1};
}

// The fewest significant digits that read back as v (round to nearest, ties to even), and of
// those the nearest to v, with the decimal exponent of the first: v ~ 0.d1d2... * 10^point.
// Exact, in big integers: r / s is v scaled by a power of ten, m+ and m- the distances to the
// midpoints between v and its neighbours on the same scale.
void shortestDigits(double v, std::string& digits, int& point) {
  Binary b = binaryOf(v);
  bool even = b.significand % 2 == 0;
  BigNumber r(b.significand), s(1), plus(1), minus(1);
  int extra = b.smallerGapBelow ? 2 : 1;
  if (b.exponent >= 0) {
    r.shiftLeft(b.exponent + extra);
    s.shiftLeft(extra);
    plus.shiftLeft(b.exponent + extra - 1);
    minus.shiftLeft(b.exponent);
  } else {
    r.shiftLeft(extra);
    s.shiftLeft(extra - b.exponent);
    plus.shiftLeft(extra - 1);
  }
  // A first guess of the decimal exponent, never too large: v >= 2^e2, and
  // floor(e2 * log10(2)) is (e2 * 78913) >> 18 for every exponent a double has.
  int e2 = b.exponent + 63 - std::countl_zero(b.significand);
  int k = (e2 * 78913) >> 18;
  if (k >= 0) {
    s.multiplyByPowerOf10(k);
  } else {
    r.multiplyByPowerOf10(-k);
    plus.multiplyByPowerOf10(-k);
    minus.multiplyByPowerOf10(-k);
  }
  for (;;) {
    int high = compare(r + plus, s);
    if (even ? high < 0 : high <= 0) break;
    s.multiply(10);
    ++k;
  }
  point = k;
  digits.clear();
  for (;;) {
    r.multiply(10);
    plus.multiply(10);
    minus.multiply(10);
    int digit = 0;
    while (compare(r, s) >= 0) {
      r.subtract(s);
      ++digit;
    }
    int low = compare(r, minus);
    int high = compare(r + plus, s);
    bool tooLow = even ? low <= 0 : low < 0;
    bool tooHigh = even ? high >= 0 : high > 0;
    if (!tooLow && !tooHigh) {
      digits += static_cast<char>('0' + digit);
      continue;
    }
    if (tooLow && tooHigh) {
      // Both digits read back: the nearer, and of two as near the even one.
      BigNumber twice = r + r;
      int c = compare(twice, s);
      if (c > 0 || (c == 0 && digit % 2 == 1)) ++digit;
    } else if (tooHigh) {
      ++digit;
    }
    digits += static_cast<char>('0' + digit);
    return;
  }
}

// The exact value of a double that is a whole number.
std::string wholeNumberText(double v) {
  Binary b = binaryOf(v);
  BigNumber n(b.exponent >= 0 ? b.significand : b.significand >> -b.exponent);
  if (b.exponent > 0) n.shiftLeft(b.exponent);
  return n.decimal();
}

}  // namespace

std::string realToText(double v) {
  // The shortest form, as std::to_chars gives it, worked out here exactly: to_chars for doubles
  // brings some 200 KB of tables and code into the Windows program, and printf with strtod
  // another 35 KB, for a program that never shows a real.
  if (std::isnan(v)) return std::signbit(v) ? "-nan" : "nan";
  if (std::isinf(v)) return v < 0 ? "-inf" : "inf";
  if (v == 0) return std::signbit(v) ? "-0" : "0";
  bool negative = v < 0;
  double magnitude = std::fabs(v);
  std::string digits;
  int point = 0;
  shortestDigits(magnitude, digits, point);
  int exponent = point - 1;
  int n = static_cast<int>(digits.size());
  int size = exponent < 0 ? -exponent : exponent;
  // Like to_chars: the shorter of fixed and scientific, fixed when they are as long. A whole
  // number is written out exactly in fixed, not padded with zeros: as many digits as its
  // exponent says.
  int scientificLength = n + (n > 1) + 2 + (size < 100 ? 2 : 3);
  int fixedLength = exponent >= n - 1 ? exponent + 1 : exponent >= 0 ? n + 1 : n + 1 - exponent;
  std::string out = negative ? "-" : "";
  if (fixedLength <= scientificLength) {
    if (exponent >= n - 1) {
      out += wholeNumberText(magnitude);
    } else if (exponent >= 0) {
      out.append(digits, 0, static_cast<std::size_t>(exponent + 1));
      out += '.';
      out.append(digits, static_cast<std::size_t>(exponent + 1));
    } else {
      out += "0.";
      out.append(static_cast<std::size_t>(-exponent - 1), '0');
      out += digits;
    }
    return out;
  }
  out += digits[0];
  if (n > 1) {
    out += '.';
    out.append(digits, 1);
  }
  out += exponent < 0 ? "e-" : "e+";
  if (size < 10) out += '0';
  out += intToText(size);
  return out;
}

std::string toString(const TData& v) {
  switch (v.kind()) {
    case DataKind::Int:
      return intToText(v.intValue());
    case DataKind::Str:
      return v.strValue();
    case DataKind::Real:
      return realToText(v.realValue());
    case DataKind::Null:
      break;
  }
  return {};
}

std::int32_t toInteger(const TData& v) {
  switch (v.kind()) {
    case DataKind::Int:
      return v.intValue();
    case DataKind::Str:
      return textToInt(v.strValue());
    case DataKind::Real:
      return realToInt(v.realValue());
    case DataKind::Null:
      break;
  }
  return 0;
}

double toReal(const TData& v) {
  switch (v.kind()) {
    case DataKind::Int:
      return v.intValue();
    case DataKind::Str:
      return textToInt(v.strValue());
    case DataKind::Real:
      return v.realValue();
    case DataKind::Null:
      break;
  }
  return 0.0;
}

}  // namespace elements
