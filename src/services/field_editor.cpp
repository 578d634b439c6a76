/*
 * Edits a one-row text field in place: the screen cells hold the working text, while the caller's
 * string keeps the old one until editing ends. edit_field cuts the field to its row, then an
 * EditSession paints the text, places the cursor and handles keys and clicks until one of them
 * ends the session. After that the used length is measured, the characters are read back into the
 * string and the cells get their closing attribute. The cursor column and the insert mode last
 * through the whole loop.
 */
#include "services/field_editor.h"

#include <algorithm>
#include <optional>
#include <string_view>

namespace korvanix {
namespace {

constexpr std::uint8_t kBlank = 0x20;
constexpr std::uint8_t kBackspace = 8;

// Filters single characters and does not check that together they form a number.
bool accepted_by_numeric(std::uint8_t c) {
  return std::string_view{"0123456789+-.Ee"}.find(static_cast<char>(c)) != std::string_view::npos;
}

// The cursor shapes, as scan lines, for the two kinds of display.
CursorShape cursor_shape_for(std::uint8_t adapter_class, bool insert) {
  if (adapter_class >= 3) return insert ? CursorShape{3, 7} : CursorShape{6, 7};
  return insert ? CursorShape{6, 13} : CursorShape{12, 13};
}

// Replaces only the low byte, as the caller's variable receives it.
void write_low_byte(std::int16_t& target, int value) {
  // With 0x0105 in target, a value of 12 gives 0x010C.
  target =
      static_cast<std::int16_t>((static_cast<unsigned>(target) & 0xFF00U) | (static_cast<unsigned>(value) & 0xFFU));
}

// One call of the editor: the field, the cursor and the mode.
class EditSession {
 public:
  EditSession(TextScreen& screen, Keyboard& keyboard, VideoServices& video, MouseServices& mouse, const Bytes& text,
              bool capitals, std::uint8_t attribute, int row, int first, int width)
      : screen_(screen),
        keyboard_(keyboard),
        video_(video),
        mouse_(mouse),
        text_(text),
        capitals_(capitals),
        attribute_(attribute),
        row_(row),
        first_(first),
        last_(first + width - 1) {}

  // exit_code holds the ending character, a negated scan code or one of the click codes; clicked
  // is set only for a click.
  struct Ending {
    std::int16_t exit_code = 0;
    std::optional<std::pair<int, int>> clicked;  // row, column
  };

  void write_text() {
    CellPosition position = cell(first_);
    // position is set once, so the loop relies on each write moving it on to the next cell.
    for (int column = first_; column <= last_; ++column) {
      write_cell_at(position, text_[static_cast<std::size_t>(column - first_)]);
    }
  }
  void place_cursor(int column) { cursor_ = std::clamp(column, first_, last_); }
  [[nodiscard]] int cursor() const { return cursor_; }

  Ending run(bool numeric_only, bool insert) {
    for (;;) {
      // Set anew each round, because the last key may have switched insert, which the key handlers
      // receive by reference.
      screen_.set_cursor_shape(cursor_shape_for(video_.state().adapter_class, insert));
      screen_.locate(row_, cursor_);
      const auto input = wait_for_input();
      // A click inside the field has already moved cursor_, so going round again is enough to show
      // it there.
      if (!input) continue;
      if (input->ending) return *input->ending;
      if (const auto ending = act_on_key(input->key, numeric_only, insert)) return *ending;
    }
  }

  // Position (from 1) of the last non-blank character; 0 when all are blank.
  int used_length() {
    int column = last_;
    for (;;) {
      CellPosition position = cell(column);
      // Scanning from the right makes inner blanks count: "AB C" in a ten-column field gives 4.
      if (video_.read_cell_byte(position) != kBlank) return column - first_ + 1;
      if (column == first_) return 0;
      --column;
    }
  }

  void finish(Bytes& text, std::uint8_t attribute_after) {
    CellPosition position = cell(first_);
    for (int column = first_; column <= last_; ++column) {
      // Every column is copied back, trailing blanks included, so the string keeps its size. It
      // must be at least as long as the field, which edit_field sees to.
      text[static_cast<std::size_t>(column - first_)] = static_cast<char>(cell_character(video_.read_cell(position)));
    }
    for (int column = first_; column <= last_; ++column) {
      // The attribute byte follows the character byte in a cell, so this recolours the field
      // without touching its text.
      CellPosition attribute_byte = cell(column) + 1;
      video_.write_cell_byte(attribute_byte, attribute_after);
    }
  }

