// The runtime-error report on Linux. A processor fault (SIGSEGV, SIGBUS, SIGFPE, SIGILL), an
// abort, any other signal whose default action dumps a core (SIGQUIT, SIGTRAP, SIGSYS, SIGXCPU,
// SIGXFSZ), exhausted memory or a broken C++ runtime ends the process with the box captioned
// "Error" and the error number as the exit code, as on Windows.
//
// The report runs where the process may be in no state to do anything (inside a signal handler,
// on a heap that is exhausted or corrupt), so it allocates nothing and calls only
// async-signal-safe functions: it stops a moving chassis first, writes the report's text to
// standard error, and has the box shown by a separate small program (panel-error-box beside
// the panel, or in libexec when installed), whose end it waits for before it ends the process
// itself.
#include <errno.h>
#include <fcntl.h>
#include <pthread.h>
#include <signal.h>
#include <spawn.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <time.h>
#include <ucontext.h>
#include <unistd.h>

#include <cstdint>
#include <cstring>
#include <exception>
#include <new>
#include <string_view>

#include "core/panel/ending.h"
#include "core/panel/runtime_error.h"
#include "core/panel/runtime_error_text.h"

// Where the main thread's stack pointer stood when the process started (the dynamic loader's).
extern "C" void* __libc_stack_end;

