#pragma once

#include <functional>

#include "platform/keyboard.h"
#include "platform/terminal/tty_reader.h"

namespace korvanix {

class TerminalKeyboard final : public Keyboard {
 public:
  // present: shows the screen if it changed, so that a polling loop that
  // never waits still shows what it draws.
  TerminalKeyboard(TtyReader& input, std::function<void()> present);
  KeyString poll_key() override;
  KeyString read_key() override;
  bool key_waiting() override;
  void wait_for_input() override;
  void flush() override;

 private:
  TtyReader& input_;
  std::function<void()> present_;
};

}  // namespace korvanix