 private:
  struct Input {
    KeyString key;
    std::optional<Ending> ending;
  };

  [[nodiscard]] CellPosition cell(int column) const { return VideoServices::position_of(row_, column); }

  // Applies to the initial text as well as to typed keys. Since finish reads the screen, the
  // capitals also reach the caller's string.
  [[nodiscard]] std::uint8_t shown(std::uint8_t c) const {
    return capitals_ && c >= 'a' && c <= 'z' ? static_cast<std::uint8_t>(c - 32) : c;
  }
  void write_cell_at(CellPosition& position, char c) {
    video_.write_cell(position, make_cell(shown(static_cast<std::uint8_t>(c)), attribute_));
  }

  // A key, an ending click, or nothing when a click only moved the cursor.
  std::optional<Input> wait_for_input() {
    if (mouse_.mouse_found() == 0) return Input{keyboard_.read_key(), {}};
    mouse_.mouse_show();
    for (;;) {
      if (keyboard_.key_waiting()) {
        mouse_.mouse_hide();
        return Input{keyboard_.read_key(), {}};
      }
      std::int16_t x = 0;
      std::int16_t y = 0;
      std::int16_t buttons = 0;
      mouse_.mouse_state(x, y, buttons);
      // Only a single button counts; none, or a combination such as 3, keeps the loop waiting.
      if (buttons != 1 && buttons != 2 && buttons != 4) {
        keyboard_.wait_for_input();
        continue;
      }
      const CellScale scale = mouse_.cell_scale();
      // Pixels become cells counted from 1: at 8 pixels per row, y = 80 is row 11.
      const int row = y / scale.pixels_per_row + 1;
      const int column = x / scale.pixels_per_column + 1;
      if (buttons == 1 && row == row_ && column >= first_ && column <= last_) {
        if (column == cursor_) {  // a held button keeps reporting the same cell
          keyboard_.wait_for_input();
          continue;
        }
        mouse_.mouse_hide();
        cursor_ = column;
        return std::nullopt;
      }
      mouse_.mouse_hide();
      // A right or middle click ends editing anywhere, a left click only outside the field.
      const std::int16_t code = buttons == 1 ? kExitLeftClick : buttons == 2 ? kExitRightClick : kExitMiddleClick;
      return Input{{}, Ending{code, std::pair{row, column}}};
    }
  }

  std::optional<Ending> act_on_key(const KeyString& key, bool numeric_only, bool& insert) {
    if (key.empty()) return std::nullopt;
    // Extended keys arrive as a zero byte followed by the scan code.
    if (key.size() >= 2 && key[0] == '\0') return act_on_extended(static_cast<std::uint8_t>(key[1]), insert);
    const auto c = static_cast<std::uint8_t>(key[0]);
    if (c == kBackspace) {
      if (cursor_ == first_) return Ending{kBackspace, {}};
      --cursor_;
      delete_at_cursor();
      return std::nullopt;
    }
    // Enter (13) or Esc (27) ends editing with its own code. The backspace test must come first,
    // since 8 is below 32 too.
    if (c < 32) return Ending{c, {}};
    if (numeric_only && !accepted_by_numeric(c)) return std::nullopt;
    // Makes room by moving the rest one cell right, which drops the last character: typing X on
    // the B of a full "ABCDE" gives "AXBCD".
    if (insert && cursor_ < last_) {
      CellPosition to = cell(cursor_ + 1);
      video_.copy_cells(to, cell(cursor_), last_ - cursor_, true);
    }
    CellPosition position = cell(cursor_);
    video_.write_cell_byte(position, shown(c));
    // The character is already stored when the last column ends editing. With capitals on, typing
    // a there gives exit code 65.
    if (cursor_ == last_) return Ending{shown(c), {}};
    ++cursor_;
    return std::nullopt;
  }

