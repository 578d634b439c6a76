// The menu and the setup form on each kind of terminal the program meets:
// without UTF-8, with 8, 16 or 256 colours or none, the Linux console,
// screen and tmux; and the terminals it refuses.

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "e2e/password_prompt.h"
#include "e2e/pty_session.h"
#include "store/scrambler.h"
#include "support/temp_dir.h"

namespace korvanix::testing {
namespace {

using ::testing::HasSubstr;
using ::testing::StartsWith;

using Environment = std::vector<std::pair<std::string, std::string>>;

const std::string kNotes = "line one\r\nline two\r\n";

std::string scrambled(std::string plain, const std::string& password) {
  scramble_image(plain, password);
  return plain;
}

// Entries that exist on no Debian system, compiled into a directory of the
// test's own: xterm without its line-drawing set, and without cursor addressing.
Environment with_test_terminfo(const TempDir& dir, Environment environment) {
  const std::string source = dir.file("kinds.ti");
  const std::string compiled = dir.file("terminfo");
  dir.write("kinds.ti",
            "kx-noacs|xterm without line drawing,\n\tacsc@, enacs@, rmacs@, smacs@, use=xterm,\n"
            "kx-nocup|xterm without cursor addressing,\n\tcup@, use=xterm,\n");
  dir.make_directory("terminfo");
  const std::string command = "tic -o '" + compiled + "' '" + source + "'";
  EXPECT_EQ(std::system(command.c_str()), 0) << command;
  environment.emplace_back("TERMINFO", compiled);
  return environment;
}

// The box characters as one terminal shows them: the menu's double-lined
// box, its double-to-single tees, the shaded backdrop, the highlight's
// markers, and the setup form's single-to-double corners.
struct Glyphs {
  std::string top_left, horizontal, top_right, vertical, left_tee, right_tee, bottom_left, bottom_right;
  std::string shade, right_marker, left_marker;
  std::string form_top_left, form_top, form_top_right, form_side, form_bottom_left, form_bottom_right;
};

const Glyphs kUnicode{"╔", "═", "╗", "║", "╟", "╢", "╚", "╝", "░", "►", "◄", "╒", "═", "╕", "│", "╘", "╛"};
// The VT100 set has single lines only and one shade.
const Glyphs kLineDrawing{"┌", "─", "┐", "│", "├", "┤", "└", "┘", "▒", ">", "<", "┌", "─", "┐", "│", "└", "┘"};
const Glyphs kAscii{"+", "-", "+", "|", "+", "+", "+", "+", "#", ">", "<", "+", "-", "+", "|", "+", "+"};

// Where acsc offers arrows (screen, tmux, the Linux console) the markers go
// out as line-drawing '+' and ','; those terminals draw arrows, libvterm's
// VT100 set has none and shows the letters.
Glyphs with_acsc_arrows(Glyphs glyphs) {
  glyphs.right_marker = "+";
  glyphs.left_marker = ",";
  return glyphs;
}

struct TerminalKind {
  const char* name;
  std::string term;
  Environment environment;
  Glyphs glyphs;
  std::string f1, f2;  // as this terminal sends them
  // How the menu's dark grey shadow shows.
  int shadow_foreground;
  bool shadow_bold;
};

std::string name_of(const ::testing::TestParamInfo<TerminalKind>& info) { return info.param.name; }

bool sets(const Environment& environment, const std::string& name) {
  return std::any_of(environment.begin(), environment.end(),
                     [&](const auto& variable) { return variable.first == name; });
}

class TerminalKinds : public ::testing::TestWithParam<TerminalKind> {
 protected:
  PtySession& start(std::vector<std::string> arguments) {
    Environment environment = with_test_terminfo(dir_, GetParam().environment);
    environment.emplace_back("KORVANIX_DRIVES", "C=" + dir_.path());
    session_ = std::make_unique<PtySession>(PtyOptions{.arguments = std::move(arguments),
                                                       .working_directory = dir_.path(),
                                                       .term = GetParam().term,
                                                       .environment = environment});
    EXPECT_TRUE(wait_for_password_prompt(*session_)) << session_->screen_text();
    return *session_;
  }

  PtySession& start_menu() {
    dir_.write("NOTES.TXT", scrambled(kNotes, "pw"));
    dir_.write("KORVANIX.IFO", scrambled("\"boss\"\r\n\"C:\",\"\",\"true\",\"NOTES.TXT\",\"Notes\",\"pw\"\r\n"
                                         "\"C:\",\"\",\"true\",\"OTHER.TXT\",\"Other\",\"pw\"\r\n",
                                         "boss"));
    PtySession& session = start({});
    session.send("boss\r");
    const Glyphs& g = GetParam().glyphs;
    // The frame is written from the top: its last rows show that all of it is there.
    EXPECT_TRUE(session.wait_until([&] {
      return session.text_at(11, 26, 1) == g.bottom_left && session.text_at(23, 80, 1) == g.shade &&
             session.row_text(24) == std::string(80, '-');
    })) << session.screen_text();
    return session;
  }

