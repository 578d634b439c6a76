/*
 * Answers keyboard calls from the reader's queue of decoded keys. The polling calls present the
 * screen before taking in what has arrived, while read_key leaves that to the reader's wait.
 */
#include "platform/terminal/terminal_keyboard.h"

#include <utility>

namespace korvanix {

TerminalKeyboard::TerminalKeyboard(TtyReader& input, std::function<void()> present)
    : input_(input), present_(std::move(present)) {}

KeyString TerminalKeyboard::poll_key() {
  present_();
  input_.pump();
  // Empty when no key has arrived.
  return input_.take_key();
}

KeyString TerminalKeyboard::read_key() {
  while (!input_.key_ready()) input_.wait();
  return input_.take_key();
}

bool TerminalKeyboard::key_waiting() {
  present_();
  input_.pump();
  return input_.key_ready();
}

void TerminalKeyboard::wait_for_input() { input_.wait(); }

void TerminalKeyboard::flush() { input_.drop_input(); }

}  // namespace korvanix
