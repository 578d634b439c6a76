#pragma once

namespace korvanix {

// Catches the signals the program acts on into flags and wakes a waiting
// poll(2) through a pipe, so that every signal is acted on at the next input
// wait and nothing is cut off half-way. One at a time per process: a signal
// handler has nowhere but the process to keep its flags.
class SignalRelay {
 public:
  SignalRelay();
  ~SignalRelay();
  SignalRelay(const SignalRelay&) = delete;
  SignalRelay& operator=(const SignalRelay&) = delete;

  struct Pending {
    int ending = 0;  // SIGTERM, SIGHUP, SIGINT or SIGQUIT, 0 for none
    bool resized = false;
    bool stop = false;  // SIGTSTP from outside
    bool continued = false;
  };
  // The flags raised since the last call, which clears them (an ending stays).
  Pending take();
  // Readable while a signal waits to be taken.
  [[nodiscard]] int wake_fd() const;

  // While a started program runs, the keyboard's signals are its own.
  void hand_over_keyboard_signals();
  void take_back_keyboard_signals();
};

}  // namespace korvanix
