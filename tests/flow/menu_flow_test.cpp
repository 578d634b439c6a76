/*
 * Takes the program past the gate into the menu and checks what is drawn, launched and restored.
 * The store and the protected files are laid out first, then keys or clicks are queued, and the
 * run consumes them in order. A launch goes through the scripted interpreter, which records it and
 * calls on_run, so a test can look at the files and the screen in the middle of a launch or choose
 * its outcome. Afterwards the tests compare the files, the current drive and directory and the
 * screen with what they should have gone back to.
 */
#include <fcntl.h>
#include <sys/file.h>
#include <unistd.h>

#include "flow/flow_fixture.h"
#include "store/store_channel.h"

namespace korvanix::testing {
namespace {

const KeyString kDown = extended_key(scan_code::kDown);
const KeyString kEsc = "\x1b";

class MenuFlow : public FlowTest {
 protected:
  // Only prepares the run: it writes the store under the master "pw" and queues the password. It
  // has to come before the test's own keys, or the prompt would take those as the password.
  void log_in(const std::vector<ApplicationEntry>& entries) {
    write_store("pw", entries);
    machine.script.type("pw\r");
  }
};

// The first item lies on row 7, with its arrows in columns 28 and 49 around a title padded to 20
// cells. The expected text is split after the arrow because \x10 directly before "Alpha" would
// take the A as a further hex digit.
TEST_F(MenuFlow, DrawsTheBackdropTitleAndList) {
  log_in({protect("A.DAT", "a", "Alpha", "k1"), protect("B.DAT", "b", "Beta", "k2")});
  run_until_idle();
  EXPECT_EQ(text(1, 1, 28), "   << KORVAnix   Ver.1.0 >> ");
  EXPECT_EQ(machine.attribute_at(1, 1), 0x70);
  EXPECT_EQ(machine.attribute_at(1, 80), 0x70);
  EXPECT_EQ(row(2), std::string(80, '-'));
  EXPECT_EQ(row(24), std::string(80, '-'));
  EXPECT_EQ(text(3, 1, 5), std::string(5, '\xB0'));
  EXPECT_EQ(text(23, 76, 5), std::string(5, '\xB0'));
  EXPECT_EQ(row(25), std::string(80, ' '));
  EXPECT_EQ(machine.attribute_at(25, 80), 0x70);
  // The list's first item, highlighted, and the second one.
  EXPECT_EQ(text(7, 28, 22),
            "\x10"
            "Alpha               \x11");
  EXPECT_EQ(machine.attribute_at(7, 29), 0x70);
  EXPECT_EQ(text(8, 29, 4), "Beta");
  // The store is scrambled again before anything is shown.
  EXPECT_EQ(plain_store("pw").substr(0, 5), "\"pw\"\r");
}

// The last cell of row 25 is reversed while the menu is up, so finding 0x07 there shows that the
// clearing reached the bottom row too.
TEST_F(MenuFlow, EscapeThanksTheUserOnAClearedScreen) {
  log_in({protect("A.DAT", "a", "Alpha", "k1")});
  machine.script.key(kEsc);
  EXPECT_EQ(run(), 0);
  EXPECT_EQ(row(1), std::string(80, ' '));
  EXPECT_EQ(text(2, 1, 31), " Thank you for using KORVAnix. ");
  EXPECT_EQ(machine.attribute_at(2, 2), 0x07);
  EXPECT_EQ(machine.attribute_at(25, 80), 0x07);
}

TEST_F(MenuFlow, LaunchRunsTheApplicationPlainInItsDirectoryAndScramblesItAgain) {
  dir.make_directory("APPS/EDIT");
  // The file lies in APPS/EDIT; the entry names that directory the DOS way.
  (void)protect("DATA.DOC", "the plain text", "Editor", "secret", "APPS/EDIT");
  // The entry is written by hand because it needs the backslash path and a run spec of its own;
  // the earlier call to protect was made for the file it leaves in the directory.
  log_in({protect("A.DAT", "a", "Alpha", "k1"),
          ApplicationEntry{"C:", "APPS\\EDIT", "edit data.doc", "DATA.DOC", "Editor", "secret"}});
  const std::string scrambled = dir.read("APPS/EDIT/DATA.DOC");
  std::string seen_during_run;
  // The file is plain only while the application runs, so it has to be read from inside the
  // callback. The checks in here count only if the callback is reached, which the later look at
  // the recorded runs makes sure of.
  machine.interpreter().on_run = [&](const ScriptedInterpreter::Run&) {
    seen_during_run = dir.read("APPS/EDIT/DATA.DOC");
    EXPECT_EQ(text(25, 20, 38), "Loading Application.    Please Wait !!");
    return CommandInterpreter::Outcome::ran;
  };
  // Down moves from Alpha to Editor and Enter launches it; Escape then leaves the menu that comes
  // back after the run.
  machine.script.key(kDown);
  machine.script.key("\r");
  machine.script.key(kEsc);
  EXPECT_EQ(run(), 0);
  EXPECT_EQ(seen_during_run, "the plain text");
  EXPECT_EQ(dir.read("APPS/EDIT/DATA.DOC"), scrambled);
  ASSERT_EQ(machine.interpreter().runs.size(), 1U);
  EXPECT_EQ(machine.interpreter().runs[0].run_spec, "edit data.doc");
  EXPECT_EQ(machine.interpreter().runs[0].working_directory, dir.path() + "/APPS/EDIT");
  EXPECT_EQ(machine.drives().current_drive(), 'C');
  EXPECT_EQ(machine.drives().current_directory('C'), "\\");
}

// Uses a machine of its own, with a second directory mounted as drive D. The application starts in
// D:\TOOLS, and afterwards C is current again in \HOME while D stands at its root.
TEST_F(MenuFlow, AnApplicationOnAnotherDriveLeavesThatDriveAtItsRoot) {
  TempDir other;
  other.make_directory("TOOLS");
  MemoryMachine two_drives(dir.path(), nullptr, "D=" + other.path());
  std::string bytes = "tool data";
  scramble_image(bytes, "tk");
  other.write("TOOLS/T.DAT", bytes);
  std::string image = store_image("pw", {ApplicationEntry{"D:", "TOOLS", "tool", "T.DAT", "Tool", "tk"}});
  scramble_image(image, "pw");
  dir.write("KORVANIX.IFO", image);
  dir.make_directory("HOME");
  ASSERT_EQ(two_drives.drives().change_directory("\\HOME").reason, 0);
  // The store lies in the current directory.
  dir.write("HOME/KORVANIX.IFO", image);
  // The first Enter ends the password and the second launches the only item.
  two_drives.script.type("pw\r\r");
  two_drives.script.key(kEsc);
  EXPECT_EQ(run_program(two_drives.machine(), ""), 0);
  ASSERT_EQ(two_drives.interpreter().runs.size(), 1U);
  EXPECT_EQ(two_drives.interpreter().runs[0].working_directory, other.path() + "/TOOLS");
  EXPECT_EQ(two_drives.drives().current_drive(), 'C');
  EXPECT_EQ(two_drives.drives().current_directory('C'), "\\HOME");
  EXPECT_EQ(two_drives.drives().current_directory('D'), "\\");
  EXPECT_EQ(other.read("TOOLS/T.DAT"), bytes);
}

// Beta is highlighted at the launch, yet Alpha is highlighted afterwards. Because the callback
// wipes the screen, the dashes on row 2 can only come from a new drawing of the backdrop.
TEST_F(MenuFlow, AfterALaunchTheWholeMenuIsDrawnAgainWithTheFirstItemHighlighted) {
  log_in({protect("A.DAT", "a", "Alpha", "k1"), protect("B.DAT", "b", "Beta", "k2")});
  machine.interpreter().on_run = [&](const ScriptedInterpreter::Run&) {
    machine.screen.set_colours(7, 0);
    machine.screen.clear();  // the application draws over the menu
    return CommandInterpreter::Outcome::ran;
  };
  machine.script.key(kDown);
  machine.script.key("\r");
  run_until_idle();
  EXPECT_EQ(row(2), std::string(80, '-'));
  EXPECT_EQ(machine.attribute_at(7, 29), 0x70);
  EXPECT_EQ(machine.attribute_at(8, 29), 0x07);
}

// No key follows the Enter, so the run stops with the message still on row 25.
TEST_F(MenuFlow, AnInterpreterThatCannotStartIsReportedUntilAKey) {
  log_in({protect("A.DAT", "plain", "Alpha", "k1")});
  machine.interpreter().on_run = [](const ScriptedInterpreter::Run&) {
    return CommandInterpreter::Outcome::cannot_start;
  };
  machine.script.key("\r");
  run_until_idle();
  EXPECT_EQ(text(25, 1, 23), " Illegal function call ");
  EXPECT_EQ(machine.attribute_at(25, 2), 0x70);
}

TEST_F(MenuFlow, AnInterpreterThatCannotStartStillGetsTheFileScrambledAgain) {
  log_in({protect("A.DAT", "plain", "Alpha", "k1")});
  const std::string scrambled = dir.read("A.DAT");
  machine.interpreter().on_run = [](const ScriptedInterpreter::Run&) {
    return CommandInterpreter::Outcome::out_of_memory;
  };
  machine.script.key("\r");
  // Answers the message about the failed start; without it that message would take the Escape
  // meant for the menu.
  machine.script.key(" ");
  machine.script.key(kEsc);
  EXPECT_EQ(run(), 0);
  EXPECT_EQ(dir.read("A.DAT"), scrambled);
  EXPECT_EQ(machine.drives().current_directory('C'), "\\");
}

TEST_F(MenuFlow, AnApplicationWhoseRecordIsHeldElsewhereIsNotStarted) {
  log_in({protect("A.DAT", "plain", "Alpha", "k1")});
  const std::string scrambled = dir.read("A.DAT");
  // Another launcher's application holds the recovery record.
  const int other = ::open(dir.file("KORVANIX.JNL").c_str(), O_RDWR | O_CREAT | O_CLOEXEC, 0600);
  ASSERT_GE(other, 0);
  // A flock belongs to the open file description, so this second open of the record conflicts with
  // the program's own even inside one process. It must stay open until the run is over, since
  // closing it gives up the lock.
  ASSERT_EQ(::flock(other, LOCK_EX | LOCK_NB), 0);
  machine.script.key(" ");   // the gate says that an application still runs
  machine.script.key("\r");  // the launch
  run_until_idle();
  ::close(other);
  EXPECT_EQ(text(25, 2, 76), "The file is in use, or KORVANIX.JNL cannot be written: not started.  <enter>");
  EXPECT_TRUE(machine.interpreter().runs.empty());
  EXPECT_EQ(dir.read("A.DAT"), scrambled);
}

// The two Enters arrive during the launch. If they were kept, the menu would take them as further
// launches of the highlighted item and more than one run would be recorded.
TEST_F(MenuFlow, KeysTypedWhileTheApplicationRunsAreDropped) {
  log_in({protect("A.DAT", "a", "Alpha", "k1")});
  machine.interpreter().on_run = [&](const ScriptedInterpreter::Run&) {
    machine.script.type_ahead("\r\r");
    return CommandInterpreter::Outcome::ran;
  };
  machine.script.key("\r");
  machine.script.key(kEsc);
  EXPECT_EQ(run(), 0);
  EXPECT_EQ(machine.interpreter().runs.size(), 1U);
}

// Counted from the separator on row 6, the only item is number 1 on row 7, while a click on row 24
// counts as 18 and picks nothing. The second click can only quit if the list is shown again after
// the first.
TEST_F(MenuFlow, AClickOffTheItemsShowsTheListAgainAndOnTheSeparatorQuits) {
  log_in({protect("A.DAT", "a", "Alpha", "k1")});
  machine.mouse.installed = true;
  machine.script.click(24, 40);  // below the box: outside 0..N
  machine.script.click(6, 40);   // the separator above the first item: quit
  EXPECT_EQ(run(), 0);
  EXPECT_EQ(text(2, 1, 30), " Thank you for using KORVAnix.");
  EXPECT_TRUE(machine.interpreter().runs.empty());
}

// The list starts on row 7, so the tenth title is on row 16 and the separator follows on row 17.
// The entries need no files because nothing is launched.
TEST_F(MenuFlow, MoreThanTenRecordsShowTheFirstTen) {
  std::vector<ApplicationEntry> entries;
  for (int i = 1; i <= 12; ++i)
    entries.push_back(ApplicationEntry{"C:", "", "r", "F.DAT", "T" + std::to_string(i), "p"});
  log_in(entries);
  run_until_idle();
  EXPECT_EQ(text(16, 29, 3), "T10");
  EXPECT_EQ(text(17, 27, 3), "\xC4\xC4\xC4");  // the separator under the tenth
}

// A record has six fields and this one stops after the run spec, so reading the fourth meets the
// end of the file. The failure leaves run as an exception and the scrambled bytes stay as they
// were.
TEST_F(MenuFlow, AStoreEndingInsideARecordIsReportedAndLeftAsItIs) {
  std::string image = encode_line({"pw"}) + "\"C:\",\"\",\"run\"\r\n";
  scramble_image(image, "pw");
  dir.write("KORVANIX.IFO", image);
  machine.script.type("pw\r");
  EXPECT_THROW(run(), StoreFailure);
  EXPECT_EQ(dir.read("KORVANIX.IFO"), image);
}

}  // namespace
}  // namespace korvanix::testing
