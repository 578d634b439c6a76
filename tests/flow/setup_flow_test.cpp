/*
 * Compares the form, row 25, the store and the protected files after scripted sessions that start
 * with "/S". Helpers turn a Typed record into keystrokes and later compare the same record with
 * the cells of the form, so one value serves as input and as expectation. Tables of cases drive
 * the moves between fields and the refused saves. Runs that end with the program waiting for a key
 * are the usual way to catch the form or a message while it is showing.
 */
#include <sys/stat.h>

// The setup mode from the password to the end: the form, its ring of
// fields, saving an entry and every way a save is turned down.

#include <unistd.h>

#include <array>
#include <cstdint>
#include <string>
#include <vector>

#include "flow/flow_fixture.h"
#include "store/store_channel.h"

namespace korvanix::testing {
namespace {

const KeyString kF1 = extended_key(scan_code::kF1);
const KeyString kUp = extended_key(scan_code::kUp);
const KeyString kDown = extended_key(scan_code::kDown);
const KeyString kEsc = "\x1b";

const std::string kDriveHelp = "Enter the Drive that the program you are password protecting is on.";
const std::string kDirectoryHelp = "Enter the Directory that the program you are password protecting is in.";
const std::string kRunSpecHelp = "Enter the file name that starts this program, NOT including the file extension.";
const std::string kFileSpecHelp = "Enter the name of the file you want encrypted, including the file extension.";
const std::string kTitleHelp = "Enter the menu title for this application or program.";
const std::string kPasswordHelp = "Enter the password that you will be using to run this program.";
const std::string kDuplicate = "This Path and File Spec already exists.  <enter>";
const std::string kQuote = "A field holds a double quote (\"), which cannot be stored.  <enter>";
// These 29 characters follow the path in the message, which leaves 49 for the path itself between
// columns 2 and 79.
const std::string kMissingTail = " --> Does Not exist.  <enter>";

// What the user types into the six fields.
struct Typed {
  // The defaults describe the untouched form, where Drive already holds C and the other fields are
  // blank, so Typed{} can stand for a fresh form.
  std::string drive = "C";
  std::string directory;
  std::string run_spec;
  std::string file_spec;
  std::string title;
  std::string password;
};

// From the Drive field: each value into its field, Enter between them, F1
// from the Password field. The one-cell Drive moves on by itself.
void script_entry(InputScript& script, const Typed& t) {
  script.type(t.drive);
  // An empty value still sends its Enter, which keeps the values and the fields in step.
  for (const std::string* value : {&t.directory, &t.run_spec, &t.file_spec, &t.title}) script.type(*value + "\r");
  script.type(t.password);
  script.key(kF1);
}

// Row 25 as a field step or a message leaves it: the text at its column
// over 79 blanks, the last column untouched.
std::string status_row(int column, const std::string& text) {
  std::string row(80, ' ');
  // Columns count from 1, so text for column 8 goes in at index 7. A text running past column 80
  // would lengthen the row and make the comparison fail.
  row.replace(static_cast<std::size_t>(column - 1), text.size(), text);
  return row;
}

// The value must not be longer than the width: the subtraction is unsigned and would wrap to a
// huge count, for which the string constructor throws.
std::string padded(const std::string& value, std::size_t width) {
  return value + std::string(width - value.size(), ' ');
}

class SetupFlow : public FlowTest {
 protected:
  // Setup mode with a store holding the entries; none means first use.
  void log_in(MemoryMachine& m, const std::vector<ApplicationEntry>& entries = {}) {
    // Without entries the directory is left alone. On first use the typed "pw" then becomes the
    // master password; where a test has already written a store, the same keys open that one. The
    // tests that start a second machine on the same directory rely on this.
    if (!entries.empty()) write_store("pw", entries);
    m.script.type("pw\r");
  }
  void log_in(const std::vector<ApplicationEntry>& entries = {}) { log_in(machine, entries); }

  void expect_status_row(const MemoryMachine& m, int column, const std::string& text) const {
    EXPECT_EQ(m.row_text(25), status_row(column, text));
    // Column 80 is left out because the reversed bar ends at column 79; the text comparison above
    // still expects a blank there.
    for (int c = 1; c <= 79; ++c) ASSERT_EQ(m.attribute_at(25, c), 0x70) << "column " << c;
  }

