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
//
// operator new itself is the standard one, less its last step: it asks the heap, and while the
// heap has nothing it calls the new-handler (the out-of-memory report, which never returns); with
// no handler it goes to the report itself instead of throwing std::bad_alloc, which nothing would
// catch. The runtime's own operator new throws, and with that one throw comes the whole exception
// machinery: the unwinder, the personality routine, the exception objects' heap and type
// information.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <new>
#include <vector>

#include "panel/runtime_error.h"
#include "panel/runtime_error_text.h"

namespace {
[[noreturn]] void fail(int number, void* at) {
  auto address = reinterpret_cast<std::uint64_t>(at);
  panel::reportRuntimeError(number, address, std::vector<std::uint64_t>{address});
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

void* operator new(std::size_t size) {
  if (size == 0) size = 1;
  for (;;) {
    if (void* p = std::malloc(size)) return p;
    std::new_handler handler = std::get_new_handler();
    if (!handler) fail(panel::kOutOfMemory, PANEL_CALLER());
    handler();
  }
}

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
