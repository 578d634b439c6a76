#pragma once

#include <string>

namespace korvanix {

// Keys as DOS reports them: "" for none, one byte for an ordinary key
// (Enter 13, Esc 27, Backspace 8), or a zero byte and the scan code.
using KeyString = std::string;

inline KeyString extended_key(int scan_code) { return KeyString{'\0', static_cast<char>(scan_code)}; }

// The PC scan codes of the extended keys that the program knows by name.
namespace scan_code {
inline constexpr int kShiftTab = 15;
inline constexpr int kAltR = 19;
inline constexpr int kAltC = 46;
inline constexpr int kF1 = 59;
inline constexpr int kF2 = 60;
inline constexpr int kHome = 71;
inline constexpr int kUp = 72;
inline constexpr int kPageUp = 73;
inline constexpr int kLeft = 75;
inline constexpr int kRight = 77;
inline constexpr int kEnd = 79;
inline constexpr int kDown = 80;
inline constexpr int kPageDown = 81;
inline constexpr int kInsert = 82;
inline constexpr int kDelete = 83;
inline constexpr int kCtrlLeft = 115;
inline constexpr int kCtrlRight = 116;
inline constexpr int kF11 = 133;
inline constexpr int kF12 = 134;
}  // namespace scan_code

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
