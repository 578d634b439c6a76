/*
 * Compares each wanted cell with the image last sent and returns the escape sequences and glyphs
 * for those that differ; sending them is left to the caller. The members mirror the terminal's
 * cells, rendition, character set and cursor, and the helpers write a sequence only where the
 * mirror disagrees, then correct it. The returned bytes must therefore reach the terminal whole
 * and in order. An empty optional or a zero row means unknown, which forces the sequence out.
 */
#include "platform/terminal/cell_writer.h"

#include <algorithm>
#include <utility>

#include "platform/terminal/cp437.h"
#include "platform/terminal/glyph_encoding.h"
#include "platform/terminal/terminfo.h"

namespace korvanix {
namespace {

constexpr int kColumns = TextScreen::kColumns;
// Rewriting a few unchanged cells is cheaper than a cursor move.
constexpr int kLongestGapToRewrite = 3;

constexpr const char* kBlockCursor = "\x1b[2 q";
constexpr const char* kUnderlineCursor = "\x1b[4 q";
constexpr const char* kDefaultCursor = "\x1b[0 q";

// The three codes are blanks in code page 437. Colour alone does not count, so leave() passes over
// a row of coloured spaces.
bool shows_text(ScreenCell cell) {
  const std::uint8_t code = cell_character(cell);
  return code != 0x00 && code != 0x20 && code != 0xFF && !text_hidden(cell_attribute(cell));
}

}  // namespace

CellWriter::CellWriter(TerminalCapabilities caps) : caps_(std::move(caps)) {}

// line_drawing_ keeps its value, so that the next update still writes the exit sequence if the set
// was left on.
void CellWriter::forget() {
  shown_.reset();
  style_.reset();
  row_ = 0;
  column_ = 0;
  cursor_visible_.reset();
  insert_cursor_.reset();
}

std::string CellWriter::update(const ScreenImage& wanted) {
  std::string out;
  if (!shown_) {
    // Where smacs is a shift (screen, tmux, the Linux console), the set it
    // shifts to is the line-drawing one only once enacs has said so; the
    // terminal may have been reset since, so every full redraw says it again.
    if (!caps_.utf8) out += caps_.enable_line_drawing;
    // Goes before reset_attributes, which on many terminals also selects the normal character set;
    // this way line_drawing_ is right whether it does or not.
    set_line_drawing(out, false);
    out += caps_.reset_attributes;
    style_ = CellStyle{};
    out += caps_.clear_screen;
    // Clearing also homes the cursor, to 1,1 here. With no clear sequence the position stays
    // unknown, and the first cell gets an explicit move.
    row_ = caps_.clear_screen.empty() ? 0 : 1;
    column_ = row_;
  }
  for (int index = 0; index < TextScreen::kCellCount; ++index) {
    const auto at = static_cast<std::size_t>(index);
    if (shown_ && shown_->cells[at] == wanted.cells[at]) continue;
    const int row = index / kColumns + 1;
    const int column = index % kColumns + 1;
    // With the cursor at column 10 and the next changed cell at 13, the gap is 3 and columns 10 to
    // 12 are written again, provided they all have the current style. The cells skipped on the way
    // are unchanged, so this alters nothing on the terminal.
    if (style_ && row == row_ && column > column_ && column - column_ <= kLongestGapToRewrite) {
      bool same_style = true;
      for (int gap = column_; gap < column; ++gap) {
        same_style = same_style && style_of(cell_attribute(wanted.cells[at - static_cast<std::size_t>(column - gap)]),
                                            caps_) == *style_;
      }
      if (same_style) {
        while (column_ < column) put_cell(out, wanted.cells[at - static_cast<std::size_t>(column - column_)]);
      }
    }
    move_to(out, row, column);
    put_cell(out, wanted.cells[at]);
  }
  shown_ = wanted;

  // Comes after the cells, since drawing them moves the cursor. A hidden cursor is left wherever
  // drawing ended.
  if (wanted.cursor_visible) {
    move_to(out, wanted.cursor_row, wanted.cursor_column);
    if (cursor_visible_ != true) out += caps_.show_cursor;
  } else if (cursor_visible_ != false) {
    out += caps_.hide_cursor;
  }
  cursor_visible_ = wanted.cursor_visible;
  if (caps_.cursor_shapes && insert_cursor_ != wanted.insert_cursor) {
    out += wanted.insert_cursor ? kBlockCursor : kUnderlineCursor;
    insert_cursor_ = wanted.insert_cursor;
  }
  return out;
}

// Leaves style_ and the cursor fields as they were although the terminal has changed, so callers
// must call forget() afterwards.
std::string CellWriter::plain_modes() {
  std::string out;
  set_line_drawing(out, false);
  out += caps_.reset_attributes;
  out += caps_.show_cursor;
  // Set only once update() has sent a shape, so a terminal without cursor shapes is not sent this
  // sequence.
  if (insert_cursor_) out += kDefaultCursor;
  return out;
}

std::string CellWriter::hand_over(int row, int column) {
  std::string out = plain_modes();
  out += terminfo_expand(caps_.cursor_address, row - 1, column - 1);
  forget();
  return out;
}

std::string CellWriter::leave() {
  std::string out = plain_modes();
  if (shown_) {
    int last_row = 0;
    for (int index = 0; index < TextScreen::kCellCount; ++index) {
      if (shows_text(shown_->cells[static_cast<std::size_t>(index)])) last_row = index / kColumns + 1;
    }
    // Rows count from 1 here and from 0 in cursor_address: with the last text in row 5 the cursor
    // goes to 4, the same row, and the line break takes it to row 6. A screen without text leaves
    // it at the top.
    out += terminfo_expand(caps_.cursor_address, std::max(last_row - 1, 0), 0);
    if (last_row > 0) out += "\r\n";
  }
  forget();
  return out;
}

void CellWriter::move_to(std::string& out, int row, int column) {
  if (row == row_ && column == column_) return;
  out += terminfo_expand(caps_.cursor_address, row - 1, column - 1);
  row_ = row;
  column_ = column;
}

void CellWriter::put_cell(std::string& out, ScreenCell cell) {
  const std::uint8_t attribute = cell_attribute(cell);
  set_style(out, style_of(attribute, caps_));
  put_glyph(out, text_hidden(attribute) ? std::uint8_t{' '} : cell_character(cell));
  ++column_;
  // Past the last column the terminal's cursor waits to wrap; where it is
  // then differs between terminals, so the next cell moves it first.
  if (column_ > kColumns) row_ = column_ = 0;
}

void CellWriter::set_style(std::string& out, const CellStyle& style) {
  if (style_ == style) return;
  CellStyle now = style_.value_or(CellStyle{});
  // A rendition or colour is taken away only by resetting everything. Going from bold to normal on
  // the same colours thus resets, puts both colours of `now` back to -1 and sends them again. An
  // unknown style resets too.
  const bool drops_something = !style_ || (now.bold && !style.bold) || (now.reverse && !style.reverse) ||
                               (now.blink && !style.blink) || (now.foreground >= 0 && style.foreground < 0) ||
                               (now.background >= 0 && style.background < 0);
  if (drops_something) {
    set_line_drawing(out, false);
    out += caps_.reset_attributes;
    now = CellStyle{};
  }
  if (style.bold && !now.bold) out += caps_.bold;
  if (style.reverse && !now.reverse) out += caps_.reverse;
  if (style.blink && !now.blink) out += caps_.blink;
  if (style.foreground >= 0 && style.foreground != now.foreground) {
    out += terminfo_expand(caps_.set_foreground, style.foreground, 0);
  }
  if (style.background >= 0 && style.background != now.background) {
    out += terminfo_expand(caps_.set_background, style.background, 0);
  }
  style_ = style;
}

// Without UTF-8, code 0xC4 becomes 'q' looked up in the terminal's map, or '-' if that finds
// nothing. A space takes the last path and so ends line drawing.
void CellWriter::put_glyph(std::string& out, std::uint8_t code) {
  if (caps_.utf8) {
    out += utf8_encode(cp437_to_unicode(code));
    return;
  }
  if (code > 0x20 && code < 0x7F) {
    set_line_drawing(out, false);
    out += static_cast<char>(code);
    return;
  }
  if (const auto glyph = line_drawing_glyph(code)) {
    set_line_drawing(out, true);
    out += *glyph;
    return;
  }
  set_line_drawing(out, false);
  out += ascii_fallback(code);
}

void CellWriter::set_line_drawing(std::string& out, bool on) {
  if (line_drawing_ == on) return;
  out += on ? caps_.enter_line_drawing : caps_.exit_line_drawing;
  line_drawing_ = on;
}

std::optional<char> CellWriter::line_drawing_glyph(std::uint8_t code) const {
  // Without both sequences the set could not be entered and left again, so the ASCII fallback
  // serves instead.
  if (caps_.enter_line_drawing.empty() || caps_.exit_line_drawing.empty()) return std::nullopt;
  const auto vt100 = vt100_line_drawing(code);
  if (!vt100) return std::nullopt;
  const std::string& map = caps_.line_drawing_map;
  // The map is a run of pairs, the VT100 name and then the byte to send: in "qqxx", code 0xB3
  // gives 'x', found at i = 2. An odd last character is ignored.
  for (std::size_t i = 0; i + 1 < map.size(); i += 2) {
    const auto shown = static_cast<unsigned char>(map[i + 1]);
    // A control byte in the map would reach the terminal raw.
    const bool printable = shown > 0x20 && shown != 0x7F && (shown < 0x80 || shown > 0x9F);
    if (map[i] == *vt100 && printable) return map[i + 1];
  }
  return std::nullopt;
}

}  // namespace korvanix
