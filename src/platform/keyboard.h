#pragma once

#include <string>

namespace korvanix {

// Keys as DOS reports them: "" for none, one byte for an ordinary key
// (Enter 13, Esc 27, Backspace 8), or a zero byte and the scan code.
using KeyString = std::string;

inline KeyString extended_key(int scan_code) { return KeyString{'\0', static_cast<char>(scan_code)}; }

class Keyboard {
 public:
  virtual ~Keyboard() = default;

  // Never waits.
  virtual KeyString poll_key() = 0;
  // Waits for one key.
  virtual KeyString read_key() = 0;
  virtual bool key_waiting() = 0;
  // Sleeps until a key or a mouse change may be there, so that a polling
  // loop costs nothing while the user is idle. Returns at once when input is
  // already pending.
  virtual void wait_for_input() = 0;
  // Drops every key typed ahead.
  virtual void flush() = 0;
};

}  // namespace korvanix
