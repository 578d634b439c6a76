// The menu seen from a real terminal: its screen, launches by key and by
// mouse with the protected file plain only while the application runs, the
// end, and a hangup while an application runs.

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <csignal>
#include <memory>
#include <string>

#include "e2e/password_prompt.h"
#include "e2e/pty_session.h"
#include "store/scrambler.h"
#include "support/temp_dir.h"

namespace korvanix::testing {
namespace {

using ::testing::HasSubstr;
using ::testing::StartsWith;

const std::string kNotes = "line one\r\nline two\r\n";

std::string scrambled(std::string plain, const std::string& password) {
  scramble_image(plain, password);
  return plain;
}

class MenuEndToEnd : public ::testing::Test {
 protected:
  // A store with one entry, Notes, whose Run Spec is the shell command.
  PtySession& start_menu(const std::string& run_spec) {
    dir_.write("NOTES.TXT", scrambled(kNotes, "pw"));
    dir_.write("KORVANIX.IFO",
               scrambled("\"boss\"\r\n\"C:\",\"\",\"" + run_spec + "\",\"NOTES.TXT\",\"Notes\",\"pw\"\r\n", "boss"));
    session_ = std::make_unique<PtySession>(
        PtyOptions{.working_directory = dir_.path(), .environment = {{"KORVANIX_DRIVES", "C=" + dir_.path()}}});
    EXPECT_TRUE(wait_for_password_prompt(*session_)) << session_->screen_text();
    session_->send("boss\r");
    EXPECT_TRUE(wait_for_menu()) << session_->screen_text();
    return *session_;
  }

  bool wait_for_menu() {
    return session_->wait_until([&] {
      // The frame is written from the top: its last rows show that all of it is there.
      return session_->text_at(7, 28, 22) == "►Notes               ◄" && session_->text_at(23, 78, 3) == "░░░" &&
             session_->row_text(24) == std::string(80, '-') &&
             session_->row_text(25).find_first_not_of(' ') == std::string::npos &&
             session_->screen_text().find("HELLO") == std::string::npos;
    });
  }

  // The application shows HELLO with its file plain; Enter ends it.
  void run_application() {
    ASSERT_TRUE(session_->wait_for_screen_text("HELLO")) << session_->screen_text();
    EXPECT_EQ(dir_.read("NOTES.TXT"), kNotes);
    session_->send("\r");
    ASSERT_TRUE(wait_for_menu()) << session_->screen_text();
    EXPECT_EQ(dir_.read("NOTES.TXT"), scrambled(kNotes, "pw"));
  }

  TempDir dir_;
  std::unique_ptr<PtySession> session_;
};

TEST_F(MenuEndToEnd, ShowsTheMenuAndLaunchesByKeyAndByMouse) {
  PtySession& session = start_menu("echo HELLO; read x");
  EXPECT_EQ(session.text_at(1, 1, 28), "   << KORVAnix   Ver.1.0 >> ");
  EXPECT_EQ(session.cell(1, 1).foreground, 0);
  EXPECT_EQ(session.cell(1, 1).background, 7);
  EXPECT_EQ(session.text_at(2, 1, 3), "---");
  EXPECT_EQ(session.text_at(3, 1, 3), "░░░");
  EXPECT_EQ(session.text_at(23, 78, 3), "░░░");
  EXPECT_EQ(session.text_at(4, 26, 3), "╔══");
  EXPECT_EQ(session.text_at(4, 51, 1), "╗");
  EXPECT_EQ(session.text_at(7, 26, 1), "║");
  EXPECT_EQ(session.text_at(7, 51, 1), "║");
  EXPECT_THAT(session.screen_text(), HasSubstr("Applications  MENU"));

  session.send(keys::kEnter);
  run_application();

  session.send_mouse_sgr(7, 35, true);
  session.send_mouse_sgr(7, 35, false);
  run_application();

  session.send(keys::kEsc);
  EXPECT_EQ(session.wait_for_exit(), 0);
  EXPECT_THAT(session.row_text(2), StartsWith(" Thank you for using KORVAnix.")) << session.screen_text();
  EXPECT_EQ(dir_.read("NOTES.TXT"), scrambled(kNotes, "pw"));
}

TEST_F(MenuEndToEnd, HangupWhileTheApplicationRunsLeavesTheFileScrambled) {
  PtySession& session = start_menu("echo RUNNING; read x");
  session.send(keys::kEnter);
  ASSERT_TRUE(session.wait_for_screen_text("RUNNING")) << session.screen_text();
  EXPECT_EQ(dir_.read("NOTES.TXT"), kNotes);
  ASSERT_EQ(::kill(session.pid(), SIGHUP), 0);
  // The hangup went to the program alone; the application ends on its own.
  session.send("\r");
  EXPECT_EQ(session.wait_for_exit(), 128 + SIGHUP);
  EXPECT_EQ(dir_.read("NOTES.TXT"), scrambled(kNotes, "pw"));
}

TEST_F(MenuEndToEnd, TheApplicationStartsOnTheUnchangedMenuScreen) {
  PtySession& session = start_menu("touch STARTED; read x");
  session.send(keys::kEnter);
  ASSERT_TRUE(session.wait_until([&] { return dir_.exists("STARTED"); }));
  EXPECT_EQ(session.text_at(1, 1, 28), "   << KORVAnix   Ver.1.0 >> ");
  EXPECT_EQ(session.text_at(7, 29, 5), "Notes");
  EXPECT_EQ(session.text_at(25, 20, 38), "Loading Application.    Please Wait !!");
  session.send("\r");
  ASSERT_TRUE(wait_for_menu()) << session.screen_text();
}

}  // namespace
}  // namespace korvanix::testing
