/*
 * Keeps the text page as one row-by-row array of cells and prints into it at a cursor. Printed
 * text goes character by character through put_character, which wraps if needed, stores the cell
 * and steps the cursor; new_line scrolls once the last row is reached. Changes to cells, cursor or
 * concealment raise the generation count, whereas set_colours does not, since it only affects
 * cells written later.
 */
#include "platform/text_screen.h"

#include <algorithm>
#include <string>

namespace korvanix {
namespace {

// Does no range check: (1, 1) gives 0, (2, 1) gives 80 and (25, 80) gives 1999.
std::size_t index_of(int row, int column) {
  return static_cast<std::size_t>(row - 1) * std::size_t{TextScreen::kColumns} + static_cast<std::size_t>(column - 1);
}

}  // namespace

TextScreen::TextScreen() { cells_.fill(make_cell(' ', 0x07)); }

ScreenCell TextScreen::cell(int row, int column) const { return cells_[index_of(row, column)]; }

void TextScreen::set_cell(int row, int column, ScreenCell value) {
  set_cell_at(static_cast<int>(index_of(row, column)), value);
}

void TextScreen::set_cell_at(int index, ScreenCell value) {
  auto& slot = cells_[static_cast<std::size_t>(index)];
  // Writing an equal cell leaves the generation alone, so it asks for no refresh.
  if (slot == value) return;
  slot = value;
  touch();
}

void TextScreen::locate(int row, int column) {
  row_ = std::clamp(row, 1, kRows);
  column_ = std::clamp(column, 1, kColumns);
  touch();
}

// After a full row column_ is 81, which is reported as 80.
int TextScreen::cursor_column() const { return std::min(column_, kColumns); }

void TextScreen::set_cursor_shape(CursorShape shape) {
  shape_ = shape;
  touch();
}

void TextScreen::set_cursor_visible(bool visible) {
  cursor_visible_ = visible;
  touch();
}

void TextScreen::set_colours(int foreground, int background) { attribute_ = make_attribute(foreground, background); }

void TextScreen::conceal(int row, int first_column, int last_column) {
  concealed_row_ = row;
  concealed_first_ = first_column;
  concealed_last_ = last_column;
  touch();
}

void TextScreen::reveal() {
  concealed_row_ = 0;
  touch();
}

void TextScreen::clear() {
  reveal();
  cells_.fill(make_cell(' ', attribute_));
  row_ = 1;
  column_ = 1;
  touch();
}

void TextScreen::scroll_up() {
  // std::copy allows this overlap because the destination starts before the source.
  std::copy(cells_.begin() + kColumns, cells_.end(), cells_.begin());
  std::fill(cells_.end() - kColumns, cells_.end(), make_cell(' ', attribute_));
  touch();
}

void TextScreen::new_line() {
  column_ = 1;
  if (row_ < kRows) {
    ++row_;
  } else {
    scroll_up();
  }
  touch();
}

// Filling a row to its last column leaves the cursor past it without ending
// the line; only the next character wraps. So a full row 25 never scrolls.
void TextScreen::put_character(std::uint8_t character) {
  if (column_ > kColumns) new_line();
  set_cell(row_, column_, make_cell(character, attribute_));
  ++column_;
  touch();
}

void TextScreen::print(std::string_view text) {
  // At column 75 there is room for 6 characters, so a text of 7 starts on a new line.
  const int room = kColumns - column_ + 1;
  if (column_ != 1 && static_cast<int>(text.size()) > room) new_line();
  for (char c : text) put_character(static_cast<std::uint8_t>(c));
}

void TextScreen::print_line(std::string_view text) {
  print(text);
  new_line();
}

void TextScreen::print_number(long value) {
  // std::to_string supplies the minus sign, so 5 prints as " 5 " and -5 as "-5 ".
  std::string text = value < 0 ? "" : " ";
  text += std::to_string(value);
  text += ' ';
  print(text);
}

void TextScreen::move_to_column(int column) {
  if (column_ > column) new_line();
  while (column_ < column) put_character(' ');
}

}  // namespace korvanix
