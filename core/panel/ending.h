// The end of every way the program ends: a stop that could not go out is tried again for about a
// second, and if a chassis may still be moving after that the operator is told, and the exit code
// says so.
//
// Each ending (the window's close, the end of a session, a signal, the display going away) first
// lets go of the port as it always has: the stop is written once if the chassis may be moving.
// Then it asks the element runtime's finishEnding() for its exit code, which the program points
// here. On a line that is stalled for a moment the stop still gets out; on one that stays dead the
// operator learns that the chassis may be moving rather than seeing the panel end as if all were
// well.
//
// Everything here allocates nothing and, on POSIX, calls only async-signal-safe functions, so
// that a signal's handler may end through it.
#pragma once

#include <cstddef>
#include <cstdint>
#include <span>

namespace serial {
class THICOM;
}

namespace panel {

// The exit code of a program that ended while a chassis may still be moving: the stop "5\n"
// could not be sent.
inline constexpr int kStopNotSentExitCode = 5;

// How many more tries the ending makes, and the pause between two (each try is bounded by the
// port's own write time-outs): about a second in all.
inline constexpr int kEndingTries = 10;
inline constexpr unsigned kEndingPauseMs = 100;

// The serial element the endings look after: set by program main once the scheme is built and
// cleared before the scheme goes. While none is set an ending changes nothing.
void setEndingPort(serial::THICOM* port);

// Tries the stop on `port` again until none is owed or the tries are used up, pausing between two
// tries through `pause`. True when no chassis may be moving any more.
bool settleOwedStop(serial::THICOM& port, void (*pause)(unsigned ms));

// The operator's message, UTF-8, into `out` (always zero-terminated, cut short if too small):
// "Команда СТОП не передана в COM 3: шасси может продолжать движение", the ports listed
// "COM 3, COM 4" when there are several. Returns its length.
std::size_t stopNotSentText(std::span<char> out, std::span<const std::int32_t> ports);

// The runtime's ending: settles the owed stop on the ending port; if a chassis may still be
// moving, tells the operator (tellStopNotSent) and returns kStopNotSentExitCode, else `code`.
int finishEnding(int code);

// The platform's part (runtime_error.cpp, runtime_error_posix.cpp).
// Sleeps `ms` milliseconds.
void pauseMilliseconds(unsigned ms);
// Tells the operator that a stop could not be sent: a box without owner with the panel's title as
// its caption (on Linux shown by the error-box program) and, on Linux, a line on standard error.
// Returns when the box is dismissed.
void tellStopNotSent(const char* utf8Text);

}  // namespace panel
