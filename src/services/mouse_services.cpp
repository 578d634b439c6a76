#include "services/mouse_services.h"

#include "services/video_services.h"

namespace korvanix {

MouseServices::MouseServices(MouseDriver& driver, DosVersion version) : driver_(driver), version_(version) {}

// A vector that was never set means no driver: calling it would jump nowhere.
void MouseServices::mouse_reset(std::int16_t& present) {
  const std::uint16_t status = driver_.vector_installed() ? driver_.reset() : 0;
  present = static_cast<std::int16_t>(status);
  mouse_found_ = static_cast<std::uint8_t>(status & 0xFF);
}

void MouseServices::mouse_show() {
  if (mouse_found_ != 0) driver_.show();
}

void MouseServices::mouse_hide() {
  if (mouse_found_ != 0) driver_.hide();
}

void MouseServices::mouse_state(std::int16_t& x, std::int16_t& y, std::int16_t& buttons) {
  MouseReading reading;
  if (mouse_found_ != 0) {
    reading = driver_.state();
    reading.buttons = static_cast<std::int16_t>(reading.buttons & 7);
  }
  x = reading.x;
  y = reading.y;
  buttons = reading.buttons;
}

void MouseServices::mouse_set_position(std::int16_t x, std::int16_t y) {
  if (mouse_found_ != 0) driver_.set_position(x, y);
}

// The low bytes of both masks stay 00FFh and 0000h, so the character under
// the pointer always shows; only the attribute is kept, inverted or set.
void MouseServices::mouse_text_cursor(std::int16_t foreground, std::int16_t background) {
  if (mouse_found_ == 0) return;
  unsigned screen_mask = 0x00FF;
  unsigned pointer_mask = 0x0000;
  if (foreground == COLOUR_KEEP) {
    screen_mask |= 0x0F00;
  } else if (foreground == COLOUR_INVERT) {
    screen_mask |= 0x0700;
    pointer_mask |= 0x0700;
  } else {
    pointer_mask |= (static_cast<unsigned>(foreground) & 0xFF) << 8;
  }
  if (background == COLOUR_KEEP) {
    screen_mask |= 0xF000;
  } else if (background == COLOUR_INVERT) {
    screen_mask |= 0x7000;
    pointer_mask |= 0x7000;
  } else {
    pointer_mask |= (static_cast<unsigned>(background) & 7) << 12;
  }
  driver_.set_text_pointer(static_cast<std::uint16_t>(screen_mask), static_cast<std::uint16_t>(pointer_mask));
}

// Rows of 7 pixels only on an EGA or better showing more than 43 rows under
// a system of version 10 or later; this screen always has 25 rows.
void MouseServices::mouse_cell_scale(VideoServices& video) {
  if (video.state().adapter_class == 0) video.detect_adapter();
  scale_.pixels_per_column = video.screen().column_count() == 80 ? 8 : 16;
  const bool dense_rows = video.state().cell_memory != VideoState::CellMemory::monochrome &&
                          video.state().adapter_class >= 4 && TextScreen::kRows - 1 > 42 && version_.major >= 10;
  scale_.pixels_per_row = dense_rows ? 7 : 8;
}

}  // namespace korvanix
