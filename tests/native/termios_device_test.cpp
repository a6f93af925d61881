// The termios serial device: which file a COM port number leads to, how a line format maps onto
// termios, and the real calls on pseudo-terminals — exact bytes on a raw line, flow control off,
// the exclusive open, and writes bounded by their time-outs when the far end stops reading or goes
// away.
#include "platform/linux/serial/termios_device.h"

#include <errno.h>
#include <fcntl.h>
#include <sys/file.h>
#include <sys/ioctl.h>
#include <grp.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <functional>
#include <limits>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include "core/serial/com.h"
#include "tests/native/gate_fixture.h"
#include "tests/native/pty_pair.h"

namespace serial {

void PrintTo(const PortPath& p, std::ostream* os) {
  *os << "{\"" << p.path << "\", errno " << p.error << " " << std::strerror(p.error) << "}";
}

namespace {

namespace fs = std::filesystem;
using std::chrono::milliseconds;
using Clock = std::chrono::steady_clock;

// The scheme's line format: 19200 baud, no parity, 8 data bits, 1 stop bit, no flow control.
constexpr LineFormat kSchemeFormat{};

// Sets an environment variable for one test and puts the old value back.
class ScopedEnv {
 public:
  ScopedEnv(const char* name, const char* value) : name_(name) {
    if (const char* old = std::getenv(name)) old_ = old;
    set(value);
  }
  ScopedEnv(const ScopedEnv&) = delete;
  ScopedEnv& operator=(const ScopedEnv&) = delete;
  ~ScopedEnv() { set(old_ ? old_->c_str() : nullptr); }

 private:
  void set(const char* value) {
    if (value) {
      setenv(name_, value, 1);
    } else {
      unsetenv(name_);
    }
  }
  const char* name_;
  std::optional<std::string> old_;
};

// A fresh configuration folder for one test, removed afterwards.
class TempDir {
 public:
  TempDir() {
    std::string pattern = (fs::temp_directory_path() / "panel-serial-XXXXXX").string();
    if (!mkdtemp(pattern.data())) throw std::runtime_error("mkdtemp");
    path_ = pattern;
  }
  TempDir(const TempDir&) = delete;
  TempDir& operator=(const TempDir&) = delete;
  ~TempDir() {
    std::error_code ignored;
    fs::remove_all(path_, ignored);
  }
  const fs::path& path() const { return path_; }

 private:
  fs::path path_;
};

// The panel's port folder under a temporary XDG_CONFIG_HOME, with links added per test.
class PortFolderTest : public ::testing::Test {
 protected:
  PortFolderTest() : env_("XDG_CONFIG_HOME", config_.path().c_str()) {
    fs::create_directories(ports());
  }
  fs::path ports() const { return config_.path() / "chassis-panel" / "ports"; }
  void linkPort(int n, const fs::path& target) {
    fs::create_symlink(target, ports() / ("com" + std::to_string(n)));
  }

