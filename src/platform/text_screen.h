#pragma once

#include <array>
#include <cstdint>
#include <string_view>

#include "platform/screen_cell.h"

namespace korvanix {

// The hardware cursor's shape as start and end scan line.
struct CursorShape {
  std::int8_t start = 6;
  std::int8_t end = 7;
  friend bool operator==(const CursorShape&, const CursorShape&) = default;
};

// The 80 x 25 text page with its cursor and the BIOS-style text output that
// prints at the cursor in the current colours. Rows and columns count from 1.
// Back ends only show it; everything above the platform draws into it.
class TextScreen {
 public:
  static constexpr int kRows = 25;
  static constexpr int kColumns = 80;
  static constexpr int kCellCount = kRows * kColumns;

  TextScreen();

  // Direct cell access, as the adapter's memory gives it.
  [[nodiscard]] ScreenCell cell(int row, int column) const;
  void set_cell(int row, int column, ScreenCell value);
  [[nodiscard]] ScreenCell cell_at(int index) const { return cells_[static_cast<std::size_t>(index)]; }
  void set_cell_at(int index, ScreenCell value);
  [[nodiscard]] const std::array<ScreenCell, kCellCount>& cells() const { return cells_; }

  [[nodiscard]] int column_count() const { return kColumns; }
  [[nodiscard]] int active_page() const { return 0; }

  // Cursor and colours.
  void locate(int row, int column);
  [[nodiscard]] int cursor_row() const { return row_; }
  [[nodiscard]] int cursor_column() const;
  void set_cursor_shape(CursorShape shape);
  [[nodiscard]] CursorShape cursor_shape() const { return shape_; }
  void set_cursor_visible(bool visible);
  [[nodiscard]] bool cursor_visible() const { return cursor_visible_; }
  void set_colours(int foreground, int background);
  [[nodiscard]] std::uint8_t attribute() const { return attribute_; }

  // Text output.
  void clear();
  void print(std::string_view text);
  void print_line(std::string_view text = {});
  void print_number(long value);
  void move_to_column(int column);

  // A run of cells on one row that back ends show as stars wherever a
  // character stands, while the cells keep their bytes (a password being
  // typed). One run at most; clearing the screen ends it.
  void conceal(int row, int first_column, int last_column);
  void reveal();
  [[nodiscard]] int concealed_row() const { return concealed_row_; }  // 0: none
  [[nodiscard]] bool concealed(int row, int column) const {
    return row == concealed_row_ && column >= concealed_first_ && column <= concealed_last_;
  }

  // Bumped on every change, so that a back end can tell when to refresh.
  [[nodiscard]] std::uint64_t generation() const { return generation_; }

 private:
  void put_character(std::uint8_t character);
  void new_line();
  void scroll_up();
  void touch() { ++generation_; }

  std::array<ScreenCell, kCellCount> cells_{};
  int row_ = 1;
  int column_ = 1;  // kColumns + 1 means "past the last column"
  CursorShape shape_{};
  bool cursor_visible_ = true;
  std::uint8_t attribute_ = 0x07;
  int concealed_row_ = 0;
  int concealed_first_ = 0;
  int concealed_last_ = 0;
  std::uint64_t generation_ = 0;
};

}  // namespace korvanix
