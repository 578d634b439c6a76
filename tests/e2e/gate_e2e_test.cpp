// Start-up, the password prompt and the gates, seen from a real terminal.

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "e2e/pty_session.h"
#include "store/scrambler.h"
#include "support/temp_dir.h"

namespace korvanix::testing {
namespace {

using ::testing::HasSubstr;
using ::testing::StartsWith;

constexpr std::string_view kPrompt = "Enter Password (ten characters or less):..........";
constexpr int kPromptRow = 21;
// The prompt starts at column 17 and its text before the dots is 40 characters long, so the first
// dot, and the first star, is at 17 + 40 = 57.
constexpr int kFirstStarColumn = 57;

// Works on its own copy, so the caller keeps the plain text to compare with.
std::string scrambled(std::string plain, const std::string& password) {
  scramble_image(plain, password);
  return plain;
}

// The password is both the store's first line and the key the whole image is scrambled with;
// entries must already be complete quoted lines ending in CR LF.
std::string store_holding(const std::string& password, const std::string& entries = "") {
  return scrambled("\"" + password + "\"\r\n" + entries, password);
}

class GateTest : public ::testing::Test {
 protected:
  // A store the test needs must be written before this call. The check is an EXPECT because ASSERT
  // can't be used in a function that returns a value.
  PtySession& start(std::vector<std::string> arguments) {
    session_ =
        std::make_unique<PtySession>(PtyOptions{.arguments = std::move(arguments), .working_directory = dir_.path()});
    EXPECT_TRUE(session_->wait_for_text(kPromptRow, 17, kPrompt)) << session_->screen_text();
    return *session_;
  }

  // Types the keys one by one; each must put exactly one more star over the dots.
  void type_password(const std::vector<std::string_view>& keys) {
    // Waiting after each key ties a failure to that key: after three keys the field must read
    // "***.......". Ten keys are the limit, since 10 - typed would wrap around below zero.
    for (std::size_t typed = 1; typed <= keys.size(); ++typed) {
      session_->send(keys[typed - 1]);
      const std::string expected = std::string(typed, '*') + std::string(10 - typed, '.');
      ASSERT_TRUE(session_->wait_for_text(kPromptRow, kFirstStarColumn, expected)) << "after key " << typed << ":\n"
                                                                                   << session_->screen_text();
    }
  }