 private:
  TempDir config_;
  ScopedEnv env_;
};

// ---------------------------------------------------------------------------------------------
// Which file a port number leads to.

TEST_F(PortFolderTest, PortsLeadToTheLinkInThePortFolderOrToTtyS) {
  linkPort(3, "/dev/pts/nowhere-3");
  linkPort(5, "/nonexistent/ttyUSB9");  // a link that leads nowhere is still the port's
  std::string folder = ports().string();
  EXPECT_EQ(portFolder(), folder);

  struct Row {
    std::int32_t port;
    std::optional<std::string> path;
  };
  const Row rows[] = {
      {3, folder + "/com3"}, {5, folder + "/com5"},
      {1, "/dev/ttyS0"},     {13, "/dev/ttyS12"},  // com3's link is no prefix of com13
      {20, "/dev/ttyS19"},   {256, "/dev/ttyS255"},
      {0, std::nullopt},  // "ПОРТ НЕ ОПРЕДЕЛЁН": no device
      {-1, std::nullopt},    {std::numeric_limits<std::int32_t>::min(), std::nullopt},
  };
  for (const Row& row : rows) {
    PortPath expected = row.path ? PortPath{*row.path, 0} : PortPath{{}, ENOENT};
    EXPECT_EQ(portPath(row.port), expected) << row.port;
  }
}

TEST(PortFolder, FallsBackToHomeWhenXdgConfigHomeIsUnsetEmptyOrRelative) {
  TempDir home;
  ScopedEnv homeEnv("HOME", home.path().c_str());
  std::string expected = (home.path() / ".config" / "chassis-panel" / "ports").string();
  fs::create_directories(expected);
  fs::create_symlink("/dev/null", expected + "/com7");

  for (const char* xdg : {static_cast<const char*>(nullptr), "", "relative/config"}) {
    ScopedEnv xdgEnv("XDG_CONFIG_HOME", xdg);
    std::string label = xdg ? std::string("XDG_CONFIG_HOME=\"") + xdg + "\"" : "unset";
    EXPECT_EQ(portFolder(), expected) << label;
    EXPECT_EQ(portPath(7), (PortPath{expected + "/com7", 0})) << label;
    EXPECT_EQ(portPath(8), (PortPath{"/dev/ttyS7", 0})) << label;
  }
}

// What checking COM 3 came to: where its name leads, and, when asked, what opening it did.
struct PortCheck {
  PortPath where;
  bool opened = false;
  int openError = 0;
};

PortCheck checkCom3(bool open) {
  PortCheck check;
  check.where = portPath(3);
  if (open) {
    PosixSerialDevice device;
    OpenResult r = device.open(3);
    check.opened = r.handle != kInvalidHandle;
    check.openError = static_cast<int>(r.result.osError);
    EXPECT_EQ(device.lastError(), check.openError);
    if (check.opened) device.close(r.handle);
  }
  return check;
}

// The same check in a child process that has given up root's privileges for nobody's, so that
// a folder's permissions hold for it; none when the privileges cannot be given up here.
std::optional<PortCheck> checkCom3AsNobody(bool open) {
  int pipeFds[2];
  if (pipe(pipeFds) != 0) return std::nullopt;
  pid_t child = fork();
  if (child == 0) {
    ::close(pipeFds[0]);
    constexpr uid_t kNobody = 65534;
    if (setgroups(0, nullptr) != 0 || setgid(kNobody) != 0 || setuid(kNobody) != 0) _exit(2);
    PortCheck c = checkCom3(open);
    int head[3] = {c.where.error, c.opened, c.openError};
    bool sent = ::write(pipeFds[1], head, sizeof head) == sizeof head &&
                ::write(pipeFds[1], c.where.path.data(), c.where.path.size()) ==
                    static_cast<ssize_t>(c.where.path.size());
    _exit(sent ? 0 : 1);
  }
  ::close(pipeFds[1]);
  std::string got;
  char buffer[256];
  for (ssize_t n; (n = ::read(pipeFds[0], buffer, sizeof buffer)) > 0;)
    got.append(buffer, static_cast<std::size_t>(n));
  ::close(pipeFds[0]);
  int status = 0;
  if (child < 0 || waitpid(child, &status, 0) != child || !WIFEXITED(status) ||
      WEXITSTATUS(status) != 0) {
    return std::nullopt;
  }
  int head[3] = {};
  if (got.size() < sizeof head) return std::nullopt;
  std::memcpy(head, got.data(), sizeof head);
  return PortCheck{{got.substr(sizeof head), head[0]}, head[1] != 0, head[2]};
}

// Only a link that is not there lets the built-in port /dev/ttyS2 stand in for COM 3. A link
// that cannot be checked may be there, pointed at the chassis: the port stays closed, with the
// reason in the open's result.
TEST(PortFolder, OnlyAMissingLinkFallsBackToTheBuiltInPortAnyOtherFailureKeepsThePortClosed) {
  pty::PtyPair line;
  enum class Leads { Link, BuiltIn, Nowhere };
  struct Row {
    const char* what;
    // Makes the case in the configuration folder; returns the XDG_CONFIG_HOME to use.
    std::function<std::string(const fs::path& config)> arrange;
    Leads leads;
    int error;
    bool permissions;  // the case is a permission, which root would pass over
  };
  auto linked = [&](const fs::path& config) {
    fs::create_directories(config / "chassis-panel" / "ports");
    fs::create_symlink(line.slavePath(), config / "chassis-panel" / "ports" / "com3");
    return config.string();
  };
  const Row rows[] = {
      {"a link to the device", linked, Leads::Link, 0, false},
      {"no link in the port folder",
       [](const fs::path& config) {
         fs::create_directories(config / "chassis-panel" / "ports");
         return config.string();
       },
       Leads::BuiltIn, 0, false},
      {"no port folder", [](const fs::path& config) { return config.string(); }, Leads::BuiltIn, 0,
       false},
      {"the port folder is a file",
       [](const fs::path& config) {
         fs::create_directories(config / "chassis-panel");
         std::ofstream(config / "chassis-panel" / "ports") << "not a folder\n";
         return config.string();
       },
       Leads::Nowhere, ENOTDIR, false},
      {"a loop of links on the way",
       [](const fs::path& config) {
         fs::create_symlink("chassis-panel", config / "chassis-panel");
         return config.string();
       },
       Leads::Nowhere, ELOOP, false},
      {"a folder name too long",
       [](const fs::path& config) { return (config / std::string(300, 'x')).string(); },
       Leads::Nowhere, ENAMETOOLONG, false},
      {"the port folder unreadable",
       [&](const fs::path& config) {
         std::string xdg = linked(config);
         fs::permissions(config / "chassis-panel" / "ports", fs::perms::none);
         return xdg;
       },
       Leads::Nowhere, EACCES, true},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.what);
    TempDir config;
    // Others may pass through, so that only the folder of the case stops them.
    fs::permissions(config.path(),
                    fs::perms::owner_all | fs::perms::group_exec | fs::perms::others_exec);
    ScopedEnv xdg("XDG_CONFIG_HOME", row.arrange(config.path()).c_str());
    // Opening the built-in port would touch whatever this machine has at /dev/ttyS2.
    bool open = row.leads != Leads::BuiltIn;
    std::optional<PortCheck> check;
    if (row.permissions && geteuid() == 0) {
      check = checkCom3AsNobody(open);
    } else {
      check = checkCom3(open);
    }
    std::error_code ignored;
    fs::permissions(config.path() / "chassis-panel" / "ports", fs::perms::owner_all, ignored);
    if (!check) {
      // Root passes over permissions, and this one cannot become another user.
      std::printf(
          "note: \"%s\" not checked: running as root, and nobody's privileges could not "
          "be taken\n",
          row.what);
      continue;
    }
    switch (row.leads) {
      case Leads::Link:
        EXPECT_EQ(check->where,
                  (PortPath{(config.path() / "chassis-panel" / "ports" / "com3").string(), 0}));
        EXPECT_TRUE(check->opened) << "errno " << check->openError;
        break;
      case Leads::BuiltIn:
        EXPECT_EQ(check->where, (PortPath{"/dev/ttyS2", 0}));
        break;
      case Leads::Nowhere:
        EXPECT_EQ(check->where, (PortPath{{}, row.error}));
        EXPECT_FALSE(check->opened);
        EXPECT_EQ(check->openError, row.error) << std::strerror(check->openError);
        break;
    }
  }
}

// What the operator is told a port leads to: the link's target as it reads, the built-in port
// when there is no link, nothing when the number names no port.
TEST_F(PortFolderTest, TheDeviceBehindAPortIsTheLinksTargetOrTheBuiltInPort) {
  linkPort(3, "/dev/ttyUSB0");
  linkPort(5, "ttyACM1");  // relative: shown as the link says it
  const struct {
    std::int32_t port;
    std::string device;
  } rows[] = {
      {3, "/dev/ttyUSB0"},
      {5, "ttyACM1"},
      {1, "/dev/ttyS0"},
      {0, ""},
  };
  for (const auto& row : rows)
    EXPECT_EQ(deviceBehindPort(row.port), row.device) << row.port;
}

TEST(ExplainErrno, EachCodeHasItsCauseAndStrerrorsWords) {
  const struct {
    int error;
    FailureCause cause;
  } rows[] = {
      {EACCES, FailureCause::AccessDenied}, {EPERM, FailureCause::AccessDenied},
      {EBUSY, FailureCause::Busy},          {ENOENT, FailureCause::NoDevice},
      {ENXIO, FailureCause::NoDevice},      {ENODEV, FailureCause::NoDevice},
      {ENOTDIR, FailureCause::NoDevice},    {EIO, FailureCause::Other},
      {ENOTTY, FailureCause::Other},        {EISDIR, FailureCause::Other},
  };
  for (const auto& row : rows) {
    FailureExplanation e = explainErrno(row.error);
    EXPECT_EQ(e.cause, row.cause) << std::strerror(row.error);
    EXPECT_EQ(e.systemMessage, std::strerror(row.error));
  }
}

// ---------------------------------------------------------------------------------------------
// The line format mapped onto termios.

// A terminal as the kernel sets one up: cooked, echoing, with XON/XOFF and, here, a line format
// unlike any row below, so every field a row checks must have been written by the mapping.
termios cookedTerminal() {
  termios t{};
  t.c_iflag = ICRNL | IXON | IXOFF | IXANY | BRKINT | INLCR | IGNCR | ISTRIP | INPCK | PARMRK;
  t.c_oflag = OPOST | ONLCR;
  t.c_lflag = ECHO | ECHOE | ECHONL | ICANON | ISIG | IEXTEN;
  t.c_cflag = CS6 | PARENB | PARODD | CMSPAR | CSTOPB | CRTSCTS | HUPCL;
  t.c_cc[VMIN] = 0;
  t.c_cc[VTIME] = 5;
  cfsetispeed(&t, B2400);
  cfsetospeed(&t, B2400);
  return t;
}

TEST(LineFormatMapping, EachFormatSetsItsFieldsOnARawLine) {
  constexpr tcflag_t kParity = PARENB | PARODD | CMSPAR;
  struct Row {
    LineFormat format;
    speed_t speed;
    tcflag_t size;
    tcflag_t parity;
    bool twoStops;
    bool cts;
    bool xonXoff;
  };
  using P = Parity;
  using S = StopBits;
  using F = FlowControl;
  const Row rows[] = {
      {kSchemeFormat, B19200, CS8, 0, false, false, false},
      {{9600, P::Even, 7, S::Two, F::Off}, B9600, CS7, PARENB, true, false, false},
      {{115200, P::Odd, 5, S::One, F::Off}, B115200, CS5, PARENB | PARODD, false, false, false},
      {{50, P::Mark, 6, S::Two, F::Off}, B50, CS6, PARENB | PARODD | CMSPAR, true, false, false},
      {{4000000, P::Space, 8, S::One, F::Off}, B4000000, CS8, PARENB | CMSPAR, false, false, false},
      {{300, P::Off, 8, S::One, F::Cts}, B300, CS8, 0, false, true, false},
      {{19200, P::Off, 8, S::One, F::XonXoff}, B19200, CS8, 0, false, false, true},
  };
  for (const Row& row : rows) {
    std::string label = std::to_string(row.format.baud) + " parity " +
                        std::to_string(static_cast<int>(row.format.parity)) + " data " +
                        std::to_string(row.format.dataBits) + " flow " +
                        std::to_string(static_cast<int>(row.format.flowControl));
    termios t = cookedTerminal();
    ASSERT_TRUE(mapLineFormat(row.format, t).ok()) << label;
    EXPECT_EQ(cfgetospeed(&t), row.speed) << label;
    EXPECT_EQ(cfgetispeed(&t), row.speed) << label;
    EXPECT_EQ(t.c_cflag & CSIZE, row.size) << label;
    EXPECT_EQ(t.c_cflag & kParity, row.parity) << label;
    EXPECT_EQ((t.c_cflag & CSTOPB) != 0, row.twoStops) << label;
    EXPECT_EQ((t.c_cflag & CRTSCTS) != 0, row.cts) << label;
    EXPECT_EQ(t.c_iflag & (IXON | IXOFF | IXANY), row.xonXoff ? tcflag_t{IXON | IXOFF} : 0u)
        << label;

    // Raw whatever the format: no CR LF for a line feed, no echo back to the chassis.
    EXPECT_EQ(t.c_iflag & (ICRNL | INLCR | IGNCR | ISTRIP | BRKINT), 0u) << label;
    EXPECT_EQ(t.c_oflag & OPOST, 0u) << label;
    EXPECT_EQ(t.c_lflag & (ECHO | ECHONL | ICANON | ISIG | IEXTEN), 0u) << label;
    EXPECT_EQ(t.c_cflag & (CREAD | CLOCAL), CREAD | CLOCAL) << label;
    EXPECT_EQ(t.c_cflag & HUPCL, tcflag_t{HUPCL}) << label << ": a field no format names";
    EXPECT_EQ(t.c_cc[VMIN], 1) << label;
    EXPECT_EQ(t.c_cc[VTIME], 0) << label;
  }
}

TEST(LineFormatMapping, FormatsALinuxPortCannotCarryAreRefusedAndChangeNothing) {
  const struct {
    const char* what;
    LineFormat format;
  } rows[] = {
      {"baud 0 would hang the line up", {0, Parity::Off, 8, StopBits::One, FlowControl::Off}},
      {"a speed without a constant", {19201, Parity::Off, 8, StopBits::One, FlowControl::Off}},
      {"a negative speed", {-19200, Parity::Off, 8, StopBits::One, FlowControl::Off}},
      {"4 data bits", {19200, Parity::Off, 4, StopBits::One, FlowControl::Off}},
      {"9 data bits", {19200, Parity::Off, 9, StopBits::One, FlowControl::Off}},
      {"1.5 stop bits", {19200, Parity::Off, 8, StopBits::OneAndHalf, FlowControl::Off}},
  };
  for (const auto& row : rows) {
    termios t = cookedTerminal();
    termios before = t;
    // No OS call was made: the refusal carries no error code of one.
    EXPECT_EQ(mapLineFormat(row.format, t), DeviceResult::failure(DeviceStatus::Rejected, 0))
        << row.what;
    EXPECT_EQ(std::memcmp(&t, &before, sizeof t), 0) << row.what;
  }
}

// ---------------------------------------------------------------------------------------------
// The real calls on a pseudo-terminal linked as COM 3.

bool exclusiveModeOf(int fd) {
  int on = -1;
  EXPECT_EQ(ioctl(fd, TIOCGEXCL, &on), 0);
  return on != 0;
}

// Whether another program could take the port with an exclusive lock of its own just now.
bool anotherProgramCouldLock(const std::string& path) {
  int fd = ::open(path.c_str(), O_RDWR | O_NOCTTY | O_NONBLOCK | O_CLOEXEC);
  if (fd < 0) return false;
  bool locked = flock(fd, LOCK_EX | LOCK_NB) == 0;
  ::close(fd);
  return locked;
}

class PtyPortTest : public PortFolderTest {
 protected:
  PtyPortTest() { linkPort(3, line.slavePath()); }

