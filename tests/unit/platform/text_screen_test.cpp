/*
 * Checks printing on a text screen of 25 rows and 80 columns, both counted from 1. The tests place
 * the cursor, print, and then read back characters, attributes and the cursor position. Most of
 * them concern the edges: an item that does not fit its row, a row filled to its last column, and
 * when the screen scrolls.
 */
#include "platform/text_screen.h"

#include <gtest/gtest.h>

#include <string>

namespace korvanix {
namespace {

class TextScreenPrint : public ::testing::Test {
 protected:
  [[nodiscard]] std::string text(int row, int column, int length) const {
    std::string out;
    for (int c = column; c < column + length; ++c) out += static_cast<char>(cell_character(screen.cell(row, c)));
    return out;
  }
  void expect_cursor(int row, int column) const {
    EXPECT_EQ(screen.cursor_row(), row);
    EXPECT_EQ(screen.cursor_column(), column);
  }
  TextScreen screen;
};

TEST_F(TextScreenPrint, PrintsInTheCurrentColoursWithAndWithoutEndingTheLine) {
  screen.set_colours(14, 1);
  screen.locate(3, 10);
  screen.print("abc");
  expect_cursor(3, 13);
  screen.print_line("de");
  expect_cursor(4, 1);
  EXPECT_EQ(text(3, 10, 5), "abcde");
  // The attribute is background times 16 plus foreground: 1 * 16 + 14 is 0x1E. The cell after the
  // text keeps 0x07, as ending the line does not colour the rest.
  EXPECT_EQ(cell_attribute(screen.cell(3, 14)), 0x1E);
  EXPECT_EQ(cell_attribute(screen.cell(3, 15)), 0x07);
}

TEST_F(TextScreenPrint, AnItemThatDoesNotFitStartsOnTheNextRow) {
  screen.locate(5, 78);
  screen.print("abc");  // fits exactly
  EXPECT_EQ(text(5, 78, 3), "abc");
  // The full row leaves the line break pending, and the next item carries it out.
  screen.print("xy");
  EXPECT_EQ(text(6, 1, 2), "xy");
  screen.locate(7, 79);
  screen.print("long");
  // Four characters do not fit in two columns, and the item is moved whole, not split.
  EXPECT_EQ(text(7, 79, 2), "  ");
  EXPECT_EQ(text(8, 1, 4), "long");
}

TEST_F(TextScreenPrint, FillingTheLastRowDoesNotScroll) {
  screen.locate(1, 1);
  screen.print("top");
  screen.locate(25, 1);
  screen.print(std::string(80, 'z'));
  EXPECT_EQ(text(1, 1, 3), "top");
  EXPECT_EQ(text(25, 1, 80), std::string(80, 'z'));
  // The cursor stays on the last column, for moving on would scroll the top row away.
  expect_cursor(25, 80);
}

TEST_F(TextScreenPrint, EndingALineOnTheLastRowScrolls) {
  screen.locate(1, 1);
  screen.print("top");
  screen.locate(2, 1);
  screen.print("second");
  screen.locate(25, 1);
  screen.print_line("bottom");
  EXPECT_EQ(text(1, 1, 6), "second");
  EXPECT_EQ(text(24, 1, 6), "bottom");
  EXPECT_EQ(text(25, 1, 6), "      ");
  expect_cursor(25, 1);
}

// A full row followed by the end of the line moves down once, not twice.
TEST_F(TextScreenPrint, EndingAFullLineMovesDownOnce) {
  screen.locate(3, 1);
  screen.print_line(std::string(80, 'f'));
  expect_cursor(4, 1);
}

TEST_F(TextScreenPrint, NumbersHaveASignPlaceAndATrailingBlank) {
  screen.print_number(3);
  screen.print_number(-3);
  screen.print_number(0);
  // The pieces are " 3 ", "-3 " and " 0 ", three characters each.
  EXPECT_EQ(text(1, 1, 9), " 3 -3  0 ");
}

TEST_F(TextScreenPrint, MoveToColumnForwardAndPast) {
  screen.set_colours(0, 7);
  screen.locate(4, 1);
  screen.print("ab");
  screen.move_to_column(10);
  expect_cursor(4, 10);
  EXPECT_EQ(cell_attribute(screen.cell(4, 5)), 0x70);  // the blanks are printed
  screen.print("cdefgh");
  // The cursor is at column 16 by now, already past 10, so the move goes to the next row.
  screen.move_to_column(10);
  expect_cursor(5, 10);
  EXPECT_EQ(text(4, 10, 6), "cdefgh");
}

TEST_F(TextScreenPrint, ClearBlanksInTheCurrentColoursAndHomesTheCursor) {
  screen.locate(10, 10);
  screen.print("x");
  screen.set_colours(7, 1);
  const auto before = screen.generation();
  screen.clear();
  expect_cursor(1, 1);
  EXPECT_GT(screen.generation(), before);
  for (ScreenCell cell : screen.cells()) ASSERT_EQ(cell, make_cell(' ', 0x17));
}

}  // namespace
}  // namespace korvanix
