/*
 * Fans one input out to every output, each with a fresh copy.
 */
#include "core/values/hub.h"

namespace elements {

void THIHub::doInput(TData& value, std::uint16_t /*index*/) {
  for (const THI_Event& out : onOutput) {
    TData copy = value;
    fire(out, copy);
  }
}

}  // namespace elements
