#include "core/panel/runtime_error.h"

#include <windows.h>

#include <exception>
#include <new>

#include "core/panel/ending.h"
#include "core/panel/runtime_error_text.h"

#ifdef _MSC_VER
#include <intrin.h>
#define PANEL_RETURN_ADDRESS() _ReturnAddress()
#else
#define PANEL_RETURN_ADDRESS() __builtin_return_address(0)
#endif

namespace panel {

namespace {

int numberFor(DWORD code) {
  switch (code) {
    case EXCEPTION_INT_DIVIDE_BY_ZERO:
    case EXCEPTION_FLT_DIVIDE_BY_ZERO:
      return kDivisionByZero;
    case EXCEPTION_STACK_OVERFLOW:
      return kStackOverflow;
    case EXCEPTION_INT_OVERFLOW:
    case EXCEPTION_FLT_OVERFLOW:
      return kArithmeticOverflow;
    case EXCEPTION_FLT_INVALID_OPERATION:
      return kInvalidFloatOperation;
    case EXCEPTION_ACCESS_VIOLATION:
    case EXCEPTION_IN_PAGE_ERROR:
      return kAccessViolation;
    default:
      return kOtherFault;
  }
}

// The stack of a fault, held where no allocation is needed.
struct Frames {
  std::uint64_t address[kMaxReportFrames];
  std::size_t count = 0;
  std::span<const std::uint64_t> view() const { return {address, count}; }
};

// Walks the faulting thread's stack from the fault's context by the unwind data of each
// function; stops at the first address that has none.
void stackFrames(const CONTEXT& fault, Frames& frames) {
  CONTEXT ctx = fault;
  frames.count = 0;
  frames.address[frames.count++] = ctx.Rip;
  while (frames.count < kMaxReportFrames) {
    DWORD64 imageBase = 0;
    PRUNTIME_FUNCTION fn = RtlLookupFunctionEntry(ctx.Rip, &imageBase, nullptr);
    if (!fn) break;
    void* handlerData = nullptr;
    DWORD64 establisher = 0;
    RtlVirtualUnwind(UNW_FLAG_NHANDLER, imageBase, ctx.Rip, fn, &ctx, &handlerData, &establisher,
                     nullptr);
    if (ctx.Rip == 0) break;
    frames.address[frames.count++] = ctx.Rip;
  }
}

// Memory set aside at start-up. The report's text is built into fixed buffers; the reserve is
// handed back to the system just before the box, which needs some memory of its own.
struct Reserve {
  char text[kReportCapacity];
  wchar_t wide[kReportCapacity];
  Frames frames;
  void* block = nullptr;
  bool reporting = false;
  elements::Hook stop;
};
Reserve reserve;
constexpr SIZE_T kReserveBlock = 256 * 1024;

DWORD WINAPI showReport(void*) {
  MessageBoxW(nullptr, reserve.wide, L"Error", MB_OK);
  return 0;
}

LONG WINAPI unhandledFault(EXCEPTION_POINTERS* ep) {
  int number = numberFor(ep->ExceptionRecord->ExceptionCode);
  auto address = reinterpret_cast<std::uint64_t>(ep->ExceptionRecord->ExceptionAddress);
  stackFrames(*ep->ContextRecord, reserve.frames);
  reportRuntimeError(number, address, reserve.frames.view());
}

// A stack overflow leaves too little stack to report from, so the report then runs on a fiber
// of its own, made at start-up while there is room.
struct Overflow {
  void* reportFiber = nullptr;
  EXCEPTION_POINTERS* fault = nullptr;
};
Overflow overflow;

void WINAPI reportOverflow(void*) {
  EXCEPTION_POINTERS* ep = overflow.fault;
  auto address = reinterpret_cast<std::uint64_t>(ep->ExceptionRecord->ExceptionAddress);
  stackFrames(*ep->ContextRecord, reserve.frames);
  reportRuntimeError(kStackOverflow, address, reserve.frames.view());
}

LONG WINAPI firstChance(EXCEPTION_POINTERS* ep) {
  if (ep->ExceptionRecord->ExceptionCode != EXCEPTION_STACK_OVERFLOW || !overflow.reportFiber)
    return EXCEPTION_CONTINUE_SEARCH;
  overflow.fault = ep;
  SwitchToFiber(overflow.reportFiber);  // never comes back: the report ends the process
  return EXCEPTION_CONTINUE_SEARCH;
}

#if defined(__cpp_exceptions) || !defined(__GNUC__)
// The C++ runtime's own allocator and terminate come here (built without exceptions, the program
// takes neither: core/panel/lean_runtime.cpp and lean_new.cpp go to the report themselves).
// Runs inside a failed allocation: nothing from here on may allocate, or it would come back here.
void outOfMemory() {
  static std::uint64_t address;
  address = reinterpret_cast<std::uint64_t>(PANEL_RETURN_ADDRESS());
  reportRuntimeError(kOutOfMemory, address, {&address, 1});
}

void brokenRuntime() {
  static std::uint64_t address;
  address = reinterpret_cast<std::uint64_t>(PANEL_RETURN_ADDRESS());
  reportRuntimeError(kOtherFault, address, {&address, 1});
}
#endif

}  // namespace

void pauseMilliseconds(unsigned ms) {
  Sleep(ms);
}

void tellStopNotSent(const char* utf8Text) {
  // Into the reserve's wide buffer: nothing is allocated on the way to the box.
  int n = MultiByteToWideChar(CP_UTF8, 0, utf8Text, -1, reserve.wide, kReportCapacity);
  if (n <= 0) reserve.wide[0] = L'\0';
  reserve.wide[kReportCapacity - 1] = L'\0';
  MessageBoxW(nullptr, reserve.wide, L"ПУЛЬТ УПРАВЛЕНИЯ ШАССИ", MB_OK);
}

void setRuntimeErrorStop(elements::Hook stop) {
  reserve.stop = stop;
}

void reportNoMainWindow() {
  static std::uint64_t address;
  address = reinterpret_cast<std::uint64_t>(PANEL_RETURN_ADDRESS());
  reportRuntimeError(kOtherFault, address, {&address, 1});
}

void installRuntimeErrorReport() {
  reserve.block = HeapAlloc(GetProcessHeap(), 0, kReserveBlock);
  if (ConvertThreadToFiber(nullptr)) {
    overflow.reportFiber = CreateFiber(256 * 1024, &reportOverflow, nullptr);
    AddVectoredExceptionHandler(1, &firstChance);
  }
  SetUnhandledExceptionFilter(&unhandledFault);
#if defined(__cpp_exceptions) || !defined(__GNUC__)
  std::set_new_handler(&outOfMemory);
  std::set_terminate(&brokenRuntime);
#endif
  // Built without exceptions (the shipped exe), nothing throws; a failed allocation and what is
  // left to end in std::terminate (a pure virtual call, say) go to this same report through the
  // program's own operator new and runtime helpers (core/panel/lean_new.cpp, lean_runtime.cpp);
  // setting the handlers here would link the runtime's exception machinery for nothing.
  // No box of the system's own for a fault: ours is the report.
  SetErrorMode(SEM_FAILCRITICALERRORS | SEM_NOGPFAULTERRORBOX);
}

void reportRuntimeError(int number, std::uint64_t address, std::span<const std::uint64_t> frames) {
  // A fault inside the report itself would bring it back here: end at once instead of
  // recursing until the stack is gone.
  if (reserve.reporting) ExitProcess(static_cast<UINT>(number));
  reserve.reporting = true;
  // The last moment to stop a moving chassis; the system releases the port after this. The main
  // window's let-go at a fault: the gate closes and the stop goes straight to the port, touching
  // no window and allocating nothing.
  reserve.stop();
  std::size_t length = formatRuntimeErrorText(reserve.text, number, address, frames);
  // The text is plain ASCII: widened byte by byte.
  for (std::size_t i = 0; i <= length; ++i)
    reserve.wide[i] = static_cast<unsigned char>(reserve.text[i]);
  if (reserve.block) {
    HeapFree(GetProcessHeap(), 0, reserve.block);
    reserve.block = nullptr;
  }
  // The box runs on a thread of its own: the faulting thread's stack may be exhausted.
  if (HANDLE t = CreateThread(nullptr, 256 * 1024, &showReport, nullptr, 0, nullptr)) {
    WaitForSingleObject(t, INFINITE);
    CloseHandle(t);
  } else {
    showReport(nullptr);
  }
  ExitProcess(static_cast<UINT>(number));
}

}  // namespace panel
