// Signals and job control on the real program: ending signals at the menu
// and the form, and while an application runs; stops from outside and from
// the keyboard inside an application; a resize; a broken pipe; what the
// started application inherits; core dumps off.

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <csignal>
#include <memory>
#include <string>

#include "e2e/password_prompt.h"
#include "e2e/process_probe.h"
#include "e2e/pty_session.h"
#include "store/scrambler.h"
#include "support/temp_dir.h"

namespace korvanix::testing {
namespace {

using ::testing::HasSubstr;

constexpr std::string_view kDriveHelp = "Enter the Drive that the program you are password protecting is on.";
const std::string kNotes = "line one\r\nline two\r\n";

// Lets the tests put down a file and a store as an earlier run would have left them, without going
// through the form.
std::string scrambled(std::string plain, const std::string& password) {
  scramble_image(plain, password);
  return plain;
}

// Chooses how the program is started: the form needs the /S argument, the menu none.
enum class Screen { menu, form };

// Each test calls start() first, since the helpers read the session and the store text that it
// sets. The later checks compare the files on disk with what start() wrote.
class Signals : public ::testing::Test {
 protected:
  PtySession& start(Screen screen, const std::string& run_spec = "true", bool job_control = false) {
    dir_.write("NOTES.TXT", scrambled(kNotes, "pw"));
    // The run line goes between the quotes as it stands, with no escaping, so it should not
    // contain a double quote itself.
    store_ = scrambled("\"boss\"\r\n\"C:\",\"\",\"" + run_spec + "\",\"NOTES.TXT\",\"Notes\",\"pw\"\r\n", "boss");
    dir_.write("KORVANIX.IFO", store_);
    session_ = std::make_unique<PtySession>(
        PtyOptions{.arguments = screen == Screen::form ? std::vector<std::string>{"/S"} : std::vector<std::string>{},
                   .working_directory = dir_.path(),
                   .environment = {{"KORVANIX_DRIVES", "C=" + dir_.path()}},
                   .job_control = job_control});
    // The checks here are not fatal ones, because those can only be used in functions that return
    // void. After a failure the test goes on with the session it gets.
    EXPECT_TRUE(wait_for_password_prompt(*session_)) << session_->screen_text();
    session_->send("boss\r");
    EXPECT_TRUE(session_->wait_until([&] { return screen == Screen::form ? form_shown() : menu_shown(); }))
        << session_->screen_text();
    return *session_;
  }

  // Three places together stand for a whole menu: the highlight on the title, the backdrop in the
  // last columns of row 23, and a row 25 with no help text left on it.
  [[nodiscard]] bool menu_shown() const {
    return session_->text_at(7, 28, 22) == "►Notes               ◄" && session_->text_at(23, 78, 3) == "░░░" &&
           session_->row_text(25).find_first_not_of(' ') == std::string::npos;
  }
  [[nodiscard]] bool form_shown() const {
    return session_->text_at(25, 8, static_cast<int>(kDriveHelp.size())) == kDriveHelp;
  }

  // The menu drawn in full since the output logged up to `mark`.
  [[nodiscard]] bool menu_redrawn_since(std::size_t mark) const {
    // The screen alone cannot tell a new menu from the old one, which looks the same. The title
    // has to appear in the log after the mark as well, so take the mark before the step that
    // causes the redraw.
    return session_->output_log().find("Applications  MENU", mark) != std::string::npos && menu_shown();
  }

  // Back in the menu from an application.
  [[nodiscard]] bool back_from_launch(std::size_t mark) const {
    // Needs a mark taken before Enter is sent. The loading message proves that a launch took
    // place, and the redraw that it is over.
    return session_->output_log().find("Loading", mark) != std::string::npos && menu_redrawn_since(mark);
  }

  // Waits for the modes' ends to be read: a stopped program wrote them before it stopped.
  void expect_terminal_given_back() const {
    const auto modes_left_off = [&] {
      for (const char* mode : {"1000", "1002", "1003", "1006"}) {
        // The sequences end in h to switch a mode on and in l to switch it off. A mode that was
        // never switched on also counts as left off.
        const std::string prefix = std::string("\x1b[?") + mode;
        if (!session_->mode_left_off(prefix + "h", prefix + "l")) return false;
      }
      // The cursor works the other way round: l hides it and h shows it, so hiding takes the place
      // of switching on.
      return session_->mode_left_off("\x1b[?25l", "\x1b[?25h");
    };
    EXPECT_TRUE(session_->wait_until(modes_left_off)) << "mouse reporting left on or the cursor hidden";
    // Checked after the wait, when the last sequences have been read, and without waiting itself.
    EXPECT_TRUE(same_modes(session_->modes_at_start(), session_->current_modes()));
  }

