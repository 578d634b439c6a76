/*
 * Turns the screen of a session into the text of one SVG picture. The picture is built in layers,
 * because later SVG elements cover earlier ones: a sheet in the default background, the coloured
 * backgrounds of all rows, the texts, and last the cursor. Both passes over a row turn cells into
 * final colours with look_of and merge neighbours that agree into one run, which keeps the number
 * of elements low. Rows and columns count from 1 and become pixels through the fixed cell size.
 * The session is only read, so the picture shows the screen as far as its output has been pumped.
 */
#include "e2e/screenshot/terminal_svg.h"

#include <array>
#include <cstdio>

namespace korvanix::testing {
namespace {

// All positions are multiples of the cell size: a screen of 80 by 25 cells becomes a picture of
// 720 by 450.
constexpr int kCellWidth = 9;
constexpr int kCellHeight = 18;
// SVG places text by its baseline and not by its top, so the text of row 1 gets y = 14 inside a
// cell 18 high.
constexpr int kBaseline = 14;
constexpr int kFontSize = 15;

// The terminal's first 16 colours in ANSI order, in the PC adapter's shades.
constexpr std::array<unsigned, 16> kAnsiColours{0x000000, 0xAA0000, 0x00AA00, 0xAA5500, 0x0000AA, 0xAA00AA,
                                                0x00AAAA, 0xAAAAAA, 0x555555, 0xFF5555, 0x55FF55, 0xFFFF55,
                                                0x5555FF, 0xFF55FF, 0x55FFFF, 0xFFFFFF};
constexpr unsigned kDefaultForeground = 0xAAAAAA;
constexpr unsigned kDefaultBackground = 0x000000;

// xterm's 256-colour palette above the first 16: a 6x6x6 cube, then greys.
unsigned rgb_of_index(int index, unsigned fallback) {
  // The -1 of a default colour and the -2 of a direct RGB colour both end here and take the
  // caller's default.
  if (index < 0 || index > 255) return fallback;
  if (index < 16) return kAnsiColours[static_cast<std::size_t>(index)];
  if (index >= 232) {
    // Index 232 gives level 8 and index 255 gives 238, so the greys repeat neither black nor
    // white.
    const auto grey = static_cast<unsigned>(8 + (index - 232) * 10);
    return grey << 16 | grey << 8 | grey;
  }
  // The index is a number of three base-6 digits, red first. Index 208 leaves 192, with the digits
  // 5, 2 and 0, which gives #FF8700.
  const int cube = index - 16;
  // The steps are uneven: 0, 95, 135, 175, 215 and 255.
  const auto level = [](int step) { return step == 0 ? 0u : static_cast<unsigned>(55 + step * 40); };
  return level(cube / 36) << 16 | level(cube / 6 % 6) << 8 | level(cube % 6);
}

std::string hex(unsigned rgb) {
  // Holds the hash sign, six digits and the closing null exactly, which is enough because no
  // colour here exceeds 0xFFFFFF.
  std::array<char, 8> text{};
  std::snprintf(text.data(), text.size(), "#%06X", rgb);
  return text.data();
}

struct Look {
  unsigned foreground;
  unsigned background;
  bool bold;
  friend bool operator==(const Look&, const Look&) = default;
};

Look look_of(const TerminalCell& cell) {
  Look look{rgb_of_index(cell.foreground, kDefaultForeground), rgb_of_index(cell.background, kDefaultBackground),
            cell.bold};
  // Swapped only after the defaults have become real colours. A reversed cell in default colours
  // is then black on grey, while swapping the two -1 indices would change nothing.
  if (cell.reverse) std::swap(look.foreground, look.background);
  return look;
}

// Quotes need no escape, because the result is used as element content and not inside an
// attribute.
void append_escaped(std::string& out, char32_t c) {
  switch (c) {
    case U'&':
      out += "&amp;";
      return;
    case U'<':
      out += "&lt;";
      return;
    case U'>':
      out += "&gt;";
      return;
    default:
      break;
  }
  if (c < 0x80) {
    out += static_cast<char>(c);
  } else if (c < 0x800) {
    out += static_cast<char>(0xC0 | (c >> 6));
    out += static_cast<char>(0x80 | (c & 0x3F));
  } else if (c < 0x10000) {
    // For example, U+25BA becomes the bytes E2 96 BA.
    out += static_cast<char>(0xE0 | (c >> 12));
    out += static_cast<char>(0x80 | ((c >> 6) & 0x3F));
    out += static_cast<char>(0x80 | (c & 0x3F));
  } else {
    out += static_cast<char>(0xF0 | (c >> 18));
    out += static_cast<char>(0x80 | ((c >> 12) & 0x3F));
    out += static_cast<char>(0x80 | ((c >> 6) & 0x3F));
    out += static_cast<char>(0x80 | (c & 0x3F));
  }
}

// Gives the top left corner of a cell: row 7, column 28 is x = 243, y = 108.
std::string at(int row, int column) {
  return "x=\"" + std::to_string((column - 1) * kCellWidth) + "\" y=\"" + std::to_string((row - 1) * kCellHeight) +
         "\"";
}

void append_backgrounds(std::string& out, const PtySession& session, int row) {
  int column = 1;
  while (column <= session.columns()) {
    const unsigned background = look_of(session.cell(row, column)).background;
    // The end is exclusive and starts one past the first cell, so each round moves on by at least
    // one column.
    int end = column + 1;
    while (end <= session.columns() && look_of(session.cell(row, end)).background == background) ++end;
    // The sheet below already has this colour, so such runs need no rectangle.
    if (background != kDefaultBackground) {
      out += "<rect " + at(row, column) + " width=\"" + std::to_string((end - column) * kCellWidth) + "\" height=\"" +
             std::to_string(kCellHeight) + "\" fill=\"" + hex(background) + "\"/>\n";
    }
    column = end;
  }
}

// Each run is stretched to its cells, so that a font's own widths cannot
// push the columns apart.
void append_texts(std::string& out, const PtySession& session, int row) {
  int column = 1;
  while (column <= session.columns()) {
    const Look look = look_of(session.cell(row, column));
    std::string text;
    bool visible = false;
    int end = column;
    for (; end <= session.columns(); ++end) {
      const TerminalCell cell = session.cell(row, end);
      // The first cell always matches its own look, so a run has at least one cell and the outer
      // loop ends. A change of background breaks the run too, although only the text colour and
      // weight are written.
      if (!(look_of(cell) == look)) break;
      visible = visible || cell.character != U' ';
      append_escaped(text, cell.character);
    }
    // Runs of nothing but spaces are dropped, since their background is already painted.
    if (visible) {
      out += "<text x=\"" + std::to_string((column - 1) * kCellWidth) + "\" y=\"" +
             std::to_string((row - 1) * kCellHeight + kBaseline) + "\" textLength=\"" +
             std::to_string((end - column) * kCellWidth) + "\" lengthAdjust=\"spacingAndGlyphs\" fill=\"" +
             hex(look.foreground) + "\"" + (look.bold ? " font-weight=\"bold\"" : "") + ">" + text + "</text>\n";
    }
    column = end;
  }
}

}  // namespace

std::string terminal_svg(const PtySession& session) {
  const int width = session.columns() * kCellWidth;
  const int height = session.rows() * kCellHeight;
  // Preserved spaces matter: blanks inside a run hold the place of their cells, and collapsing
  // them would shift the letters.
  std::string out = "<svg xmlns=\"http://www.w3.org/2000/svg\" width=\"" + std::to_string(width) + "\" height=\"" +
                    std::to_string(height) + "\" viewBox=\"0 0 " + std::to_string(width) + " " +
                    std::to_string(height) + "\" font-family=\"DejaVu Sans Mono, Consolas, monospace\" font-size=\"" +
                    std::to_string(kFontSize) + "\" xml:space=\"preserve\">\n";
  out += "<rect width=\"100%\" height=\"100%\" fill=\"" + hex(kDefaultBackground) + "\"/>\n";
  for (int row = 1; row <= session.rows(); ++row) append_backgrounds(out, session, row);
  for (int row = 1; row <= session.rows(); ++row) append_texts(out, session, row);
  if (session.cursor_visible()) {
    const auto [row, column] = session.cursor();
    // The underline lies inside its cell: for row 1 it covers y = 15 and 16 of the 18.
    out += "<rect x=\"" + std::to_string((column - 1) * kCellWidth) + "\" y=\"" +
           std::to_string(row * kCellHeight - 3) + "\" width=\"" + std::to_string(kCellWidth) +
           "\" height=\"2\" fill=\"" + hex(kDefaultForeground) + "\"/>\n";
  }
  out += "</svg>\n";
  return out;
}

}  // namespace korvanix::testing
