#include "platform/linux/serial/termios_device.h"

#include <errno.h>
#include <fcntl.h>
#include <poll.h>
#include <pwd.h>
#include <sys/file.h>
#include <sys/ioctl.h>
#include <sys/stat.h>
#include <time.h>
#include <unistd.h>

#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <vector>

namespace serial {

static_assert(sizeof(termios) <= LineSettings::kCapacity, "LineSettings must hold a termios");
static_assert(alignof(termios) <= alignof(LineSettings), "LineSettings must be aligned for it");

namespace {

char lower(char c) {
  return c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c;
}

bool equalsIgnoringCase(std::string_view a, std::string_view b) {
  if (a.size() != b.size()) return false;
  for (std::size_t i = 0; i < a.size(); ++i) {
    if (lower(a[i]) != lower(b[i])) return false;
  }
  return true;
}

// A decimal number of at most nine digits, without leading zeros, with an optional minus sign;
// none for anything else: a number is taken only in the one form the element writes it.
std::optional<long> parseNumber(std::string_view text) {
  bool negative = !text.empty() && text.front() == '-';
  if (negative) text.remove_prefix(1);
  if (text.empty() || text.size() > 9 || (text.size() > 1 && text[0] == '0')) return std::nullopt;
  long value = 0;
  for (char c : text) {
    if (c < '0' || c > '9') return std::nullopt;
    value = value * 10 + (c - '0');
  }
  return negative ? -value : value;
}

struct Speed {
  long baud;
  speed_t constant;
};

constexpr Speed kSpeeds[] = {
    {50, B50},           {75, B75},           {110, B110},         {134, B134},
    {150, B150},         {200, B200},         {300, B300},         {600, B600},
    {1200, B1200},       {1800, B1800},       {2400, B2400},       {4800, B4800},
    {9600, B9600},       {19200, B19200},     {38400, B38400},     {57600, B57600},
    {115200, B115200},   {230400, B230400},   {460800, B460800},   {500000, B500000},
    {576000, B576000},   {921600, B921600},   {1000000, B1000000}, {1152000, B1152000},
    {1500000, B1500000}, {2000000, B2000000}, {2500000, B2500000}, {3000000, B3000000},
    {3500000, B3500000}, {4000000, B4000000},
};

std::optional<speed_t> speedFor(long baud) {
  for (const Speed& s : kSpeeds) {
    if (s.baud == baud) return s.constant;
  }
  return std::nullopt;
}

// The fields that make a line raw and free of flow control; setState checks them back too.
constexpr tcflag_t kRawInput =
    IGNBRK | BRKINT | PARMRK | ISTRIP | INLCR | IGNCR | ICRNL | IXON | IXOFF | IXANY | INPCK;
constexpr tcflag_t kRawLocal = ECHO | ECHONL | ICANON | ISIG | IEXTEN;
constexpr tcflag_t kLineFormat = CSIZE | PARENB | PARODD | CMSPAR | CSTOPB | CRTSCTS;

std::int64_t nowMs() {
  timespec t{};
  clock_gettime(CLOCK_MONOTONIC, &t);
  return std::int64_t{t.tv_sec} * 1000 + t.tv_nsec / 1000000;
}

void sleepMs(long ms) {
  timespec t{ms / 1000, (ms % 1000) * 1000000};
  while (nanosleep(&t, &t) != 0 && errno == EINTR) {
  }
}

// The longest a write of `size` bytes may take: multiplier × size + constant, in milliseconds.
std::int64_t writeBudgetMs(const Timeouts& t, std::size_t size) {
  std::uint64_t budget = std::uint64_t{t.writeTotalTimeoutMultiplier} * size +
                         std::uint64_t{t.writeTotalTimeoutConstant};
  constexpr std::uint64_t kLongest = 24ull * 3600 * 1000;
  return static_cast<std::int64_t>(budget < kLongest ? budget : kLongest);
}

}  // namespace

std::string portFolder() {
  std::string base;
  const char* config = std::getenv("XDG_CONFIG_HOME");
  if (config && config[0] == '/') {
    base = config;
  } else {
    const char* home = std::getenv("HOME");
    std::string homeDir = home && home[0] ? home : "";
    if (homeDir.empty()) {
      passwd entry{};
      passwd* found = nullptr;
      std::vector<char> buffer(16384);
      if (getpwuid_r(getuid(), &entry, buffer.data(), buffer.size(), &found) == 0 && found &&
          found->pw_dir) {
        homeDir = found->pw_dir;
      }
    }
    if (homeDir.empty()) return {};
    base = homeDir + "/.config";
  }
  return base + "/chassis-panel/ports";
}

namespace {

// The COM number of "\\.\ComN" (N above 0), none for any other name.
std::optional<long> comNumber(std::string_view deviceName) {
  constexpr std::string_view kPrefix = "\\\\.\\com";
  if (deviceName.size() <= kPrefix.size() ||
      !equalsIgnoringCase(deviceName.substr(0, kPrefix.size()), kPrefix)) {
    return std::nullopt;
  }
  std::optional<long> number = parseNumber(deviceName.substr(kPrefix.size()));
  if (!number || *number <= 0) return std::nullopt;
  return number;
}

}  // namespace

PortPath portPath(std::string_view deviceName) {
  std::optional<long> number = comNumber(deviceName);
  if (!number) return {{}, ENOENT};

  // A link in the port folder wins even when it leads nowhere: a port the operator pointed at a
  // USB adapter that is unplugged must stay closed, not fall through to a built-in ttyS port
  // and drive whatever is wired there (on many machines ttyS0 is the system console). For the
  // same reason only a link that is not there lets the built-in port stand in: a link that
  // cannot be checked (the folder unreadable, a name too long, a loop of links) may be there.
  std::string folder = portFolder();
  if (!folder.empty()) {
    std::string link = folder + "/com" + std::to_string(*number);
    struct stat info {};
    if (lstat(link.c_str(), &info) == 0) return {link, 0};
    if (errno != ENOENT) return {{}, errno};
  }
  return {"/dev/ttyS" + std::to_string(*number - 1), 0};
}

std::string deviceBehindName(std::string_view deviceName) {
  std::optional<long> number = comNumber(deviceName);
  if (!number) return std::string(deviceName);
  PortPath where = portPath(deviceName);
  std::string link = portFolder() + "/com" + std::to_string(*number);
  // The link could not be checked: its own path is what the operator can look at.
  if (where.error) return link;
  if (where.path != link) return where.path;
  std::vector<char> target(4096);
  ssize_t n = readlink(link.c_str(), target.data(), target.size());
  if (n <= 0 || static_cast<std::size_t>(n) >= target.size()) return link;
  return std::string(target.data(), static_cast<std::size_t>(n));
}

FailureExplanation explainErrno(int error) {
  FailureExplanation e;
  switch (error) {
    case EACCES:
    case EPERM:
      e.cause = FailureCause::AccessDenied;
      break;
    case EBUSY:
      e.cause = FailureCause::Busy;
      break;
    case ENOENT:
    case ENXIO:
    case ENODEV:
    case ENOTDIR:
      e.cause = FailureCause::NoDevice;
      break;
    default:
      e.cause = FailureCause::Other;
      break;
  }
  char buffer[256] = {};
  // The GNU strerror_r may return a static text instead of filling the buffer.
  e.systemMessage = strerror_r(error, buffer, sizeof buffer);
  return e;
}

termios toTermios(const LineSettings& settings) {
  termios tio;
  std::memcpy(&tio, settings.bytes, sizeof tio);
  return tio;
}

void storeTermios(const termios& tio, LineSettings& settings) {
  std::memcpy(settings.bytes, &tio, sizeof tio);
}

bool buildLineSettings(std::string_view definition, LineSettings& settings) {
  std::optional<speed_t> speed;
  std::optional<char> parity;
  std::optional<tcflag_t> dataBits;
  std::optional<bool> twoStopBits;
  bool seenOcts = false;
  bool seenXon = false;
  int fields = 0;

  std::size_t pos = 0;
  while (pos < definition.size()) {
    if (definition[pos] == ' ' || definition[pos] == '\t') {
      ++pos;
      continue;
    }
    std::size_t end = definition.find_first_of(" \t", pos);
    if (end == std::string_view::npos) end = definition.size();
    std::string_view field = definition.substr(pos, end - pos);
    pos = end;
    ++fields;

    std::size_t eq = field.find('=');
    if (eq == std::string_view::npos) return false;
    std::string_view key = field.substr(0, eq);
    std::string_view value = field.substr(eq + 1);

    if (equalsIgnoringCase(key, "baud")) {
      std::optional<long> baud = parseNumber(value);
      if (speed || !baud) return false;
      speed = speedFor(*baud);
      if (!speed) return false;
    } else if (equalsIgnoringCase(key, "parity")) {
      if (parity || value.size() != 1) return false;
      char letter = lower(value[0]);
      if (std::string_view("noems").find(letter) == std::string_view::npos) return false;
      parity = letter;
    } else if (equalsIgnoringCase(key, "data")) {
      std::optional<long> bits = parseNumber(value);
      if (dataBits || !bits) return false;
      switch (*bits) {
        case 5:
          dataBits = CS5;
          break;
        case 6:
          dataBits = CS6;
          break;
        case 7:
          dataBits = CS7;
          break;
        case 8:
          dataBits = CS8;
          break;
        default:
          return false;
      }
    } else if (equalsIgnoringCase(key, "stop")) {
      if (twoStopBits) return false;
      if (value == "1") {
        twoStopBits = false;
      } else if (value == "2") {
        twoStopBits = true;
      } else {
        return false;
      }
    } else if (equalsIgnoringCase(key, "octs")) {
      if (seenOcts || !equalsIgnoringCase(value, "off")) return false;
      seenOcts = true;
    } else if (equalsIgnoringCase(key, "xon")) {
      if (seenXon || !equalsIgnoringCase(value, "off")) return false;
      seenXon = true;
    } else {
      return false;
    }
  }
  if (fields == 0) return false;

  termios tio = toTermios(settings);
  if (speed) {
    cfsetispeed(&tio, *speed);
    cfsetospeed(&tio, *speed);
  }
  if (parity) {
    tio.c_cflag &= ~(PARENB | PARODD | CMSPAR);
    switch (*parity) {
      case 'o':
        tio.c_cflag |= PARENB | PARODD;
        break;
      case 'e':
        tio.c_cflag |= PARENB;
        break;
      case 'm':
        tio.c_cflag |= PARENB | PARODD | CMSPAR;
        break;
      case 's':
        tio.c_cflag |= PARENB | CMSPAR;
        break;
      default:
        break;
    }
  }
  if (dataBits) tio.c_cflag = (tio.c_cflag & ~CSIZE) | *dataBits;
  if (twoStopBits) {
    tio.c_cflag = *twoStopBits ? (tio.c_cflag | CSTOPB) : (tio.c_cflag & ~CSTOPB);
  }

  // A Windows port passes bytes through untouched; a terminal does not unless it is told to. A
  // line feed must not become CR LF, a 0x13 from the chassis must not silence the line, and what
  // the chassis sends must not be echoed back to it.
  tio.c_iflag &= ~kRawInput;
  tio.c_oflag &= ~OPOST;
  tio.c_lflag &= ~kRawLocal;
  tio.c_cflag &= ~CRTSCTS;
  tio.c_cflag |= CREAD | CLOCAL;
  tio.c_cc[VMIN] = 1;
  tio.c_cc[VTIME] = 0;
  storeTermios(tio, settings);
  return true;
}

PosixSerialDevice::~PosixSerialDevice() {
  for (Slot& slot : slots_) {
    if (slot.fd >= 0) close(slot.fd);
  }
}

DeviceResult PosixSerialDevice::fail(int error) {
  lastError_ = error;
  DeviceStatus status = DeviceStatus::IoError;
  switch (error) {
    case ENOENT:
    case ENODEV:
    case ENXIO:
    case ENOTDIR:
    case EISDIR:
      status = DeviceStatus::NotFound;
      break;
    case EBUSY:
    case EACCES:
    case EPERM:
    case EMFILE:
      status = DeviceStatus::Busy;
      break;
    case EINVAL:
    case ENOTTY:
      status = DeviceStatus::Rejected;
      break;
    default:
      break;
  }
  return DeviceResult::failure(status, static_cast<std::uint32_t>(error));
}

PosixSerialDevice::Slot* PosixSerialDevice::slotOf(DeviceHandle port) {
  if (port < 0) return nullptr;
  for (Slot& slot : slots_) {
    if (slot.fd == port) return &slot;
  }
  return nullptr;
}

OpenResult PosixSerialDevice::open(const std::string& deviceName) {
  PortPath where = portPath(deviceName);
  if (where.error) return {kInvalidHandle, fail(where.error)};
  Slot* spare = nullptr;
  for (Slot& slot : slots_) {
    if (slot.fd < 0) {
      spare = &slot;
      break;
    }
  }
  if (!spare) return {kInvalidHandle, fail(EMFILE)};

  // Not our controlling terminal (a hang-up there must not end the panel), not inherited by any
  // program we might start, and non-blocking: the open does not wait for a carrier, and writes
  // wait only as long as their time-outs allow.
  int fd = ::open(where.path.c_str(), O_RDWR | O_NOCTTY | O_NONBLOCK | O_CLOEXEC);
  if (fd < 0) return {kInvalidHandle, fail(errno)};
  auto refuse = [&](int error) {
    ::close(fd);
    return OpenResult{kInvalidHandle, fail(error)};
  };
  if (!isatty(fd)) return refuse(ENOTTY);
  // Two locks: TIOCEXCL makes the kernel refuse every later open of the terminal (except by a
  // privileged process), the flock also holds against root and is what other serial programs
  // check before they use a port.
  if (flock(fd, LOCK_EX | LOCK_NB) != 0) return refuse(errno == EWOULDBLOCK ? EBUSY : errno);
  if (ioctl(fd, TIOCEXCL) != 0) return refuse(errno);

  spare->fd = fd;
  spare->timeouts = Timeouts{};
  return {fd, DeviceResult::success()};
}

DeviceResult PosixSerialDevice::getState(DeviceHandle port, LineSettings& settings) {
  if (!slotOf(port)) return fail(EBADF);
  termios tio{};
  if (tcgetattr(static_cast<int>(port), &tio) != 0) return fail(errno);
  storeTermios(tio, settings);
  return DeviceResult::success();
}

DeviceResult PosixSerialDevice::buildSettings(const std::string& definition,
                                              LineSettings& settings) {
  // A definition the port cannot honour is a setting refused.
  if (!buildLineSettings(definition, settings)) return fail(EINVAL);
  return DeviceResult::success();
}

DeviceResult PosixSerialDevice::setState(DeviceHandle port, const LineSettings& settings) {
  if (!slotOf(port)) return fail(EBADF);
  int fd = static_cast<int>(port);
  termios wanted = toTermios(settings);
  if (tcsetattr(fd, TCSANOW, &wanted) != 0) return fail(errno);

  termios taken{};
  if (tcgetattr(fd, &taken) != 0) return fail(errno);
  bool same = (taken.c_cflag & kLineFormat) == (wanted.c_cflag & kLineFormat) &&
              (taken.c_iflag & kRawInput) == (wanted.c_iflag & kRawInput) &&
              (taken.c_oflag & OPOST) == (wanted.c_oflag & OPOST) &&
              (taken.c_lflag & kRawLocal) == (wanted.c_lflag & kRawLocal) &&
              cfgetospeed(&taken) == cfgetospeed(&wanted) &&
              cfgetispeed(&taken) == cfgetispeed(&wanted);
  // Taken only in part: the driver refused the rest.
  if (!same) return fail(EINVAL);
  return DeviceResult::success();
}

DeviceResult PosixSerialDevice::setTimeouts(DeviceHandle port, const Timeouts& timeouts) {
  Slot* slot = slotOf(port);
  if (!slot) return fail(EBADF);
  slot->timeouts = timeouts;
  return DeviceResult::success();
}

WriteResult PosixSerialDevice::write(DeviceHandle port, std::string_view bytes) {
  Slot* slot = slotOf(port);
  if (!slot) return {fail(EBADF), 0};
  int fd = slot->fd;
  std::int64_t deadline = nowMs() + writeBudgetMs(slot->timeouts, bytes.size());
  std::size_t written = 0;
  bool first = true;
  while (first || written < bytes.size()) {
    first = false;
    ssize_t n = ::write(fd, bytes.data() + written, bytes.size() - written);
    if (n > 0) {
      written += static_cast<std::size_t>(n);
      continue;
    }
    if (n < 0 && errno == EINTR) continue;
    if (n < 0 && errno != EAGAIN) {
      return {fail(errno), static_cast<std::uint32_t>(written)};
    }
    if (bytes.empty()) break;
    // The line takes no more just now: wait for room, but only until the time-out.
    std::int64_t left = deadline - nowMs();
    if (left <= 0) break;
    pollfd p{fd, POLLOUT, 0};
    if (poll(&p, 1, static_cast<int>(left)) < 0 && errno != EINTR) {
      return {fail(errno), static_cast<std::uint32_t>(written)};
    }
  }
  return {DeviceResult::success(), static_cast<std::uint32_t>(written)};
}

void PosixSerialDevice::close(DeviceHandle port) {
  Slot* slot = slotOf(port);
  if (!slot) {
    fail(EBADF);
    return;
  }
  int fd = slot->fd;
  // Closing a terminal waits for its output to drain, on a serial port for up to half a minute
  // by default. Queued bytes get their write time-out to leave; only what is still stuck after
  // that is dropped, so that the close cannot hang. (Dropping more would lose a stop written
  // just before: on a pseudo-terminal a flush even takes back what the far end has not read.)
  int queued = 0;
  if (ioctl(fd, TIOCOUTQ, &queued) == 0 && queued > 0) {
    std::int64_t deadline =
        nowMs() + writeBudgetMs(slot->timeouts, static_cast<std::size_t>(queued));
    while (ioctl(fd, TIOCOUTQ, &queued) == 0 && queued > 0 && nowMs() < deadline)
      sleepMs(1);
    if (queued > 0) tcflush(fd, TCOFLUSH);
  }
  // The exclusive mode belongs to the terminal, not to this descriptor: a pseudo-terminal keeps
  // it after the close, and would refuse the next open of the same port.
  ioctl(fd, TIOCNXCL);
  flock(fd, LOCK_UN);
  ::close(fd);
  slot->fd = -1;
}

SerialDevice& posixSerialDevice() {
  static PosixSerialDevice device;
  return device;
}

}  // namespace serial
