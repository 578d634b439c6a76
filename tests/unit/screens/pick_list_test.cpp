/*
 * Runs the pick list on an in-memory machine and checks what it draws and what it hands back. A
 * test fills the item table, queues keys or mouse events in the machine's script, then calls
 * run(), which hands over count and row and finds the outcome in the same members. Input has to be
 * queued before run(), because a script that runs dry throws ScriptExhausted; two tests use that
 * throw to look at the screen while the list is still waiting.
 */
#include "screens/pick_list.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "screen_fixture.h"

namespace korvanix::testing {
namespace {

// Screen row of item 1. The box begins three rows above it, so with n items it covers rows 4 to 9
// + n.
constexpr std::int16_t kFirstRow = 7;
const KeyString kEnter(1, '\r');
const KeyString kEsc(1, '\x1b');
const KeyString kUp = extended_key(scan_code::kUp);
const KeyString kDown = extended_key(scan_code::kDown);

class PickListTest : public ScreenFixture {
 protected:
  // Items are numbered from 1, so element 0 stays empty; n must stay below the size of the column.
  void set_items(int n) {
    for (int i = 1; i <= n; ++i) items[static_cast<std::size_t>(i)] = "Item " + std::to_string(i);
  }
  void script(const std::vector<KeyString>& keys) {
    for (const auto& k : keys) machine.script.key(k);
  }
  // Runs the list over the items 1..n; count and row come back in the members.
  void run(int n, std::int16_t column = 28, const Bytes& heading = "  Applications  MENU") {
    // Both members go in as the item count and the first row and come back as the choice and its
    // row, so they are set afresh here; a second run in one test would otherwise start from the
    // first one's result.
    count = static_cast<std::int16_t>(n);
    row = kFirstRow;
    pick_list(dialog, mouse_present, items, heading, count, row, column);
  }

