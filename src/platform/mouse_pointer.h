#pragma once

#include <cstdint>

#include "platform/mouse_driver.h"
#include "platform/screen_cell.h"

namespace korvanix {

// What every back end's mouse driver keeps: the counted visibility, the
// position, the held buttons and the text pointer masks.
class MousePointer {
 public:
  void reset();
  void show();
  void hide();
  [[nodiscard]] bool visible() const { return level_ == 0; }

  void move_to(std::int16_t x, std::int16_t y);
  void set_buttons(std::int16_t buttons) { buttons_ = buttons; }
  [[nodiscard]] MouseReading reading() const { return {x_, y_, buttons_}; }

  void set_masks(std::uint16_t screen_mask, std::uint16_t pointer_mask);
  // The cell as shown under the pointer.
  [[nodiscard]] ScreenCell apply(ScreenCell cell) const {
    return static_cast<ScreenCell>((cell & screen_mask_) ^ pointer_mask_);
  }
  [[nodiscard]] int row() const { return y_ / 8 + 1; }
  [[nodiscard]] int column() const { return x_ / 8 + 1; }

 private:
  int level_ = -1;  // 0 is visible; shows never go above it
  std::int16_t x_ = 0;
  std::int16_t y_ = 0;
  std::int16_t buttons_ = 0;
  std::uint16_t screen_mask_ = 0x77FF;
  std::uint16_t pointer_mask_ = 0x7700;
};

}  // namespace korvanix
