#pragma once

#include <optional>
#include <string>

#include "platform/terminal/cell_style.h"
#include "platform/terminal/screen_image.h"
#include "platform/terminal/terminal_capabilities.h"

namespace korvanix {

// Turns what the terminal shows into what is wanted with as few bytes as it
// can: cursor moves only where a run of changed cells breaks, renditions only
// where the style changes. Every cell goes out as a glyph, never as its byte.
class CellWriter {
 public:
  explicit CellWriter(TerminalCapabilities caps);

  // The bytes to send; afterwards the terminal is taken to show `wanted`.
  std::string update(const ScreenImage& wanted);
  // The terminal's content is unknown (resized, used by another program):
  // the next update clears it and draws everything.
  void forget();
  // The bytes that leave the terminal plain for whoever comes next: normal
  // rendition and cursor, the cursor on the line below the last text.
  std::string leave();
  // The same for a program started on top of the screen, which is to find
  // it unchanged, the cursor where the screen's own cursor is.
  std::string hand_over(int row, int column);

  [[nodiscard]] const TerminalCapabilities& capabilities() const { return caps_; }

 private:
  std::string plain_modes();
  void move_to(std::string& out, int row, int column);
  void put_cell(std::string& out, ScreenCell cell);
  void set_style(std::string& out, const CellStyle& style);
  void put_glyph(std::string& out, std::uint8_t code);
  void set_line_drawing(std::string& out, bool on);
  [[nodiscard]] std::optional<char> line_drawing_glyph(std::uint8_t code) const;

  TerminalCapabilities caps_;
  std::optional<ScreenImage> shown_;
  std::optional<CellStyle> style_;  // unknown until set
  bool line_drawing_ = false;
  int row_ = 0;  // the terminal's cursor; 0 when unknown
  int column_ = 0;
  std::optional<bool> cursor_visible_;
  std::optional<bool> insert_cursor_;
};

}  // namespace korvanix
