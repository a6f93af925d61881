// The operator's text for each kind of failure: which port, the device behind it and why, with
// the system's own message; and what the text does with what the system supplied.
#include "core/serial/failure_text.h"

#include <gtest/gtest.h>

#include <string>

namespace serial {
namespace {

// When the message is empty, the expected texts show this number instead, as "(ошибка 13)" in the
// line-format case; with the code 0 and no message, as in the parity case, no parentheses appear
// at all.
constexpr std::uint32_t kErrno = 13;  // any code; only the explanation decides the words

// Every failure built here is on port 3, device "/dev/ttyUSB0", which is why each expected text
// begins "COM 3 → /dev/ttyUSB0: "; the explanation pairs the cause with the system's message.
PortFailure failure(ComStep step, FailureCause cause, std::string message,
                    std::uint32_t osError = kErrno) {
  PortFailure f;
  f.port = 3;
  f.device = "/dev/ttyUSB0";
  f.step = step;
  // The status is always IoError, yet the expected words differ by step and cause, so the status
  // is not what chooses them.
  f.result = DeviceResult::failure(DeviceStatus::IoError, osError);
  f.explanation = {cause, std::move(message)};
  return f;
}

// Sets neither a result nor an explanation, only the byte counts, so the text must come from
// written and size: 0 of 2 reads as not sent, 1 of 2 as "1 из 2" sent.
PortFailure shortWrite(std::uint32_t written, std::uint32_t size) {
  PortFailure f;
  f.port = 12;
  // The doubled backslashes are C++ escapes for single ones; the expected text uses the same
  // literal, so the device name passes through unchanged.
  f.device = "\\Device\\Serial11";
  f.step = ComStep::Write;
  f.written = written;
  f.size = size;
  return f;
}

TEST(FailureText, EachKindSaysWhichPortWhereItLeadsAndWhy) {
  struct Case {
    const char* what;
    PortFailure failure;
    const char* text;
  };
  // Each text reads step words, then the system message in parentheses, then for some causes a
  // hint after a semicolon. The message loses its trailing "\r\n" and full stop ("Access
  // denied.\r\n" becomes "(Access denied)"), and the held-elsewhere cause puts its own clause
  // before the parentheses.
  const Case cases[] = {
      {"access denied (Linux: the dialout group)",
       failure(ComStep::Open, FailureCause::AccessDenied, "Permission denied"),
       "COM 3 → /dev/ttyUSB0: доступ запрещён (Permission denied); добавьте пользователя в "
       "группу dialout"},
      {"access denied on Windows: another program holds the port",
       failure(ComStep::Open, FailureCause::HeldElsewhere, "Access denied.\r\n", 5),
       "COM 3 → /dev/ttyUSB0: доступ запрещён: порт занят другой программой (Access denied)"},
      {"busy", failure(ComStep::Open, FailureCause::Busy, "Device or resource busy"),
       "COM 3 → /dev/ttyUSB0: порт занят (Device or resource busy); его держит другая "
       "программа"},
      {"no such device", failure(ComStep::Open, FailureCause::NoDevice, "No such device"),
       "COM 3 → /dev/ttyUSB0: устройство не найдено (No such device); проверьте, подключено "
       "ли оно"},
      {"another failure of the open",
       failure(ComStep::Open, FailureCause::Other, "Inappropriate ioctl for device"),
       "COM 3 → /dev/ttyUSB0: порт не открылся (Inappropriate ioctl for device)"},
      {"line settings refused", failure(ComStep::SetState, FailureCause::Other, "Invalid argument"),
       "COM 3 → /dev/ttyUSB0: порт не принял настройки линии (Invalid argument)"},
      {"line format refused", failure(ComStep::BuildSettings, FailureCause::Other, ""),
       "COM 3 → /dev/ttyUSB0: порт не принял настройки линии (ошибка 13)"},
      {"time-outs refused", failure(ComStep::SetTimeouts, FailureCause::Other, "I/O error"),
       "COM 3 → /dev/ttyUSB0: порт не принял времена ожидания (I/O error)"},
      {"a parity no port has", failure(ComStep::Parity, FailureCause::Other, "", 0),
       "COM 3 → /dev/ttyUSB0: неверная чётность в настройках порта"},
      {"a write the driver failed", failure(ComStep::Write, FailureCause::Other, "I/O error"),
       "COM 3 → /dev/ttyUSB0: команда не передана (I/O error)"},
      {"a write to a device unplugged since the open",
       failure(ComStep::Write, FailureCause::NoDevice, "No such device or address"),
       "COM 3 → /dev/ttyUSB0: команда не передана: устройство отключено (No such device or "
       "address)"},
      {"a write that timed out with nothing taken", shortWrite(0, 2),
       "COM 12 → \\Device\\Serial11: команда не передана: линия не приняла её за время "
       "ожидания"},
      {"a write that timed out half way", shortWrite(1, 2),
       "COM 12 → \\Device\\Serial11: команда передана не целиком: 1 из 2 байт за время "
       "ожидания"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    // SCOPED_TRACE adds the case's description to any failure, so a mismatch names the case and
    // not only the loop line.
    EXPECT_EQ(failureText(c.failure), c.text);
  }
}

TEST(FailureText, NoFailureIsNoTextAndNoPortChosenNamesNoDevice) {
  // A default PortFailure, with no step or cause set, yields no text at all.
  EXPECT_EQ(failureText(PortFailure{}), "");
  PortFailure none = failure(ComStep::Open, FailureCause::NoDevice, "No such file or directory");
  // Port 0 replaces the whole text with the choose-a-port prompt: the device, the cause and the
  // message are all dropped.
  none.port = 0;
  EXPECT_EQ(failureText(none), "порт не выбран: выберите его в списке");
  // A device that is not known is left out rather than shown empty.
  PortFailure unknown = failure(ComStep::Open, FailureCause::Busy, "");
  unknown.device.clear();
  // Without a device the prefix shrinks to "COM 3: ", and the empty message falls back to the
  // error code.
  EXPECT_EQ(failureText(unknown), "COM 3: порт занят (ошибка 13); его держит другая программа");
}

// A tooltip takes valid UTF-8 on one line (GTK refuses anything else): what the system supplied
// is made so, while its words in any language stay as they are.
TEST(FailureText, WhatTheSystemSuppliedIsMadeValidUtf8OnOneLine) {
  struct Case {
    const char* what;
    std::string device, message;
    const char* text;
  };
  const Case cases[] = {
      {"a message in the locale's language", "/dev/ttyUSB0", "Отказано в доступе",
       "COM 3 → /dev/ttyUSB0: порт не открылся (Отказано в доступе)"},
      {"a file name that is not UTF-8, and a lone continuation byte", "/dev/tty\xFF\x80x",
       "bad\xC3", "COM 3 → /dev/tty??x: порт не открылся (bad?)"},
      {"overlong forms and surrogates are not UTF-8", "/dev/\xC0\xAF\xE0\x80\xAF\xED\xA0\x80", "ok",
       "COM 3 → /dev/????????: порт не открылся (ok)"},
      {"line breaks and tabs become blanks; blanks and a full stop at the end go", "/dev/a\nb",
       "line one\r\n\tline two. \r\n", "COM 3 → /dev/a b: порт не открылся (line one   line two)"},
      {"four-byte characters stay", "/dev/\xF0\x9F\x94\x8C", "\xF0\x9F\x98\x80",
       "COM 3 → /dev/\xF0\x9F\x94\x8C: порт не открылся (\xF0\x9F\x98\x80)"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    // Step Open with cause Other keeps the surrounding words fixed, so only the device and the
    // message vary between cases.
    PortFailure f = failure(ComStep::Open, FailureCause::Other, c.message);
    f.device = c.device;
    EXPECT_EQ(failureText(f), c.text);
  }
}

}  // namespace
}  // namespace serial