  PtySession& start_form() {
    dir_.write("NOTES.TXT", kNotes);
    PtySession& session = start({"/S"});
    session.send("boss\r");
    EXPECT_TRUE(session.wait_for_text(1, 19, "<< KORVAnix   Ver.1.0 >>    Setup Utility")) << session.screen_text();
    EXPECT_TRUE(session.wait_for_text(19, 75, GetParam().glyphs.form_bottom_right)) << session.screen_text();
    return session;
  }

  // Every byte the program wrote is ASCII when the locale is not UTF-8.
  void expect_no_multibyte_output() const {
    if (sets(GetParam().environment, "LC_ALL")) {
      const std::string& log = session_->output_log();
      const auto high =
          std::find_if(log.begin(), log.end(), [](char c) { return static_cast<unsigned char>(c) >= 0x80; });
      EXPECT_EQ(high, log.end()) << "a byte above 7Fh at offset " << (high - log.begin());
    }
  }

  TempDir dir_;
  std::unique_ptr<PtySession> session_;
};

TEST_P(TerminalKinds, MenuShowsItsBoxTitleBarHighlightAndShadow) {
  PtySession& session = start_menu();
  const Glyphs& g = GetParam().glyphs;
  EXPECT_EQ(session.text_at(1, 1, 28), "   << KORVAnix   Ver.1.0 >> ");
  EXPECT_EQ(session.text_at(3, 1, 1), g.shade);
  EXPECT_EQ(session.text_at(4, 26, 1) + session.text_at(4, 27, 1) + session.text_at(4, 51, 1),
            g.top_left + g.horizontal + g.top_right);
  EXPECT_EQ(session.text_at(5, 26, 1) + session.text_at(5, 51, 1), g.vertical + g.vertical);
  EXPECT_EQ(session.text_at(6, 26, 1) + session.text_at(6, 51, 1), g.left_tee + g.right_tee);
  EXPECT_EQ(session.text_at(11, 26, 1) + session.text_at(11, 51, 1), g.bottom_left + g.bottom_right);
  EXPECT_EQ(session.text_at(7, 28, 22), g.right_marker + "Notes               " + g.left_marker);
  EXPECT_EQ(session.text_at(8, 29, 5), "Other");

  // The title bar and the highlight are dark on light, the rest light on dark.
  const bool monochrome = sets(GetParam().environment, "NO_COLOR");
  for (const auto& [row, column] : {std::pair{1, 5}, std::pair{7, 30}}) {
    const TerminalCell dark_on_light = session.cell(row, column);
    if (monochrome) {
      EXPECT_TRUE(dark_on_light.reverse) << row << "," << column;
      EXPECT_EQ(dark_on_light.foreground, -1);
      EXPECT_EQ(dark_on_light.background, -1);
    } else {
      EXPECT_FALSE(dark_on_light.reverse) << row << "," << column;
      EXPECT_EQ(dark_on_light.foreground, 0) << row << "," << column;
      EXPECT_EQ(dark_on_light.background, 7) << row << "," << column;
    }
  }
  const TerminalCell normal = session.cell(8, 30);
  EXPECT_FALSE(normal.reverse);
  EXPECT_EQ(normal.foreground, monochrome ? -1 : 7);

  // Dark grey: bold black with 8 colours, colour 8 with more.
  const TerminalCell shadow = session.cell(12, 30);
  EXPECT_FALSE(shadow.reverse);
  EXPECT_EQ(shadow.foreground, GetParam().shadow_foreground);
  EXPECT_EQ(shadow.bold, GetParam().shadow_bold);

  session.send(keys::kEsc);
  EXPECT_EQ(session.wait_for_exit(), 0);
  EXPECT_THAT(session.row_text(2), StartsWith(" Thank you for using KORVAnix.")) << session.screen_text();
  expect_no_multibyte_output();
}

TEST_P(TerminalKinds, SetupFormDrawsItsBoxAndTakesTheFunctionKeys) {
  PtySession& session = start_form();
  const Glyphs& g = GetParam().glyphs;
  EXPECT_EQ(session.text_at(7, 6, 2) + session.text_at(7, 75, 1), g.form_top_left + g.form_top + g.form_top_right);
  EXPECT_EQ(session.text_at(12, 6, 1) + session.text_at(12, 75, 1), g.form_side + g.form_side);
  EXPECT_EQ(session.text_at(19, 6, 1) + session.text_at(19, 75, 1), g.form_bottom_left + g.form_bottom_right);

  session.send("C\rtrue\rNOTES.TXT\rNotes\rpw");
  // Keys are taken one after the other: once the list shows, the save is done.
  session.send(GetParam().f1);
  session.send(GetParam().f2);
  ASSERT_TRUE(session.wait_for_text(7, 1, "Press <ANY-KEY> to Continue or (D)elete one entry."))
      << session.screen_text();
  EXPECT_EQ(session.text_at(3, 1, 4), " 1 C");
  EXPECT_EQ(dir_.read("NOTES.TXT"), scrambled(kNotes, "pw"));
  session.send("x");
  ASSERT_TRUE(session.wait_for_text(7, 6, g.form_top_left)) << session.screen_text();
  session.send(keys::kEsc);
  EXPECT_EQ(session.wait_for_exit(), 0);
  EXPECT_THAT(session.row_text(2), StartsWith("  Thank you for using KORVanix")) << session.screen_text();
  expect_no_multibyte_output();
}

const Environment kAsciiLocale = {{"LANG", "C"}, {"LC_ALL", "C"}};
const Environment kPosixLocale = {{"LANG", "POSIX"}, {"LC_ALL", "POSIX"}};
constexpr const char* kXtermF1 = "\x1bOP";
constexpr const char* kXtermF2 = "\x1bOQ";
constexpr const char* kConsoleF1 = "\x1b[[A";
constexpr const char* kConsoleF2 = "\x1b[[B";

INSTANTIATE_TEST_SUITE_P(
    Utf8, TerminalKinds,
    ::testing::Values(TerminalKind{"xterm_8_colours", "xterm", {}, kUnicode, kXtermF1, kXtermF2, 0, true},
                      TerminalKind{"xterm_16_colours", "xterm-16color", {}, kUnicode, kXtermF1, kXtermF2, 8, false},
                      TerminalKind{"xterm_256_colours", "xterm-256color", {}, kUnicode, kXtermF1, kXtermF2, 8, false},
                      TerminalKind{
                          "no_colour", "xterm-256color", {{"NO_COLOR", "1"}}, kUnicode, kXtermF1, kXtermF2, -1, false},
                      TerminalKind{"linux_console", "linux", {}, kUnicode, kConsoleF1, kConsoleF2, 0, true},
                      TerminalKind{"screen", "screen", {}, kUnicode, kXtermF1, kXtermF2, 0, true},
                      TerminalKind{"tmux_256_colours", "tmux-256color", {}, kUnicode, kXtermF1, kXtermF2, 8, false}),
    name_of);

INSTANTIATE_TEST_SUITE_P(
    WithoutUtf8, TerminalKinds,
    ::testing::Values(
        TerminalKind{"xterm", "xterm", kAsciiLocale, kLineDrawing, kXtermF1, kXtermF2, 0, true},
        TerminalKind{"xterm_posix", "xterm-256color", kPosixLocale, kLineDrawing, kXtermF1, kXtermF2, 8, false},
        TerminalKind{"screen", "screen", kAsciiLocale, with_acsc_arrows(kLineDrawing), kXtermF1, kXtermF2, 0, true},
        TerminalKind{"linux_console", "linux", kPosixLocale, with_acsc_arrows(kLineDrawing), kConsoleF1, kConsoleF2, 0,
                     true},
        TerminalKind{"no_line_drawing", "kx-noacs", kAsciiLocale, kAscii, kXtermF1, kXtermF2, 0, true}),
    name_of);

// Terminals the program cannot draw on: a message, status 2, and nothing
// else on the terminal or on disk.
struct Refusal {
  const char* name;
  std::string term;
  std::string message;
};

std::string refusal_name(const ::testing::TestParamInfo<Refusal>& info) { return info.param.name; }

class RefusedTerminals : public ::testing::TestWithParam<Refusal> {};

TEST_P(RefusedTerminals, AreToldOnStandardErrorAndLeftUntouched) {
  TempDir terminfo;
  TempDir dir;
  PtySession session({.arguments = {"/S"},
                      .working_directory = dir.path(),
                      .term = GetParam().term,
                      .environment = with_test_terminfo(terminfo, {})});
  EXPECT_EQ(session.wait_for_exit(), 2);
  // Standard error is the terminal here: the message is all that reached it.
  EXPECT_EQ(session.output_log(), "korvanix: " + GetParam().message + "\r\n");
  EXPECT_TRUE(same_modes(session.modes_at_start(), session.current_modes()));
  EXPECT_FALSE(dir.exists("KORVANIX.IFO"));
  EXPECT_FALSE(dir.exists("KORVANIX.JNL"));
}

INSTANTIATE_TEST_SUITE_P(Terminfo, RefusedTerminals,
                         ::testing::Values(Refusal{"dumb", "dumb",
                                                   "this terminal (TERM=dumb) cannot address the cursor"},
                                           Refusal{"no_cursor_addressing", "kx-nocup",
                                                   "this terminal (TERM=kx-nocup) cannot address the cursor"},
                                           Refusal{"unknown", "no-such-terminal",
                                                   "unknown terminal type TERM=no-such-terminal (no terminfo entry)"},
                                           Refusal{"unset", "", "TERM is not set; it names the terminal type"}),
                         refusal_name);

}  // namespace
}  // namespace korvanix::testing
