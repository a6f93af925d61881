// The text of the runtime-error report: one line with the error number and the faulting
// address, one line per stack frame (the faulting one first), then an empty line.
//
// The report is built into a buffer the caller owns, without allocating: it is also what the
// panel shows when memory is exhausted, where any allocation would fail again.
#pragma once

#include <cstddef>
#include <cstdint>
#include <span>
#include <string>
#include <vector>

namespace panel {

// Error numbers, which are also the process's exit code.
enum RuntimeError : int {
  kDivisionByZero = 200,
  kStackOverflow = 202,
  kOutOfMemory = 203,
  kInvalidFloatOperation = 207,
  kArithmeticOverflow = 215,
  kAccessViolation = 216,
  kOtherFault = 217,
};

// The most frames a report lists, the faulting one included.
inline constexpr std::size_t kMaxReportFrames = 33;
// Room for a report of kMaxReportFrames frames with 64-bit addresses and its terminating zero.
inline constexpr std::size_t kReportCapacity = 1024;

// Writes the report into `out`, always zero-terminated, cut short if `out` is too small; returns
// its length without the zero. Addresses are written as at least 8 upper-case hexadecimal
// digits; a 64-bit address that needs more keeps all of its digits rather than lose its high
// part. Allocates nothing.
std::size_t formatRuntimeErrorText(std::span<char> out, int number, std::uint64_t address,
                                   std::span<const std::uint64_t> frames);

// The same text as a string, for callers that may allocate.
std::string runtimeErrorText(int number, std::uint64_t address,
                             const std::vector<std::uint64_t>& frames);

}  // namespace panel
