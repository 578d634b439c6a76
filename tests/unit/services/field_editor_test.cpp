/*
 * Drives FieldEditor over an in-memory machine with queued keys and clicks. The edit() helper
 * queues the keys, calls edit_field and gathers its in-and-out arguments in a Result. Keys reach
 * the editor through ObservingKeyboard, which notes the cursor at each read, since the editor has
 * restored the cursor shape by the time it returns. The exit code tells what ended the edit: a
 * character code, a negative scan code for an extended key, or 1000 to 1002 for a mouse click.
 */
#include "services/field_editor.h"

#include <gtest/gtest.h>

#include <vector>

#include "platform/memory/memory_machine.h"
#include "support/temp_dir.h"

namespace korvanix {
namespace {

constexpr int kRow = 5;
constexpr int kFirst = 10;
// The editing and final attributes differ, so a cell's colour shows whether the editor has
// finished with it.
constexpr std::uint8_t kEditing = 0x70;
constexpr std::uint8_t kAfter = 0x1F;

const KeyString kEnter = "\r";
const KeyString kBackspace = "\b";
const KeyString kLeft = extended_key(scan_code::kLeft);
const KeyString kRight = extended_key(scan_code::kRight);
const KeyString kHome = extended_key(scan_code::kHome);
const KeyString kEnd = extended_key(scan_code::kEnd);
const KeyString kInsert = extended_key(scan_code::kInsert);
const KeyString kDelete = extended_key(scan_code::kDelete);
const KeyString kAltC = extended_key(scan_code::kAltC);
const KeyString kAltR = extended_key(scan_code::kAltR);

// Looks at the screen each time the editor takes a key.
class ObservingKeyboard final : public Keyboard {
 public:
  ObservingKeyboard(Keyboard& inner, const TextScreen& screen) : inner_(inner), screen_(screen) {}
  KeyString poll_key() override { return inner_.poll_key(); }
  KeyString read_key() override {
    // The notes are taken before the key is fetched, so entry 0 shows the cursor as first placed
    // and each later entry shows the effect of the key before it.
    shapes.push_back(screen_.cursor_shape());
    cursor_columns.push_back(screen_.cursor_column());
    cursor_rows.push_back(screen_.cursor_row());
    return inner_.read_key();
  }
  bool key_waiting() override { return inner_.key_waiting(); }
  void wait_for_input() override { inner_.wait_for_input(); }
  void flush() override { inner_.flush(); }

  std::vector<CursorShape> shapes;
  std::vector<int> cursor_columns;
  std::vector<int> cursor_rows;

 private:
  // Neither object is owned; both must outlive this wrapper.
  Keyboard& inner_;
  const TextScreen& screen_;
};

struct Result {
  Bytes text;
  // The -1 values let a test see that the editor left an output alone.
  std::int16_t used = -1;
  std::int16_t exit_code = -1;
  std::int16_t cursor = -1;
  std::int16_t row = kRow;
  std::int16_t column = kFirst;
};

class FieldEditorTest : public ::testing::Test {
 protected:
  // The cursor is a screen column, not an offset into the text. Row and column start as the
  // field's position and come back changed if a click ended the edit. The keyboard's notes are not
  // cleared between calls.
  Result edit(const Bytes& text, const std::vector<KeyString>& keys, int cursor = kFirst, std::int16_t numeric = 0,
              std::int16_t capitals = 0) {
    for (const auto& k : keys) m.script.key(k);
    Result r;
    r.text = text;
    r.cursor = static_cast<std::int16_t>(cursor);
    editor.edit_field(r.text, r.used, r.exit_code, numeric, capitals, kAfter, kEditing, r.row, r.column, r.cursor);
    return r;
  }
  void with_mouse() {
    m.mouse.installed = true;
    std::int16_t present = 0;
    mouse.mouse_reset(present);
    // A reset leaves the pointer hidden, so it has to be shown afterwards.
    mouse.mouse_show();
  }

