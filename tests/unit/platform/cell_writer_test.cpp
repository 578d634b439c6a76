/*
 * Checks the exact bytes that CellWriter sends when a screen image changes. Most tests build a
 * terminal description with xterm, let DrawnWriter draw a blank screen, alter cells or cursor
 * fields, and compare what the next update returns. The writer remembers what it has sent, so the
 * steps within a test depend on their order. The last two tests look at image_of instead, which
 * turns a TextScreen into the image to be drawn.
 */
#include "platform/terminal/cell_writer.h"

#include <gtest/gtest.h>

#include "platform/terminal/cp437.h"
#include "platform/terminal/glyph_encoding.h"

namespace korvanix {
namespace {

TerminalCapabilities xterm(int colours) {
  TerminalCapabilities caps;
  caps.name = "xterm";
  caps.cursor_address = "\x1b[%i%p1%d;%p2%dH";
  caps.clear_screen = "\x1b[H\x1b[2J";
  caps.reset_attributes = "\x1b(B\x1b[m";
  // With 16 colours or more, the terminfo expression picks a form by number: 3 gives 33, 11 gives
  // 93 (9 followed by 11 - 8), and 16 upwards the 38;5;n form. With fewer, the number simply
  // follows the 3.
  caps.set_foreground =
      colours >= 16 ? "\x1b[%?%p1%{8}%<%t3%p1%d%e%p1%{16}%<%t9%p1%{8}%-%d%e38;5;%p1%d%;m" : "\x1b[3%p1%dm";
  caps.set_background = "\x1b[4%p1%dm";
  caps.bold = "\x1b[1m";
  caps.reverse = "\x1b[7m";
  caps.blink = "\x1b[5m";
  caps.hide_cursor = "\x1b[?25l";
  caps.show_cursor = "\x1b[?12l\x1b[?25h";
  caps.enter_line_drawing = "\x1b(0";
  caps.exit_line_drawing = "\x1b(B";
  caps.line_drawing_map = "``aaffggiijjkkllmmnnooppqqrrssttuuvvwwxxyyzz{{||}}~~";
  caps.colours = colours;
  caps.cursor_shapes = true;
  return caps;
}

ScreenImage blank_image() {
  ScreenImage image;
  image.cells.fill(make_cell(' ', 0x07));
  return image;
}

// Rows and columns count from 1 as in the terminal's own addressing, while cells start at 0: row
// 12, column 40 is cell 11 * 80 + 39 = 919.
void put(ScreenImage& image, int row, int column, std::uint8_t character, std::uint8_t attribute) {
  image.cells[static_cast<std::size_t>((row - 1) * TextScreen::kColumns + column - 1)] =
      make_cell(character, attribute);
}

// A writer that has drawn a blank screen already, so that a test sees only
// the bytes of its own change.
struct DrawnWriter {
  // The bytes of the first update are dropped here. `image` is declared before `writer`, and both
  // are ready when this body runs.
  explicit DrawnWriter(TerminalCapabilities caps) : writer(std::move(caps)) { writer.update(image); }
  // Changes add up in `image`, so a later call is compared with the screen that earlier calls
  // left.
  std::string change(int row, int column, std::uint8_t character, std::uint8_t attribute) {
    put(image, row, column, character, attribute);
    return writer.update(image);
  }
  ScreenImage image = blank_image();
  CellWriter writer;
};

bool contains(const std::string& text, const std::string& part) { return text.find(part) != std::string::npos; }

TEST(CellWriter, FirstUpdateClearsAndDrawsEveryCell) {
  CellWriter writer(xterm(256));
  ScreenImage image = blank_image();
  put(image, 1, 1, 0xC9, 0x07);
  const std::string bytes = writer.update(image);
  EXPECT_TRUE(bytes.starts_with("\x1b(B\x1b[m\x1b[H\x1b[2J")) << bytes;
  // Colours are set once, ahead of the first cell, and the blanks that follow share them. An
  // unchanged image then costs nothing.
  EXPECT_TRUE(contains(bytes, "\x1b[37m\x1b[40m\u2554   "));
  EXPECT_TRUE(writer.update(image).empty());
}

TEST(CellWriter, OneChangedCellCostsAFewBytes) {
  DrawnWriter drawn(xterm(256));
  const std::string bytes = drawn.change(12, 40, 0x10, 0x07);
  // Attribute 0x07 is already in force from the blank screen, so no colour is sent. The last
  // sequence puts the cursor back where the image has it.
  EXPECT_EQ(bytes, "\x1b[12;40H\u25BA\x1b[1;1H");
}

struct StyleCase {
  int colours;
  std::uint8_t attribute;
  std::string rendition;
};

class CellWriterStyle : public ::testing::TestWithParam<StyleCase> {};

TEST_P(CellWriterStyle, RendersTheAttribute) {
  DrawnWriter drawn(xterm(GetParam().colours));
  const std::string bytes = drawn.change(2, 1, 'x', GetParam().attribute);
  // The character must follow the rendition directly, so nothing comes between them; the size
  // limit catches needless sequences elsewhere.
  EXPECT_TRUE(contains(bytes, GetParam().rendition + "x")) << bytes;
  EXPECT_LT(bytes.size(), 40U);
}

// The low four attribute bits are the foreground, the next three the background, and the top one
// blink. PC colours have red and blue in the opposite order to the terminal's: in 0x1E, foreground
// 14 is 8 + 6, 6 becomes 3, and 8 + 3 gives 93, while background 1 becomes 4 and gives 44.
INSTANTIATE_TEST_SUITE_P(
    Palette, CellWriterStyle,
    ::testing::Values(StyleCase{256, 0x70, "\x1b[30m\x1b[47m"},       // black on light grey
                      StyleCase{256, 0x14, "\x1b[31m\x1b[44m"},       // red on blue: red and blue bits swap
                      StyleCase{256, 0x1E, "\x1b[93m\x1b[44m"},       // yellow: a bright colour
                      StyleCase{8, 0x1E, "\x1b[1m\x1b[33m\x1b[44m"},  // yellow on 8 colours: bold brown
                      StyleCase{256, 0xC7, "\x1b[5m\x1b[41m"},        // blink bit, grey on red
                      StyleCase{256, 0x08, "\x1b[90m"}));             // dark grey keeps the background

TEST(CellWriter, ARunOfOneAttributeSetsItOnce) {
  DrawnWriter drawn(xterm(256));
  for (int column = 10; column < 30; ++column) put(drawn.image, 5, column, 'a', 0x70);
  const std::string bytes = drawn.writer.update(drawn.image);
  // Columns 10 to 29 need one cursor move and one pair of colours for 20 characters.
  EXPECT_EQ(bytes, "\x1b[5;10H\x1b[30m\x1b[47m" + std::string(20, 'a') + "\x1b[1;1H");
}

TEST(CellWriter, MovingAHighlightBarIsCheap) {
  DrawnWriter drawn(xterm(256));
  for (int column = 30; column < 50; ++column) put(drawn.image, 8, column, 'T', 0x70);
  drawn.writer.update(drawn.image);
  // The old row keeps its text and changes only in attribute, but its 20 cells must still be sent
  // again, along with 20 new ones. That leaves under 260 bytes for moves and colours.
  for (int column = 30; column < 50; ++column) {
    put(drawn.image, 8, column, 'T', 0x07);
    put(drawn.image, 9, column, 'U', 0x70);
  }
  EXPECT_LT(drawn.writer.update(drawn.image).size(), 300U);
}

TEST(CellWriter, ASmallGapIsRewrittenRatherThanJumped) {
  DrawnWriter drawn(xterm(256));
  put(drawn.image, 3, 1, 'a', 0x07);
  put(drawn.image, 3, 4, 'b', 0x07);
  // Rewriting the two blanks between the letters takes 2 bytes, where a jump to column 4 would
  // take 6.
  EXPECT_EQ(drawn.writer.update(drawn.image), "\x1b[3;1Ha  b\x1b[1;1H");
}

// Cell bytes that terminals take as controls reach them only as glyphs.
TEST(CellWriter, ControlBytesShowAsGlyphs) {
  DrawnWriter drawn(xterm(256));
  EXPECT_TRUE(contains(drawn.change(1, 5, 0x1B, 0x07), "\u2190"));
  // 0x80 to 0x9F are the C1 control codes. Each code differs from the one drawn before it, so
  // every pass produces output.
  for (int code = 0x80; code < 0xA0; ++code) {
    const std::string bytes = drawn.change(1, 5, static_cast<std::uint8_t>(code), 0x07);
    EXPECT_EQ(bytes, "\x1b[1;5H" + utf8_encode(cp437_to_unicode(static_cast<std::uint8_t>(code))) + "\x1b[1;1H")
        << code;
    EXPECT_FALSE(contains(bytes, std::string(1, static_cast<char>(code)))) << code;
  }
}

TEST(CellWriter, MonochromeKeepsNormalReverseAndBrightApart) {
  TerminalCapabilities caps = xterm(256);
  // no_colour prevails although the description still offers 256 colours: brightness becomes bold
  // and dark on light becomes reverse.
  caps.no_colour = true;
  DrawnWriter drawn(caps);
  EXPECT_EQ(drawn.change(2, 1, 'n', 0x07), "\x1b[2;1Hn\x1b[1;1H");
  EXPECT_TRUE(contains(drawn.change(2, 1, 'b', 0x0F), "\x1b[1mb"));
  EXPECT_TRUE(contains(drawn.change(2, 1, 'r', 0x70), "\x1b[7mr"));
  EXPECT_TRUE(contains(drawn.change(2, 1, 'w', 0x1F), "\x1b[1mw"));  // white on blue is light on dark
  const std::string plain = drawn.change(2, 1, 's', 0x08);           // the shadow is not bright
  EXPECT_FALSE(contains(plain, "\x1b[1m"));
  EXPECT_FALSE(contains(plain, "\x1b[3"));
}

TEST(CellWriter, HiddenTextShowsAsBlanks) {
  DrawnWriter drawn(xterm(256));
  // Black on black hides the text, so a space goes out in place of the x and the letter never
  // reaches the terminal.
  EXPECT_TRUE(contains(drawn.change(2, 1, 'x', 0x00), "\x1b[30m "));
}

// Without a UTF-8 locale, lines use the terminal's line-drawing set, and
// what it lacks becomes plain ASCII.
TEST(CellWriter, WithoutUtf8UsesLineDrawingThenAscii) {
  TerminalCapabilities caps = xterm(256);
  caps.utf8 = false;
  DrawnWriter drawn(caps);
  // The line set stays on after the corner, drawn as l. The next change must therefore leave it
  // before the A, and the third, already in plain text, needs no switch.
  EXPECT_EQ(drawn.change(1, 20, 0xC9, 0x07), "\x1b[1;20H\x1b(0l\x1b[1;1H");
  EXPECT_EQ(drawn.change(1, 30, 'A', 0x07), "\x1b[1;30H\x1b(BA\x1b[1;1H");
  EXPECT_EQ(drawn.change(1, 40, 0x82, 0x07), "\x1b[1;40He\x1b[1;1H");

  // An empty enter sequence means there is no line set, so the same codes now fall back to ASCII.
  caps.enter_line_drawing.clear();
  DrawnWriter plain(caps);
  const std::pair<std::uint8_t, char> cases[] = {{0xC9, '+'}, {0xCD, '-'}, {0xBA, '|'}, {0xB1, '#'},
                                                 {0x10, '>'}, {0x11, '<'}, {0x00, ' '}};
  for (const auto& [code, shown] : cases) {
    EXPECT_EQ(plain.change(1, 20, code, 0x07), "\x1b[1;20H" + std::string(1, shown) + "\x1b[1;1H") << int{code};
  }
}

TEST(CellWriter, AsciiFallbackIsPrintableEverywhere) {
  for (int code = 0; code < 256; ++code) {
    const char shown = ascii_fallback(static_cast<std::uint8_t>(code));
    // The range leaves out control bytes and DEL. A question mark may stand only for itself, so no
    // code is shown as unknown.
    EXPECT_TRUE(shown >= 0x20 && shown < 0x7F) << code;
    if (code != '?') {
      EXPECT_NE(shown, '?') << code;
    }
  }
}

TEST(CellWriter, CursorShapeAndVisibilityGoOutOnChangeOnly) {
  DrawnWriter drawn(xterm(256));
  drawn.image.insert_cursor = true;
  // A new shape alone needs no cursor move, and sending the same image again yields nothing.
  EXPECT_EQ(drawn.writer.update(drawn.image), "\x1b[2 q");
  EXPECT_EQ(drawn.writer.update(drawn.image), "");
  drawn.image.cursor_visible = false;
  EXPECT_EQ(drawn.writer.update(drawn.image), "\x1b[?25l");
  drawn.image.cursor_visible = true;
  drawn.image.cursor_row = 21;
  drawn.image.cursor_column = 57;
  // The move precedes the show sequence, so the cursor does not appear at its old place first.
  EXPECT_EQ(drawn.writer.update(drawn.image), "\x1b[21;57H\x1b[?12l\x1b[?25h");

  TerminalCapabilities caps = xterm(256);
  caps.cursor_shapes = false;
  DrawnWriter other(caps);
  other.image.insert_cursor = true;
  // Without shape support the changed field must produce no bytes at all.
  EXPECT_EQ(other.writer.update(other.image), "");
}

TEST(CellWriter, LeavesTheCursorBelowTheLastText) {
  DrawnWriter drawn(xterm(256));
  drawn.change(1, 1, 'D', 0x07);
  drawn.image.insert_cursor = true;
  drawn.writer.update(drawn.image);
  // Attributes, visibility and shape are restored first. The cursor then goes to row 1, the last
  // with text, and the line end takes it below.
  EXPECT_EQ(drawn.writer.leave(), "\x1b(B\x1b[m\x1b[?12l\x1b[?25h\x1b[0 q\x1b[1;1H\r\n");
  // Afterwards the terminal is taken to be unknown: the next update redraws.
  EXPECT_TRUE(drawn.writer.update(drawn.image).starts_with("\x1b(B\x1b[m\x1b[H\x1b[2J"));
}

TEST(CellWriter, HandsOverWithTheScreenUnchangedAndTheCursorInPlace) {
  DrawnWriter drawn(xterm(256));
  // Filling the last row makes a line end there harmful.
  for (int column = 1; column <= 80; ++column) drawn.change(25, column, 'x', 0x70);
  drawn.writer.update(drawn.image);
  // No line end: on the last row it would scroll the screen the program finds.
  EXPECT_EQ(drawn.writer.hand_over(25, 58), "\x1b(B\x1b[m\x1b[?12l\x1b[?25h\x1b[0 q\x1b[25;58H");
  // The other program may have drawn anything, so the next update has to start from a cleared
  // screen.
  EXPECT_TRUE(drawn.writer.update(drawn.image).starts_with("\x1b(B\x1b[m\x1b[H\x1b[2J"));
}

TEST(CellWriter, MousePointerIsDrawnInTheImage) {
  TextScreen screen;
  MousePointer pointer;
  pointer.reset();
  // Positions are in pixels, 8 to a cell: 72 / 8 = 9 and 32 / 8 = 4, both counted from 0.
  pointer.move_to(8 * 9, 8 * 4);  // row 5, column 10
  EXPECT_EQ(image_of(screen, &pointer).cells, screen.cells());
  pointer.show();
  const ScreenImage image = image_of(screen, &pointer);
  // The pointer swaps the cell's colours, 0x07 to 0x70, and leaves its neighbour alone.
  EXPECT_EQ(image.cells[4 * 80 + 9], make_cell(' ', 0x70));
  EXPECT_EQ(image.cells[4 * 80 + 10], make_cell(' ', 0x07));
}

TEST(CellWriter, ConcealedCellsShowAsStarsWhileKeepingTheirBytes) {
  TextScreen screen;
  screen.set_colours(0, 7);
  screen.locate(18, 19);
  screen.print("p w");
  // The arguments are the row and the first and last column. Only the image gets stars; the screen
  // keeps the typed characters.
  screen.conceal(18, 19, 21);
  const ScreenImage image = image_of(screen, nullptr);
  const auto at = [&](int column) { return image.cells[static_cast<std::size_t>(17 * 80 + column - 1)]; };
  EXPECT_EQ(at(19), make_cell('*', 0x70));
  EXPECT_EQ(at(20), make_cell(' ', 0x70));  // a blank stays a blank
  EXPECT_EQ(at(21), make_cell('*', 0x70));
  EXPECT_EQ(cell_character(screen.cell(18, 19)), 'p');
  screen.clear();
  // Clearing ends the concealment too, so text printed there later is not starred; row 0 stands
  // for none.
  EXPECT_EQ(screen.concealed_row(), 0);
}

}  // namespace
}  // namespace korvanix