namespace panel {

namespace {

// Everything the report needs, set aside at start-up.
struct Reserve {
  char helper[4096] = {};  // the box program's path
  char text[kReportCapacity] = {};
  std::uint64_t frames[kMaxReportFrames] = {};
  std::uintptr_t stackLow = 0;   // the main thread's stack: its lowest address
  std::uintptr_t stackHigh = 0;  // and the first address above it
  alignas(16) unsigned char altStack[64 * 1024];
  elements::Hook stop;  // the stop before anything else, given by the program
  pthread_t mainThread{};
};
Reserve reserve;
volatile sig_atomic_t reporting = 0;
volatile sig_atomic_t stoppedFirst = 0;

void writeAll(int fd, const char* data, std::size_t size) {
  while (size) {
    ssize_t n = write(fd, data, size);
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) return;
    data += n;
    size -= static_cast<std::size_t>(n);
  }
}

// Shows the box through the helper program and waits until the operator dismisses it.
void showBox(const char* caption, const char* text) {
  if (!reserve.helper[0]) return;
  // Not fork: it takes the heap's locks for the child, and the fault may have come while this
  // very thread held one (a signal in the middle of malloc), which would hang the report for
  // good. posix_spawn starts the box program without them.
  char* argv[] = {reserve.helper, const_cast<char*>(caption), const_cast<char*>(text), nullptr};
  pid_t child = 0;
  if (posix_spawn(&child, reserve.helper, nullptr, nullptr, argv, environ) != 0) return;
  int status = 0;
  while (waitpid(child, &status, 0) < 0 && errno == EINTR) {
  }
}

int numberFor(int sig, const siginfo_t* info) {
  switch (sig) {
    case SIGFPE:
      switch (info->si_code) {
        case FPE_INTDIV:
        case FPE_FLTDIV:
          return kDivisionByZero;
        case FPE_INTOVF:
        case FPE_FLTOVF:
          return kArithmeticOverflow;
        case FPE_FLTINV:
          return kInvalidFloatOperation;
        default:
          return kOtherFault;
      }
    case SIGSEGV: {
      // A fault just below the main thread's stack is the stack running out.
      auto at = reinterpret_cast<std::uintptr_t>(info->si_addr);
      constexpr std::uintptr_t kGuard = 1024 * 1024;
      if (reserve.stackLow && at < reserve.stackLow + 64 * 1024 && at + kGuard >= reserve.stackLow)
        return kStackOverflow;
      return kAccessViolation;
    }
    case SIGBUS:
      return kAccessViolation;
    default:
      return kOtherFault;
  }
}

// Where the fault happened, and the frame and stack pointers it happened with.
struct FaultPlace {
  std::uint64_t address = 0;
  std::uintptr_t frame = 0;
  std::uintptr_t stack = 0;
};

FaultPlace faultPlace(const siginfo_t* info, const void* context) {
  const auto* uc = static_cast<const ucontext_t*>(context);
  FaultPlace place;
#if defined(__x86_64__)
  (void)info;
  place.address = static_cast<std::uint64_t>(uc->uc_mcontext.gregs[REG_RIP]);
  place.frame = static_cast<std::uintptr_t>(uc->uc_mcontext.gregs[REG_RBP]);
  place.stack = static_cast<std::uintptr_t>(uc->uc_mcontext.gregs[REG_RSP]);
#elif defined(__aarch64__)
  (void)info;
  place.address = static_cast<std::uint64_t>(uc->uc_mcontext.pc);
  place.frame = static_cast<std::uintptr_t>(uc->uc_mcontext.regs[29]);
  place.stack = static_cast<std::uintptr_t>(uc->uc_mcontext.sp);
#else
  (void)uc;
  place.address = reinterpret_cast<std::uint64_t>(info->si_addr);
#endif
  return place;
}

// The frames that called the faulting one, read from the chain of frame records: the program is
// built with frame pointers and without unwind tables, so each of its frames starts with a record
// of its caller's frame pointer and its return address. No unwinder runs (none could take the
// program's frames without the tables, and one would take the loader's lock). A record is
// followed only while it lies on the main thread's stack, above the one before it, where the
// faulting code's stack pointer says frames are: a library built without frame pointers keeps
// other values in that register, and the walk ends there rather than read anything else.
std::size_t stackFrames(const FaultPlace& place, std::uint64_t* frames) {
  frames[0] = place.address;
  std::size_t count = 1;
  if (!reserve.stackHigh || !pthread_equal(pthread_self(), reserve.mainThread)) return count;
  std::uintptr_t low = place.stack > reserve.stackLow ? place.stack : reserve.stackLow;
  std::uintptr_t record = place.frame;
  while (count < kMaxReportFrames) {
    if (record < low || record > reserve.stackHigh - 2 * sizeof(std::uintptr_t) ||
        record % alignof(std::uintptr_t) != 0)
      break;
    const auto* link = reinterpret_cast<const std::uintptr_t*>(record);
    if (link[1] == 0) break;
    frames[count++] = link[1];
    if (link[0] <= record) break;  // a record lies above the one before it, or nowhere
    low = record + 2 * sizeof(std::uintptr_t);
    record = link[0];
  }
  return count;
}

void onFault(int sig, siginfo_t* info, void* context) {
  // A signal sent by another process may land on any thread (GLib runs threads of its own); the
  // report runs on the main thread, which then does nothing else until the process ends.
  bool sent = (info->si_code == SI_USER || info->si_code == SI_QUEUE) && info->si_pid != getpid();
  if (sent && !pthread_equal(pthread_self(), reserve.mainThread)) {
    pthread_kill(reserve.mainThread, sig);
    return;
  }
  // The stop goes first: nothing after it must keep a moving chassis waiting. A signal sent from
  // outside has no faulting code to walk from: its report names where it landed.
  if (!reporting && !stoppedFirst) {
    stoppedFirst = 1;  // a fault in the stop itself goes on to the report
    reserve.stop();
  }
  FaultPlace place = faultPlace(info, context);
  std::size_t count = 1;
  reserve.frames[0] = place.address;
  if (!sent) count = stackFrames(place, reserve.frames);
  reportRuntimeError(numberFor(sig, info), place.address, {reserve.frames, count});
}

#if defined(__cpp_exceptions)
// The C++ runtime's own allocator and terminate come here (built without exceptions, the program
// takes neither: core/panel/lean_runtime.cpp and lean_new.cpp go to the report themselves).
// Runs inside a failed allocation: nothing from here on may allocate.
void outOfMemory() {
  reserve.frames[0] = reinterpret_cast<std::uint64_t>(__builtin_return_address(0));
  reportRuntimeError(kOutOfMemory, reserve.frames[0], {reserve.frames, 1});
}

void brokenRuntime() {
  reserve.frames[0] = reinterpret_cast<std::uint64_t>(__builtin_return_address(0));
  reportRuntimeError(kOtherFault, reserve.frames[0], {reserve.frames, 1});
}
#endif

// The box program beside the panel (a build tree), else where an installed panel keeps it:
// ../libexec/chassis-panel/ from the panel's own folder (bin/chassis-panel).
void findHelper() {
  ssize_t n = readlink("/proc/self/exe", reserve.helper, sizeof reserve.helper - 1);
  if (n <= 0) {
    reserve.helper[0] = '\0';
    return;
  }
  reserve.helper[n] = '\0';
  std::size_t slash = std::string_view(reserve.helper, static_cast<std::size_t>(n)).rfind('/');
  std::size_t dir = slash == std::string_view::npos ? 0 : slash + 1;
  for (const char* name : {"panel-error-box", "../libexec/chassis-panel/panel-error-box"}) {
    std::size_t size = std::strlen(name) + 1;
    if (dir + size > sizeof reserve.helper) break;
    std::memcpy(reserve.helper + dir, name, size);
    if (access(reserve.helper, X_OK) == 0) return;
  }
  reserve.helper[0] = '\0';
}

void findStack() {
  // The main thread's stack ends above the stack pointer the program started with; below that it
  // may grow as far as its limit. pthread_getattr_np would find the same by reading the process's
  // whole memory map, a good part of a millisecond at every start; it stays for a stack without
  // a limit.
  rlimit limit{};
  auto top = reinterpret_cast<std::uintptr_t>(__libc_stack_end);
  if (top && getrlimit(RLIMIT_STACK, &limit) == 0 && limit.rlim_cur != RLIM_INFINITY &&
      limit.rlim_cur < top) {
    constexpr std::uintptr_t kPage = 4096;
    reserve.stackHigh = (top + kPage - 1) & ~(kPage - 1);
    reserve.stackLow = reserve.stackHigh - static_cast<std::uintptr_t>(limit.rlim_cur);
    return;
  }
  pthread_attr_t attr;
  if (pthread_getattr_np(pthread_self(), &attr) != 0) return;
  void* low = nullptr;
  std::size_t size = 0;
  if (pthread_attr_getstack(&attr, &low, &size) == 0) {
    reserve.stackLow = reinterpret_cast<std::uintptr_t>(low);
    reserve.stackHigh = reserve.stackLow + size;
  }
  pthread_attr_destroy(&attr);
}

}  // namespace

