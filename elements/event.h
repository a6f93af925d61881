// Links between elements, and the hooks of the program.
//
// A link (THI_Event) names a target element, one of its methods and a 16-bit index that is
// handed to the method on every call. It is a plain function pointer made from a member
// function by a template, so each link is type-checked where the scheme sets it and firing it
// is one indirect call with no allocation.
//
// Firing a link or calling a read link first asks the element runtime's event gate
// (elements/runtime.h).
#pragma once

#include <cstdint>

#include "elements/data.h"
#include "elements/runtime.h"

namespace elements {

using LinkMethod = void (*)(void* self, TData& value, std::uint16_t index);

struct THI_Event {
  void* target = nullptr;
  LinkMethod method = nullptr;
  std::uint16_t index = 0;

  bool connected() const { return method != nullptr; }
};

namespace detail {
template <class T, void (T::*M)(TData&, std::uint16_t)>
void callMember(void* self, TData& value, std::uint16_t index) {
  (static_cast<T*>(self)->*M)(value, index);
}
}  // namespace detail

// link<&Class::method>(element, index): a link to element.method with the given index.
template <auto M, class T>
THI_Event link(T& target, std::uint16_t index) {
  return THI_Event{&target, &detail::callMember<T, M>, index};
}

// A hook: a typed call of one element's method that takes no value, made by a template where the
// scheme sets it. Unlike a link it does not ask the event gate: hooks carry the program's last
// duties (stop the chassis before letting go of the port), which must run however the gate
// stands. Calling an empty hook does nothing; a call allocates nothing.
struct Hook {
  void* target = nullptr;
  void (*method)(void* self) = nullptr;

  bool connected() const { return method != nullptr; }
  void operator()() const {
    if (method) method(target);
  }
};

namespace detail {
template <class T, void (T::*M)()>
void callHook(void* self) {
  (static_cast<T*>(self)->*M)();
}
}  // namespace detail

// hook<&Class::method>(element): a hook calling element.method().
template <auto M, class T>
Hook hook(T& target) {
  return Hook{&target, &detail::callHook<T, M>};
}

// Forward link: the target receives the value and the link's index. Does nothing while the gate
// is closed or the slot is empty.
inline void fire(const THI_Event& ev, TData& value) {
  if (!runtime().gateOpen() || !ev.method) return;
  ev.method(ev.target, value, ev.index);
}

// Read link: a fresh null value that the target fills in. Stays null while the gate is closed
// or the slot is empty.
inline TData read(const THI_Event& ev) {
  TData value;
  if (runtime().gateOpen() && ev.method) ev.method(ev.target, value, ev.index);
  return value;
}

// The runtime's rule for reading an integer through a read link: the link's answer if it gives
// one (null is no answer), else the fallback if it is not 0, else the incoming value, which is
// then consumed.
std::int32_t readInteger(const THI_Event& ev, std::int32_t fallback, TData& incoming);
// The same rule for text, as the concatenator reads its parts.
std::string readString(const THI_Event& ev, const std::string& fallback, TData& incoming);

}  // namespace elements
