#pragma once

#include <cstdint>
#include <memory>
#include <optional>

#include "platform/drive_map.h"
#include "platform/host_files.h"
#include "platform/machine.h"
#include "platform/terminal/cell_writer.h"
#include "platform/terminal/process_environment.h"
#include "platform/terminal/signal_relay.h"
#include "platform/terminal/terminal_capabilities.h"
#include "platform/terminal/terminal_interpreter.h"
#include "platform/terminal/terminal_keyboard.h"
#include "platform/terminal/terminal_mouse.h"
#include "platform/terminal/terminal_session.h"
#include "platform/terminal/tty_reader.h"

namespace korvanix {

// The DOS machine on a POSIX terminal. It takes the terminal over when made
// and gives it back, as it found it, when destroyed, with the last screen
// left readable.
class TerminalMachine {
 public:
  explicit TerminalMachine(const TerminalCapabilities& caps);
  ~TerminalMachine();
  TerminalMachine(const TerminalMachine&) = delete;
  TerminalMachine& operator=(const TerminalMachine&) = delete;

  [[nodiscard]] Machine& machine() { return machine_; }

 private:
  struct Shown {
    std::uint64_t generation = 0;
    bool pointer_visible = false;
    int pointer_row = 0;
    int pointer_column = 0;
    ScreenCell pointer_on_zero = 0;  // with the masks, the pointer's look
    ScreenCell pointer_on_ones = 0;
    friend bool operator==(const Shown&, const Shown&) = default;
  };

  void present();
  void redraw();
  void take_terminal();
  // ending: the program is done or stopped, rather than starting another.
  void give_terminal_back(bool ending = true);
  void on_signals(const SignalRelay::Pending& pending);
  void set_mouse_reporting(bool on);
  [[nodiscard]] Shown what_is_wanted() const;

  SignalRelay signals_;
  TerminalSession session_;
  CellWriter writer_;
  TextScreen screen_;
  TtyReader input_;
  TerminalKeyboard keyboard_;
  TerminalMouse mouse_;
  // On DOS the screen shows what is written at once; here it is sent when
  // the program waits, and also whenever it turns to the disk, so that a
  // "Please Wait" is on the terminal during a long pass.
  class PresentingFiles final : public PosixHostFiles {
   public:
    explicit PresentingFiles(TerminalMachine& owner) : owner_(owner) {}
    std::int64_t open(const std::string& path, unsigned flags, std::uint32_t mode) override {
      owner_.present();
      return PosixHostFiles::open(path, flags, mode);
    }

   private:
    TerminalMachine& owner_;
  };
  PresentingFiles files_{*this};
  ProcessEnvironment environment_;
  DriveMap drives_;
  TerminalInterpreter interpreter_;
  Machine machine_;

  std::optional<Shown> shown_;  // nothing when the terminal needs a full redraw
  bool too_small_ = false;
  bool mouse_reporting_ = false;
};

}  // namespace korvanix
