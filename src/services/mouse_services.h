#pragma once

#include <cstdint>

#include "platform/machine.h"
#include "platform/mouse_driver.h"

namespace korvanix {

class VideoServices;

inline constexpr std::int16_t COLOUR_KEEP = -1;
inline constexpr std::int16_t COLOUR_INVERT = -2;

// Driver pixels per text cell.
struct CellScale {
  std::uint8_t pixels_per_column = 8;
  std::uint8_t pixels_per_row = 8;
};

// The mouse as the program uses it. Everything but the reset and the scale
// does nothing until a reset has found a driver.
class MouseServices {
 public:
  MouseServices(MouseDriver& driver, DosVersion version);

  void mouse_reset(std::int16_t& present);
  void mouse_show();
  void mouse_hide();
  void mouse_state(std::int16_t& x, std::int16_t& y, std::int16_t& buttons);
  void mouse_set_position(std::int16_t x, std::int16_t y);
  void mouse_text_cursor(std::int16_t foreground, std::int16_t background);
  void mouse_cell_scale(VideoServices& video);

  [[nodiscard]] std::uint8_t mouse_found() const { return mouse_found_; }
  [[nodiscard]] CellScale cell_scale() const { return scale_; }

 private:
  MouseDriver& driver_;
  DosVersion version_;
  std::uint8_t mouse_found_ = 0;
  CellScale scale_{};
};

}  // namespace korvanix
