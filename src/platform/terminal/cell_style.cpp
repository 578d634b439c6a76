#include "platform/terminal/cell_style.h"

#include <array>

namespace korvanix {
namespace {

// How light each PC colour looks, to tell light-on-dark from dark-on-light
// where there are no colours.
constexpr std::array<int, 16> kLightness = {0, 1, 3, 4, 2, 3, 4, 6, 5, 6, 8, 9, 7, 8, 10, 11};

}  // namespace

int ansi_colour(int pc_colour) {
  const int low = pc_colour & 7;
  return (pc_colour & 8) | (low & 2) | (low & 1) << 2 | (low & 4) >> 2;
}

CellStyle style_of(std::uint8_t attribute, const TerminalCapabilities& caps) {
  const int foreground = attribute & 0x0F;
  const int background = attribute >> 4 & 0x07;
  CellStyle style;
  style.blink = (attribute & 0x80) != 0;
  if (caps.monochrome()) {
    style.reverse = kLightness[static_cast<std::size_t>(background)] > kLightness[static_cast<std::size_t>(foreground)];
    // Dark grey is the one "bright" colour that is darker than normal text.
    style.bold = !style.reverse && foreground > 8;
    return style;
  }
  style.background = ansi_colour(background);
  if (foreground >= 8 && caps.colours < 16) {
    style.bold = true;
    style.foreground = ansi_colour(foreground & 7);
  } else {
    style.foreground = ansi_colour(foreground);
  }
  return style;
}

}  // namespace korvanix
