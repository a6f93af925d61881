// panel.exe's operator new: the standard one, less its last step. It asks the heap, and while the
// heap has nothing it calls the new-handler (the out-of-memory report, which never returns); with
// no handler it goes to the report itself instead of throwing std::bad_alloc, which nothing would
// catch. The C++ runtime's own operator new throws, and with that one throw comes the whole
// exception machinery: the unwinder, the personality routine, the exception objects' heap and
// type information.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <new>
#include <span>

#include "core/panel/runtime_error.h"
#include "core/panel/runtime_error_text.h"

void* operator new(std::size_t size) {
  if (size == 0) size = 1;
  for (;;) {
    if (void* p = std::malloc(size)) return p;
    std::new_handler handler = std::get_new_handler();
    if (!handler) {
      static std::uint64_t address;
      address = reinterpret_cast<std::uint64_t>(
          __builtin_extract_return_addr(__builtin_return_address(0)));
      panel::reportRuntimeError(panel::kOutOfMemory, address,
                                std::span<const std::uint64_t>(&address, 1));
    }
    handler();
  }
}