  ApplicationTable::Column items{};
  std::int16_t mouse_present = 0;
  std::int16_t count = 0;
  std::int16_t row = 0;
};

// One blank, the left edge, 24 fill characters, the right edge and one blank make 28 cells,
// columns C - 3 to C + 24.
std::string box_line(char left, char fill, char right) {
  return std::string(" ") + left + std::string(24, fill) + right + " ";
}
// The inside must be 20 characters long, or the row no longer matches the 28 cells of box_line.
std::string box_row(const std::string& inside) { return " \xBA  " + inside + "  \xBA "; }
std::string padded(std::string text) {
  text.resize(20, ' ');
  return text;
}

// The box as it stands after the list closed, one string per row from R0 - 3,
// each from column C - 3.
std::vector<std::string> expected_box(int n, int column, const std::string& heading, int heading_start) {
  std::vector<std::string> rows;
  rows.push_back(box_line('\xC9', '\xCD', '\xBB'));
  std::string heading_row = box_row(std::string(20, ' '));
  // heading_start is a screen column, while the string begins at column C - 3. With C = 28 and a
  // start of 28 the heading goes in at index 28 - 25 = 3, one cell left of where item text begins.
  heading_row.replace(static_cast<std::size_t>(heading_start - (column - 3)), heading.size(), heading);
  rows.push_back(heading_row);
  rows.push_back(box_line('\xC7', '\xC4', '\xB6'));
  for (int i = 1; i <= n; ++i) rows.push_back(box_row(padded("Item " + std::to_string(i))));
  rows.push_back(box_line('\xC7', '\xC4', '\xB6'));
  rows.push_back(box_row(padded("    (ESC)   Quit")));
  rows.push_back(box_line('\xC8', '\xCD', '\xBC'));
  return rows;
}

struct DrawingCase {
  int n;
  std::int16_t column;
};

class PickListDrawing : public PickListTest, public ::testing::WithParamInterface<DrawingCase> {};

TEST_P(PickListDrawing, BoxShadowAndTheRestOfTheScreenCellByCell) {
  const auto [n, column] = GetParam();
  fill_screen_with_pattern();
  const auto before = machine.screen.cells();
  set_items(n);
  script({kEsc});
  run(n, column);

  const auto box = expected_box(n, column, "  Applications  MENU", column);
  for (int r = 1; r <= TextScreen::kRows; ++r) {
    for (int c = 1; c <= TextScreen::kColumns; ++c) {
      SCOPED_TRACE("row " + std::to_string(r) + " column " + std::to_string(c));
      const ScreenCell old = before[static_cast<std::size_t>((r - 1) * 80 + c - 1)];
      const ScreenCell now = machine.screen.cell(r, c);
      // The shadow is the box moved one row down and two columns right. For n = 1 and C = 28 the
      // box covers rows 4 to 10 and columns 25 to 52, the shadow rows 5 to 11 and columns 27 to
      // 54. They overlap, so the box has to be tested first.
      const bool in_box = r >= kFirstRow - 3 && r <= kFirstRow + n + 2 && c >= column - 3 && c <= column + 24;
      const bool in_shadow = r >= kFirstRow - 2 && r <= kFirstRow + n + 3 && c >= column - 1 && c <= column + 26;
      if (in_box) {
        const char expected =
            box[static_cast<std::size_t>(r - (kFirstRow - 3))][static_cast<std::size_t>(c - (column - 3))];
        // Plain 0x07 is expected on the item rows too: the highlight must be gone once the list
        // has closed.
        ASSERT_EQ(now, make_cell(static_cast<std::uint8_t>(expected), 0x07));
      } else if (in_shadow) {
        // A shadow cell keeps its old character and changes only its attribute.
        ASSERT_EQ(now, make_cell(cell_character(old), 0x08));
      } else {
        ASSERT_EQ(now, old);
      }
    }
  }
}

INSTANTIATE_TEST_SUITE_P(OneAndTenItems, PickListDrawing,
                         ::testing::Values(DrawingCase{1, 28}, DrawingCase{10, 28}, DrawingCase{10, 31}));

struct HeadingCase {
  int length;
  std::int16_t column;
  int start;
};

class PickListHeading : public PickListTest, public ::testing::WithParamInterface<HeadingCase> {};

// An exact half goes to the even column.
TEST_P(PickListHeading, StartsAtTheRoundedCentre) {
  const auto [length, column, start] = GetParam();
  // The closing Z makes a heading that lost its end or slid by one cell differ from the expected
  // text. The length must be at least 1, since length - 1 would wrap around at 0.
  const std::string heading = std::string(static_cast<std::size_t>(length - 1), 'h') + "Z";
  set_items(2);
  script({kEsc});
  run(2, column, heading);

  const int heading_row = kFirstRow - 2;
  EXPECT_EQ(machine.text(heading_row, start, length), heading);
  // The blank before the heading rules out an earlier start, and the two edges below show that the
  // heading did not overwrite the frame.
  EXPECT_EQ(machine.text(heading_row, start - 1, 1), " ");
  EXPECT_EQ(machine.text(heading_row, column - 2, 1), "\xBA");
  EXPECT_EQ(machine.text(heading_row, column + 23, 1), "\xBA");
}

INSTANTIATE_TEST_SUITE_P(Lengths, PickListHeading,
                         ::testing::Values(HeadingCase{20, 28, 28}, HeadingCase{20, 29, 29}, HeadingCase{19, 28, 28},
                                           HeadingCase{19, 29, 30}, HeadingCase{10, 28, 33}, HeadingCase{1, 28, 38},
                                           HeadingCase{3, 29, 38}));

TEST_F(PickListTest, HighlightMarksTheCurrentItemAndMovesOn) {
  set_items(3);
  EXPECT_THROW(run(3), ScriptExhausted);  // stopped while waiting, highlight on item 1
  EXPECT_EQ(machine.text(kFirstRow, 28, 1), "\x10");
  EXPECT_EQ(machine.attribute_at(kFirstRow, 28), 0x07);
  EXPECT_EQ(machine.text(kFirstRow, 29, 20), padded("Item 1"));
  for (int c = 29; c <= 48; ++c) EXPECT_EQ(machine.attribute_at(kFirstRow, c), 0x70) << c;
  EXPECT_EQ(machine.text(kFirstRow, 49, 1), "\x11");
  EXPECT_EQ(machine.attribute_at(kFirstRow, 49), 0x07);

  // The throw ended the first run, so this one starts again on item 1; Down moves to item 2 and
  // the empty script stops it there.
  script({kDown});
  EXPECT_THROW(run(3), ScriptExhausted);
  // The whole row is compared, columns 25 to 52, so that neither a marker nor a highlighted cell
  // may remain on the item just left.
  EXPECT_EQ(machine.text(kFirstRow, 25, 28), box_row(padded("Item 1")));
  for (int c = 25; c <= 52; ++c) EXPECT_EQ(machine.attribute_at(kFirstRow, c), 0x07) << c;
  EXPECT_EQ(machine.text(kFirstRow + 1, 28, 22), "\x10" + padded("Item 2") + "\x11");
  EXPECT_EQ(machine.attribute_at(kFirstRow + 1, 40), 0x70);
}

struct KeyCase {
  const char* name;
  int n;
  std::vector<KeyString> keys;
  std::int16_t count;
  std::int16_t row;
};

class PickListKeys : public PickListTest, public ::testing::WithParamInterface<KeyCase> {};

TEST_P(PickListKeys, GiveCountAndRow) {
  const auto& c = GetParam();
  set_items(c.n);
  script(c.keys);
  run(c.n);
  EXPECT_EQ(count, c.count);
  EXPECT_EQ(row, c.row);
  // Keys left over would mean that the list closed before the last one.
  EXPECT_TRUE(machine.script.empty());
}

// The last byte of a key decides: capital H and P move like Up and Down, whose scan codes are 72
// and 80, and extended_key(13) counts as Enter. P, P, P, H goes 1, 2, 3, 4, 3 and ends on row 7 +
// 3 - 1 = 9. Esc gives count 0 but leaves the row where the highlight stood.
INSTANTIATE_TEST_SUITE_P(
    Table, PickListKeys,
    ::testing::Values(
        KeyCase{"EnterOnFirst", 5, {kEnter}, 1, 7}, KeyCase{"EnterOnThird", 5, {kDown, kDown, kEnter}, 3, 9},
        KeyCase{"UpOnFirstGoesToLast", 5, {kUp, kEnter}, 5, 11},
        KeyCase{"DownOnLastGoesToFirst", 5, {kDown, kDown, kDown, kDown, kDown, kEnter}, 1, 7},
        KeyCase{"OneItemStaysOnUp", 1, {kUp, kUp, kEnter}, 1, 7},
        KeyCase{"OneItemStaysOnDown", 1, {kDown, kEnter}, 1, 7},
        KeyCase{"LettersHAndP", 5, {"P", "P", "P", "H", kEnter}, 3, 9},
        KeyCase{"OtherKeysOnlyRedraw", 5, {kDown, "x", "h", "p", extended_key(scan_code::kLeft), "\b", kEnter}, 2, 8},
        KeyCase{"AnyStringEndingInThirteen", 5, {kDown, extended_key(13)}, 2, 8},
        KeyCase{"EscQuitsKeepingTheRow", 5, {kDown, kDown, kEsc}, 0, 9},
        KeyCase{"TenItemsWrapBothWays", 10, {kUp, kEnter}, 10, 16}),
    [](const auto& test_case) { return std::string(test_case.param.name); });

TEST_F(PickListTest, NoMouseMeansNoPointerWork) {
  set_items(2);
  script({kEnter});
  run(2);
  EXPECT_FALSE(machine.mouse.pointer().visible());
  // With a mouse the list puts the pointer on row 11, so row 1 shows that it was not placed.
  EXPECT_EQ(machine.mouse.pointer().row(), 1);
}

struct ClickCase {
  const char* name;
  int click_row;
  int click_column;
  std::int16_t buttons;
  std::int16_t count;
  std::int16_t row;
};

class PickListClicks : public PickListTest, public ::testing::WithParamInterface<ClickCase> {};

// Five items on rows 7 to 11: separators on 6 and 12, the quit line on 13.
TEST_P(PickListClicks, LeftClickChoosesTheRowUnderThePointer) {
  const auto& c = GetParam();
  // Two things are needed: the reset makes the mouse services work, and mouse_present tells the
  // list to use them.
  turn_mouse_on();
  mouse_present = -1;
  set_items(5);
  machine.script.mouse(c.click_row, c.click_column, 0);  // moved there, then clicked
  machine.script.click(c.click_row, c.click_column, c.buttons);
  // An ignored click leaves these keys to be read, which gives item 2 on row 8. A click that
  // chooses leaves them unread, so the script is not checked for being empty.
  script({kDown, kEnter});  // for the clicks that do nothing
  run(5);
  EXPECT_EQ(count, c.count);
  EXPECT_EQ(row, c.row);
}

// The count is the clicked row minus 6, whatever the column: row 9 gives 3, row 1 gives -5 and row
// 20 gives 14. The quit line is the exception, giving 0 where the sum would be 7. The buttons
// value must be exactly 1, so left and right together (3) do nothing.
INSTANTIATE_TEST_SUITE_P(
    Table, PickListClicks,
    ::testing::Values(ClickCase{"OnThirdItem", 9, 40, 1, 3, 9}, ClickCase{"OnFifthRowOutsideTheBox", 11, 2, 1, 5, 11},
                      ClickCase{"OnQuitLine", 13, 30, 1, 0, 13}, ClickCase{"OnSeparatorAboveFirst", 6, 30, 1, 0, 6},
                      ClickCase{"OneRowHigher", 5, 30, 1, -1, 5}, ClickCase{"AtTheTop", 1, 30, 1, -5, 1},
                      ClickCase{"OnSeparatorBelowLast", 12, 30, 1, 6, 12}, ClickCase{"BelowTheBox", 20, 30, 1, 14, 20},
                      ClickCase{"RightDoesNothing", 9, 40, 2, 2, 8}, ClickCase{"LeftAndRightDoNothing", 9, 40, 3, 2, 8},
                      ClickCase{"MiddleDoesNothing", 9, 40, 4, 2, 8}),
    [](const auto& test_case) { return std::string(test_case.param.name); });

TEST_F(PickListTest, ButtonHeldWhenDrawnCountsOnlyAfterRelease) {
  turn_mouse_on();
  mouse_present = -1;
  set_items(5);
  machine.script.mouse(9, 40, 1);  // still down from before, and dragged
  machine.script.mouse(10, 40, 1);
  machine.script.mouse(10, 40, 0);
  machine.script.key(kDown);
  machine.script.key(kEnter);
  run(5);
  // Item 2 comes from the Down key; a click taken from the held button would have given 3 or 4.
  EXPECT_EQ(count, 2);
  EXPECT_EQ(row, 8);
}

TEST_F(PickListTest, PointerShownAtRowElevenWhileWaitingAndHiddenAfter) {
  turn_mouse_on();
  mouse_present = -1;
  set_items(3);
  EXPECT_THROW(run(3), ScriptExhausted);
  EXPECT_TRUE(machine.mouse.pointer().visible());
  EXPECT_EQ(machine.mouse.pointer().row(), 11);
  EXPECT_EQ(machine.mouse.pointer().column(), 11);

  // The throw left the pointer visible, so this run begins with it shown and must still end with
  // it hidden.
  script({kEsc});
  run(3);
  EXPECT_FALSE(machine.mouse.pointer().visible());
}

}  // namespace
}  // namespace korvanix::testing
