// The setup mode seen from a real terminal: first use, an entry typed and
// saved, the entry list, and the end.

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <string>

#include "e2e/password_prompt.h"
#include "e2e/pty_session.h"
#include "store/scrambler.h"
#include "support/temp_dir.h"

namespace korvanix::testing {
namespace {

using ::testing::StartsWith;

// Stands on row 25 while the Drive field has the cursor, so the tests take it as the sign that the
// form is ready for a new entry.
constexpr std::string_view kDriveHelp = "Enter the Drive that the program you are password protecting is on.";
const std::string kNotes = "line one\r\nline two\r\n";

// Works on its own copy. The test also uses it to read the saved store, so it relies on a second
// pass with the same password undoing the first.
std::string scrambled(std::string plain, const std::string& password) {
  scramble_image(plain, password);
  return plain;
}

TEST(SetupEndToEnd, FirstUseSavesAnEntryListsItAndEnds) {
  TempDir dir;
  dir.write("NOTES.TXT", kNotes);
  PtySession session(
      {.arguments = {"/S"}, .working_directory = dir.path(), .environment = {{"KORVANIX_DRIVES", "C=" + dir.path()}}});
  ASSERT_TRUE(wait_for_password_prompt(session)) << session.screen_text();
  session.send("boss\r");
  ASSERT_TRUE(session.wait_for_text(25, 8, kDriveHelp)) << session.screen_text();
  EXPECT_EQ(session.text_at(1, 19, 41), "<< KORVAnix   Ver.1.0 >>    Setup Utility");
  EXPECT_EQ(session.text_at(7, 6, 3), "╒══");
  EXPECT_EQ(session.text_at(7, 75, 1), "╕");
  EXPECT_EQ(session.text_at(12, 6, 1), "│");
  EXPECT_EQ(session.text_at(19, 6, 1), "╘");
  EXPECT_EQ(session.text_at(19, 75, 1), "╛");
  EXPECT_EQ(session.text_at(8, 8, 12), "    Drive: C");
  EXPECT_EQ(session.text_at(10, 19, 1), "\\");
  // The label starts in column 8 and the drive letter is the twelfth cell, which puts the cursor
  // on column 19.
  EXPECT_EQ(session.cursor(), std::make_pair(8, 19));

  // Drive C as it stands, Directory empty: C:\\NOTES.TXT is the file.
  session.send("C\recho HELLO; read x\rNOTES.TXT\rNotes\rpw");
  // Only one return stands between the drive letter and the run line, yet the saved record has an
  // empty directory: the letter itself moves on to Directory, and the return leaves that field
  // empty.
  session.send(keys::kF1);
  const auto form_blank_again = [&] {
    return session.text_at(12, 19, 53) == std::string(53, ' ') && session.text_at(16, 19, 20) == std::string(20, ' ') &&
           session.text_at(8, 19, 1) == "C" && session.text_at(25, 8, kDriveHelp.size()) == kDriveHelp;
  };
  // The form and the file are awaited together, so the exact checks below do not read a file that
  // is still plain.
  ASSERT_TRUE(session.wait_until([&] { return form_blank_again() && dir.read("NOTES.TXT") != kNotes; }))
      << session.screen_text();
  EXPECT_EQ(dir.read("NOTES.TXT"), scrambled(kNotes, "pw"));
  // The store is scrambled with the master password and the file with the entry's own.
  // Unscrambled, it holds the master password on the first line, then one record per entry.
  EXPECT_EQ(scrambled(dir.read("KORVANIX.IFO"), "boss"),
            "\"boss\"\r\n\"C:\",\"\",\"echo HELLO; read x\",\"NOTES.TXT\",\"Notes\",\"pw\"\r\n");

  session.send(keys::kF2);
  ASSERT_TRUE(session.wait_for_text(7, 1, "Press <ANY-KEY> to Continue or (D)elete one entry."))
      << session.screen_text();
  EXPECT_EQ(session.text_at(2, 1, 78), std::string(78, '-'));
  // The two stars stand for the two characters of the entry's password, which the list does not
  // show.
  EXPECT_EQ(session.text_at(3, 1, 59), " 1 C:                  echo HELLO; read x  NOTES.TXT     **");
  EXPECT_EQ(session.text_at(5, 1, 4), " 2 C");

  // Any key but D leaves the list without deleting, and the menu run below relies on the entry
  // still being there.
  session.send("x");
  ASSERT_TRUE(session.wait_until([&] { return form_blank_again() && session.text_at(7, 6, 1) == "╒"; }))
      << session.screen_text();

  session.send(keys::kEsc);
  EXPECT_EQ(session.wait_for_exit(), 0);
  EXPECT_THAT(session.row_text(2), StartsWith("  Thank you for using KORVanix")) << session.screen_text();
  EXPECT_EQ(dir.read("NOTES.TXT"), scrambled(kNotes, "pw"));

  // The menu mode now offers the new title and launches it.
  PtySession menu({.working_directory = dir.path(), .environment = {{"KORVANIX_DRIVES", "C=" + dir.path()}}});
  ASSERT_TRUE(wait_for_password_prompt(menu)) << menu.screen_text();
  menu.send("boss\r");
  // The highlight is 22 cells wide: an arrow, the title padded to 20, and an arrow.
  ASSERT_TRUE(menu.wait_for_text(7, 28, "\u25baNotes               \u25c4")) << menu.screen_text();
  menu.send(keys::kEnter);
  ASSERT_TRUE(menu.wait_for_screen_text("HELLO")) << menu.screen_text();
  // The read in the run line keeps the application alive, so the plain file can be checked with no
  // race against its end.
  EXPECT_EQ(dir.read("NOTES.TXT"), kNotes);
  menu.send("\r");
  // The return ended the application, and the file has to be scrambled again afterwards.
  ASSERT_TRUE(menu.wait_until([&] { return dir.read("NOTES.TXT") == scrambled(kNotes, "pw"); }));
  ASSERT_TRUE(menu.wait_for_text(7, 28, "\u25baNotes               \u25c4")) << menu.screen_text();
  menu.send(keys::kEsc);
  EXPECT_EQ(menu.wait_for_exit(), 0);
}

TEST(SetupEndToEnd, TheEntryPasswordShowsAsStars) {
  TempDir dir;
  PtySession session(
      {.arguments = {"/S"}, .working_directory = dir.path(), .environment = {{"KORVANIX_DRIVES", "C=" + dir.path()}}});
  ASSERT_TRUE(wait_for_password_prompt(session)) << session.screen_text();
  session.send("boss\r");
  ASSERT_TRUE(session.wait_for_text(25, 8, kDriveHelp)) << session.screen_text();
  // Up from the first field goes round to the last one, the password.
  session.send(keys::kUp);
  session.send("se cret");
  // A space stays a space, so seven typed characters show as two stars, a gap and four stars.
  ASSERT_TRUE(session.wait_for_text(18, 19, "** ****")) << session.screen_text();
  // Searches the whole screen, so the typed letters may not show up in another place either.
  EXPECT_EQ(session.screen_text().find("cret"), std::string::npos);
  session.send(keys::kEsc);
  EXPECT_EQ(session.wait_for_exit(), 0);
}

}  // namespace
}  // namespace korvanix::testing
