#pragma once

#include <functional>

#include "platform/command_interpreter.h"
#include "platform/environment.h"
#include "platform/terminal/signal_relay.h"

namespace korvanix {

// Starts COMSPEC (else /bin/sh) as a child on the terminal in its normal
// mode and waits for it; a child stopped with Ctrl+Z stops the launcher too,
// so that the shell's job control sees both, and both go on together.
class TerminalInterpreter final : public CommandInterpreter {
 public:
  struct Terminal {
    std::function<void()> hand_over;  // normal modes, the screen left showing
    std::function<void()> take_back;  // raw mode again, everything redrawn
  };
  TerminalInterpreter(const Environment& environment, SignalRelay& signals, Terminal terminal);
  Outcome run(const std::string& run_spec) override;

 private:
  Outcome start_and_wait(const std::string& run_spec);
  void wait_for(int child);

  const Environment& environment_;
  SignalRelay& signals_;
  Terminal terminal_;
};

}  // namespace korvanix
