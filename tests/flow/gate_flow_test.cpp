/*
 * Drives the password gate with scripted keys, then checks the screen, the exit status and the
 * store file left behind. A test writes the store if it needs one, queues the keys and only then
 * starts the program, which takes the keys in that order. Tests call run where the program comes
 * to an end and run_until_idle where it is left waiting for a key. The command tail test stands
 * apart and needs no machine.
 */
#include <sys/stat.h>

#include "driver/command_tail.h"
#include "flow/flow_fixture.h"
#include "store/store_channel.h"

namespace korvanix::testing {
namespace {

// Blanks before the switch are skipped and its letter may be small, but anything after it, even
// one blank, gives the menu: "  /s" is setup, "/S " is not.
TEST(CommandTail, SelectsSetupOnlyForSlashSAlone) {
  const struct {
    const char* tail;
    Mode mode;
  } cases[] = {
      {"/S", Mode::setup}, {"/s", Mode::setup},       {"   /S", Mode::setup}, {"  /s", Mode::setup},
      {"/S ", Mode::menu}, {"/S x", Mode::menu},      {"", Mode::menu},       {"-S", Mode::menu},
      {"S", Mode::menu},   {"--help-me", Mode::menu}, {"/SS", Mode::menu},
  };
  for (const auto& c : cases) EXPECT_EQ(mode_from_tail(c.tail), c.mode) << '"' << c.tail << '"';
}

class GateFlow : public FlowTest {};

// The label fills columns 17 to 56, so the ten password cells start at 57 and four keys turn four
// dots into stars. Backspace and Escape count as keys too; they neither erase nor cancel.
TEST_F(GateFlow, PromptShowsOneStarPerKeyWhateverTheKey) {
  machine.script.type("a");
  machine.script.key(extended_key(scan_code::kF1));  // F1
  machine.script.key("\b");
  machine.script.key("\x1b");
  run_until_idle();
  EXPECT_EQ(text(21, 17, 50), "Enter Password (ten characters or less):****......");
  EXPECT_EQ(machine.attribute_at(21, 57), 0x07);
  EXPECT_EQ(machine.screen.cursor_row(), 22);
}

// Backspace and Tab become part of the master password. That makes nine keys, so Enter is still
// needed to end the prompt.
TEST_F(GateFlow, FirstUseCreatesTheStoreWithTheTypedKeys) {
  machine.script.type("se cret\b\t\r");
  machine.script.key("\x1b");  // leaves the form
  EXPECT_EQ(run("/S"), 0);
  std::string expected = "\"se cret\b\t\"\r\n";
  scramble_image(expected, "se cret\b\t");
  EXPECT_EQ(dir.read("KORVANIX.IFO"), expected);
  struct stat st {};
  ASSERT_EQ(::stat(dir.file("KORVANIX.IFO").c_str(), &st), 0);
  EXPECT_EQ(st.st_mode & 0777, 0600U);
  EXPECT_EQ(row(2), "  Thank you for using KORVanix" + std::string(50, ' '));
}

// Had the prompt swallowed the Enter as well, Escape would be the menu's first key and nothing
// would have run.
TEST_F(GateFlow, TenKeysEndThePromptAndLeaveEnterForTheNextReader) {
  write_store("0123456789", {protect("A.DAT", "plain", "Alpha", "pw")});
  machine.script.type("0123456789\r");  // the Enter chooses the first title
  machine.script.key("\x1b");
  EXPECT_EQ(run(), 0);
  ASSERT_EQ(machine.interpreter().runs.size(), 1U);
  EXPECT_EQ(machine.interpreter().runs[0].run_spec, "run-A.DAT");
}

TEST_F(GateFlow, EmptyPasswordMatchesOnlyAnEmptyMaster) {
  write_store("", {protect("A.DAT", "plain", "Alpha", "pw")});
  machine.script.key("\r");
  machine.script.key("\x1b");
  EXPECT_EQ(run(), 0);
  EXPECT_EQ(text(2, 1, 30), " Thank you for using KORVAnix.");
}

TEST_F(GateFlow, WrongPasswordIsDeniedAndLeavesTheStoreUntouched) {
  write_store("right", {protect("A.DAT", "plain", "Alpha", "pw")});
  const std::string before = dir.read("KORVANIX.IFO");
  struct stat st_before {};
  ::stat(dir.file("KORVANIX.IFO").c_str(), &st_before);
  machine.script.type("wrong\r");
  EXPECT_EQ(run(), 0);
  EXPECT_EQ(text(1, 1, 17), "Denied access !! ");
  EXPECT_EQ(dir.read("KORVANIX.IFO"), before);
  struct stat st_after {};
  ::stat(dir.file("KORVANIX.IFO").c_str(), &st_after);
  // Equal bytes could also come from a rewrite, so the time stamp and the inode are compared to
  // notice a write in place or a replaced file.
  EXPECT_EQ(st_after.st_mtim.tv_nsec, st_before.st_mtim.tv_nsec);
  EXPECT_EQ(st_after.st_ino, st_before.st_ino);
}

// The typed word differs from the master only in its capital letter, so case counts.
TEST_F(GateFlow, SetupGateRefusesAWrongPasswordToo) {
  write_store("right", {});
  const std::string before = dir.read("KORVANIX.IFO");
  machine.script.type("Right\r");
  EXPECT_EQ(run("/s"), 0);
  EXPECT_EQ(text(1, 1, 16), "Denied access !!");
  EXPECT_EQ(dir.read("KORVANIX.IFO"), before);
}

// The password is asked for and read even though there is no store to compare it with.
TEST_F(GateFlow, NoStoreGivesTheNoticeAfterThePasswordAndCreatesNothing) {
  machine.script.type("x\r");
  EXPECT_EQ(run(), 0);
  EXPECT_EQ(row(1), std::string(80, ' '));
  EXPECT_EQ(text(2, 1, 69), "  You realiy should read the documentation on this application before");
  EXPECT_EQ(text(3, 1, 27), "  attempting to operate it.");
  EXPECT_FALSE(dir.exists("KORVANIX.IFO"));
}

// An empty file is not treated as a missing one. The failure leaves run as an exception, caught by
// hand here so that its text can be compared.
TEST_F(GateFlow, EmptyStoreFileIsReportedAndKeptAsItIs) {
  dir.write("KORVANIX.IFO", "");
  machine.script.type("x\r");
  try {
    run();
    FAIL() << "expected a store failure";
  } catch (const StoreFailure& failure) {
    EXPECT_STREQ(failure.what(), "Input past end of file");
  }
  EXPECT_EQ(dir.read("KORVANIX.IFO"), "");
}

TEST_F(GateFlow, MasterPasswordThatTheStoreCannotCarryIsRefusedAtCreation) {
  machine.script.type("ab");
  machine.script.key(extended_key(scan_code::kUp));  // a zero byte in the password
  machine.script.key("\r");
  EXPECT_EQ(run("/S"), 0);
  EXPECT_FALSE(dir.exists("KORVANIX.IFO"));
  EXPECT_NE(row(1).find("cannot be kept"), std::string::npos);
}

TEST_F(GateFlow, NoEntriesEndsWithTheMessage) {
  write_store("pw", {});
  machine.script.type("pw\r");
  EXPECT_EQ(run(), 0);
  EXPECT_EQ(text(2, 1, 60), "  There are no applications listed in KORVanix at present !!");
}

}  // namespace
}  // namespace korvanix::testing