  TempDir dir_;
  // Declared after dir_, so it is destroyed first, while its working directory still exists.
  std::unique_ptr<PtySession> session_;
};

TEST_F(GateTest, FirstSetupCreatesTheStoreWithTheTypedPassword) {
  PtySession& session = start({"/S"});
  type_password({"S", "e", "c", "r", "3", "t"});
  session.send(keys::kEnter);
  ASSERT_TRUE(session.wait_for_text(1, 19, "<< KORVAnix   Ver.1.0 >>    Setup Utility")) << session.screen_text();

  session.send(keys::kEsc);
  EXPECT_EQ(session.wait_for_exit(), 0);
  EXPECT_THAT(session.row_text(2), StartsWith("  Thank you for using KORVanix")) << session.screen_text();

  // The store is read only after the program has ended, so nothing can still be writing it.
  ASSERT_TRUE(dir_.exists("KORVANIX.IFO"));
  std::string store = dir_.read("KORVANIX.IFO");
  // Scrambling again with the same password gives back the plain image, which must hold the
  // password line and no entries.
  scramble_image(store, "Secr3t");
  EXPECT_EQ(store, "\"Secr3t\"\r\n");
}

// A refusal still ends with status 0, so only the screen text tells it apart. The store is
// compared in its scrambled form, byte for byte.
TEST_F(GateTest, WrongPasswordIsDeniedAndLeavesTheStoreAsItWas) {
  const std::string store = store_holding("right", "\"C:\",\"\",\"RUN\",\"F.TXT\",\"Title\",\"pw\"\r\n");
  dir_.write("KORVANIX.IFO", store);
  PtySession& session = start({});
  type_password({"w", "r", "o", "n", "g"});
  session.send(keys::kEnter);

  EXPECT_EQ(session.wait_for_exit(), 0);
  EXPECT_THAT(session.row_text(1), StartsWith("Denied access !!")) << session.screen_text();
  EXPECT_EQ(dir_.read("KORVANIX.IFO"), store);
}

TEST_F(GateTest, MenuWithoutStoreTellsToReadTheDocumentationAfterAnyKeys) {
  PtySession& session = start({"x"});
  // Function keys, arrows, Backspace, Esc and Tab each count as a typed character here: Backspace
  // adds a star rather than removing one, and Esc does not leave the prompt. Six keys leave four
  // dots, so Enter is needed to finish.
  type_password({"a", keys::kF1, keys::kUp, keys::kBackspace, keys::kEsc, keys::kTab});
  session.send(keys::kEnter);

  EXPECT_EQ(session.wait_for_exit(), 0);
  EXPECT_THAT(session.row_text(2), StartsWith("  You realiy should read the documentation on this application before"))
      << session.screen_text();
  EXPECT_THAT(session.row_text(3), StartsWith("  attempting to operate it."));
  // Only setup may create a store; a menu start without one must leave the directory as it was.
  EXPECT_FALSE(dir_.exists("KORVANIX.IFO"));
}

TEST_F(GateTest, TenKeysEndThePromptWithoutEnter) {
  PtySession& session = start({});
  // Nine keys go through the helper, which waits for a star after each; the tenth is sent directly
  // because its star may not be seen.
  type_password({"1", "2", "3", "4", "5", "6", "7", "8", "9"});
  // The tenth star may never reach the terminal: the screen changes at once.
  session.send("0");
  EXPECT_EQ(session.wait_for_exit(), 0);
  EXPECT_THAT(session.screen_text(), HasSubstr("You realiy should read the documentation"));
}

TEST_F(GateTest, TerminalIsRestoredAfterTheMenuEnds) {
  dir_.write("KORVANIX.IFO", store_holding("pw", "\"C:\",\"\",\"RUN\",\"F.TXT\",\"Chess\",\"k\"\r\n"));
  PtySession& session = start({});
  type_password({"p", "w"});
  session.send(keys::kEnter);
  ASSERT_TRUE(session.wait_for_screen_text("Applications  MENU")) << session.screen_text();
  ASSERT_TRUE(session.wait_for_screen_text("Chess")) << session.screen_text();

  session.send(keys::kEsc);
  EXPECT_EQ(session.wait_for_exit(), 0);
  EXPECT_THAT(session.row_text(2), StartsWith(" Thank you for using KORVAnix.")) << session.screen_text();

  // Two things are compared: the terminal's modes as the host keeps them, and below, the escape
  // sequences the program sent.
  EXPECT_TRUE(same_modes(session.modes_at_start(), session.current_modes()));
  EXPECT_THAT(session.output_log(), HasSubstr("\x1b[?1000h")) << "the menu turns mouse reporting on";
  // Each of these modes is switched on with "h" and off with "l", so the last word for each must
  // be "l".
  for (const char* mode : {"1000", "1002", "1003", "1006", "1"}) {
    const std::string prefix = std::string("\x1b[?") + mode;
    EXPECT_TRUE(session.mode_left_off(prefix + "h", prefix + "l")) << "mode " << mode << " left on";
  }
  // The cursor works the other way round: "l" hides it and "h" shows it, so hiding is the change
  // that must be undone.
  EXPECT_TRUE(session.mode_left_off("\x1b[?25l", "\x1b[?25h"));
  EXPECT_TRUE(session.cursor_visible());
}

// The refusal ends the program before any menu is shown, so this covers restoring the terminal on
// the early way out.
TEST_F(GateTest, RefusedUserGetsTheTerminalBackAsItWas) {
  dir_.write("KORVANIX.IFO", store_holding("right"));
  PtySession& session = start({});
  type_password({"x"});
  session.send(keys::kEnter);
  EXPECT_EQ(session.wait_for_exit(), 0);
  EXPECT_TRUE(same_modes(session.modes_at_start(), session.current_modes()));
  EXPECT_TRUE(session.mode_left_off("\x1b[?25l", "\x1b[?25h"));
}

TEST(StartWithoutTerminalTest, VersionAndHelpNeedNoTerminal) {
  TempDir dir;
  for (const char* option : {"--version", "--help"}) {
    const CapturedRun run = run_without_terminal({option}, dir.path());
    EXPECT_EQ(run.status, 0) << option;
    EXPECT_FALSE(run.standard_output.empty()) << option;
    // An empty error output shows that the missing terminal was not even complained about.
    EXPECT_EQ(run.standard_error, "") << option;
  }
  EXPECT_THAT(run_without_terminal({"--version"}, dir.path()).standard_output, HasSubstr("1.0"));
  EXPECT_FALSE(dir.exists("KORVANIX.IFO"));
}

// The message belongs on standard error alone, and the check comes before setup could create a
// store.
TEST(StartWithoutTerminalTest, NoTerminalAtAllEndsWithStatusTwo) {
  TempDir dir;
  const CapturedRun run = run_without_terminal({"/S"}, dir.path());
  EXPECT_EQ(run.status, 2);
  EXPECT_THAT(run.standard_error, HasSubstr("korvanix: needs an interactive terminal"));
  EXPECT_EQ(run.standard_output, "");
  EXPECT_FALSE(dir.exists("KORVANIX.IFO"));
}

// There is a terminal here, but standard output goes to a pipe. The message still shows up in the
// terminal's log, while the pipe must stay empty.
TEST(StartWithoutTerminalTest, StandardOutputThatIsNoTerminalEndsWithStatusTwo) {
  TempDir dir;
  PtySession session({.arguments = {"/S"}, .working_directory = dir.path(), .stdout_to_pipe = true});
  EXPECT_EQ(session.wait_for_exit(), 2);
  EXPECT_THAT(session.output_log(), HasSubstr("korvanix: needs an interactive terminal"));
  EXPECT_EQ(session.piped_stdout(), "");
  EXPECT_TRUE(same_modes(session.modes_at_start(), session.current_modes())) << "the terminal is not touched";
  EXPECT_FALSE(dir.exists("KORVANIX.IFO"));
}

}  // namespace
}  // namespace korvanix::testing
