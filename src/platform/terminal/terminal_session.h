#pragma once

#include <termios.h>

#include <string_view>

namespace korvanix {

// The controlling terminal: its descriptors (close-on-exec, so that started
// programs do not inherit them), raw mode and the original modes.
class TerminalSession {
 public:
  TerminalSession();
  ~TerminalSession();
  TerminalSession(const TerminalSession&) = delete;
  TerminalSession& operator=(const TerminalSession&) = delete;

  [[nodiscard]] int input_fd() const { return input_fd_; }

  // Keys as bytes: no signals from Ctrl+C, Ctrl+Z or Ctrl+\, no echo, no
  // line editing, no flow control, Enter as 13; reads return at once.
  void enter_raw_mode();
  void leave_raw_mode();

  void write(std::string_view bytes) const;
  // Drops input typed ahead or in flight (such as mouse reports).
  void drop_input() const;

  struct Size {
    int rows = 0;
    int columns = 0;
  };
  [[nodiscard]] Size size() const;

 private:
  int input_fd_ = -1;
  int output_fd_ = -1;
  termios original_{};
  bool raw_ = false;
};

}  // namespace korvanix
