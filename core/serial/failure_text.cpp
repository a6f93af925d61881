#include "core/serial/failure_text.h"

#include <string_view>

namespace serial {

namespace {

// The length of the UTF-8 sequence at the start of `s`, or 0 when it is not a valid one (an
// overlong form, a surrogate or a value beyond U+10FFFF included).
std::size_t utf8Length(std::string_view s) {
  auto byte = [&](std::size_t i) { return static_cast<unsigned char>(s[i]); };
  unsigned char lead = byte(0);
  if (lead < 0x80) return 1;
  std::size_t n = lead >= 0xF0 ? 4 : lead >= 0xE0 ? 3 : lead >= 0xC2 ? 2 : 0;
  if (n == 0 || lead > 0xF4 || s.size() < n) return 0;
  for (std::size_t i = 1; i < n; ++i)
    if ((byte(i) & 0xC0) != 0x80) return 0;
  unsigned char second = byte(1);
  if (lead == 0xE0 && second < 0xA0) return 0;  // overlong
  if (lead == 0xED && second > 0x9F) return 0;  // a surrogate
  if (lead == 0xF0 && second < 0x90) return 0;  // overlong
  if (lead == 0xF4 && second > 0x8F) return 0;  // beyond U+10FFFF
  return n;
}

// What the system supplied, fit for one line of a tooltip: valid UTF-8, no control characters,
// no blanks at the end (a Windows message ends with ".\r\n").
std::string cleaned(std::string_view text) {
  std::string out;
  out.reserve(text.size());
  while (!text.empty()) {
    std::size_t n = utf8Length(text);
    if (n == 0) {
      out += '?';
      n = 1;
    } else if (n == 1 && (static_cast<unsigned char>(text[0]) < 0x20 || text[0] == 0x7F)) {
      out += ' ';
    } else {
      out.append(text.substr(0, n));
    }
    text.remove_prefix(n);
  }
  while (!out.empty() && out.back() == ' ')
    out.pop_back();
  return out;
}

// " (message)", the system's words for the code; the bare code when it has none.
std::string systemWords(const PortFailure& f) {
  std::string message = cleaned(f.explanation.systemMessage);
  // Inside the parentheses the sentence's full stop would end the operator's sentence early.
  while (!message.empty() && (message.back() == '.' || message.back() == ' '))
    message.pop_back();
  if (!message.empty()) return " (" + message + ")";
  if (f.result.osError != 0) return " (ошибка " + std::to_string(f.result.osError) + ")";
  return {};
}

std::string openReason(const PortFailure& f) {
  std::string words = systemWords(f);
  switch (f.explanation.cause) {
    case FailureCause::AccessDenied:
      return "доступ запрещён" + words + "; добавьте пользователя в группу dialout";
    case FailureCause::HeldElsewhere:
      return "доступ запрещён: порт занят другой программой" + words;
    case FailureCause::Busy:
      return "порт занят" + words + "; его держит другая программа";
    case FailureCause::NoDevice:
      return "устройство не найдено" + words + "; проверьте, подключено ли оно";
    case FailureCause::Other:
      break;
  }
  return "порт не открылся" + words;
}

std::string writeReason(const PortFailure& f) {
  if (f.result.ok()) {
    // The call succeeded, but its time-out ended it before the line took every byte.
    if (f.written == 0) return "команда не передана: линия не приняла её за время ожидания";
    return "команда передана не целиком: " + std::to_string(f.written) + " из " +
           std::to_string(f.size) + " байт за время ожидания";
  }
  if (f.explanation.cause == FailureCause::NoDevice)
    return "команда не передана: устройство отключено" + systemWords(f);
  return "команда не передана" + systemWords(f);
}

std::string reason(const PortFailure& f) {
  switch (f.step) {
    case ComStep::NoFailure:
    case ComStep::NoPort:  // no port number: failureText words this one whole
      return {};
    case ComStep::Parity:
      return "неверная чётность в настройках порта";
    case ComStep::Open:
      return openReason(f);
    case ComStep::GetState:
    case ComStep::BuildSettings:
    case ComStep::SetState:
      return "порт не принял настройки линии" + systemWords(f);
    case ComStep::SetTimeouts:
      return "порт не принял времена ожидания" + systemWords(f);
    case ComStep::Write:
      return writeReason(f);
  }
  return {};
}

}  // namespace

std::string failureText(const PortFailure& failure) {
  if (failure.step == ComStep::NoFailure) return {};
  // The list's first entry names no port (step NoPort): nothing was there to open.
  if (failure.port < 1) return "порт не выбран: выберите его в списке";
  std::string text = "COM " + std::to_string(failure.port);
  std::string device = cleaned(failure.device);
  if (!device.empty()) text += " → " + device;
  return text + ": " + reason(failure);
}

}  // namespace serial
