#pragma once

#include <cstdint>

namespace korvanix {

struct MouseReading {
  std::int16_t x = 0;  // driver pixels, 8 per cell
  std::int16_t y = 0;
  std::int16_t buttons = 0;  // bit 0 left, bit 1 right, bit 2 middle
};

// The PC mouse driver's functions, numbered as the driver numbers them.
class MouseDriver {
 public:
  virtual ~MouseDriver() = default;

  // Whether the driver's interrupt vector is set at all.
  virtual bool vector_installed() = 0;
  virtual std::uint16_t reset() = 0;                              // 0: FFFFh when installed, else 0
  virtual void show() = 0;                                        // 1
  virtual void hide() = 0;                                        // 2
  virtual MouseReading state() = 0;                               // 3
  virtual void set_position(std::int16_t x, std::int16_t y) = 0;  // 4
  virtual void set_text_pointer(std::uint16_t screen_mask, std::uint16_t pointer_mask) = 0;  // 0Ah
};

}  // namespace korvanix