void pauseMilliseconds(unsigned ms) {
  timespec left{static_cast<time_t>(ms / 1000), static_cast<long>(ms % 1000) * 1000000L};
  while (nanosleep(&left, &left) < 0 && errno == EINTR) {
  }
}

void tellStopNotSent(const char* utf8Text) {
  constexpr char kWho[] = "panel: ";
  writeAll(STDERR_FILENO, kWho, sizeof kWho - 1);
  writeAll(STDERR_FILENO, utf8Text, std::strlen(utf8Text));
  writeAll(STDERR_FILENO, "\n", 1);
  showBox("ПУЛЬТ УПРАВЛЕНИЯ ШАССИ", utf8Text);
}

void setRuntimeErrorStop(elements::Hook stop) {
  reserve.stop = stop;
}

void reportNoMainWindow() {
  reserve.frames[0] = reinterpret_cast<std::uint64_t>(__builtin_return_address(0));
  reportRuntimeError(kOtherFault, reserve.frames[0], {reserve.frames, 1});
}

void installRuntimeErrorReport() {
  reserve.mainThread = pthread_self();
  findHelper();
  findStack();
  // The handler runs on a stack of its own: a fault of a full stack leaves none to run on.
  stack_t alt{};
  alt.ss_sp = reserve.altStack;
  alt.ss_size = sizeof reserve.altStack;
  sigaltstack(&alt, nullptr);
  struct sigaction action {};
  action.sa_sigaction = &onFault;
  // The handler stays installed: a signal it hands on to the main thread must find it there. A
  // fault inside the report itself ends the process at once.
  action.sa_flags = SA_SIGINFO | SA_ONSTACK | SA_NODEFER;
  sigemptyset(&action.sa_mask);
  // Every signal whose default action dumps a core is reported as a fault, sent from outside
  // (Ctrl+Backslash in a terminal, a limit on processor time or file size) as well as raised here.
  for (int sig :
       {SIGSEGV, SIGBUS, SIGFPE, SIGILL, SIGABRT, SIGQUIT, SIGTRAP, SIGSYS, SIGXCPU, SIGXFSZ})
    sigaction(sig, &action, nullptr);
#if defined(__cpp_exceptions)
  std::set_new_handler(&outOfMemory);
  std::set_terminate(&brokenRuntime);
#endif
}

void reportRuntimeError(int number, std::uint64_t address, std::span<const std::uint64_t> frames) {
  if (reporting) _exit(number);  // a fault inside the report itself
  reporting = 1;
  // The last moment to stop a moving chassis; the system releases the port after this.
  // Straight to the port: no window is touched and nothing is allocated.
  reserve.stop();
  std::size_t size = formatRuntimeErrorText(reserve.text, number, address, frames);
  writeAll(STDERR_FILENO, reserve.text, size);
  showBox("Error", reserve.text);
  _exit(number);
}

}  // namespace panel