  void expect_form_values(const MemoryMachine& m, const Typed& t) const {
    EXPECT_EQ(m.text(8, 19, 1), t.drive);
    // Directory starts one column further right than the others and is 52 cells wide, because
    // column 19 holds a fixed backslash that is not part of the value.
    EXPECT_EQ(m.text(10, 20, 52), padded(t.directory, 52));
    EXPECT_EQ(m.text(12, 19, 53), padded(t.run_spec, 53));
    EXPECT_EQ(m.text(14, 19, 12), padded(t.file_spec, 12));
    EXPECT_EQ(m.text(16, 19, 20), padded(t.title, 20));
    EXPECT_EQ(m.text(18, 19, 53), padded(t.password, 53));
  }
};

// The screen the form should show on its Drive field: every cell's
// character and attribute.
struct ExpectedScreen {
  // Rows and columns count from 1, so index 0 goes unused in both arrays. Only the characters
  // within a row are shifted: column c is at index c - 1 of its string but at index c of its
  // attributes.
  std::array<std::string, 26> text{};
  std::array<std::array<std::uint8_t, 81>, 26> attribute{};

  ExpectedScreen() {
    for (int r = 1; r <= 25; ++r) {
      text[static_cast<std::size_t>(r)] = std::string(80, ' ');
      attribute[static_cast<std::size_t>(r)].fill(0x07);
    }
  }
  // Later calls overwrite earlier ones, so a caller puts down the background first and then what
  // lies on it. The text must end by column 80, the last attribute a row has.
  void put(int r, int c, const std::string& s, std::uint8_t attr) {
    text[static_cast<std::size_t>(r)].replace(static_cast<std::size_t>(c - 1), s.size(), s);
    for (std::size_t i = 0; i < s.size(); ++i)
      attribute[static_cast<std::size_t>(r)][static_cast<std::size_t>(c) + i] = attr;
  }
};

// Starts without a store, so the password creates one and the form follows. The expected screen is
// built in layers: the frame, its inside, the key line, the labels with their fields, and last the
// help on the status bar.
TEST_F(SetupFlow, FormIsDrawnCellByCell) {
  log_in();
  run_until_idle("/S");

  ExpectedScreen want;
  want.put(1, 19, "<< KORVAnix   Ver.1.0 >>    Setup Utility", 0x07);
  want.put(7, 6, "\xD5" + std::string(68, '\xCD') + "\xB8", 0x07);
  for (int r = 8; r <= 18; ++r) {
    want.put(r, 6, "\xB3", 0x07);
    // The inside of the frame is blank with attribute 0x00, unlike the 0x07 blanks outside it, so
    // the two can be told apart only by their attributes.
    want.put(r, 7, std::string(68, ' '), 0x00);
    want.put(r, 75, "\xB3", 0x07);
  }
  want.put(19, 6, "\xD4" + std::string(68, '\xCD') + "\xBE", 0x07);
  want.put(8, 31, " (Esc)= Exit  <F1>= Save  <F2>= List", 0x07);
  const struct {
    // Each label is 11 characters long and starts in column 8, which is why the areas begin in
    // column 19. The areas also give the field widths: 1, 52 after the backslash, 53, 12, 20 and
    // 53.
    int row;
    const char* label;
    std::string area;
  } fields[] = {{8, "    Drive: ", "C"},
                {10, "Directory: ", "\\" + std::string(52, ' ')},
                {12, " Run Spec: ", std::string(53, ' ')},
                {14, "File Spec: ", std::string(12, ' ')},
                {16, "    Title: ", std::string(20, ' ')},
                {18, " Password: ", std::string(53, ' ')}};
  for (const auto& f : fields) {
    want.put(f.row, 8, f.label, 0x07);
    want.put(f.row, 19, f.area, 0x70);
  }
  want.put(25, 1, std::string(79, ' '), 0x70);
  want.put(25, 8, kDriveHelp, 0x70);

  for (int r = 1; r <= 25; ++r) {
    EXPECT_EQ(row(r), want.text[static_cast<std::size_t>(r)]) << "row " << r;
    for (int c = 1; c <= 80; ++c) {
      // The assertion ends the test at the first wrong cell, so that one misplaced box does not
      // report hundreds of them.
      ASSERT_EQ(machine.attribute_at(r, c), want.attribute[static_cast<std::size_t>(r)][static_cast<std::size_t>(c)])
          << "row " << r << ", column " << c;
    }
  }
  EXPECT_EQ(machine.screen.cursor_row(), 8);
  EXPECT_EQ(machine.screen.cursor_column(), 19);
}

// Keys from the Drive field, and the field step they lead to.
struct RingCase {
  // The name becomes part of the test's name, so it may hold only letters and digits. The help is
  // a pointer to one of the constants above, which outlive the cases.
  const char* name;
  std::vector<KeyString> keys;
  int row;
  int column;
  int help_column;
  const std::string* help;
};

class SetupRing : public SetupFlow, public ::testing::WithParamInterface<RingCase> {};

// The script runs out on the field reached last, so the screen shows that field's step: its help
// on row 25 and the cursor on its first cell.
TEST_P(SetupRing, EachMoveStartsTheFieldStepWithItsHelp) {
  log_in();
  for (const KeyString& key : GetParam().keys) machine.script.key(key);
  run_until_idle("/S");
  expect_status_row(machine, GetParam().help_column, *GetParam().help);
  EXPECT_EQ(machine.screen.cursor_row(), GetParam().row);
  EXPECT_EQ(machine.screen.cursor_column(), GetParam().column);
}

// The fields form a ring of six. Up from Drive wraps round to Password, so two of them reach Title
// on row 16, and six Enters come back to Drive. A letter typed into the one-cell Drive field moves
// on without an Enter.
INSTANTIATE_TEST_SUITE_P(
    Moves, SetupRing,
    ::testing::Values(RingCase{"Drive", {}, 8, 19, 8, &kDriveHelp},
                      RingCase{"EnterToDirectory", {"\r"}, 10, 20, 5, &kDirectoryHelp},
                      RingCase{"LetterInTheDriveCell", {"D"}, 10, 20, 5, &kDirectoryHelp},
                      RingCase{"TabToRunSpec", {"\r", "\t"}, 12, 19, 1, &kRunSpecHelp},
                      RingCase{"DownToFileSpec", {"\r", "\r", kDown}, 14, 19, 1, &kFileSpecHelp},
                      RingCase{"UpTwiceToTitle", {kUp, kUp}, 16, 19, 8, &kTitleHelp},
                      RingCase{"UpToPassword", {kUp}, 18, 19, 8, &kPasswordHelp},
                      RingCase{"EnterFromPasswordToDrive", {kUp, "\r"}, 8, 19, 8, &kDriveHelp},
                      RingCase{"SixEntersRoundTheRing", {"\r", "\r", "\r", "\r", "\r", "\r"}, 8, 19, 8, &kDriveHelp},
                      RingCase{"UpFromDirectoryToDrive", {"\r", kUp}, 8, 19, 8, &kDriveHelp}),
    [](const auto& test) { return std::string(test.param.name); });

TEST_F(SetupFlow, TypedValuesStayInTheirCellsAcrossMoves) {
  log_in();
  machine.script.key(kUp);
  machine.script.type("abc\r");  // Password, then on to Drive
  machine.script.type("D");      // the Drive cell, then on to Directory
  run_until_idle("/S");
  EXPECT_EQ(text(18, 19, 4), "abc ");
  // Columns 19 to 71 are the 53 cells of the Password field; they must stay reversed to the end,
  // not just under the typed letters.
  for (int c = 19; c <= 71; ++c) ASSERT_EQ(machine.attribute_at(18, c), 0x70) << "column " << c;
  EXPECT_EQ(text(8, 19, 1), "D");
  expect_status_row(machine, 5, kDirectoryHelp);
}

// Concealment is kept apart from the cell contents: text still returns the typed bytes while
// concealed tells which cells are hidden. It covers exactly the field, so column 71 is hidden and
// column 72 is not, and it has to be in force again once the list has closed.
TEST_F(SetupFlow, OnlyThePasswordFieldIsConcealedAndStaysSoAfterTheList) {
  log_in();
  machine.script.key(kUp);
  machine.script.type("abc");
  machine.script.key(extended_key(scan_code::kF2));  // F2: the list
  machine.script.key("x");                           // back to the form
  run_until_idle("/S");
  EXPECT_EQ(text(18, 19, 3), "abc");  // the editor still works on the real bytes
  EXPECT_TRUE(machine.screen.concealed(18, 19));
  EXPECT_TRUE(machine.screen.concealed(18, 71));
  EXPECT_FALSE(machine.screen.concealed(18, 72));
  EXPECT_FALSE(machine.screen.concealed(16, 19));
}

TEST_F(SetupFlow, TheEntryListIsNotConcealed) {
  log_in();
  machine.script.key(extended_key(scan_code::kF2));
  run_until_idle("/S");
  // Rows count from 1, so 0 means that no row is concealed.
  EXPECT_EQ(machine.screen.concealed_row(), 0);
}

TEST_F(SetupFlow, F1FromAnyFieldSavesAllSixValuesAndScramblesTheFile) {
  dir.write("NOTES.TXT", "some notes\r\n\x1a\x00 and more");
  const std::string plain = dir.read("NOTES.TXT");
  log_in();
  // Backwards from Drive, so that Drive and Directory are never visited.
  type_into_fields_above({"pw2", "Notes", "NOTES.TXT", "edit notes"});
  // The values are given from Password upwards, so F1 is pressed on Run Spec. Drive keeps its
  // initial C, stored as "C:", and Directory stays empty, which is allowed.
  machine.script.key(kF1);
  run_until_idle("/S");

  EXPECT_EQ(plain_store("pw"), "\"pw\"\r\n\"C:\",\"\",\"edit notes\",\"NOTES.TXT\",\"Notes\",\"pw2\"\r\n");
  std::string scrambled = plain;
  scramble_image(scrambled, "pw2");
  EXPECT_EQ(dir.read("NOTES.TXT"), scrambled);
  EXPECT_NE(scrambled, plain);
  // The gate has run again: a blank form on its Drive field.
  expect_form_values(machine, Typed{});
  expect_status_row(machine, 8, kDriveHelp);
}

// The file must be found unchangeable before the entry is stored, or the menu would list a file
// that was never scrambled. The store therefore still holds only its master line.
TEST_F(SetupFlow, AReadOnlyFileIsNotStoredAsProtected) {
  dir.write("RO.TXT", "read only");
  ASSERT_EQ(::chmod(dir.file("RO.TXT").c_str(), 0444), 0);
  log_in();
  script_entry(machine.script, {"C", "", "run", "RO.TXT", "T", "p"});
  run_until_idle("/S");
  EXPECT_EQ(text(25, 2, 72), "This file cannot be changed (read-only?), so nothing was saved.  <enter>");
  EXPECT_EQ(plain_store("pw"), "\"pw\"\r\n");
  EXPECT_EQ(dir.read("RO.TXT"), "read only");
}

// Blanks are cut from the ends only: "  run  me " is stored as "run  me" with both inner blanks.
// The file is found in DOCS, so the trimmed name also serves for looking it up.
TEST_F(SetupFlow, ADirectoryTypedWithBlanksIsSavedTrimmed) {
  dir.make_directory("DOCS");
  dir.write("DOCS/N.TXT", "n");
  log_in();
  script_entry(machine.script, {"C", "  DOCS  ", "  run  me ", "N.TXT", " T ", "p w"});
  run_until_idle("/S");
  EXPECT_EQ(plain_store("pw"), "\"pw\"\r\n\"C:\",\"DOCS\",\"run  me\",\"N.TXT\",\"T\",\"p w\"\r\n");
}

// A save that is turned down: the message on row 25 (none: silently), then
// the Drive field with the values as typed.
struct Refusal {
  // An empty message stands for a refusal that shows nothing, and the test then sends no key to
  // dismiss one.
  const char* name;
  Typed typed;
  std::string message;
};

class SetupRefusal : public SetupFlow, public ::testing::WithParamInterface<Refusal> {
 protected:
  // The files let each refusal have a single cause. AB/C.EXE exists, so its case is not refused as
  // missing: its directory and name join to the same letters, ABC.EXE, as the stored A and BC.EXE.
  // SUB makes "SUB\.." a real path, and LINK.DAT leads to the stored A.DAT under another name.
  void SetUp() override {
    dir.make_directory("AB");
    dir.make_directory("SUB");
    dir.write("AB/C.EXE", "c");
    dir.write("NEW.DAT", "new data");
    ASSERT_EQ(::symlink("A.DAT", dir.file("LINK.DAT").c_str()), 0);
    stored = {protect("A.DAT", "alpha", "Alpha", "k1"), ApplicationEntry{"C:", "A", "bc", "BC.EXE", "Bc", "k2"}};
    write_store("pw", stored);
  }
  std::vector<ApplicationEntry> stored;
};

TEST_P(SetupRefusal, NothingIsStoredAndTheFormGoesBackToDrive) {
  const std::string store_before = dir.read("KORVANIX.IFO");
  const std::string a_before = dir.read("A.DAT");
  const Refusal& c = GetParam();

  if (!c.message.empty()) {
    // A separate machine runs the same keys without the one that answers the message, so its
    // script runs out while the message is still on row 25. The contents read above date from
    // before this run, so the checks at the end cover both runs.
    MemoryMachine at_message{dir.path()};
    log_in(at_message);
    script_entry(at_message.script, c.typed);
    EXPECT_THROW(run_program(at_message.machine(), "/S"), ScriptExhausted);
    expect_status_row(at_message, 2, c.message);
  }

  log_in();
  script_entry(machine.script, c.typed);
  if (!c.message.empty()) machine.script.key("x");  // the key the message waits for
  run_until_idle("/S");
  expect_status_row(machine, 8, kDriveHelp);
  EXPECT_EQ(machine.screen.cursor_row(), 8);
  // The fields must show what was typed, not a trimmed or corrected form: a small drive letter
  // stays small and a title of three blanks stays blank.
  expect_form_values(machine, c.typed);

  EXPECT_EQ(dir.read("KORVANIX.IFO"), store_before);
  EXPECT_EQ(dir.read("A.DAT"), a_before);
  EXPECT_EQ(dir.read("NEW.DAT"), "new data");
  EXPECT_EQ(dir.read("AB/C.EXE"), "c");
}

// Five fields are required and a value of blanks counts as empty; only Directory may be left out.
// In the MissingFile message the empty directory stands between its two separators, hence the
// double backslash after "C:". The duplicate cases name a stored file in different ways: a small
// drive letter, a dot, a way down and up again, and a link.
INSTANTIATE_TEST_SUITE_P(
    Cases, SetupRefusal,
    ::testing::Values(
        Refusal{"BlankDrive", {" ", "", "go", "NEW.DAT", "New", "np"}, ""},
        Refusal{"EmptyRunSpec", {"C", "", "", "NEW.DAT", "New", "np"}, ""},
        Refusal{"EmptyFileSpec", {"C", "", "go", "", "New", "np"}, ""},
        Refusal{"BlankTitle", {"C", "", "go", "NEW.DAT", "   ", "np"}, ""},
        Refusal{"EmptyPassword", {"C", "", "go", "NEW.DAT", "New", ""}, ""},
        Refusal{"MissingFile", {"C", "", "go", "NOPE.DAT", "New", "np"}, "C:\\\\NOPE.DAT" + kMissingTail},
        Refusal{"MissingDirectory", {"C", "NODIR", "go", "NEW.DAT", "New", "np"}, "C:\\NODIR\\NEW.DAT" + kMissingTail},
        Refusal{"SameLetters", {"C", "", "other", "A.DAT", "Other", "np"}, kDuplicate},
        Refusal{"SameJoinedLetters", {"C", "AB", "go", "C.EXE", "New", "np"}, kDuplicate},
        Refusal{"SmallDriveLetter", {"c", "", "go", "A.DAT", "New", "np"}, kDuplicate},
        Refusal{"DotDirectory", {"C", ".", "go", "A.DAT", "New", "np"}, kDuplicate},
        Refusal{"DotDotDirectory", {"C", "SUB\\..", "go", "A.DAT", "New", "np"}, kDuplicate},
        Refusal{"Symlink", {"C", "", "go", "LINK.DAT", "New", "np"}, kDuplicate},
        Refusal{"QuoteInTitle", {"C", "", "go", "NEW.DAT", "Ne\"w", "np"}, kQuote},
        Refusal{"QuoteInRunSpec", {"C", "", "say \"hi\"", "NEW.DAT", "New", "np"}, kQuote},
        Refusal{"QuoteInPassword", {"C", "", "go", "NEW.DAT", "New", "n\"p"}, kQuote}),
    [](const auto& test) { return std::string(test.param.name); });

// A missing path too long for the row keeps its end, behind "...", so that
// the message ends at column 79 at most.
TEST_F(SetupFlow, MissingPathIsShortenedFromTheLeftToFitTheRow) {
  // With 34 letters the path has 3 + 34 + 12 = 49 characters, and the 29 of the message tail bring
  // it to 78, which just fits columns 2 to 79. With 35 it is one too long, so "..." and the last
  // 46 characters are shown, again 49. The longest case, 51, stays one short of the field's 52
  // cells.
  const struct {
    std::size_t directory_length;
    bool shortened;
  } cases[] = {{34, false}, {35, true}, {51, true}};
  for (const auto& c : cases) {
    const std::string directory(c.directory_length, 'D');
    const std::string path = "C:\\" + directory + "\\MISSING.TXT";
    MemoryMachine m{dir.path()};
    log_in(m);
    script_entry(m.script, {"C", directory, "go", "MISSING.TXT", "New", "np"});
    EXPECT_THROW(run_program(m.machine(), "/S"), ScriptExhausted);
    const std::string shown = c.shortened ? "..." + path.substr(path.size() - 46) : path;
    EXPECT_EQ(m.row_text(25), status_row(2, shown + kMissingTail)) << "directory of " << c.directory_length;
    EXPECT_LE(shown.size() + kMissingTail.size(), 78U);
  }
}

// The ten entries have different file names but no files behind them. NEW.DAT does exist, so the
// full list is the reason for refusing it, and it must not be scrambled either. The program ends
// by itself, with no key after F1.
TEST_F(SetupFlow, TheEleventhEntryEndsTheProgramAndStoresNothing) {
  std::vector<ApplicationEntry> ten;
  for (int i = 1; i <= 10; ++i) ten.push_back({"C:", "", "r", "F" + std::to_string(i) + ".DAT", "T", "p"});
  dir.write("NEW.DAT", "new data");
  log_in(ten);
  const std::string store_before = dir.read("KORVANIX.IFO");
  script_entry(machine.script, {"C", "", "go", "NEW.DAT", "New", "np"});
  EXPECT_EQ(run("/S"), 0);
  EXPECT_EQ(row(1), padded("  Only 10 applications may be run through this menu.", 80));
  EXPECT_EQ(row(2), std::string(80, ' '));
  EXPECT_EQ(machine.attribute_at(2, 1), 0x70);  // cleared in the colours of the working message
  EXPECT_EQ(dir.read("KORVANIX.IFO"), store_before);
  // Decoding the store as well shows that it still opens with the master password and lists the
  // same ten entries.
  EXPECT_EQ(plain_store("pw"), store_image("pw", ten));
  EXPECT_EQ(dir.read("NEW.DAT"), "new data");
}

// Two moves up lead to Title, and Escape arrives in the middle of typing there. The unfinished
// value is dropped, the whole screen is cleared to 0x07, the reversed status bar included, and the
// cursor ends two rows below the farewell.
TEST_F(SetupFlow, EscapeFromAnyFieldThanksTheUserAndLeavesTheStore) {
  log_in({protect("A.DAT", "alpha", "Alpha", "k1")});
  const std::string store_before = dir.read("KORVANIX.IFO");
  machine.script.key(kUp);
  machine.script.key(kUp);
  machine.script.type("half a tit");
  machine.script.key(kEsc);
  EXPECT_EQ(run("/S"), 0);
  EXPECT_EQ(row(1), std::string(80, ' '));
  EXPECT_EQ(row(2), padded("  Thank you for using KORVanix", 80));
  for (int r = 3; r <= 25; ++r) EXPECT_EQ(row(r), std::string(80, ' ')) << "row " << r;
  EXPECT_EQ(machine.attribute_at(2, 3), 0x07);
  EXPECT_EQ(machine.attribute_at(25, 1), 0x07);
  EXPECT_EQ(machine.screen.cursor_row(), 4);
  EXPECT_EQ(dir.read("KORVANIX.IFO"), store_before);
}

}  // namespace
}  // namespace korvanix::testing
