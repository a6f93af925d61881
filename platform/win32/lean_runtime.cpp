// What panel.exe leaves out of the GNU C++ runtime it links statically.
//
// The runtime's default terminate handler (the verbose one) names the uncaught exception's type,
// and brings the whole C++ name demangler with it (some 45 KB). Here it is the runtime-error
// report: built with exceptions, program main installs that as the terminate handler first
// thing anyway; built without them (the shipped exe), nothing throws, and the runtime's own last
// resorts (a pure virtual call, say) end in std::terminate, that is here.
//
// The standard library reports a failure it cannot go on from (a length beyond what a container
// can hold, an index out of range, an allocation that cannot be had) by calling one of its
// std::__throw_* helpers. The runtime's own helpers build an exception object and throw it, which
// links exception classes, their strings and type information for errors that nothing in the
// program catches: each would end in the terminate handler, that is in the runtime-error report.
// The helpers here go to the report at once. An allocation that cannot be had goes the way that
// operator new takes when the heap is exhausted: the new-handler, the out-of-memory report.
// (operator new itself: lean_new.cpp.)
#include <cstdint>
#include <new>
#include <span>

#include "core/panel/runtime_error.h"
#include "core/panel/runtime_error_text.h"

namespace {
// Allocates nothing: the failure may be the heap's.
[[noreturn]] void fail(int number, void* at) {
  static std::uint64_t address;
  address = reinterpret_cast<std::uint64_t>(at);
  panel::reportRuntimeError(number, address, std::span<const std::uint64_t>(&address, 1));
}

[[noreturn]] void outOfMemory(void* at) {
  if (std::new_handler handler = std::get_new_handler()) handler();
  fail(panel::kOutOfMemory, at);
}
}  // namespace

#define PANEL_CALLER() __builtin_extract_return_addr(__builtin_return_address(0))

namespace __gnu_cxx {
void __verbose_terminate_handler() {
  fail(panel::kOtherFault, PANEL_CALLER());
}
}  // namespace __gnu_cxx

namespace std {
void __throw_bad_alloc() {
  outOfMemory(PANEL_CALLER());
}
void __throw_bad_array_new_length() {
  outOfMemory(PANEL_CALLER());
}
void __throw_length_error(const char*) {
  fail(panel::kOtherFault, PANEL_CALLER());
}
void __throw_bad_exception() {
  fail(panel::kOtherFault, PANEL_CALLER());
}
void __throw_bad_cast() {
  fail(panel::kOtherFault, PANEL_CALLER());
}
void __throw_bad_typeid() {
  fail(panel::kOtherFault, PANEL_CALLER());
}
void __throw_logic_error(const char*) {
  fail(panel::kOtherFault, PANEL_CALLER());
}
void __throw_domain_error(const char*) {
  fail(panel::kOtherFault, PANEL_CALLER());
}
void __throw_invalid_argument(const char*) {
  fail(panel::kOtherFault, PANEL_CALLER());
}
void __throw_out_of_range(const char*) {
  fail(panel::kOtherFault, PANEL_CALLER());
}
void __throw_out_of_range_fmt(const char*, ...) {
  fail(panel::kOtherFault, PANEL_CALLER());
}
void __throw_runtime_error(const char*) {
  fail(panel::kOtherFault, PANEL_CALLER());
}
void __throw_range_error(const char*) {
  fail(panel::kOtherFault, PANEL_CALLER());
}
void __throw_overflow_error(const char*) {
  fail(panel::kOtherFault, PANEL_CALLER());
}
void __throw_underflow_error(const char*) {
  fail(panel::kOtherFault, PANEL_CALLER());
}
}  // namespace std
