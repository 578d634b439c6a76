#pragma once

#include <cstdint>
#include <optional>

namespace korvanix {

// The Unicode character that shows code page 437 byte `code` (all 256,
// the glyphs of 1 to 31 and 127 included; 0 shows as a blank).
char32_t cp437_to_unicode(std::uint8_t code);
// The code page 437 byte for a typed character, if the code page has it.
std::optional<std::uint8_t> cp437_from_unicode(char32_t character);

}  // namespace korvanix
