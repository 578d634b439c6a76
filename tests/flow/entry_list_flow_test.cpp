// The entry list as the setup form opens it with F2: what it shows, the
// form it gives back, and a deletion seen in the store and on disk.

#include <string>
#include <utility>
#include <vector>

#include "flow/flow_fixture.h"

namespace korvanix::testing {
namespace {

// Scripts keystrokes into the program on an in-memory machine, lets it run until the script is
// used up, and then compares the screen and the files it left. The fixture first writes a
// scrambled store of three entries with their files, and the tests type part of a form, open the
// list with F2 and then leave it, delete from it or save with F1. Because a run ends where the
// program waits for more input, the last key of a script decides which screen is examined.
// Expected rows are built by the same helpers that place texts at fixed columns.
const KeyString kF1 = extended_key(scan_code::kF1);
const KeyString kF2 = extended_key(scan_code::kF2);
const KeyString kUp = extended_key(scan_code::kUp);

// 80 blanks with the texts placed at their columns.
std::string row_with(const std::vector<std::pair<int, std::string>>& texts) {
  std::string row(80, ' ');
  // Columns count from 1. Replacing as many characters as the text holds keeps the row at 80,
  // provided the text ends by column 80; a longer one would make the row grow. Where texts
  // overlap, the later one wins.
  for (const auto& [column, text] : texts) row.replace(static_cast<std::size_t>(column - 1), text.size(), text);
  return row;
}

// The password shows only as its length: entry 1 with password "k1" gives " 1 C:" at column 1 and
// "**" at column 58.
std::string list_row(int number, const ApplicationEntry& e) {
  return row_with({{1, " " + std::to_string(number) + " " + e.drive},
                   {7, e.directory},
                   {24, e.run_spec},
                   {44, e.file_spec},
                   {58, std::string(e.password.size(), '*')}});
}

// Columns 79 and 80 stay blank.
const std::string kDashRow = row_with({{1, std::string(78, '-')}});

// Every cell of the screen, character and attribute.
std::vector<std::pair<std::string, std::vector<int>>> screen_cells(const MemoryMachine& m) {
  std::vector<std::pair<std::string, std::vector<int>>> rows;
  for (int r = 1; r <= 25; ++r) {
    std::vector<int> attributes;
    for (int c = 1; c <= 80; ++c) attributes.push_back(m.attribute_at(r, c));
    rows.emplace_back(m.row_text(r), std::move(attributes));
  }
  return rows;
}

class EntryListFlow : public FlowTest {
 protected:
  void SetUp() override {
    dir.make_directory("APPS");
    dir.make_directory("SUB");
    dir.write("SUB/X.DAT", "x data");
    // The order matters: entry k of this vector is line k of the list. The second entry lies in
    // APPS, so that a deletion also has to find a file in a subdirectory. SUB/X.DAT stays plain
    // and has no entry; it is the file the typed form names.
    stored = {protect("A.DAT", "alpha", "Alpha", "k1"), protect("B.DAT", "beta", "Beta", "key2", "APPS"),
              protect("C.DAT", "gamma", "Gamma", "k3")};
    write_store("pw", stored);
  }

  // The password, then a form typed as far as the Title field, whose
  // value is typed but not left.
  static void type_form(InputScript& script) {
    script.type("pw\r");
    script.type("\r");  // Drive stays C
    // There is no Enter after "Ex", so the next key, F2 or Up, meets a Title that is still being
    // edited.
    script.type("  SUB\rgo now\rX.DAT\rEx");
  }

  // The Title field step with its value, reached without the list.
  std::vector<std::pair<std::string, std::vector<int>>> form_without_list() const {
    // A machine of its own on the same directory leaves the fixture's machine and script unused
    // for the run under test.
    MemoryMachine m{dir.path()};
    type_form(m.script);
    // Up leaves Title with "Ex" taken over, and Enter on the field above steps back down to it.
    m.script.key(kUp);
    m.script.key("\r");
    EXPECT_THROW(run_program(m.machine(), "/S"), ScriptExhausted);
    return screen_cells(m);
  }

