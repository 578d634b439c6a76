/*
 * Checks the screen that lists the stored applications and lets the user delete one. The fixture
 * writes a scrambled store and scrambled application files into a temporary directory, loads the
 * table from them, and then runs the list against a script of key presses. A script that ends
 * while the list still waits throws, which is how a test stops to look at the screen; a script
 * that ends by leaving the list returns normally. Results are read from the screen, the table and
 * the files on disk.
 */
#include "screens/entry_list.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <string>
#include <utility>
#include <vector>

#include "screen_fixture.h"
#include "store/scrambler.h"
#include "store/store_reader.h"

namespace korvanix::testing {
namespace {

const KeyString kEsc(1, '\x1b');
const Bytes kMaster = "master";
const Bytes kStore = "KORVANIX.IFO";

// The number is part of each field except the drive, so a mixed-up or shifted entry shows at once:
// entry 3 has DIR3, RUN3, APP3.DAT and the password pw3.
ApplicationEntry numbered_entry(int i) {
  const std::string n = std::to_string(i);
  return {"C:", "DIR" + n, "RUN" + n, "APP" + n + ".DAT", "Title " + n, "pw" + n};
}

Bytes line_of(const ApplicationEntry& e) {
  return encode_line({e.drive, e.directory, e.run_spec, e.file_spec, e.title, e.password});
}

// 80 blanks with the texts placed at their columns.
std::string row_with(const std::vector<std::pair<int, std::string>>& texts) {
  std::string row(80, ' ');
  // Screen columns count from 1 and string positions from 0. Each text replaces as many blanks as
  // it is long, which keeps the row at 80 characters.
  for (const auto& [column, text] : texts) row.replace(static_cast<std::size_t>(column - 1), text.size(), text);
  return row;
}

const std::string kDashRow = std::string(78, '-') + "  ";
const std::string kBlankRow(80, ' ');
const std::string kPromptRow = row_with({{1, "Press <ANY-KEY> to Continue or (D)elete one entry."}});

class EntryListTest : public ScreenFixture {
 protected:
  // The store as the setup mode leaves it: scrambled with the master password.
  void write_store(const std::vector<ApplicationEntry>& entries) {
    // The first line holds the master password itself, and the entries follow, one line each. The
    // scrambling covers the whole image, not single lines.
    Bytes image = encode_line({kMaster});
    for (const auto& e : entries) image += line_of(e);
    scramble_image(image, kMaster);
    dir.write(kStore, image);
  }
  Bytes plain_store() const {
    Bytes image = dir.read(kStore);
    // Scrambling is its own inverse: a second pass with the same password restores the plain
    // bytes.
    scramble_image(image, kMaster);
    return image;
  }
  void load() {
    store.store_open(StoreChannel::Mode::input, master_password);
    // The order matters: the first value in the store is the master password, and load_entries()
    // reads on from there.
    master_password = store.store_read_value();
    load_entries(store, table);
    store.store_close();
  }
  // Each entry's file, scrambled with its password as a save leaves it.
  void write_protected_files(int count) {
    for (int i = 1; i <= count; ++i) {
      Bytes content = file_content(i);
      scramble_image(content, numbered_entry(i).password);
      dir.make_directory("DIR" + std::to_string(i));
      dir.write(file_name(i), content);
    }
  }
  static std::string file_name(int i) { return "DIR" + std::to_string(i) + "/APP" + std::to_string(i) + ".DAT"; }
  static Bytes file_content(int i) { return "the plain bytes of application " + std::to_string(i) + "\r\n"; }

  void set_up_numbered(int count) {
    std::vector<ApplicationEntry> entries;
    for (int i = 1; i <= count; ++i) entries.push_back(numbered_entry(i));
    write_store(entries);
    write_protected_files(count);
    // Comes last because it reads the store written above.
    load();
  }

  void run(const std::vector<KeyString>& keys) {
    // All keys are queued first, as the call below returns only when the list is left. If the keys
    // run out before that, ScriptExhausted passes through to the caller.
    for (const auto& k : keys) machine.script.key(k);
    EntryList(context, table, form, master_password);
  }
  // Runs until the keys are used up and the list waits for more; gives the screen then.
  std::array<ScreenCell, TextScreen::kCellCount> screen_when_waiting(const std::vector<KeyString>& keys) {
    // The exception cuts the list off while it waits, so the screen is never restored and still
    // shows what the user would see.
    EXPECT_THROW(run(keys), ScriptExhausted);
    return machine.screen.cells();
  }

