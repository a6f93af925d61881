// The shipped programs' operator new and delete (see lean_runtime.cpp): the heap's, and where the
// heap has nothing, the out-of-memory report instead of a std::bad_alloc that nothing would catch.
// Apart from lean_runtime.cpp, so that a test with an allocator of its own can take the rest.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <span>

#include "core/panel/runtime_error.h"
#include "core/panel/runtime_error_text.h"

void* operator new(std::size_t size) {
  if (void* p = std::malloc(size ? size : 1)) return p;
  // Allocates nothing: the heap has nothing.
  static std::uint64_t address;
  address =
      reinterpret_cast<std::uint64_t>(__builtin_extract_return_addr(__builtin_return_address(0)));
  panel::reportRuntimeError(panel::kOutOfMemory, address,
                            std::span<const std::uint64_t>(&address, 1));
}
void operator delete(void* p) noexcept {
  std::free(p);
}
void operator delete(void* p, std::size_t) noexcept {
  std::free(p);
}
