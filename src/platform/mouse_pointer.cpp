/*
 * Keeps the pointer's position within 80 by 25 cells of 8 pixels, and counts hides against shows.
 */
#include "platform/mouse_pointer.h"

#include <algorithm>

namespace korvanix {

void MousePointer::reset() {
  level_ = -1;
  buttons_ = 0;
  move_to(8 * 40, 8 * 12);
}

// Two hides from level 0 need two shows to undo; further shows stay at 0.
void MousePointer::show() { level_ = std::min(level_ + 1, 0); }
void MousePointer::hide() { --level_; }

void MousePointer::move_to(std::int16_t x, std::int16_t y) {
  x_ = std::clamp<std::int16_t>(x, 0, 8 * 79);
  y_ = std::clamp<std::int16_t>(y, 0, 8 * 24);
}

void MousePointer::set_masks(std::uint16_t screen_mask, std::uint16_t pointer_mask) {
  screen_mask_ = screen_mask;
  pointer_mask_ = pointer_mask;
}

}  // namespace korvanix
