/*
 * Copies a text screen into the image to be shown, masking concealed characters with stars and
 * then applying the mouse pointer. The screen itself is not changed.
 */
#include "platform/terminal/screen_image.h"

namespace korvanix {

ScreenImage image_of(const TextScreen& screen, const MousePointer* pointer) {
  ScreenImage image;
  image.cells = screen.cells();
  // Row 0 means that nothing is concealed. Blank cells stay blank, so the stars show just the
  // characters present.
  if (const int row = screen.concealed_row(); row != 0) {
    for (int column = 1; column <= TextScreen::kColumns; ++column) {
      if (!screen.concealed(row, column)) continue;
      auto& cell = image.cells[static_cast<std::size_t>((row - 1) * TextScreen::kColumns + column - 1)];
      const std::uint8_t character = cell_character(cell);
      if (character != ' ' && character != 0) cell = make_cell('*', cell_attribute(cell));
    }
  }
  // Follows the masking, so the pointer is applied to the star and not to the concealed character.
  if (pointer != nullptr && pointer->visible()) {
    auto& cell =
        image.cells[static_cast<std::size_t>((pointer->row() - 1) * TextScreen::kColumns + pointer->column() - 1)];
    cell = pointer->apply(cell);
  }
  image.cursor_row = screen.cursor_row();
  image.cursor_column = screen.cursor_column();
  image.cursor_visible = screen.cursor_visible();
  const CursorShape shape = screen.cursor_shape();
  // A cursor of half a cell or more is the insert cursor.
  image.insert_cursor = shape.end - shape.start >= 4;
  return image;
}

}  // namespace korvanix
