/*
 * Reads and changes the text page as if it were DOS cell memory, with a character byte and an
 * attribute byte for each cell. The primitives take a byte position and advance it even when it
 * lies outside the page. The rectangle services sit on top of them: for_each_cell clips the
 * rectangle and hands out positions, while draw_frame tests its cells one by one. Both make sure
 * the adapter state is filled before they touch a cell. Painting, saving and restoring also hide
 * the mouse pointer during the work and show it afterwards.
 */
#include "services/video_services.h"

#include <algorithm>
#include <array>

namespace korvanix {
namespace {

constexpr int kCellMemoryBytes = TextScreen::kCellCount * 2;
constexpr std::uint8_t kBlank = 0x20;

struct FrameCharacters {
  std::uint8_t horizontal, vertical, top_left, top_right, bottom_left, bottom_right;
};

// Only the low byte of the style counts, so 0x101 selects style 1. A value outside 1 to 4 becomes
// the character for all six parts: 0x2A draws the whole frame in asterisks.
FrameCharacters frame_characters(int style) {
  static constexpr std::array<FrameCharacters, 4> kStyles{{
      {0xC4, 0xB3, 0xDA, 0xBF, 0xC0, 0xD9},
      {0xCD, 0xBA, 0xC9, 0xBB, 0xC8, 0xBC},
      {0xCD, 0xB3, 0xD5, 0xB8, 0xD4, 0xBE},
      {0xC4, 0xBA, 0xD6, 0xB7, 0xD3, 0xBD},
  }};
  const auto v = static_cast<std::uint8_t>(style & 0xFF);
  if (v >= 1 && v <= 4) return kStyles[v - 1U];
  return {v, v, v, v, v, v};
}

// An attribute of -1 turns into 255 here and so equals KEEP_ATTRIBUTE.
std::uint8_t low_byte(int value) { return static_cast<std::uint8_t>(value & 0xFF); }

bool on_screen(int row, int column) {
  return row >= 1 && row <= TextScreen::kRows && column >= 1 && column <= TextScreen::kColumns;
}

}  // namespace

VideoServices::VideoServices(TextScreen& screen, MouseServices& mouse, bool colour_display)
    : screen_(screen), mouse_(mouse), colour_display_(colour_display) {}

// The terminal stands in for a VGA: colour unless the display is monochrome,
// and never a retrace to wait for.
std::uint8_t VideoServices::detect_adapter() {
  // Both branches below set a class other than 0, so detection runs once and later calls return
  // the stored result.
  if (state_.adapter_class != 0) return state_.adapter_class;
  state_.retrace_port = 0;
  if (colour_display_) {
    state_.cell_memory = VideoState::CellMemory::colour;
    state_.adapter_class = 7;
  } else {
    state_.cell_memory = VideoState::CellMemory::monochrome;
    state_.adapter_class = 6;
  }
  return state_.adapter_class;
}

void VideoServices::ensure_detected() {
  if (state_.cell_memory == VideoState::CellMemory::unknown) detect_adapter();
}

// Positions outside the cell memory read as 0 and are never written, so that
// no caller can reach past the page.
std::uint8_t VideoServices::read_cell_byte(CellPosition& position) {
  std::uint8_t value = 0;
  // The range test has to come before the division: -1 / 2 is 0 in C++, which would name the first
  // cell.
  if (position >= 0 && position < kCellMemoryBytes) {
    const ScreenCell cell = screen_.cell_at(position / 2);
    value = position % 2 == 0 ? cell_character(cell) : cell_attribute(cell);
  }
  // Advancing off the page too keeps a run in step: one that starts before position 0 still puts
  // its later values where they belong.
  ++position;
  return value;
}

ScreenCell VideoServices::read_cell(CellPosition& position) {
  ScreenCell value = 0;
  if (position >= 0 && position < kCellMemoryBytes) value = screen_.cell_at(position / 2);
  position += 2;
  return value;
}

void VideoServices::write_cell_byte(CellPosition& position, std::uint8_t value) {
  if (position >= 0 && position < kCellMemoryBytes) {
    const ScreenCell cell = screen_.cell_at(position / 2);
    // The screen stores whole cells, so the half that is not being written is read back and merged
    // in.
    screen_.set_cell_at(position / 2, position % 2 == 0 ? make_cell(value, cell_attribute(cell))
                                                        : make_cell(cell_character(cell), value));
  }
  ++position;
}

void VideoServices::write_cell(CellPosition& position, ScreenCell value) {
  if (position >= 0 && position < kCellMemoryBytes) screen_.set_cell_at(position / 2, value);
  position += 2;
}

void VideoServices::fill_cells(CellPosition& position, ScreenCell value, int count) {
  for (int i = 0; i < count; ++i) write_cell(position, value);
}

void VideoServices::copy_cells(CellPosition& position, CellPosition source, int count, bool downward) {
  if (count <= 0) return;
  // Copying three cells from position 0 to position 2 in forward order would overwrite cell 1
  // before it is read. Going backwards moves cell 2 to 3, then 1 to 2, then 0 to 1.
  if (downward) {
    for (int i = count - 1; i >= 0; --i) {
      CellPosition from = source + 2 * i;
      CellPosition to = position + 2 * i;
      write_cell(to, read_cell(from));
    }
    // The loop worked on copies, so the caller's position is moved past the block here, as the
    // forward branch does by itself.
    position += 2 * count;
  } else {
    for (int i = 0; i < count; ++i) write_cell(position, read_cell(source));
  }
}

// Rectangles that reach off the screen are clipped: only their cells on the
// screen are touched (and, for save and restore, only the buffer words of
// those cells, within the buffer's size). Inverted rectangles touch nothing,
// and so does a frame smaller than 3 x 3, which has no inside to surround.
template <typename Visit>
void VideoServices::for_each_cell(int top, int left, int bottom, int right, Visit visit) {
  // The visitor gets the position by reference and must advance it by exactly two bytes, because
  // the column loop does not.
  ensure_detected();
  const int width = right - left + 1;
  for (int row = std::max(top, 1); row <= std::min(bottom, TextScreen::kRows); ++row) {
    const int first = std::max(left, 1);
    CellPosition position = position_of(row, first);
    for (int column = first; column <= std::min(right, screen_.column_count()); ++column) {
      // The index counts from the corner of the unclipped rectangle, so clipping does not shift
      // the buffer layout. With top 1, left -1 and right 3 the width is 5, and the first visited
      // cell, column 1, gets index 2.
      visit(position, (row - top) * width + (column - left));
    }
  }
}

void VideoServices::draw_frame(int top, int left, int bottom, int right, int style, int attribute) {
  if (bottom < top + 2 || right < left + 2) return;
  ensure_detected();
  const FrameCharacters chars = frame_characters(style);
  const std::uint8_t colour = low_byte(attribute);
  // Each cell is tested on its own, so a frame that is partly off the screen keeps its visible
  // pieces. The cells inside the frame are left as they are.
  auto put = [&](int row, int column, std::uint8_t character) {
    if (!on_screen(row, column)) return;
    CellPosition position = position_of(row, column);
    if (colour == KEEP_ATTRIBUTE) {
      write_cell_byte(position, character);
    } else {
      write_cell(position, make_cell(character, colour));
    }
  };
  auto edge_row = [&](int row, std::uint8_t first, std::uint8_t last) {
    put(row, left, first);
    for (int column = left + 1; column < right; ++column) put(row, column, chars.horizontal);
    put(row, right, last);
  };
  edge_row(top, chars.top_left, chars.top_right);
  for (int row = top + 1; row < bottom; ++row) {
    put(row, left, chars.vertical);
    put(row, right, chars.vertical);
  }
  edge_row(bottom, chars.bottom_left, chars.bottom_right);
}

void VideoServices::clear_rect(int top, int left, int bottom, int right, int attribute) {
  const std::uint8_t colour = low_byte(attribute);
  for_each_cell(top, left, bottom, right, [&](CellPosition& position, int) {
    if (colour == KEEP_ATTRIBUTE) {
      write_cell_byte(position, kBlank);
      // The write moved the position onto the attribute; this steps over it. Without it the next
      // visit would put a blank into an attribute byte.
      ++position;
    } else {
      write_cell(position, make_cell(kBlank, colour));
    }
  });
}

void VideoServices::paint_attr(int top, int left, int bottom, int right, int attribute) {
  const std::uint8_t colour = low_byte(attribute);
  mouse_.mouse_hide();
  for_each_cell(top, left, bottom, right, [&](CellPosition& position, int) {
    // Skips the character byte; the write then advances past the attribute, which completes the
    // cell. Unlike in clear_rect, 255 is written here as an ordinary attribute.
    ++position;
    write_cell_byte(position, colour);
  });
  mouse_.mouse_show();
}

void VideoServices::save_rect(int top, int left, int bottom, int right, std::span<ScreenCell> buffer) {
  // Hidden before the first read, so that the copy does not pick up the colours the pointer gives
  // to the cell beneath it.
  mouse_.mouse_hide();
  for_each_cell(top, left, bottom, right, [&](CellPosition& position, int index) {
    const ScreenCell cell = read_cell(position);
    // Cells beyond the end of the buffer are read but not stored. A full copy needs width times
    // height words, counted for the unclipped rectangle.
    if (index >= 0 && static_cast<std::size_t>(index) < buffer.size()) buffer[static_cast<std::size_t>(index)] = cell;
  });
  mouse_.mouse_show();
}

void VideoServices::restore_rect(int top, int left, int bottom, int right, std::span<const ScreenCell> buffer) {
  mouse_.mouse_hide();
  for_each_cell(top, left, bottom, right, [&](CellPosition& position, int index) {
    if (index >= 0 && static_cast<std::size_t>(index) < buffer.size()) {
      write_cell(position, buffer[static_cast<std::size_t>(index)]);
    } else {
      // Without a word to restore, the cell keeps its contents, but the position must still move
      // on to the next one.
      position += 2;
    }
  });
  mouse_.mouse_show();
}

}  // namespace korvanix