  testing::TempDir dir;
  MemoryMachine m{dir.path()};
  ObservingKeyboard keyboard{m.keyboard, m.screen};
  MouseServices mouse{m.mouse, m.machine().version};
  VideoServices video{m.screen, mouse, true};
  FieldEditor editor{m.screen, keyboard, video, mouse};
};

struct KeyCase {
  const char* name;
  Bytes text;
  int cursor;
  std::vector<KeyString> keys;
  Bytes edited;
  std::int16_t exit_code;
  // Length of the text up to its last non-blank character; blanks before that count, so "  C "
  // gives 3.
  std::int16_t used;
  int cursor_after;
};

TEST_F(FieldEditorTest, KeysAndExitCodes) {
  // The field covers columns 10 to 13. Delete on column 11 of ABCD pulls C and D left and fills
  // the end with a blank, which makes "ACD " with 3 used. Typing into the last cell ends the edit
  // with that character's code; Backspace or Left on the first cell and Right on the last end it
  // too. End goes to the cell after the text, or to the last cell if the field is full. B is
  // spelled \x42 because a plain B after \xDB would be read as another hex digit.
  const KeyCase cases[] = {
      {"overwrite", "ABCD", 10, {"x", kEnter}, "xBCD", 13, 4, 11},
      {"insert pushes right", "ABCD", 11, {kInsert, "x", kEnter}, "AxBC", 13, 4, 12},
      {"insert on the last cell", "ABCD", 13, {kInsert, "x"}, "ABCx", 'x', 4, 13},
      {"typing into the last cell ends", "ABCD", 12, {"y", "z"}, "AByz", 'z', 4, 13},
      {"delete", "ABCD", 11, {kDelete, kEnter}, "ACD ", 13, 3, 11},
      {"backspace on the first cell", "ABCD", 10, {kBackspace}, "ABCD", 8, 4, 10},
      {"backspace on the third cell", "ABCD", 12, {kBackspace, kEnter}, "ACD ", 13, 3, 11},
      {"home", "ABCD", 13, {kHome, "x", kEnter}, "xBCD", 13, 4, 11},
      {"end after text", "AB  ", 10, {kEnd, kEnter}, "AB  ", 13, 2, 12},
      {"end on a full field", "ABCD", 10, {kEnd, kEnter}, "ABCD", 13, 4, 13},
      {"end on blanks", "    ", 12, {kEnd, kEnter}, "    ", 13, 0, 10},
      {"used length past a blank", "  C ", 10, {kEnter}, "  C ", 13, 3, 10},
      {"alt+c clears", "ABCD", 12, {kAltC, kEnter}, "    ", 13, 0, 10},
      {"alt+c then alt+r", "ABCD", 12, {kAltC, kAltR, kEnter}, "ABCD", 13, 4, 10},
      {"left on the first cell", "ABCD", 10, {kLeft}, "ABCD", -75, 4, 10},
      {"right on the last cell", "ABCD", 13, {kRight}, "ABCD", -77, 4, 13},
      {"left and right inside", "ABCD", 11, {kLeft, kRight, kRight, "x", kEnter}, "ABxD", 13, 4, 13},
      {"one-cell field", "C", 10, {"d"}, "d", 'd', 1, 10},
      {"F1", "AB", 10, {extended_key(scan_code::kF1)}, "AB", -59, 2, 10},
      {"F2", "AB", 10, {extended_key(scan_code::kF2)}, "AB", -60, 2, 10},
      {"Up", "AB", 11, {extended_key(scan_code::kUp)}, "AB", -72, 2, 11},
      {"Down", "AB", 10, {extended_key(scan_code::kDown)}, "AB", -80, 2, 10},
      {"Shift+Tab", "AB", 10, {extended_key(scan_code::kShiftTab)}, "AB", -15, 2, 10},
      {"Esc", "AB", 10, {"\x1b"}, "AB", 27, 2, 10},
      {"Tab", "AB", 10, {"\t"}, "AB", 9, 2, 10},
      {"Ctrl+A", "AB", 10, {"\x01"}, "AB", 1, 2, 10},
      {"a high character", "AB", 10, {"\xDB", kEnter}, "\xDB\x42", 13, 2, 11},
      {"cursor left of the field starts on the first cell", "ABCD", 1, {"x", kEnter}, "xBCD", 13, 4, 11},
      {"cursor right of the field starts on the last cell", "ABCD", 99, {kEnter}, "ABCD", 13, 4, 13},
  };
  for (const auto& c : cases) {
    const Result r = edit(c.text, c.keys, c.cursor);
    EXPECT_EQ(r.text, c.edited) << c.name;
    EXPECT_EQ(r.exit_code, c.exit_code) << c.name;
    EXPECT_EQ(r.used, c.used) << c.name;
    EXPECT_EQ(r.cursor, c.cursor_after) << c.name;
    EXPECT_EQ(r.row, kRow) << c.name;
    EXPECT_EQ(r.column, kFirst) << c.name;
    // Input left over here would be read by the next case, which uses the same machine.
    EXPECT_TRUE(m.script.empty()) << c.name;
  }
}

TEST_F(FieldEditorTest, NumericOnlyDropsOtherCharacters) {
  // The dropped x and a do not move the cursor. The accepted 1, e, - and 5 fill the four cells,
  // and the 5 in the last one ends the edit.
  const Result r = edit("    ", {"x", "1", "e", "a", "-", "5"}, kFirst, 0x0101);  // only the low byte counts
  EXPECT_EQ(r.text, "1e-5");
  EXPECT_EQ(r.exit_code, '5');
}

TEST_F(FieldEditorTest, CapitalsApplyToTheShownTextAndToTyping) {
  // Alt+R brings back the text already in capitals. End then stops on the last cell of the full
  // field, where the typed a is stored, and reported as the exit code, as A.
  const Result r = edit("ab c", {kAltC, kAltR, kEnd, "a"}, kFirst, 0, 1);
  EXPECT_EQ(r.text, "AB A");
  EXPECT_EQ(r.exit_code, 'A');
}

TEST_F(FieldEditorTest, CellsChangeOnlyInsideTheFieldAndEndInTheFinalAttribute) {
  m.screen.set_cell(kRow, kFirst - 1, make_cell('<', 0x07));
  m.screen.set_cell(kRow, kFirst + 4, make_cell('>', 0x07));
  // Inserting x and y pushes C and D off the end: ABCD, xABC, xyAB. The neighbours on columns 9
  // and 14 must not receive them.
  edit("ABCD", {kInsert, "x", "y", kEnter});
  EXPECT_EQ(m.text(kRow, kFirst - 1, 6), "<xyAB>");
  for (int c = kFirst; c < kFirst + 4; ++c) EXPECT_EQ(m.attribute_at(kRow, c), kAfter);
  EXPECT_EQ(m.attribute_at(kRow, kFirst - 1), 0x07);
  EXPECT_EQ(m.attribute_at(kRow, kFirst + 4), 0x07);
}

TEST_F(FieldEditorTest, TheTerminalCursorFollowsTheEditAndShowsTheMode) {
  m.screen.set_cursor_shape({6, 7});
  edit("AB", {kRight, kInsert, kEnter});
  EXPECT_EQ(keyboard.cursor_rows, (std::vector<int>{kRow, kRow, kRow}));
  EXPECT_EQ(keyboard.cursor_columns, (std::vector<int>{10, 11, 11}));
  EXPECT_EQ(keyboard.shapes, (std::vector<CursorShape>{{6, 7}, {6, 7}, {3, 7}}));
  EXPECT_EQ(m.screen.cursor_shape(), (CursorShape{6, 7}));
}

TEST_F(FieldEditorTest, ALargeCursorShapeStartsInInsertModeAndComesBack) {
  m.screen.set_cursor_shape({0, 7});
  const Result r = edit("ABCD", {"x", kEnter});
  // Insert mode was on from the start: in overwrite mode the result would be xBCD.
  EXPECT_EQ(r.text, "xABC");
  EXPECT_EQ(keyboard.shapes.front(), (CursorShape{3, 7}));
  EXPECT_EQ(m.screen.cursor_shape(), (CursorShape{0, 7}));
}

TEST_F(FieldEditorTest, WritesTheFieldInTheEditingAttribute) {
  // Reads the cells while the editor waits for a key, because on return they already have the
  // final attribute.
  struct Snooping final : Keyboard {
    Snooping(Keyboard& k, MemoryMachine& mm) : inner(k), machine(mm) {}
    KeyString poll_key() override { return inner.poll_key(); }
    KeyString read_key() override {
      seen = machine.text(kRow, kFirst, 3);
      attribute = machine.attribute_at(kRow, kFirst + 2);
      return inner.read_key();
    }
    bool key_waiting() override { return inner.key_waiting(); }
    void wait_for_input() override { inner.wait_for_input(); }
    void flush() override { inner.flush(); }
    Keyboard& inner;
    MemoryMachine& machine;
    std::string seen;
    std::uint8_t attribute = 0;
  } snooping{m.keyboard, m};
  // The fixture's editor is bound to the other keyboard, so this test needs its own.
  FieldEditor snooped{m.screen, snooping, video, mouse};
  m.script.key(kEnter);
  Bytes text = "abc";
  std::int16_t used = 0, exit_code = 0, row = kRow, column = kFirst, cursor = 1;
  // Capitals are passed as 0x0101 and the final attribute as 0x0170; the low byte is what takes
  // effect.
  snooped.edit_field(text, used, exit_code, 0, 0x0101, 0x0170, kEditing, row, column, cursor);
  EXPECT_EQ(snooping.seen, "ABC");
  EXPECT_EQ(snooping.attribute, kEditing);
  EXPECT_EQ(m.attribute_at(kRow, kFirst), 0x70);  // low byte of 0x0170
}

TEST_F(FieldEditorTest, AnEmptyTextReturnsAtOnceWritingNothing) {
  m.screen.set_cursor_shape({2, 7});
  const Result r = edit("", {});
  // The starting values of Result survive, so no output was written.
  EXPECT_EQ(r.used, -1);
  EXPECT_EQ(r.exit_code, -1);
  EXPECT_EQ(r.cursor, kFirst);
  EXPECT_EQ(m.screen.cursor_shape(), (CursorShape{2, 7}));
}

TEST_F(FieldEditorTest, AFieldPastTheRowsEndIsCutThere) {
  m.script.key(kEnd);
  m.script.key(kEnter);
  Bytes text = "ABCDEF";
  // Only columns 78 to 80 are left on the row, so A, B and C are shown. The used length is 3 and
  // End stops on column 80, but the text keeps all six characters.
  std::int16_t used = 0, exit_code = 0, row = kRow, column = 78, cursor = 1;
  editor.edit_field(text, used, exit_code, 0, 0, kAfter, kEditing, row, column, cursor);
  EXPECT_EQ(m.text(kRow + 1, 1, 3), "   ");
  EXPECT_EQ(text, "ABCDEF");
  EXPECT_EQ(cursor, 80);
  EXPECT_EQ(used, 3);
}

TEST_F(FieldEditorTest, WithoutAMouseClicksAreNeverSeen) {
  // With a mouse this right click would end the edit with 1001.
  m.script.click(kRow, 1, 2);
  const Result r = edit("AB", {kEnter});
  EXPECT_EQ(r.exit_code, 13);
}

struct ClickCase {
  const char* name;
  int row;
  int column;
  std::int16_t buttons;
  std::int16_t exit_code;
};

TEST_F(FieldEditorTest, ClicksThatEndEditing) {
  with_mouse();
  // Right and middle clicks end the edit anywhere, a left click only outside columns 10 to 13 of
  // the field's row. No key is queued, so the click alone must end it.
  const ClickCase cases[] = {
      {"right click anywhere", 20, 30, 2, 1001},
      {"right click inside the field", kRow, kFirst + 1, 2, 1001},
      {"middle click", 1, 80, 4, 1002},
      {"left click left of the field", kRow, kFirst - 1, 1, 1000},
      {"left click right of the field", kRow, kFirst + 4, 1, 1000},
      {"left click on another row", kRow + 1, kFirst, 1, 1000},
  };
  for (const auto& c : cases) {
    m.script.click(c.row, c.column, c.buttons);
    const Result r = edit("ABCD", {});
    EXPECT_EQ(r.exit_code, c.exit_code) << c.name;
    // Row and column now tell where the click was, while text and cursor stay as they were.
    EXPECT_EQ(r.row, c.row) << c.name;
    EXPECT_EQ(r.column, c.column) << c.name;
    EXPECT_EQ(r.text, "ABCD") << c.name;
    EXPECT_EQ(r.cursor, kFirst) << c.name;
    EXPECT_TRUE(m.mouse.pointer().visible()) << c.name;
  }
}

TEST_F(FieldEditorTest, LeftClickInsideTheFieldMovesTheCursor) {
  with_mouse();
  // The first click moves the cursor from column 10 to 12, so x replaces C and the cursor ends on
  // 13. The two-button press lies outside the field, where a left or right click would have ended
  // the edit.
  m.script.click(kRow, kFirst + 2);
  m.script.click(kRow, kFirst + 2);  // on the cursor's own cell: nothing
  m.script.mouse(kRow, 1, 3);        // two buttons at once are no click
  m.script.mouse(kRow, 1, 0);
  const Result r = edit("ABCD", {"x", kEnter});
  EXPECT_EQ(r.text, "ABxD");
  EXPECT_EQ(r.exit_code, 13);
  EXPECT_EQ(r.cursor, kFirst + 3);
  EXPECT_EQ(r.row, kRow);
  EXPECT_EQ(r.column, kFirst);
  EXPECT_TRUE(m.mouse.pointer().visible());
}

TEST_F(FieldEditorTest, PointerVisibilityIsKeptAcrossTheCall) {
  // The reset is done by hand because with_mouse() would also show the pointer, and this test
  // needs it hidden beforehand.
  m.mouse.installed = true;
  std::int16_t present = 0;
  mouse.mouse_reset(present);
  edit("AB", {"x", kEnter});
  EXPECT_FALSE(m.mouse.pointer().visible());
}

}  // namespace
}  // namespace korvanix
