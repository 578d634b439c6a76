#pragma once

#include <cstdint>
#include <deque>
#include <optional>
#include <string>
#include <string_view>
#include <variant>

#include "platform/keyboard.h"

namespace korvanix {

// A mouse report as the terminal sends it (SGR 1006), cells from 1.
struct MouseReport {
  enum class Kind { press, release, motion };
  enum class Button { left, middle, right, none };
  Kind kind = Kind::motion;
  Button button = Button::none;
  int row = 1;
  int column = 1;
  friend bool operator==(const MouseReport&, const MouseReport&) = default;
};

using TerminalInput = std::variant<KeyString, MouseReport>;

// Turns the bytes a terminal sends into DOS key strings and mouse reports.
// Pure: time comes in as milliseconds from the caller, so that the lone-Esc
// rule can be tested without waiting.
class KeyDecoder {
 public:
  static constexpr std::int64_t kEscapeTimeoutMs = 50;

  void feed(std::string_view bytes, std::int64_t now_ms);
  // Completes a sequence that has waited past its deadline (a lone Esc).
  void expire(std::int64_t now_ms);
  // The moment at which expire() would complete something, if anything waits.
  [[nodiscard]] std::optional<std::int64_t> deadline() const;
  std::optional<TerminalInput> next();
  [[nodiscard]] bool has_input() const { return !ready_.empty(); }
  // Drops everything, decoded or not.
  void clear();

 private:
  void decode(bool flush_partial);

  std::string pending_;
  std::int64_t pending_since_ms_ = 0;
  std::deque<TerminalInput> ready_;
};

}  // namespace korvanix
