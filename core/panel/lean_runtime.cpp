// What the shipped programs take of the C++ runtime, written here: the standard library's failure
// helpers, the pure virtual call and the terminate handler (operator new and delete:
// lean_new.cpp). Both programs are built without exceptions, and every one of these ends in the
// runtime-error report.
//
// The runtime's own operator new throws std::bad_alloc, which nothing would catch; with that one
// throw comes the exception machinery (the unwinder, the personality routine, the exception
// objects' heap, type information). The standard library reports a failure it cannot go on from
// (a length beyond what a container can hold, an index out of range) through its std::__throw_*
// helpers, which build an exception object and throw it. Here an allocation that cannot be had
// is the out-of-memory report, and every other failure the report of a broken runtime, at once.
//
// Statically linked (panel.exe), this leaves the exception machinery and the C++ name demangler
// of the runtime's verbose terminate handler out of the program. Dynamically linked (the native
// program), nothing is left to take from the C++ runtime's shared library, and the program
// starts without loading it.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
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
}  // namespace

#define PANEL_CALLER() __builtin_extract_return_addr(__builtin_return_address(0))

extern "C" {
void __cxa_pure_virtual() {
  fail(panel::kOtherFault, PANEL_CALLER());
}
void __cxa_deleted_virtual() {
  fail(panel::kOtherFault, PANEL_CALLER());
}
}

namespace __gnu_cxx {
void __verbose_terminate_handler() {
  fail(panel::kOtherFault, PANEL_CALLER());
}
}  // namespace __gnu_cxx

namespace std {
void __throw_bad_alloc() {
  fail(panel::kOutOfMemory, PANEL_CALLER());
}
void __throw_bad_array_new_length() {
  fail(panel::kOutOfMemory, PANEL_CALLER());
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
