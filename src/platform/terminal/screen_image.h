#pragma once

#include <array>

#include "platform/mouse_pointer.h"
#include "platform/text_screen.h"

namespace korvanix {

// Everything the terminal is to show: the cells with the mouse pointer drawn
// in, and the cursor.
struct ScreenImage {
  std::array<ScreenCell, TextScreen::kCellCount> cells{};
  int cursor_row = 1;
  int cursor_column = 1;
  bool cursor_visible = true;
  bool insert_cursor = false;  // block rather than underline
  friend bool operator==(const ScreenImage&, const ScreenImage&) = default;
};

// pointer: drawn when given and visible.
ScreenImage image_of(const TextScreen& screen, const MousePointer* pointer);

}  // namespace korvanix
