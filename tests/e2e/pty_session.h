#pragma once

#include <sys/types.h>
#include <termios.h>
#include <vterm.h>

#include <chrono>
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace korvanix::testing {

// The real program in a pseudo-terminal, its output shown on a libvterm
// screen, for tests that drive it like a user.
//
//   PtySession session({.arguments = {"/S"}, .working_directory = dir.path()});
//   ASSERT_TRUE(session.wait_for_text(21, 17, "Enter Password"));
//   session.send("secret\r");
//   session.send(keys::kF1);
//   auto status = session.wait_for_exit();
//
// Rows and columns are counted from 1, as on the program's own screen.
// Every wait pumps the program's output until its condition holds, and
// gives up (returning false or nullopt) only after the timeout, which is a
// guard against a hung program and never a pause. After the program has
// ended, the screen, the byte log and the terminal's modes stay readable.

struct PtyOptions {
  std::vector<std::string> arguments{};
  std::string working_directory = ".";
  int rows = 25;
  int columns = 80;
  std::string term = "xterm-256color";
  // Set after TERM, LANG and LC_ALL (C.UTF-8), so they may override those.
  std::vector<std::pair<std::string, std::string>> environment{};
  // Standard output goes to a pipe instead of the terminal.
  bool stdout_to_pipe = false;
  // The program to start; the built korvanix unless given.
  std::string program{};
  // Started as a shell with job control starts a job: in a process group of
  // its own, in the foreground. When it stops, the session's leader takes
  // the terminal back, as the shell does, until resume_in_foreground().
  bool job_control = false;
};

// Bytes of the keys as xterm sends them; other terminals' forms are sent raw.
namespace keys {
inline constexpr std::string_view kEnter = "\r";
inline constexpr std::string_view kEsc = "\x1b";
inline constexpr std::string_view kTab = "\t";
inline constexpr std::string_view kBackspace = "\x7f";
inline constexpr std::string_view kUp = "\x1b[A";
inline constexpr std::string_view kDown = "\x1b[B";
inline constexpr std::string_view kRight = "\x1b[C";
inline constexpr std::string_view kLeft = "\x1b[D";
inline constexpr std::string_view kHome = "\x1b[H";
inline constexpr std::string_view kEnd = "\x1b[F";
inline constexpr std::string_view kInsert = "\x1b[2~";
inline constexpr std::string_view kDelete = "\x1b[3~";
inline constexpr std::string_view kPageUp = "\x1b[5~";
inline constexpr std::string_view kPageDown = "\x1b[6~";
inline constexpr std::string_view kShiftTab = "\x1b[Z";
inline constexpr std::string_view kF1 = "\x1bOP";
inline constexpr std::string_view kF2 = "\x1bOQ";
inline constexpr std::string_view kF3 = "\x1bOR";
inline constexpr std::string_view kF4 = "\x1bOS";
// F1 to F12 by number.
std::string_view function_key(int number);
}  // namespace keys

enum class MouseButton { left = 0, middle = 1, right = 2 };

// One cell of the terminal screen.
struct TerminalCell {
  char32_t character = U' ';
  // Palette index, or -1 for the terminal's default colour (-2 for a direct RGB colour).
  int foreground = -1;
  int background = -1;
  bool bold = false;
  bool reverse = false;
};

class PtySession {
 public:
  static constexpr std::chrono::milliseconds kGuard{10000};

  explicit PtySession(PtyOptions options);
  ~PtySession();
  PtySession(const PtySession&) = delete;
  PtySession& operator=(const PtySession&) = delete;

  void send(std::string_view bytes);
  // An SGR (1006) mouse report for the cell, written raw.
  void send_mouse_sgr(int row, int column, bool press, MouseButton button = MouseButton::left);
  void send_mouse_motion(int row, int column, std::optional<MouseButton> held = std::nullopt);
  // Changes the terminal's size; the program gets SIGWINCH.
  void resize(int rows, int columns);

  bool wait_until(const std::function<bool()>& condition, std::chrono::milliseconds timeout = kGuard);
  bool wait_for_text(int row, int column, std::string_view text, std::chrono::milliseconds timeout = kGuard);
  bool wait_for_screen_text(std::string_view text, std::chrono::milliseconds timeout = kGuard);
  // The exit status (128 + the signal for a killed program), nullopt on timeout.
  std::optional<int> wait_for_exit(std::chrono::milliseconds timeout = kGuard);
  [[nodiscard]] bool exited() const { return exit_status_.has_value(); }
  // The started program's process id, for readings from /proc.
  [[nodiscard]] pid_t pid() const { return job_ > 0 ? job_ : child_; }
  // With job control: waits until the program has stopped, and continues
  // it in the foreground, as `fg` does.
  bool wait_for_stop(std::chrono::milliseconds timeout = kGuard);
  void resume_in_foreground();

  // The screen, UTF-8: a whole row, a run of cells, or all rows joined by newlines.
  [[nodiscard]] std::string row_text(int row) const;
  [[nodiscard]] std::string text_at(int row, int column, int length) const;
  [[nodiscard]] std::string screen_text() const;
  [[nodiscard]] TerminalCell cell(int row, int column) const;
  [[nodiscard]] std::pair<int, int> cursor() const;  // row, column
  [[nodiscard]] bool cursor_visible() const { return cursor_visible_; }
  [[nodiscard]] int rows() const { return rows_; }
  [[nodiscard]] int columns() const { return columns_; }

  // Every byte the program wrote to the terminal, and to the pipe when
  // standard output is one.
  [[nodiscard]] const std::string& output_log() const { return output_; }
  [[nodiscard]] const std::string& piped_stdout() const { return piped_stdout_; }
  // Whether `off` was written after the last `on` (true when `on` never was).
  [[nodiscard]] bool mode_left_off(std::string_view on, std::string_view off) const;
  // The terminal's modes before the program started, and now.
  [[nodiscard]] const termios& modes_at_start() const { return modes_at_start_; }
  [[nodiscard]] termios current_modes() const;

 private:
  void start(const PtyOptions& options);
  // Reads what the program wrote, waiting at most `wait_ms` for the first bytes.
  void pump(int wait_ms);
  void absorb(int fd, std::string& log, bool to_screen);
  void reap();
  static void write_reply(const char* bytes, std::size_t length, void* user);
  static int property_changed(VTermProp property, VTermValue* value, void* user);

  int rows_;
  int columns_;
  int master_ = -1;
  int slave_ = -1;
  int stdout_pipe_ = -1;
  int exit_watch_ = -1;
  // With job control: what the leader reports (the job's pid, then a byte
  // for each stop) and the pipe that tells it to continue the job.
  int job_events_ = -1;
  int job_control_ = -1;
  pid_t child_ = -1;
  pid_t job_ = -1;
  bool job_stopped_ = false;
  std::optional<int> exit_status_;
  termios modes_at_start_{};
  VTerm* vterm_ = nullptr;
  VTermScreen* screen_ = nullptr;
  bool cursor_visible_ = true;
  std::string output_;
  std::string piped_stdout_;
};

// Whether two sets of terminal modes are the same in every flag and control character.
bool same_modes(const termios& a, const termios& b);

// A run of the program with no terminal at all: standard input from
// /dev/null, standard output and error to pipes.
struct CapturedRun {
  int status = -1;
  std::string standard_output;
  std::string standard_error;
};
CapturedRun run_without_terminal(const std::vector<std::string>& arguments, const std::string& working_directory,
                                 std::chrono::milliseconds timeout = PtySession::kGuard);

}  // namespace korvanix::testing
