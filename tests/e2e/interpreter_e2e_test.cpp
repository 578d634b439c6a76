// The command interpreter as the real program starts it: COMSPEC, "-c" and
// the Run Spec as one argument (none for an empty Run Spec), the
// application's directory, the program's environment, and the protected
// file plain only while it runs.

#include <gtest/gtest.h>
#include <sys/stat.h>

#include <memory>
#include <string>

#include "e2e/password_prompt.h"
#include "e2e/pty_session.h"
#include "store/scrambler.h"
#include "support/temp_dir.h"

namespace korvanix::testing {
namespace {

// The recording script searches for "the notes" in this text to tell the plain file from the
// scrambled one, so the two must be changed together.
const std::string kNotes = "the notes\n";
const std::string kOther = "other data\n";

std::string scrambled(std::string plain, const std::string& password) {
  scramble_image(plain, password);
  return plain;
}

class InterpreterEndToEnd : public ::testing::Test {
 protected:
  void SetUp() override {
    dir_.make_directory("APPS");
    // Both protected files start out scrambled, each with the password of its own entry; the store
    // below is scrambled with the master password "boss".
    dir_.write("APPS/NOTES.TXT", scrambled(kNotes, "pw"));
    dir_.write("OTHER.TXT", scrambled(kOther, "qq"));
    dir_.write("KORVANIX.IFO", scrambled("\"boss\"\r\n"
                                         "\"C:\",\"APPS\",\"edit notes.txt --fast\",\"NOTES.TXT\",\"Notes\",\"pw\"\r\n"
                                         "\"C:\",\"\",\"\",\"OTHER.TXT\",\"Shell\",\"qq\"\r\n",
                                         "boss"));
    // Records what it was given and what it found, then ends.
    dir_.write("record.sh",
               "#!/bin/sh\n"
               "{ echo \"argc=$#\"; for a in \"$@\"; do echo \"arg=[$a]\"; done; echo \"pwd=$(pwd)\";"
               " if grep -q 'the notes' " +
                   dir_.file("APPS/NOTES.TXT") +
                   "; then echo notes=plain; else echo notes=scrambled; fi;"
                   " echo \"probe=$KX_PROBE\"; echo end; }"
                   " >> " +
                   dir_.file("runs.log") + "\n");
    ::chmod(dir_.file("record.sh").c_str(), 0755);
  }

  // C is mapped to the temporary directory, so an entry with "C:" and "APPS" runs in the APPS
  // directory made above. KX_PROBE is there only for the script to echo, which shows that the
  // environment is passed on.
  PtySession& start(const std::string& comspec) {
    session_ = std::make_unique<PtySession>(PtyOptions{
        .working_directory = dir_.path(),
        .environment = {{"KORVANIX_DRIVES", "C=" + dir_.path()}, {"COMSPEC", comspec}, {"KX_PROBE", "inherited"}}});
    PtySession& session = *session_;
    EXPECT_TRUE(wait_for_password_prompt(session)) << session.screen_text();
    session.send("boss\r");
    // The arrows mark the selected entry, so this also shows that the menu starts on Notes.
    EXPECT_TRUE(session.wait_for_text(7, 28, "\u25baNotes               \u25c4")) << session.screen_text();
    return session;
  }

  // The script writes "end" as its last line, so a run is counted only once the rest of its record
  // is in the log.
  [[nodiscard]] int runs_logged() const {
    if (!dir_.exists("runs.log")) return 0;
    const std::string log = dir_.read("runs.log");
    int ends = 0;
    for (std::size_t at = log.find("end\n"); at != std::string::npos; at = log.find("end\n", at + 1)) ++ends;
    return ends;
  }

  TempDir dir_;
  // Destroyed before dir_, so the program is gone before its directory is.
  std::unique_ptr<PtySession> session_;
};

TEST_F(InterpreterEndToEnd, GetsTheRunSpecAsOneArgumentInTheApplicationsDirectory) {
  PtySession& session = start(dir_.file("record.sh"));
  session.send(keys::kEnter);
  // The menu looks the same before and after a run, so the log is what proves that the script ran.
  ASSERT_TRUE(session.wait_until([&] { return runs_logged() == 1; }));
  ASSERT_TRUE(session.wait_for_text(7, 28, "\u25baNotes               \u25c4")) << session.screen_text();
  // Moves to Shell, the entry with an empty directory and an empty Run Spec.
  session.send(keys::kDown);
  session.send(keys::kEnter);
  ASSERT_TRUE(session.wait_until([&] { return runs_logged() == 2; }));
  // The mark is expected on Notes again, not on Shell, which was just run.
  ASSERT_TRUE(session.wait_for_text(7, 28, "\u25baNotes               \u25c4")) << session.screen_text();
  session.send(keys::kEsc);
  EXPECT_EQ(session.wait_for_exit(), 0);

  // Comparing the whole log also rules out an extra run. In the second record the notes are
  // scrambled because only the file of the running application is made plain.
  EXPECT_EQ(dir_.read("runs.log"), "argc=2\narg=[-c]\narg=[edit notes.txt --fast]\npwd=" + dir_.file("APPS") +
                                       "\nnotes=plain\n"
                                       "probe=inherited\nend\n"
                                       // An empty Run Spec starts the interpreter with no argument, at
                                       // the root of the drive; the first application's file is
                                       // scrambled again by then.
                                       "argc=0\npwd=" +
                                       dir_.path() + "\nnotes=scrambled\nprobe=inherited\nend\n");
  // Both files must be back to the exact bytes they started with.
  EXPECT_EQ(dir_.read("APPS/NOTES.TXT"), scrambled(kNotes, "pw"));
  EXPECT_EQ(dir_.read("OTHER.TXT"), scrambled(kOther, "qq"));
}

// The interpreter's path names a file that was never made, so the start fails after the menu has
// accepted the entry.
TEST_F(InterpreterEndToEnd, AnInterpreterThatCannotStartIsReportedAndTheFileScrambledAgain) {
  PtySession& session = start(dir_.file("no-such-interpreter"));
  session.send(keys::kEnter);
  ASSERT_TRUE(session.wait_for_text(25, 2, "Illegal function call")) << session.screen_text();
  // The report stays until a key is pressed; then the menu returns.
  session.send(" ");
  ASSERT_TRUE(session.wait_for_text(7, 28, "\u25baNotes               \u25c4")) << session.screen_text();
  // Checked while the program still runs: the file must be scrambled by the time the menu is back,
  // not only at exit.
  EXPECT_EQ(dir_.read("APPS/NOTES.TXT"), scrambled(kNotes, "pw"));
  session.send(keys::kEsc);
  EXPECT_EQ(session.wait_for_exit(), 0);
}

}  // namespace
}  // namespace korvanix::testing