  // The store has to be the same byte for byte, and the file scrambled, whether or not an
  // application had it plain in between.
  void expect_store_and_file_as_they_were() const {
    EXPECT_EQ(dir_.read("KORVANIX.IFO"), store_);
    EXPECT_EQ(dir_.read("NOTES.TXT"), scrambled(kNotes, "pw"));
  }

  // Works only with run lines that write their shell's $$ to APP.PID, and only once READY is on
  // the screen, because the number is written before it. With no digits to read, stol throws.
  [[nodiscard]] pid_t application() const { return static_cast<pid_t>(std::stol(dir_.read("APP.PID"))); }

  // Declared before the session, so it is destroyed after it and the directory outlives the
  // program that runs in it.
  TempDir dir_;
  std::string store_;
  std::unique_ptr<PtySession> session_;
};

struct Ending {
  int signal;
  Screen screen;
};

class EndingSignals : public Signals, public ::testing::WithParamInterface<Ending> {};

TEST_P(EndingSignals, EndTheProgramWithTheTerminalGivenBackAndNothingChanged) {
  PtySession& session = start(GetParam().screen);
  ASSERT_EQ(::kill(session.pid(), GetParam().signal), 0);
  // SIGTERM is 15 on Linux, so the expected status is 143. A timeout gives nullopt and fails as
  // well.
  EXPECT_EQ(session.wait_for_exit(), 128 + GetParam().signal) << session.screen_text();
  expect_terminal_given_back();
  expect_store_and_file_as_they_were();
}

INSTANTIATE_TEST_SUITE_P(MenuAndForm, EndingSignals,
                         ::testing::Values(Ending{SIGTERM, Screen::menu}, Ending{SIGHUP, Screen::menu},
                                           Ending{SIGINT, Screen::menu}, Ending{SIGQUIT, Screen::menu},
                                           Ending{SIGTERM, Screen::form}, Ending{SIGHUP, Screen::form},
                                           Ending{SIGINT, Screen::form}, Ending{SIGQUIT, Screen::form}),
                         [](const auto& ending_info) {
                           // Gives names such as TERMAtTheMenu. Each signal and screen pair occurs
                           // once, which keeps the names unique as the test library demands.
                           return std::string(sigabbrev_np(ending_info.param.signal)) +
                                  (ending_info.param.screen == Screen::menu ? "AtTheMenu" : "AtTheForm");
                         });

struct WhileRunning {
  int signal;
  bool to_the_group;  // as a closed terminal sends it, to the application too
};

class SignalsWhileAnApplicationRuns : public Signals, public ::testing::WithParamInterface<WhileRunning> {};

TEST_P(SignalsWhileAnApplicationRuns, TheLaunchFinishesAndTheFileIsScrambledAgain) {
  // The read keeps the application running until the test sends a return or the signal ends it.
  PtySession& session = start(Screen::menu, "echo RUNNING; read x");
  session.send(keys::kEnter);
  ASSERT_TRUE(session.wait_for_screen_text("RUNNING")) << session.screen_text();
  // The file is plain while the application runs, so a launcher that ended at once would leave it
  // that way.
  EXPECT_EQ(dir_.read("NOTES.TXT"), kNotes);
  // A negative number makes kill address the process group with that id, so this relies on the
  // program leading its own group.
  const pid_t target = GetParam().to_the_group ? -session.pid() : session.pid();
  ASSERT_EQ(::kill(target, GetParam().signal), 0);
  // Sent to the launcher alone, the signal waits for the application's end.
  if (!GetParam().to_the_group) session.send("\r");
  // The status tells of the signal even when the application ended normally on the return: with
  // SIGHUP, which is 1, it is 129.
  EXPECT_EQ(session.wait_for_exit(), 128 + GetParam().signal) << session.screen_text();
  expect_terminal_given_back();
  // Exit and scrambling are checked in this order because the file has to be done by the time the
  // program is gone.
  expect_store_and_file_as_they_were();
}

INSTANTIATE_TEST_SUITE_P(HangupAndTerm, SignalsWhileAnApplicationRuns,
                         ::testing::Values(WhileRunning{SIGHUP, false}, WhileRunning{SIGHUP, true},
                                           WhileRunning{SIGTERM, false}, WhileRunning{SIGTERM, true}),
                         [](const auto& running_info) {
                           return std::string(sigabbrev_np(running_info.param.signal)) +
                                  (running_info.param.to_the_group ? "ToTheGroup" : "ToTheLauncher");
                         });

TEST_F(Signals, AStopFromOutsideGivesTheTerminalBackAndAContinueRedrawsTheMenu) {
  PtySession& session = start(Screen::menu);
  // Unlike SIGSTOP, SIGTSTP can be caught, which gives the program the chance to restore the
  // terminal before it stops.
  ASSERT_EQ(::kill(session.pid(), SIGTSTP), 0);
  ASSERT_TRUE(eventually(session, [&] { return process_state(session.pid()) == 'T'; }));
  expect_terminal_given_back();

  // Taken while the program is stopped and its closing sequences have been read, so what the log
  // gains from here on belongs to the continue.
  const std::size_t mark = session.output_log().size();
  ASSERT_EQ(::kill(session.pid(), SIGCONT), 0);
  ASSERT_TRUE(session.wait_until([&] { return menu_redrawn_since(mark); })) << session.screen_text();
  // The opposite of the check after the stop: the menu needs its own terminal modes again, so they
  // must differ from those at the start.
  EXPECT_FALSE(same_modes(session.modes_at_start(), session.current_modes())) << "raw modes not taken again";
  EXPECT_THAT(session.output_log().substr(mark), HasSubstr("\x1b[?1000h")) << "mouse reporting not taken again";

  session.send(keys::kEsc);
  EXPECT_EQ(session.wait_for_exit(), 0) << session.screen_text();
  expect_terminal_given_back();
}

// A stop that only the application gets, from outside.
TEST_F(Signals, AStoppedApplicationStopsTheLauncherTooAndAContinueBringsBothBack) {
  // The first read is where the application gets stopped. The second holds BACK on the screen
  // until the test has seen it, before the menu is drawn over it.
  PtySession& session = start(Screen::menu, "echo $$ > APP.PID; echo READY; read x; echo BACK; read y");
  const std::size_t mark = session.output_log().size();
  session.send(keys::kEnter);
  ASSERT_TRUE(session.wait_for_screen_text("READY")) << session.screen_text();
  const pid_t shell = application();

  // SIGSTOP cannot be caught and goes to the shell alone, so the launcher has to notice the stop
  // and follow by itself.
  ASSERT_EQ(::kill(shell, SIGSTOP), 0);
  ASSERT_TRUE(eventually(session, [&] { return process_state(shell) == 'T' && process_state(session.pid()) == 'T'; }))
      << "application " << process_state(shell) << ", launcher " << process_state(session.pid());

  // Only the launcher is continued here. The shell can leave the stopped state only if the
  // launcher passes the continue on.
  ASSERT_EQ(::kill(session.pid(), SIGCONT), 0);
  ASSERT_TRUE(eventually(session, [&] { return process_state(shell) != 'T' && process_state(session.pid()) != 'T'; }))
      << "application " << process_state(shell) << ", launcher " << process_state(session.pid());
  // Ends the first read, which shows that the application can read from the terminal again.
  session.send("go\r");
  ASSERT_TRUE(session.wait_for_screen_text("BACK")) << session.screen_text();
  session.send("\r");
  ASSERT_TRUE(session.wait_until([&] { return back_from_launch(mark); })) << session.screen_text();
  expect_store_and_file_as_they_were();
  session.send(keys::kEsc);
  EXPECT_EQ(session.wait_for_exit(), 0) << session.screen_text();
}

// As a user meets it: the program started by a shell with job control,
// Ctrl+Z typed into the application, then `fg`.
TEST_F(Signals, CtrlZInAnApplicationSuspendsItWithTheLauncherAndFgBringsBothBack) {
  // The run line echoes what it reads, so the text typed after the continue can be followed into
  // the application.
  PtySession& session = start(Screen::menu, "echo $$ > APP.PID; echo READY; read x; echo BACK $x; read y", true);
  const std::size_t mark = session.output_log().size();
  session.send(keys::kEnter);
  ASSERT_TRUE(session.wait_for_screen_text("READY")) << session.screen_text();
  const pid_t shell = application();

  // The byte of Ctrl+Z. The terminal turns it into SIGTSTP for the foreground group only while its
  // signal keys are on, so this also needs the application to run without the menu's raw modes.
  session.send("\x1a");
  ASSERT_TRUE(session.wait_for_stop()) << "launcher " << process_state(session.pid());
  // Read once with no wait, so the application has to be stopped by the time the launcher is.
  EXPECT_EQ(process_state(shell), 'T');
  EXPECT_EQ(dir_.read("NOTES.TXT"), kNotes) << "a stopped application still has its file plain";

  // Comes before the typing, because the session's leader holds the terminal while the job is
  // stopped.
  session.resume_in_foreground();
  session.send("again\r");
  ASSERT_TRUE(session.wait_for_screen_text("BACK again")) << session.screen_text();
  session.send("\r");
  ASSERT_TRUE(session.wait_until([&] { return back_from_launch(mark); })) << session.screen_text();
  expect_store_and_file_as_they_were();
  session.send(keys::kEsc);
  EXPECT_EQ(session.wait_for_exit(), 0) << session.screen_text();
  expect_terminal_given_back();
}

TEST_F(Signals, AResizeRedrawsTheMenu) {
  PtySession& session = start(Screen::menu);
  // Needed because the menu is already on the screen: without the mark the wait could succeed
  // before the program has reacted.
  const std::size_t mark = session.output_log().size();
  // Larger in both directions, while menu_shown still looks at the same cells, so the menu has to
  // stay in its place at the top left.
  session.resize(30, 100);
  ASSERT_TRUE(session.wait_until([&] { return menu_redrawn_since(mark); })) << session.screen_text();
  session.send(keys::kEsc);
  EXPECT_EQ(session.wait_for_exit(), 0) << session.screen_text();
}

TEST_F(Signals, ABrokenPipeDoesNotEndTheProgram) {
  PtySession& session = start(Screen::menu);
  // The default action of SIGPIPE ends a process, which would show as 141 (128 + 13) instead of
  // the 0 that Esc brings.
  ASSERT_EQ(::kill(session.pid(), SIGPIPE), 0);
  session.send(keys::kEsc);
  EXPECT_EQ(session.wait_for_exit(), 0) << session.screen_text();
}

TEST_F(Signals, TheApplicationStartsWithNoSignalIgnoredOrBlocked) {
  // Blocked and ignored signals pass through fork and exec, while handlers do not. What grep reads
  // about itself is therefore what the shell was given by the launcher.
  PtySession& session = start(Screen::menu, "grep -E 'SigBlk|SigIgn' /proc/self/status > SIG.TXT");
  const std::size_t mark = session.output_log().size();
  session.send(keys::kEnter);
  ASSERT_TRUE(session.wait_until([&] { return back_from_launch(mark); })) << session.screen_text();
  // Each mask has one bit per signal, 64 in 16 hex digits, so a single signal left ignored or
  // blocked changes the text. The menu is back by now, so the file is complete.
  EXPECT_EQ(dir_.read("SIG.TXT"), "SigBlk:\t0000000000000000\nSigIgn:\t0000000000000000\n");
  session.send(keys::kEsc);
  EXPECT_EQ(session.wait_for_exit(), 0) << session.screen_text();
}

TEST_F(Signals, CoreDumpsAreOff) {
  PtySession& session = start(Screen::menu);
  // The two zeros are the soft and the hard limit. The pattern allows any number of spaces, since
  // the table is padded into columns.
  EXPECT_THAT(proc_text(session.pid(), "limits"), ::testing::ContainsRegex("Max core file size +0 +0 +bytes"));
  session.send(keys::kEsc);
  EXPECT_EQ(session.wait_for_exit(), 0) << session.screen_text();
}

}  // namespace
}  // namespace korvanix::testing
