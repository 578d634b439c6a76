#pragma once

#include <cstdint>

#include "platform/terminal/terminal_capabilities.h"

namespace korvanix {

// How one PC attribute byte shows on a terminal: ANSI colour numbers (or -1
// for none, in monochrome) and the renditions that stand in for the rest.
struct CellStyle {
  int foreground = -1;
  int background = -1;
  bool bold = false;
  bool reverse = false;
  bool blink = false;
  friend bool operator==(const CellStyle&, const CellStyle&) = default;
};

CellStyle style_of(std::uint8_t attribute, const TerminalCapabilities& caps);

// Text in its own background colour, which shows as blanks.
constexpr bool text_hidden(std::uint8_t attribute) { return (attribute & 0x0F) == (attribute >> 4 & 0x07); }

// PC colour numbers to ANSI: the red and blue bits change places.
int ansi_colour(int pc_colour);

}  // namespace korvanix
