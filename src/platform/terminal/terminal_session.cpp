/*
 * Owns the descriptors of the terminal and switches it between its original modes and raw mode.
 * The constructor saves the original modes once; entering raw mode derives from that copy and
 * leaving restores it, so the pair can be repeated without drift. Output is written in full before
 * write() returns, unless the terminal fails.
 */
#include "platform/terminal/terminal_session.h"

#include <fcntl.h>
#include <poll.h>
#include <sys/ioctl.h>
#include <unistd.h>

#include <cerrno>
#include <system_error>

namespace korvanix {
namespace {

int duplicate_close_on_exec(int fd) {
  // Starting at 3 keeps the copy off the standard descriptors, even if one of them is closed.
  const int copy = fcntl(fd, F_DUPFD_CLOEXEC, 3);
  if (copy < 0) throw std::system_error(errno, std::generic_category(), "terminal");
  return copy;
}

}  // namespace

TerminalSession::TerminalSession() {
  // Reaches the terminal even when standard input or output is redirected; those two serve only if
  // this fails.
  input_fd_ = open("/dev/tty", O_RDWR | O_NOCTTY | O_CLOEXEC);
  if (input_fd_ >= 0) {
    output_fd_ = duplicate_close_on_exec(input_fd_);
  } else {
    input_fd_ = duplicate_close_on_exec(STDIN_FILENO);
    output_fd_ = duplicate_close_on_exec(STDOUT_FILENO);
  }
  if (tcgetattr(input_fd_, &original_) != 0) throw std::system_error(errno, std::generic_category(), "terminal");
}

TerminalSession::~TerminalSession() {
  leave_raw_mode();
  close(input_fd_);
  close(output_fd_);
}

void TerminalSession::enter_raw_mode() {
  termios raw = original_;
  raw.c_lflag &= ~static_cast<tcflag_t>(ISIG | ICANON | ECHO | IEXTEN);
  raw.c_iflag &= ~static_cast<tcflag_t>(IXON | ICRNL | INLCR | IGNCR);
  raw.c_cc[VMIN] = 0;
  raw.c_cc[VTIME] = 0;
  // TCSADRAIN lets output already written go out under the old modes first.
  tcsetattr(input_fd_, TCSADRAIN, &raw);
  raw_ = true;
}

void TerminalSession::leave_raw_mode() {
  // Makes a second call harmless, such as the destructor's after the terminal was already given
  // back.
  if (!raw_) return;
  tcsetattr(input_fd_, TCSADRAIN, &original_);
  raw_ = false;
}

void TerminalSession::write(std::string_view bytes) const {
  while (!bytes.empty()) {
    const ssize_t written = ::write(output_fd_, bytes.data(), bytes.size());
    if (written > 0) {
      bytes.remove_prefix(static_cast<std::size_t>(written));
    } else if (written < 0 && (errno == EAGAIN || errno == EWOULDBLOCK)) {
      // A full non-blocking terminal is waited for without spinning. An interrupted write falls
      // through all branches and is tried again.
      pollfd ready{output_fd_, POLLOUT, 0};
      poll(&ready, 1, -1);
    } else if (written < 0 && errno != EINTR) {
      return;  // the terminal is gone; a hangup ends the program at the next wait
    }
  }
}

void TerminalSession::drop_input() const { tcflush(input_fd_, TCIFLUSH); }

TerminalSession::Size TerminalSession::size() const {
  winsize window{};
  if (ioctl(output_fd_, TIOCGWINSZ, &window) != 0 || window.ws_row == 0 || window.ws_col == 0) {
    return {25, 80};  // a terminal that does not say is taken to fit
  }
  return {window.ws_row, window.ws_col};
}

}  // namespace korvanix
