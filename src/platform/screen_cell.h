#pragma once

#include <cstdint>

namespace korvanix {

// One cell of the text page as the adapter holds it: character (code page
// 437) in the low byte, attribute in the high byte.
using ScreenCell = std::uint16_t;

constexpr ScreenCell make_cell(std::uint8_t character, std::uint8_t attribute) {
  return static_cast<ScreenCell>(attribute << 8 | character);
}
constexpr std::uint8_t cell_character(ScreenCell cell) { return static_cast<std::uint8_t>(cell & 0xFF); }
constexpr std::uint8_t cell_attribute(ScreenCell cell) { return static_cast<std::uint8_t>(cell >> 8); }

constexpr std::uint8_t make_attribute(int foreground, int background) {
  return static_cast<std::uint8_t>((background & 0x0F) << 4 | (foreground & 0x0F));
}

}  // namespace korvanix