  // Opens COM 3 and configures it as the element does with the scheme's settings.
  DeviceHandle openConfigured(const LineFormat& format = kSchemeFormat) {
    DeviceHandle h = device.open(3).handle;
    if (h == kInvalidHandle) return h;
    FormatResult formatted = device.setLineFormat(h, format);
    EXPECT_TRUE(formatted.read.ok());
    EXPECT_TRUE(formatted.build.ok());
    EXPECT_TRUE(formatted.apply.ok());
    EXPECT_TRUE(device.setTimeouts(h, Timeouts{10, 10, 10, 10, 10}).ok());
    return h;
  }

  // Fills the line until it takes nothing more: the far end has stopped reading. The terminal
  // moves what it holds on to the master's side behind the writer's back, so fill until a
  // pause makes no more room.
  std::size_t fill(DeviceHandle h) {
    EXPECT_TRUE(device.setTimeouts(h, Timeouts{}).ok());
    std::string block(4096, '\xff');
    std::size_t filled = 0;
    for (int round = 0; round < 100; ++round) {
      std::size_t before = filled;
      for (;;) {
        WriteResult r = device.write(h, block);
        filled += r.written;
        if (r.written < block.size()) break;
      }
      if (filled == before) break;
      std::this_thread::sleep_for(milliseconds(20));
    }
    return filled;
  }

