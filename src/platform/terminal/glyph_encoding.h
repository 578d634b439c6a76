#pragma once

#include <cstdint>
#include <optional>
#include <string>

namespace korvanix {

std::string utf8_encode(char32_t character);

// The printable ASCII character closest to a code page 437 glyph, for
// terminals that can show nothing else: lines and corners as + - |, shades
// and blocks as #, accented letters as their base letter.
char ascii_fallback(std::uint8_t code);

// The VT100 line-drawing character (as terminfo's acsc names it) that shows
// a code page 437 glyph, where there is one.
std::optional<char> vt100_line_drawing(std::uint8_t code);

}  // namespace korvanix
