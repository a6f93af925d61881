// FakeTimers: the kit's timers for tests that run no message loop. It records what is started
// and stopped, and a test makes the running timers tick when it wants them to.
#pragma once

#include <cstddef>
#include <map>
#include <string>
#include <vector>

#include "core/values/runtime.h"

namespace testsupport {

class FakeTimers final : public elements::TimerPort {
 public:
  struct Running {
    unsigned ms;
    Tick tick;
    void* arg;
  };

  TimerId startTimer(unsigned ms, Tick tick, void* arg) override {
    TimerId id = ++last_;
    running[id] = {ms, tick, arg};
    ++started;
    return id;
  }
  void stopTimer(TimerId id) override {
    if (!running.erase(id)) misuse.push_back("stop of " + std::to_string(id) + " not running");
  }

  // Every running timer ticks once (one started or stopped meanwhile too, as a loop would).
  void tickAll() {
    std::vector<TimerId> ids;
    for (const auto& [id, timer] : running)
      ids.push_back(id);
    for (TimerId id : ids) {
      auto it = running.find(id);
      if (it != running.end()) it->second.tick(it->second.arg);
    }
  }

  std::map<TimerId, Running> running;
  std::size_t started = 0;
  std::vector<std::string> misuse;

 private:
  TimerId last_ = 0;
};

// Installs `timers` as the runtime's for the life of this object.
class UseTimers {
 public:
  explicit UseTimers(elements::TimerPort& timers) : before_(elements::runtime().timers()) {
    elements::runtime().setTimers(&timers);
  }
  ~UseTimers() { elements::runtime().setTimers(before_); }
  UseTimers(const UseTimers&) = delete;
  UseTimers& operator=(const UseTimers&) = delete;

 private:
  elements::TimerPort* before_;
};

}  // namespace testsupport
