#pragma once

#include <cstdint>
#include <deque>
#include <functional>

#include "platform/keyboard.h"
#include "platform/terminal/key_decoder.h"
#include "platform/terminal/signal_relay.h"
#include "platform/terminal/terminal_session.h"

namespace korvanix {

// The terminal's input side, shared by the keyboard and the mouse: reads
// what has arrived without waiting, decodes it, and sleeps in poll(2) when
// asked to wait. Signals are handed to the owner on every pass.
class TtyReader {
 public:
  struct Hooks {
    std::function<void()> before_wait;                            // show the screen
    std::function<void(const SignalRelay::Pending&)> on_signals;  // may throw ProgramExit
    std::function<void(const MouseReport&)> on_mouse;
    std::function<bool()> mouse_pending;  // reports held back for the next look at the mouse
  };
  TtyReader(TerminalSession& session, SignalRelay& signals, Hooks hooks);

  // Takes in what the terminal has sent so far; never waits.
  void pump();
  // Sleeps until input or a signal arrives (or a lone Esc is due), unless
  // a key or a held-back mouse report is waiting already.
  void wait();
  [[nodiscard]] bool key_ready() const { return !keys_.empty(); }
  KeyString take_key();
  void drop_input();

 private:
  void decoded();

  TerminalSession& session_;
  SignalRelay& signals_;
  Hooks hooks_;
  KeyDecoder decoder_;
  std::deque<KeyString> keys_;
};

}  // namespace korvanix
