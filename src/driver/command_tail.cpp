/*
 * Cuts the tail down to one upper-cased word and compares it whole, so " /s" followed by a
 * carriage return gives setup, while "/S " or "/S x" gives the menu.
 */
#include "driver/command_tail.h"

#include <string>

namespace korvanix {

Mode mode_from_tail(std::string_view tail) {
  const auto first = tail.find_first_not_of(' ');
  std::string rest(first == std::string_view::npos ? std::string_view{} : tail.substr(first));
  // The explicit length 2 keeps the zero byte in the set; a plain literal would end before it.
  if (const auto end = rest.find_first_of(std::string_view("\r\0", 2)); end != std::string::npos) rest.resize(end);
  for (char& c : rest) {
    if (c >= 'a' && c <= 'z') c = static_cast<char>(c - 'a' + 'A');
  }
  return rest == "/S" ? Mode::setup : Mode::menu;
}

}  // namespace korvanix
