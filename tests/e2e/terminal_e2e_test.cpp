// The terminal back end across terminal types: drawing, modes and endings.

#include <gtest/gtest.h>

#include <string>

#include "e2e/password_prompt.h"
#include "e2e/pty_session.h"
#include "support/temp_dir.h"

namespace korvanix::testing {
namespace {

// Runs the program on a pseudo-terminal and checks what it draws, its exit status and the state in
// which it leaves the terminal. Each test starts in an empty directory of its own with a chosen
// terminal type and, except for the refused dumb terminal, waits for the password prompt before it
// sends keys or reads cells. Several then end through one shared helper, which presses Enter and
// expects status 0; modes, cursor and raw output are looked at after that.
PtyOptions options_for(const TempDir& dir, std::string term) {
  return PtyOptions{.working_directory = dir.path(), .term = std::move(term)};
}

// With no store, Enter at the prompt ends the program with its notice.
void end_with_notice(PtySession& session) {
  session.send("\r");
  // A failed ASSERT leaves only this helper; the calling test still goes on with its own checks.
  ASSERT_EQ(session.wait_for_exit(), 0) << session.screen_text();
  EXPECT_TRUE(session.wait_for_screen_text("attempting to operate it."));
}

class TerminalTypes : public ::testing::TestWithParam<const char*> {};

TEST_P(TerminalTypes, DrawsThePromptAndGivesTheTerminalBack) {
  TempDir dir;
  PtySession session(options_for(dir, GetParam()));
  ASSERT_TRUE(wait_for_password_prompt(session)) << session.screen_text();
  EXPECT_EQ(session.cell(21, 17).foreground, 7);
  end_with_notice(session);
  EXPECT_TRUE(same_modes(session.modes_at_start(), session.current_modes()));
  EXPECT_TRUE(session.cursor_visible());
  EXPECT_EQ(session.output_log().find("\x1b[?1049h"), std::string::npos);  // no alternate screen
}

INSTANTIATE_TEST_SUITE_P(Terminfo, TerminalTypes,
                         ::testing::Values("xterm-256color", "xterm", "linux", "screen", "tmux-256color"));

TEST(TerminalEndings, TheLastScreenStaysAndTheCursorGoesBelowIt) {
  TempDir dir;
  PtySession session(options_for(dir, "xterm-256color"));
  ASSERT_TRUE(wait_for_password_prompt(session));
  end_with_notice(session);
  // The text is 25 characters long and fills columns 3 to 27 of row 3, so the cursor belongs at
  // the start of row 4.
  EXPECT_EQ(session.text_at(3, 3, 25), "attempting to operate it.");
  EXPECT_EQ(session.cursor(), std::make_pair(4, 1));
}

TEST(TerminalEndings, DumbTerminalIsRefusedUntouched) {
  TempDir dir;
  PtySession session(options_for(dir, "dumb"));
  EXPECT_EQ(session.wait_for_exit(), 2);
  // Not one escape byte may go out, so the refusal has to come before any drawing.
  EXPECT_EQ(session.output_log().find('\x1b'), std::string::npos);
}

TEST(TerminalColours, NoColorKeepsReverseApart) {
  TempDir dir;
  PtyOptions options = options_for(dir, "xterm-256color");
  options.arguments = {"/S"};
  options.environment = {{"NO_COLOR", "1"}};
  PtySession session(options);
  ASSERT_TRUE(wait_for_password_prompt(session));
  // The same cell has foreground 7 when colour is allowed; -1 means that no colour was set.
  EXPECT_EQ(session.cell(21, 17).foreground, -1);
  EXPECT_FALSE(session.cell(21, 17).reverse);
  session.send("pw\r");
  ASSERT_TRUE(session.wait_for_screen_text("Setup Utility")) << session.screen_text();
  // The form's fields are black on light grey.
  bool reverse_somewhere = false;
  for (int row = 1; row <= 25; ++row) {
    for (int column = 1; column <= 80; ++column)
      reverse_somewhere = reverse_somewhere || session.cell(row, column).reverse;
  }
  EXPECT_TRUE(reverse_somewhere);
  EXPECT_EQ(session.cell(1, 1).background, -1);
}

TEST(TerminalSize, ASmallTerminalShowsANoticeUntilItGrows) {
  TempDir dir;
  PtySession session(options_for(dir, "xterm-256color"));
  ASSERT_TRUE(wait_for_password_prompt(session));
  // 20 rows by 60 columns misses both limits, 25 and 80; the later 30 by 100 meets both.
  session.resize(20, 60);
  ASSERT_TRUE(session.wait_for_screen_text("korvanix needs a terminal of at least 80 x 25")) << session.screen_text();
  session.resize(30, 100);
  ASSERT_TRUE(wait_for_password_prompt(session)) << session.screen_text();
  EXPECT_EQ(session.text_at(1, 1, 10), std::string(10, ' '));
  end_with_notice(session);
}

}  // namespace
}  // namespace korvanix::testing
