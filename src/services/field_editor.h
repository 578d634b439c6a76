#pragma once

#include <cstdint>

#include "platform/keyboard.h"
#include "platform/text_screen.h"
#include "services/mouse_services.h"
#include "services/video_services.h"
#include "store/bytes.h"

namespace korvanix {

// The ExitCodes that end editing besides the keys themselves.
inline constexpr std::int16_t kExitLeftClick = 1000;
inline constexpr std::int16_t kExitRightClick = 1001;
inline constexpr std::int16_t kExitMiddleClick = 1002;

// Single-line editing in place on the screen; the field's cells are the
// editing buffer.
class FieldEditor {
 public:
  FieldEditor(TextScreen& screen, Keyboard& keyboard, VideoServices& video, MouseServices& mouse);

  void edit_field(Bytes& text, std::int16_t& used_length, std::int16_t& exit_code, std::int16_t numeric_only,
                  std::int16_t capitals, std::int16_t attribute_after, std::int16_t attribute_editing,
                  std::int16_t& row, std::int16_t& column, std::int16_t& cursor_column);

 private:
  TextScreen& screen_;
  Keyboard& keyboard_;
  VideoServices& video_;
  MouseServices& mouse_;
};

}  // namespace korvanix
