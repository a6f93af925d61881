// PtyPair: a pseudo-terminal standing in for a chassis on a serial line.
//
// The slave side is the "serial port" the panel opens by its path; the master side is the
// chassis, which reads what the panel wrote and can send bytes back. The terminal starts in
// the kernel's default settings (cooked: a line feed written becomes CR LF, XON/XOFF on), so a
// device that fails to make the line raw shows up in what the master reads.
//
// The pair keeps one descriptor of the slave open itself, as a wired device outlives the
// program that opens and closes its port: the master then reads every byte, also after the
// port was closed, and the terminal keeps its settings between two opens.
#pragma once

#include <errno.h>
#include <fcntl.h>
#include <poll.h>
#include <stdlib.h>
#include <unistd.h>

#include <chrono>
#include <stdexcept>
#include <string>
#include <string_view>

namespace pty {

class PtyPair {
 public:
  PtyPair() {
    master_ = posix_openpt(O_RDWR | O_NOCTTY | O_CLOEXEC);
    if (master_ < 0 || grantpt(master_) != 0 || unlockpt(master_) != 0) {
      throw std::runtime_error("no pseudo-terminal");
    }
    char name[128] = {};
    if (ptsname_r(master_, name, sizeof name) != 0) throw std::runtime_error("no slave name");
    slavePath_ = name;
    fcntl(master_, F_SETFL, fcntl(master_, F_GETFL) | O_NONBLOCK);
    holder_ = ::open(name, O_RDWR | O_NOCTTY | O_NONBLOCK | O_CLOEXEC);
    if (holder_ < 0) throw std::runtime_error("cannot open " + slavePath_);
  }
  PtyPair(const PtyPair&) = delete;
  PtyPair& operator=(const PtyPair&) = delete;
  ~PtyPair() {
    if (holder_ >= 0) ::close(holder_);
    if (master_ >= 0) ::close(master_);
  }

  const std::string& slavePath() const { return slavePath_; }
  // A descriptor of the slave that the pair holds: for reading its settings back.
  int slave() const { return holder_; }

  // Waits until `count` bytes have arrived (or `patience` is over), then a little longer in
  // case more follow, and returns everything that arrived.
  std::string receive(std::size_t count,
                      std::chrono::milliseconds patience = std::chrono::seconds(5)) {
    std::string got;
    auto until = std::chrono::steady_clock::now() + patience;
    while (got.size() < count && std::chrono::steady_clock::now() < until) {
      readFor(got, 20);
    }
    readFor(got, 100);
    return got;
  }

  // The chassis sends bytes to the panel.
  void send(std::string_view bytes) {
    if (::write(master_, bytes.data(), bytes.size()) != static_cast<ssize_t>(bytes.size())) {
      throw std::runtime_error("cannot write to the master side");
    }
  }

  // The chassis goes away: the master side closes and the slave is hung up.
  void hangUp() {
    ::close(master_);
    master_ = -1;
  }

 private:
  void readFor(std::string& out, int ms) {
    pollfd p{master_, POLLIN, 0};
    if (poll(&p, 1, ms) <= 0) return;
    char buffer[4096];
    ssize_t n;
    while ((n = ::read(master_, buffer, sizeof buffer)) > 0)
      out.append(buffer, static_cast<std::size_t>(n));
  }

  int master_ = -1;
  int holder_ = -1;
  std::string slavePath_;
};

}  // namespace pty