  std::vector<ApplicationEntry> stored;
};

TEST_F(EntryListFlow, ShowsTheStoredEntriesAndTheFormBeingTyped) {
  type_form(machine.script);
  machine.script.key(kF2);
  run_until_idle("/S");
  EXPECT_EQ(row(1), std::string(80, ' '));
  EXPECT_EQ(row(2), kDashRow);
  for (int k = 1; k <= 3; ++k) EXPECT_EQ(row(2 + k), list_row(k, stored[static_cast<std::size_t>(k - 1)]));
  // Spelled out by hand, so that the layout does not rest on list_row alone.
  EXPECT_EQ(row(3), row_with({{1, " 1 C:"}, {24, "run-A.DAT"}, {44, "A.DAT"}, {58, "**"}}));
  EXPECT_EQ(row(6), kDashRow);
  // The bare drive letter, leading blanks kept, trailing ones gone; the
  // Password typed so far is empty.
  EXPECT_EQ(row(7), row_with({{1, " 4 C"}, {7, "  SUB"}, {24, "go now"}, {44, "X.DAT"}}));
  EXPECT_EQ(row(8), std::string(80, ' '));
  EXPECT_EQ(row(9), row_with({{1, "Press <ANY-KEY> to Continue or (D)elete one entry."}}));
  EXPECT_EQ(row(25), std::string(80, ' '));
  EXPECT_EQ(machine.attribute_at(25, 79), 0x70);
}

TEST_F(EntryListFlow, TheFormRowMasksThePasswordTyped) {
  machine.script.type("pw\r");
  // Up from Drive, the first field, wraps round to Password, the last.
  machine.script.key(kUp);
  machine.script.type("sec ret");
  machine.script.key(kF2);
  run_until_idle("/S");
  // "sec ret" is seven characters with its blank, hence seven asterisks.
  EXPECT_EQ(row(7), row_with({{1, " 4 C"}, {58, "*******"}}));
}

TEST_F(EntryListFlow, AnyKeyGivesBackTheSameFieldWithEveryCellAsItWas) {
  const auto before = form_without_list();
  type_form(machine.script);
  machine.script.key(kF2);
  machine.script.key("z");
  run_until_idle("/S");
  EXPECT_EQ(screen_cells(machine), before);
  // screen_cells does not hold the cursor, so its place is checked separately.
  EXPECT_EQ(machine.screen.cursor_row(), 16);
  EXPECT_EQ(machine.screen.cursor_column(), 19);
  EXPECT_EQ(plain_store("pw"), store_image("pw", stored));
}

// The parameter is the line number in the list, counted from 1. WithParamInterface adds it to a
// fixture that already derives from the test base class.
class EntryListDeletion : public EntryListFlow, public ::testing::WithParamInterface<int> {};

TEST_P(EntryListDeletion, RemovesTheEntryAndUnscramblesItsFile) {
  const int line = GetParam();
  const std::vector<std::string> files = {"A.DAT", "APPS/B.DAT", "C.DAT"};
  const std::vector<std::string> plain = {"alpha", "beta", "gamma"};
  std::vector<std::string> scrambled;
  // Read before the run, which rewrites one of these files.
  for (const auto& f : files) scrambled.push_back(dir.read(f));

  type_form(machine.script);
  machine.script.key(kF2);
  machine.script.type("D" + std::to_string(line) + "Y");
  run_until_idle("/S");

  std::vector<ApplicationEntry> remaining = stored;
  remaining.erase(remaining.begin() + (line - 1));
  std::string image = store_image("pw", remaining);
  // Scrambling twice with the same password gives the plain text back, so the fixture uses this
  // call in both directions.
  scramble_image(image, "pw");
  EXPECT_EQ(dir.read("KORVANIX.IFO"), image);
  for (std::size_t i = 0; i < files.size(); ++i) {
    const bool deleted = static_cast<int>(i) + 1 == line;
    EXPECT_EQ(dir.read(files[i]), deleted ? plain[i] : scrambled[i]) << files[i];
  }
  // The list again, one entry fewer.
  EXPECT_EQ(row(2), kDashRow);
  EXPECT_EQ(row(3), list_row(1, remaining[0]));
  EXPECT_EQ(row(4), list_row(2, remaining[1]));
  EXPECT_EQ(row(5), kDashRow);
  // The form's row takes the number after the last entry, so it moves from 4 to 3 and up one
  // screen row.
  EXPECT_EQ(row(6), row_with({{1, " 3 C"}, {7, "  SUB"}, {24, "go now"}, {44, "X.DAT"}}));
}

INSTANTIATE_TEST_SUITE_P(Lines, EntryListDeletion, ::testing::Values(1, 2, 3));

TEST_F(EntryListFlow, AfterADeletionTheFormIsAsItWasBeforeTheList) {
  const auto before = form_without_list();
  type_form(machine.script);
  machine.script.key(kF2);
  // Lower-case letters are taken as well. The "z" that follows leaves the list that is shown again
  // after the deletion.
  machine.script.type("d1y");
  machine.script.key("z");
  run_until_idle("/S");
  EXPECT_EQ(screen_cells(machine), before);
  EXPECT_EQ(plain_store("pw"), store_image("pw", {stored[1], stored[2]}));
}

TEST_F(EntryListFlow, AfterADeletionTheTypedValuesAreTheOnesSaved) {
  machine.script.type("pw\r");
  machine.script.key(kUp);
  machine.script.type("secret");  // Password first, then the list
  machine.script.key(kF2);
  machine.script.type("D2Y");
  machine.script.key("z");
  // From Password each Up reaches the next field above: Title, file, run line, directory. Drive is
  // never touched, and its C is saved as "C:".
  type_into_fields_above({"Ex", "X.DAT", "go now", "SUB"});
  machine.script.key(kF1);
  run_until_idle("/S");
  // The new entry goes behind the two that remain.
  EXPECT_EQ(plain_store("pw"), store_image("pw", {stored[0], stored[2],
                                                  ApplicationEntry{"C:", "SUB", "go now", "X.DAT", "Ex", "secret"}}));
  std::string x = "x data";
  scramble_image(x, "secret");
  EXPECT_EQ(dir.read("SUB/X.DAT"), x);
}

}  // namespace
}  // namespace korvanix::testing
