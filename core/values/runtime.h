// The element runtime: the one object that holds the state the elements share for the life of
// the program.
//
// - The event gate. Closed while the scheme is built and again once the main window has
//   accepted its close: while it is closed, firing a link does nothing and a read link answers
//   nothing, so nothing sent while the panel is being built or torn down reaches the serial
//   line.
// - The start list: procedures that elements register while they are built, run once by the
//   start step (the main window shows itself from there).
// - Whether the message loop has been told to end.
// - The window kit's timers (TimerPort), for the few duties that must come back later on the
//   loop's thread: a stop the chassis is still owed is tried again on one.
// - The program's ending: every way the program ends (a close, the end of a session, a signal,
//   the display going away) lets go of the port and then asks finishEnding() for the exit code it
//   ends with, so that a stop that could not go out is tried once more and, if it still cannot,
//   the operator is told.
//
// The program has one thread and one runtime; tests put it back to its state at process start
// with reset().
#pragma once

#include <cstddef>
#include <cstdint>
#include <vector>

namespace elements {

// Timers run by the window kit on the loop's thread, made by its port and handed to the runtime
// when the kit starts.
class TimerPort {
 public:
  using Tick = void (*)(void* arg);
  using TimerId = std::uintptr_t;

  virtual ~TimerPort() = default;
  // Calls tick(arg) from the message loop every `ms` milliseconds until stopped. 0: no timer could
  // be made.
  virtual TimerId startTimer(unsigned ms, Tick tick, void* arg) = 0;
  virtual void stopTimer(TimerId id) = 0;
};

class ElementRuntime {
 public:
  using StartProcedure = void (*)(void* element);

  bool gateOpen() const { return gateOpen_; }
  void openGate() { gateOpen_ = true; }
  void closeGate() { gateOpen_ = false; }

  void addStartProcedure(StartProcedure proc, void* element) {
    startList_.push_back({proc, element});
  }
  // Runs every start procedure in registration order, then empties the list. One added while the
  // list runs is run in the same pass.
  void runStartList();
  std::size_t startListSize() const { return startList_.size(); }

  bool loopTerminated() const { return loopTerminated_; }
  void terminateLoop() { loopTerminated_ = true; }

  // The kit's timers; none until a kit has started (then nothing is ever retried later).
  TimerPort* timers() const { return timers_; }
  void setTimers(TimerPort* timers) { timers_ = timers; }

  // The program's last duty at an ending, after its let-go: given the exit code the ending would
  // have, it returns the one the process ends with. Set by the program; while none is set the
  // code is unchanged. Async-signal-safe as far as the ending set here is.
  using Ending = int (*)(int code);
  void setEnding(Ending ending) { ending_ = ending; }
  int finishEnding(int code) const { return ending_ ? ending_(code) : code; }

  // The state at process start: gate closed, start list empty, loop not terminated, no ending
  // set. The kit's timers stay: they belong to the platform, not to one panel.
  void reset() {
    gateOpen_ = false;
    startList_.clear();
    loopTerminated_ = false;
    ending_ = nullptr;
  }

 private:
  struct StartEntry {
    StartProcedure proc;
    void* element;
  };
  bool gateOpen_ = false;
  std::vector<StartEntry> startList_;
  bool loopTerminated_ = false;
  TimerPort* timers_ = nullptr;
  Ending ending_ = nullptr;
};

// The program's element runtime.
ElementRuntime& runtime();

}  // namespace elements