  ApplicationTable table;
  Bytes master_password = kMaster;
  // The fields are padded with blanks, as a form might hold them. Blanks at the end are dropped
  // for display and do not count as password stars, while those in front of the directory stay.
  ApplicationEntry form{"E", "  FORM DIR   ", "FORMRUN   ", "FORM.TXT  ", "Form title   ", "secret    "};
  EntryListContext context{dialog, store, files, journal};
};

TEST_F(EntryListTest, ListsEntriesInTheirColumnsAndTheFormRowBelow) {
  // The directory begins in column 7 and the next field in column 24, leaving room for exactly 17
  // characters. With 18 the rest of the entry moves to a second row, pushing everything below down
  // by one.
  write_store({{"C:", "GAMES", "CHESS", "CHESS.EXE", "Chess", "abcde"},
               {"D:", "SEVENTEEN_CHARS_X", "RUN", "F.TXT", "T", "pw"},
               {"D:", "EIGHTEEN_CHARS_XYZ", "LONGRUN", "G.TXT", "T", "password"}});
  load();
  screen_when_waiting({});

  const std::vector<std::string> expected{
      kBlankRow,
      kDashRow,
      row_with({{1, " 1 C:"}, {7, "GAMES"}, {24, "CHESS"}, {44, "CHESS.EXE"}, {58, "*****"}}),
      row_with({{1, " 2 D:"}, {7, "SEVENTEEN_CHARS_X"}, {24, "RUN"}, {44, "F.TXT"}, {58, "**"}}),
      row_with({{1, " 3 D:"}, {7, "EIGHTEEN_CHARS_XYZ"}}),
      row_with({{24, "LONGRUN"}, {44, "G.TXT"}, {58, "********"}}),
      kDashRow,
      row_with({{1, " 4 E"}, {7, "  FORM DIR"}, {24, "FORMRUN"}, {44, "FORM.TXT"}, {58, "******"}}),
      kBlankRow,
      kPromptRow,
  };
  for (int r = 1; r <= 24; ++r) {
    // Position 0 in the list is row 1. Rows past its end must be blank.
    const std::string want =
        r <= static_cast<int>(expected.size()) ? expected[static_cast<std::size_t>(r - 1)] : kBlankRow;
    EXPECT_EQ(machine.row_text(r), want) << "row " << r;
    for (int c = 1; c <= 80; ++c) ASSERT_EQ(machine.attribute_at(r, c), 0x07) << r << "," << c;
  }
  EXPECT_EQ(machine.row_text(25), kBlankRow);
  // The bar on the last row stops one column short, so column 80 keeps the normal attribute.
  for (int c = 1; c <= 79; ++c) ASSERT_EQ(machine.attribute_at(25, c), 0x70) << c;
  EXPECT_EQ(machine.attribute_at(25, 80), 0x07);
}

TEST_F(EntryListTest, EmptyTableShowsOnlyTheFormRowNumberedOne) {
  write_store({});
  load();
  screen_when_waiting({});
  EXPECT_EQ(machine.row_text(2), kDashRow);
  EXPECT_EQ(machine.row_text(3), kDashRow);
  // The form row is numbered one past the last entry, which is 1 for an empty table.
  EXPECT_EQ(machine.row_text(4),
            row_with({{1, " 1 E"}, {7, "  FORM DIR"}, {24, "FORMRUN"}, {44, "FORM.TXT"}, {58, "******"}}));
  EXPECT_EQ(machine.row_text(6), kPromptRow);
}

TEST_F(EntryListTest, PromptsForTheLineAndForConfirmation) {
  set_up_numbered(4);
  // With four entries the list's own prompt is on row 10, so the questions follow on rows 12 and
  // 14. The digit is taken at once, without Enter.
  screen_when_waiting({"d", "3"});
  EXPECT_EQ(machine.row_text(11), kBlankRow);
  EXPECT_EQ(machine.row_text(12), row_with({{1, "  Enter the line number of the entry you want to delete: "}}));
  EXPECT_EQ(machine.row_text(13), kBlankRow);
  EXPECT_EQ(machine.row_text(14), row_with({{1, "  Delete line number: 3   (Y/N) ?"}}));
}

struct BackOutCase {
  const char* name;
  std::vector<KeyString> keys;
};

class EntryListBackOut : public EntryListTest, public ::testing::WithParamInterface<BackOutCase> {};

// Each way back to the list shows it exactly as before and leaves the store alone.
TEST_P(EntryListBackOut, RedrawsTheListUnchanged) {
  set_up_numbered(4);
  const Bytes store_before = dir.read(kStore);
  const auto list = screen_when_waiting({});
  // This starts a second list, as the first was ended by its exception. It is drawn over the first
  // one's screen and must still look the same.
  const auto after = screen_when_waiting(GetParam().keys);
  EXPECT_TRUE(after == list);
  EXPECT_EQ(dir.read(kStore), store_before);
  EXPECT_EQ(table.count(), 4);
  // The expected value is the file still scrambled with its own password, so backing out must not
  // have unscrambled it.
  EXPECT_EQ(dir.read(file_name(2)), [] {
    Bytes scrambled = file_content(2);
    scramble_image(scrambled, "pw2");
    return scrambled;
  }());
}

// With four entries, 5 is out of range, and so is 0, which stands for line ten. At the question,
// Esc is no answer and the list keeps waiting for Y or N.
INSTANTIATE_TEST_SUITE_P(Keys, EntryListBackOut,
                         ::testing::Values(BackOutCase{"EscAtTheLinePrompt", {"D", kEsc}},
                                           BackOutCase{"NoAtTheQuestion", {"D", "2", "N"}},
                                           BackOutCase{"LowerCaseNo", {"d", "2", "n"}},
                                           BackOutCase{"InvalidLineKeysIgnored",
                                                       {"D", "5", "0", "x", "\r", extended_key(scan_code::kF2), kEsc}},
                                           BackOutCase{"EscAtTheQuestionIgnored", {"D", "2", kEsc, "x", "N"}}),
                         [](const auto& test_case) { return std::string(test_case.param.name); });

TEST_F(EntryListTest, YesDeletesLineTwoOfFour) {
  set_up_numbered(4);
  screen_when_waiting({"D", "2", "Y"});

  EXPECT_EQ(plain_store(), encode_line({kMaster}) + line_of(numbered_entry(1)) + line_of(numbered_entry(3)) +
                               line_of(numbered_entry(4)));
  // Deleting an entry gives its file back in plain form. The files of the remaining entries stay
  // scrambled.
  EXPECT_EQ(dir.read(file_name(2)), file_content(2));
  Bytes still_scrambled = file_content(3);
  scramble_image(still_scrambled, "pw3");
  EXPECT_EQ(dir.read(file_name(3)), still_scrambled);

  // next_slot is one past the last entry, so three entries leave it at 4. The later entries have
  // moved down, and the freed slot is cleared.
  EXPECT_EQ(table.next_slot, 4);
  EXPECT_EQ(table.entry(1), numbered_entry(1));
  EXPECT_EQ(table.entry(2), numbered_entry(3));
  EXPECT_EQ(table.entry(3), numbered_entry(4));
  EXPECT_TRUE(table.drive[4].empty());
  EXPECT_EQ(master_password, kMaster);

  EXPECT_EQ(machine.row_text(4), row_with({{1, " 2 C:"}, {7, "DIR3"}, {24, "RUN3"}, {44, "APP3.DAT"}, {58, "***"}}));
  EXPECT_EQ(machine.row_text(6), kDashRow);
  EXPECT_EQ(machine.text(7, 1, 4), " 4 E");
}

// The store stops naming the entry only once its file is plain again.
TEST_F(EntryListTest, DeletedEntrysFileIsPlainBeforeTheNewStoreIsInPlace) {
  set_up_numbered(4);
  std::vector<Bytes> file_at_commit;
  // The new store is put in place by a rename. The hook looks at the application file just before
  // that moment, when the old store is still the valid one.
  host_files.before_rename = [&](const std::string& to) {
    if (to.ends_with(kStore)) file_at_commit.push_back(dir.read(file_name(2)));
  };
  run({"D", "2", "Y", "x"});
  // Exactly one rename onto the store is expected for one deletion.
  ASSERT_EQ(file_at_commit.size(), 1U);
  EXPECT_EQ(file_at_commit[0], file_content(2));
}

TEST_F(EntryListTest, LeavingRestoresEveryCellEvenAfterADeletion) {
  set_up_numbered(4);
  fill_screen_with_pattern();
  const auto before = machine.screen.cells();
  run({"D", "2", "Y", "x"});
  EXPECT_TRUE(machine.screen.cells() == before);
  EXPECT_EQ(machine.screen.attribute(), 0x70);
  // An empty script shows that the final x was needed to leave, so the list had come back after
  // the deletion.
  EXPECT_TRUE(machine.script.empty());
}

TEST_F(EntryListTest, AnyKeyButDLeavesAtOnce) {
  set_up_numbered(2);
  fill_screen_with_pattern();
  const auto before = machine.screen.cells();
  run({extended_key(scan_code::kF1)});
  EXPECT_TRUE(machine.screen.cells() == before);
  EXPECT_EQ(table.count(), 2);
}

TEST_F(EntryListTest, KeyZeroDeletesTheTenthOfTen) {
  set_up_numbered(10);
  run({"D", "0", "Y", "x"});
  Bytes expected = encode_line({kMaster});
  for (int i = 1; i <= 9; ++i) expected += line_of(numbered_entry(i));
  EXPECT_EQ(plain_store(), expected);
  EXPECT_EQ(dir.read(file_name(10)), file_content(10));
  EXPECT_EQ(table.next_slot, 10);
}

TEST_F(EntryListTest, DigitOneChoosesLineOneEvenWithTen) {
  set_up_numbered(10);
  // The 1 is accepted immediately, without waiting for a second digit that might make it 10.
  run({"D", "1", "Y", "x"});
  EXPECT_EQ(dir.read(file_name(1)), file_content(1));
  EXPECT_EQ(table.entry(1), numbered_entry(2));
  EXPECT_EQ(table.next_slot, 10);
}

TEST_F(EntryListTest, RecordsBeyondTheTenthSurviveADeletion) {
  std::vector<ApplicationEntry> entries;
  for (int i = 1; i <= 12; ++i) entries.push_back(numbered_entry(i));
  write_store(entries);
  // Only the file of the entry to be deleted is touched, so the other eleven need not exist.
  write_protected_files(1);
  load();
  // The table has ten slots, and records 11 and 12 are kept aside in beyond.
  ASSERT_EQ(table.beyond.size(), 2U);

  run({"D", "1", "Y", "x"});
  Bytes expected = encode_line({kMaster});
  for (int i = 2; i <= 12; ++i) expected += line_of(numbered_entry(i));
  EXPECT_EQ(plain_store(), expected);
  EXPECT_EQ(table.next_slot, 11);
  // The deletion frees a slot, which the first record kept aside fills. That makes ten entries
  // again, so next_slot stays at 11 and one record remains in beyond.
  EXPECT_EQ(table.entry(10), numbered_entry(11));
  ASSERT_EQ(table.beyond.size(), 1U);
  EXPECT_EQ(table.beyond[0], numbered_entry(12));
}

// A record with an empty Drive (not one this system writes) ends the list,
// but what follows it is still written back.
TEST_F(EntryListTest, RecordsAfterAnEmptyDriveSurviveADeletion) {
  ApplicationEntry driveless = numbered_entry(2);
  driveless.drive.clear();
  write_store({numbered_entry(1), driveless, numbered_entry(3)});
  write_protected_files(1);
  load();
  screen_when_waiting({});
  // The closing dashes directly below the first entry show that neither the record without a drive
  // nor the one after it is listed.
  EXPECT_EQ(machine.row_text(4), kDashRow);

  run({"D", "1", "Y", "x"});
  EXPECT_EQ(plain_store(), encode_line({kMaster}) + line_of(driveless) + line_of(numbered_entry(3)));
  EXPECT_EQ(dir.read(file_name(1)), file_content(1));
}

TEST_F(EntryListTest, DeletedEntryWithoutItsFileIsRemovedAllTheSame) {
  set_up_numbered(2);
  std::remove(dir.file(file_name(1)).c_str());
  run({"D", "1", "Y", "x"});
  EXPECT_EQ(plain_store(), encode_line({kMaster}) + line_of(numbered_entry(2)));
  // The missing file must not be created by the attempt to unscramble it.
  EXPECT_FALSE(dir.exists(file_name(1)));
}

}  // namespace
}  // namespace korvanix::testing
