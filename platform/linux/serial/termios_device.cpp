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
#include <optional>
#include <vector>

namespace serial {

namespace {

struct Speed {
  std::int32_t baud;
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

std::optional<speed_t> speedFor(std::int32_t baud) {
  for (const Speed& s : kSpeeds) {
    if (s.baud == baud) return s.constant;
  }
  return std::nullopt;
}

// The fields that make a line raw, and those of its software flow control; what is applied is
// checked back in them too.
constexpr tcflag_t kRawInput = IGNBRK | BRKINT | PARMRK | ISTRIP | INLCR | IGNCR | ICRNL | INPCK;
constexpr tcflag_t kSoftwareFlow = IXON | IXOFF | IXANY;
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

PortPath portPath(std::int32_t port) {
  if (port < 1) return {{}, ENOENT};

  // A link in the port folder wins even when it leads nowhere: a port the operator pointed at a
  // USB adapter that is unplugged must stay closed, not fall through to a built-in ttyS port
  // and drive whatever is wired there (on many machines ttyS0 is the system console). For the
  // same reason only a link that is not there lets the built-in port stand in: a link that
  // cannot be checked (the folder unreadable, a name too long, a loop of links) may be there.
  std::string folder = portFolder();
  if (!folder.empty()) {
    std::string link = folder + "/com" + std::to_string(port);
    struct stat info {};
    if (lstat(link.c_str(), &info) == 0) return {link, 0};
    if (errno != ENOENT) return {{}, errno};
  }
  return {"/dev/ttyS" + std::to_string(port - 1), 0};
}

std::string deviceBehindPort(std::int32_t port) {
  if (port < 1) return {};
  PortPath where = portPath(port);
  std::string link = portFolder() + "/com" + std::to_string(port);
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

DeviceResult mapLineFormat(const LineFormat& format, termios& tio) {
  // Refused before anything is changed: no OS call was made, so there is no error code to give.
  const DeviceResult refused = DeviceResult::failure(DeviceStatus::Rejected, 0);
  std::optional<speed_t> speed = speedFor(format.baud);
  if (!speed) return refused;
  tcflag_t size = 0;
  switch (format.dataBits) {
    case 5:
      size = CS5;
      break;
    case 6:
      size = CS6;
      break;
    case 7:
      size = CS7;
      break;
    case 8:
      size = CS8;
      break;
    default:
      return refused;
  }
  if (format.stopBits == StopBits::OneAndHalf) return refused;

  termios t = tio;
  cfsetispeed(&t, *speed);
  cfsetospeed(&t, *speed);
  t.c_cflag &= ~(CSIZE | PARENB | PARODD | CMSPAR | CSTOPB | CRTSCTS);
  t.c_cflag |= size;
  switch (format.parity) {
    case Parity::Off:
      break;
    case Parity::Odd:
      t.c_cflag |= PARENB | PARODD;
      break;
    case Parity::Even:
      t.c_cflag |= PARENB;
      break;
    case Parity::Mark:
      t.c_cflag |= PARENB | PARODD | CMSPAR;
      break;
    case Parity::Space:
      t.c_cflag |= PARENB | CMSPAR;
      break;
  }
  if (format.stopBits == StopBits::Two) t.c_cflag |= CSTOPB;
  t.c_iflag &= ~kSoftwareFlow;
  switch (format.flowControl) {
    case FlowControl::Off:
      break;
    case FlowControl::Cts:
      t.c_cflag |= CRTSCTS;
      break;
    case FlowControl::XonXoff:
      t.c_iflag |= IXON | IXOFF;
      break;
  }

  // A Windows port passes bytes through untouched; a terminal does not unless it is told to. A
  // line feed must not become CR LF, and what the chassis sends must not be echoed back to it.
  t.c_iflag &= ~kRawInput;
  t.c_oflag &= ~OPOST;
  t.c_lflag &= ~kRawLocal;
  t.c_cflag |= CREAD | CLOCAL;
  t.c_cc[VMIN] = 1;
  t.c_cc[VTIME] = 0;
  tio = t;
  return DeviceResult::success();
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

OpenResult PosixSerialDevice::open(std::int32_t port) {
  PortPath where = portPath(port);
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

FormatResult PosixSerialDevice::setLineFormat(DeviceHandle port, const LineFormat& format) {
  FormatResult result;
  if (!slotOf(port)) {
    result.read = fail(EBADF);
    result.apply = fail(EBADF);
    return result;
  }
  int fd = static_cast<int>(port);
  termios wanted{};
  if (tcgetattr(fd, &wanted) != 0) {
    // Not fatal: the format is built on cleared settings.
    result.read = fail(errno);
    wanted = termios{};
  }
  result.build = mapLineFormat(format, wanted);
  if (!result.build.ok()) {
    lastError_ = 0;
    return result;
  }
  if (tcsetattr(fd, TCSANOW, &wanted) != 0) {
    result.apply = fail(errno);
    return result;
  }

  termios taken{};
  if (tcgetattr(fd, &taken) != 0) {
    result.apply = fail(errno);
    return result;
  }
  bool same = (taken.c_cflag & kLineFormat) == (wanted.c_cflag & kLineFormat) &&
              (taken.c_iflag & (kRawInput | kSoftwareFlow)) ==
                  (wanted.c_iflag & (kRawInput | kSoftwareFlow)) &&
              (taken.c_oflag & OPOST) == (wanted.c_oflag & OPOST) &&
              (taken.c_lflag & kRawLocal) == (wanted.c_lflag & kRawLocal) &&
              cfgetospeed(&taken) == cfgetospeed(&wanted) &&
              cfgetispeed(&taken) == cfgetispeed(&wanted);
  // Taken only in part: the driver refused the rest.
  if (!same) result.apply = fail(EINVAL);
  return result;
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