  pty::PtyPair line;
  PosixSerialDevice device;
};

TEST_F(PtyPortTest, TheElementWritesExactlyTheCommandBytesOnARawLine) {
  elements::runtime().openGate();
  struct PortList {
    void answer(elements::TData& v, std::uint16_t) { v = elements::TData::fromInt(3); }
  } list;
  {
    THICOM com(device);
    com.fallbackPortIndex = 4;
    com.defaultBaudRate = 19200;
    com.parityIndex = 0;
    com.timeoutMs = 10;
    com.portReadLink = elements::readLink<&PortList::answer>(list, 2);

    elements::TData none;
    com.reopenPort(none, 0);
    ASSERT_TRUE(com.isOpen()) << "errno " << device.lastError();

    termios t{};
    ASSERT_EQ(tcgetattr(line.slave(), &t), 0);
    EXPECT_EQ(cfgetospeed(&t), speed_t{B19200});
    EXPECT_EQ(cfgetispeed(&t), speed_t{B19200});
    EXPECT_EQ(t.c_cflag & (CSIZE | PARENB | CSTOPB | CRTSCTS), tcflag_t{CS8});
    EXPECT_EQ(t.c_iflag & (IXON | IXOFF | ICRNL), 0u);
    EXPECT_EQ(t.c_oflag & OPOST, 0u);
    EXPECT_EQ(t.c_lflag & (ECHO | ICANON | ISIG), 0u);

    for (const char* command : {"1\n", "5\n", "6\n", "5\n"}) {
      elements::TData v = elements::TData::fromStr(command);
      com.writeText(v, 3);
    }
    EXPECT_EQ(line.receive(8), "1\n5\n6\n5\n") << "a line feed must not become CR LF";

    // What the chassis sends is neither echoed back to it nor taken as a signal.
    line.send("status\r\n\x03\x1a");
    EXPECT_EQ(line.receive(1, milliseconds(300)), "");
  }
  elements::runtime().closeGate();
  EXPECT_EQ(line.receive(0), "") << "a stopped chassis gets nothing more when the port closes";
}

TEST_F(PtyPortTest, WhatWasWrittenBeforeTheCloseReachesAFarEndThatReadsOnlyAfterIt) {
  DeviceHandle h = openConfigured();
  ASSERT_NE(h, kInvalidHandle) << "errno " << device.lastError();
  EXPECT_EQ(device.write(h, "1\n5\n").written, 4u);
  device.close(h);
  EXPECT_EQ(line.receive(4), "1\n5\n") << "the close must not take back the stop";
}

TEST_F(PtyPortTest, AnXoffFromTheChassisDoesNotStopTheLine) {
  DeviceHandle h = openConfigured();
  ASSERT_NE(h, kInvalidHandle) << "errno " << device.lastError();

  line.send("\x13");  // XOFF: with software flow control on, the line would stop here
  std::this_thread::sleep_for(milliseconds(50));
  WriteResult r = device.write(h, "1\n");
  EXPECT_TRUE(r.ok());
  EXPECT_EQ(r.written, 2u);
  EXPECT_EQ(line.receive(2), "1\n");
  WriteResult stop = device.write(h, "5\n");
  EXPECT_EQ(stop.written, 2u);
  EXPECT_EQ(line.receive(2), "5\n");
  device.close(h);
}

TEST_F(PtyPortTest, TheOpenIsExclusiveUntilClosed) {
  DeviceHandle h = openConfigured();
  ASSERT_NE(h, kInvalidHandle) << "errno " << device.lastError();
  EXPECT_TRUE(exclusiveModeOf(static_cast<int>(h)));

  // A second opener — another device object, as a second panel would be — is refused.
  PosixSerialDevice second;
  OpenResult refused = second.open(3);
  EXPECT_EQ(refused.handle, kInvalidHandle);
  EXPECT_EQ(refused.result, DeviceResult::failure(DeviceStatus::Busy, EBUSY));
  EXPECT_EQ(second.lastError(), EBUSY);
  // Another program that locks before it uses a port cannot, whatever its privileges.
  EXPECT_FALSE(anotherProgramCouldLock(line.slavePath()));
  // And without privileges the kernel refuses it the open itself.
  if (geteuid() != 0) {
    int fd = ::open(line.slavePath().c_str(), O_RDWR | O_NOCTTY | O_NONBLOCK);
    EXPECT_LT(fd, 0);
    EXPECT_EQ(errno, EBUSY);
    if (fd >= 0) ::close(fd);
  }

  device.close(h);
  EXPECT_FALSE(exclusiveModeOf(line.slave())) << "close must release the exclusive mode";
  EXPECT_TRUE(anotherProgramCouldLock(line.slavePath())) << "close must release the lock";
  DeviceHandle again = second.open(3).handle;
  EXPECT_NE(again, kInvalidHandle) << "errno " << second.lastError();
  if (again != kInvalidHandle) second.close(again);
}

TEST_F(PtyPortTest, WhatIsNotATerminalIsNoPort) {
  TempDir dir;
  linkPort(4, "/dev/null");
  linkPort(6, dir.path());
  linkPort(7, "/nonexistent/ttyUSB9");
  const struct {
    std::int32_t port;
    int error;
    DeviceStatus status;
  } rows[] = {
      {4, ENOTTY, DeviceStatus::Rejected},
      {6, EISDIR, DeviceStatus::NotFound},
      {7, ENOENT, DeviceStatus::NotFound},
      {0, ENOENT, DeviceStatus::NotFound},
  };
  for (const auto& row : rows) {
    OpenResult opened = device.open(row.port);
    EXPECT_EQ(opened.handle, kInvalidHandle) << row.port;
    EXPECT_EQ(opened.result,
              DeviceResult::failure(row.status, static_cast<std::uint32_t>(row.error)))
        << row.port;
    EXPECT_EQ(device.lastError(), row.error) << row.port;
  }
}

// The element over the real device: why a port stays closed, in the system's words, with the
// device the port's link leads to.
TEST_F(PtyPortTest, TheReasonNamesTheLinksTargetAndTheSystemsWords) {
  linkPort(4, "/dev/null");
  linkPort(7, "/nonexistent/ttyUSB9");
  DeviceHandle held = openConfigured();  // COM 3 held, as another program would hold it
  ASSERT_NE(held, kInvalidHandle) << "errno " << device.lastError();
  const struct {
    std::uint8_t port;
    std::string text;
  } rows[] = {
      {3, "COM 3 → " + line.slavePath() + ": порт занят (" + std::strerror(EBUSY) +
              "); его держит другая программа"},
      {7, std::string("COM 7 → /nonexistent/ttyUSB9: устройство не найдено (") +
              std::strerror(ENOENT) + "); проверьте, подключено ли оно"},
      {4, std::string("COM 4 → /dev/null: порт не открылся (") + std::strerror(ENOTTY) + ")"},
  };
  PosixSerialDevice other;
  for (const auto& row : rows) {
    THICOM com(other);
    com.fallbackPortIndex = static_cast<std::uint8_t>(row.port - 1);
    com.defaultBaudRate = 19200;
    com.timeoutMs = 10;
    elements::TData none;
    com.reopenPort(none, 0);
    EXPECT_FALSE(com.isOpen());
    EXPECT_EQ(com.reason(), row.text);
  }
  device.close(held);
}

TEST_F(PtyPortTest, AStalledReaderEndsAWriteAtItsTimeOutWithTheCountTaken) {
  DeviceHandle h = openConfigured();
  ASSERT_NE(h, kInvalidHandle) << "errno " << device.lastError();
  ASSERT_GT(fill(h), 0u);

  // 10 ms per byte plus 10 ms: a two-byte stop may hold the panel 30 ms and no longer.
  ASSERT_TRUE(device.setTimeouts(h, Timeouts{10, 10, 10, 10, 10}).ok());
  auto start = Clock::now();
  WriteResult stop = device.write(h, "5\n");
  auto took = Clock::now() - start;
  EXPECT_TRUE(stop.ok()) << "a time-out reports the count, as on Windows";
  EXPECT_LT(stop.written, 2u);
  EXPECT_GE(took, milliseconds(29)) << "it waited for room until its time-out";
  EXPECT_LT(took, milliseconds(30 + 5000)) << "and not much longer";

  // With no write time-outs it tries once and does not wait at all.
  ASSERT_TRUE(device.setTimeouts(h, Timeouts{}).ok());
  WriteResult once = device.write(h, "5\n");
  EXPECT_TRUE(once.ok());
  EXPECT_LT(once.written, 2u);

  device.close(h);
}

TEST_F(PtyPortTest, ALongWriteIntoASlowLineReportsThePartialCount) {
  DeviceHandle h = openConfigured();
  ASSERT_NE(h, kInvalidHandle) << "errno " << device.lastError();
  ASSERT_TRUE(device.setTimeouts(h, Timeouts{0, 0, 0, 0, 200}).ok());
  std::string big(4 << 20, 'x');  // far more than any terminal buffers
  auto start = Clock::now();
  WriteResult r = device.write(h, big);
  auto took = Clock::now() - start;
  EXPECT_TRUE(r.ok());
  EXPECT_GT(r.written, 0u);
  EXPECT_LT(r.written, big.size());
  EXPECT_GE(took, milliseconds(199));
  EXPECT_LT(took, milliseconds(200 + 5000));
  device.close(h);
}

TEST_F(PtyPortTest, WhenTheFarEndGoesAwayWritesFailAtOnceAndCloseStillWorks) {
  DeviceHandle h = openConfigured();
  ASSERT_NE(h, kInvalidHandle) << "errno " << device.lastError();
  ASSERT_TRUE(device.setTimeouts(h, Timeouts{0, 0, 0, 1000, 60000}).ok());
  line.hangUp();
  auto start = Clock::now();
  WriteResult r = device.write(h, "5\n");
  EXPECT_FALSE(r.ok());
  EXPECT_EQ(r.written, 0u);
  EXPECT_EQ(device.lastError(), EIO);
  EXPECT_LT(Clock::now() - start, milliseconds(5000)) << "a dead line is not waited on";
  device.close(h);
  EXPECT_EQ(device.write(h, "5\n").ok(), false) << "a closed handle writes nothing";
  EXPECT_EQ(device.lastError(), EBADF);
}

TEST_F(PtyPortTest, ALineFormatTheTerminalCannotCarryIsRefusedWhenApplied) {
  // A pseudo-terminal keeps 8 data bits and no parity whatever it is told; tcsetattr still
  // reports success, so only reading the settings back shows it.
  DeviceHandle h = device.open(3).handle;
  ASSERT_NE(h, kInvalidHandle) << "errno " << device.lastError();
  FormatResult formatted =
      device.setLineFormat(h, {19200, Parity::Even, 7, StopBits::One, FlowControl::Off});
  EXPECT_TRUE(formatted.read.ok());
  EXPECT_TRUE(formatted.build.ok());
  EXPECT_EQ(formatted.apply, DeviceResult::failure(DeviceStatus::Rejected, EINVAL));
  EXPECT_EQ(device.lastError(), EINVAL);
  device.close(h);

  // The element, asked for even parity, therefore stays Closed rather than run a line format
  // the chassis did not ask for.
  elements::runtime().openGate();
  struct PortList {
    void answer(elements::TData& v, std::uint16_t) { v = elements::TData::fromInt(3); }
  } list;
  {
    THICOM com(device);
    com.defaultBaudRate = 19200;
    com.parityIndex = 2;  // E
    com.timeoutMs = 10;
    com.portReadLink = elements::readLink<&PortList::answer>(list, 2);
    elements::TData none;
    com.reopenPort(none, 0);
    EXPECT_FALSE(com.isOpen());
  }
  elements::runtime().closeGate();
  EXPECT_TRUE(anotherProgramCouldLock(line.slavePath())) << "the refused port was let go";
}

TEST_F(PtyPortTest, CallsOnHandlesItDoesNotHoldFailWithoutTouchingThem) {
  FormatResult formatted = device.setLineFormat(line.slave(), kSchemeFormat);
  EXPECT_EQ(formatted.read, DeviceResult::failure(DeviceStatus::IoError, EBADF));
  EXPECT_EQ(formatted.apply, DeviceResult::failure(DeviceStatus::IoError, EBADF));
  EXPECT_FALSE(formatted.ok());
  EXPECT_EQ(device.lastError(), EBADF);
  EXPECT_FALSE(device.setTimeouts(line.slave(), Timeouts{}).ok());
  EXPECT_FALSE(device.write(line.slave(), "1\n").ok());
  device.close(line.slave());
  EXPECT_EQ(device.lastError(), EBADF);
  EXPECT_EQ(line.receive(0), "");
  EXPECT_GE(fcntl(line.slave(), F_GETFD), 0) << "a descriptor the device does not hold stays open";
}

}  // namespace
}  // namespace serial
