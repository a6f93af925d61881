// Links between elements, and the hooks of the program.
//
// A link (THI_Event) names a target element, one of its methods and a 16-bit index that is
// handed to the method on every call. It is a plain function pointer made from a member
// function by a template, so each link is type-checked where the scheme sets it and firing it
// is one indirect call with no allocation.
//
// Firing a link or calling a read link first asks the element runtime's event gate
// (core/values/runtime.h).
#pragma once

#include <cstdint>

#include "core/values/data.h"
#include "core/values/runtime.h"

namespace elements {

using LinkMethod = void (*)(void* self, TData& value, std::uint16_t index);

// What every link holds: the target, its method and the index handed to it.
struct LinkSlot {
  void* target = nullptr;
  LinkMethod method = nullptr;
  std::uint16_t index = 0;

  bool connected() const { return method != nullptr; }
};

// A forward link: an output of its element, fired with a value (fire).
struct THI_Event : LinkSlot {};
// A read link: its element asks the target for a value (read). The two are different types, so
// a read link cannot be fired nor a forward link read by mistake.
struct ReadLink : LinkSlot {};

namespace detail {
template <class T, void (T::*M)(TData&, std::uint16_t)>
void callMember(void* self, TData& value, std::uint16_t index) {
  (static_cast<T*>(self)->*M)(value, index);
}
}  // namespace detail

// link<&Class::method>(element, index): a forward link to element.method with the given index.
template <auto M, class T>
THI_Event link(T& target, std::uint16_t index) {
  return THI_Event{{&target, &detail::callMember<T, M>, index}};
}

// readLink<&Class::method>(element, index): a read link to element.method, which answers by
// filling in the value it is given.
template <auto M, class T>
ReadLink readLink(T& target, std::uint16_t index) {
  return ReadLink{{&target, &detail::callMember<T, M>, index}};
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
inline TData read(const ReadLink& ev) {
  TData value;
  if (runtime().gateOpen() && ev.method) ev.method(ev.target, value, ev.index);
  return value;
}

// The runtime's rule for reading an integer through a read link: the link's answer if it gives
// one (null is no answer), else the fallback if it is not 0, else the incoming value, which is
// then consumed.
std::int32_t readInteger(const ReadLink& ev, std::int32_t fallback, TData& incoming);
// The same rule for text, as the concatenator reads its parts.
std::string readString(const ReadLink& ev, const std::string& fallback, TData& incoming);

}  // namespace elements