  std::optional<Ending> act_on_extended(std::uint8_t code, bool& insert) {
    switch (code) {
      case scan_code::kLeft:
        // An arrow key that would leave the field ends editing instead, and its negated code tells
        // the caller which way.
        if (cursor_ == first_) return Ending{-scan_code::kLeft, {}};
        --cursor_;
        return std::nullopt;
      case scan_code::kRight:
        if (cursor_ == last_) return Ending{-scan_code::kRight, {}};
        ++cursor_;
        return std::nullopt;
      case scan_code::kHome:
        cursor_ = first_;
        return std::nullopt;
      case scan_code::kEnd: {
        const int used = used_length();
        // Goes just past the text, or onto the last column when the field is full: in columns 20
        // to 29, 4 used gives 24 and 10 used gives 29.
        cursor_ = std::min(first_ + used, last_);
        return std::nullopt;
      }
      case scan_code::kDelete:
        delete_at_cursor();
        return std::nullopt;
      case scan_code::kInsert:
        insert = !insert;
        return std::nullopt;
      case scan_code::kAltC: {
        CellPosition position = cell(first_);
        video_.fill_cells(position, make_cell(kBlank, attribute_), last_ - first_ + 1);
        cursor_ = first_;
        return std::nullopt;
      }
      case scan_code::kAltR:
        // text_ still refers to the caller's string, unchanged until finish, so this brings back
        // the text as it was on entry. The cursor stays where it is.
        write_text();
        return std::nullopt;
      default:
        // The minus sign keeps these apart from plain characters, whose codes are never negative.
        return Ending{static_cast<std::int16_t>(-code), {}};
    }
  }

  // Closes the gap from the right and blanks the last cell: "ABCDE" with the cursor on B becomes
  // "ACDE ". On the last column the count is 0 and the blanking alone removes the character.
  void delete_at_cursor() {
    CellPosition to = cell(cursor_);
    video_.copy_cells(to, cell(cursor_ + 1), last_ - cursor_, false);
    CellPosition position = cell(last_);
    video_.write_cell_byte(position, kBlank);
  }

  TextScreen& screen_;
  Keyboard& keyboard_;
  VideoServices& video_;
  MouseServices& mouse_;
  const Bytes& text_;
  bool capitals_;
  std::uint8_t attribute_;
  int row_;
  int first_;
  int last_;
  // Lies outside any field until place_cursor sets it, so that call must come before run.
  int cursor_ = 0;
};

std::uint8_t low_byte(std::int16_t value) { return static_cast<std::uint8_t>(static_cast<unsigned>(value) & 0xFFU); }

}  // namespace

FieldEditor::FieldEditor(TextScreen& screen, Keyboard& keyboard, VideoServices& video, MouseServices& mouse)
    : screen_(screen), keyboard_(keyboard), video_(video), mouse_(mouse) {}

// A field that reaches past its row is cut at the row's end (the bytes past
// it are left as they were); one that starts off the screen has nothing to
// edit and returns as an empty text does.
void FieldEditor::edit_field(Bytes& text, std::int16_t& used_length, std::int16_t& exit_code, std::int16_t numeric_only,
                             std::int16_t capitals, std::int16_t attribute_after, std::int16_t attribute_editing,
                             std::int16_t& row, std::int16_t& column, std::int16_t& cursor_column) {
  mouse_.mouse_hide();
  mouse_.mouse_cell_scale(video_);
  const CursorShape entry_shape = screen_.cursor_shape();
  const bool insert = static_cast<std::int8_t>(entry_shape.end - entry_shape.start) >= 4;

  const int field_row = row;
  const int first = column;
  const bool on_screen =
      field_row >= 1 && field_row <= TextScreen::kRows && first >= 1 && first <= screen_.column_count();
  // A text of 20 bytes starting at column 70 of 80 gets 11 columns.
  const int width = on_screen ? std::min(static_cast<int>(text.size()), screen_.column_count() - first + 1) : 0;
  // On this path used_length, exit_code and cursor_column keep the values they came in with.
  if (width == 0) {
    mouse_.mouse_show();
    screen_.set_cursor_shape(entry_shape);
    return;
  }

  EditSession session(screen_, keyboard_, video_, mouse_, text, low_byte(capitals) == 1, low_byte(attribute_editing),
                      field_row, first, width);
  session.write_text();
  // A column outside the field is clamped, so 0 starts at the first character.
  session.place_cursor(cursor_column);
  const EditSession::Ending ending = session.run(low_byte(numeric_only) == 1, insert);
  if (ending.clicked) {
    write_low_byte(row, ending.clicked->first);
    write_low_byte(column, ending.clicked->second);
  }

  cursor_column = static_cast<std::int16_t>(session.cursor());
  exit_code = ending.exit_code;
  used_length = static_cast<std::int16_t>(session.used_length());
  session.finish(text, low_byte(attribute_after));
  mouse_.mouse_show();
  screen_.set_cursor_shape(entry_shape);
}

}  // namespace korvanix
