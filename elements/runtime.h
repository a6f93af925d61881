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
//
// The program has one thread and one runtime; tests put it back to its state at process start
// with reset().
#pragma once

#include <cstddef>
#include <vector>

namespace elements {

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

  // The state at process start: gate closed, start list empty, loop not terminated.
  void reset() {
    gateOpen_ = false;
    startList_.clear();
    loopTerminated_ = false;
  }

 private:
  struct StartEntry {
    StartProcedure proc;
    void* element;
  };
  bool gateOpen_ = false;
  std::vector<StartEntry> startList_;
  bool loopTerminated_ = false;
};

// The program's element runtime.
ElementRuntime& runtime();

}  // namespace elements
