#pragma once

#include <cstdint>
#include <span>

#include "platform/screen_cell.h"
#include "platform/text_screen.h"
#include "services/mouse_services.h"

namespace korvanix {

inline constexpr std::int16_t KEEP_ATTRIBUTE = 255;

enum class FrameStyle : std::uint8_t { single = 1, double_line = 2, double_horizontal = 3, double_vertical = 4 };

struct VideoState {
  enum class CellMemory { unknown, monochrome, colour };  // B000h, B800h
  CellMemory cell_memory = CellMemory::unknown;
  std::uint16_t retrace_port = 0;  // 3DAh when accesses must wait
  std::uint8_t adapter_class = 0;  // 0 until detected
};

// A position in the cell memory, counted in bytes: even for a character,
// odd for an attribute. The primitives advance it past what they touch.
using CellPosition = int;

// Direct access to the text page, and the rectangle services built on it.
// Rectangles are top, left, bottom, right, 1-based and inclusive. None of
// them moves the cursor or changes the current colours.
class VideoServices {
 public:
  VideoServices(TextScreen& screen, MouseServices& mouse, bool colour_display);

  std::uint8_t detect_adapter();
  [[nodiscard]] const VideoState& state() const { return state_; }

  std::uint8_t read_cell_byte(CellPosition& position);
  ScreenCell read_cell(CellPosition& position);
  void write_cell_byte(CellPosition& position, std::uint8_t value);
  void write_cell(CellPosition& position, ScreenCell value);
  void fill_cells(CellPosition& position, ScreenCell value, int count);
  // Copies count cells from source to position; downward copies from the
  // last cell first, so that an overlapping move to the right stays intact.
  void copy_cells(CellPosition& position, CellPosition source, int count, bool downward);
  [[nodiscard]] static CellPosition position_of(int row, int column) {
    return ((row - 1) * TextScreen::kColumns + (column - 1)) * 2;
  }

  void draw_frame(int top, int left, int bottom, int right, int style, int attribute);
  void clear_rect(int top, int left, int bottom, int right, int attribute);
  void paint_attr(int top, int left, int bottom, int right, int attribute);
  void save_rect(int top, int left, int bottom, int right, std::span<ScreenCell> buffer);
  void restore_rect(int top, int left, int bottom, int right, std::span<const ScreenCell> buffer);

  [[nodiscard]] TextScreen& screen() { return screen_; }

 private:
  void ensure_detected();
  // Calls visit(position, buffer index) for each cell of the rectangle on the screen.
  template <typename Visit>
  void for_each_cell(int top, int left, int bottom, int right, Visit visit);

  TextScreen& screen_;
  MouseServices& mouse_;
  bool colour_display_;
  VideoState state_{};
};

}  // namespace korvanix
