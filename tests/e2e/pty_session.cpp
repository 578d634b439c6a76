/*
 * Runs a program on a pseudo-terminal and feeds what it writes to a libvterm screen, so that tests
 * can send keys and read back cells, text and modes. The constructor prepares the emulator before
 * it forks the program. Nothing runs in the background: output, stop reports and the program's end
 * are noticed only while a wait function pumps, so a reader sees the state of the last pump. Once
 * the exit status is set, the remaining output has been drained and waiting stops. With job
 * control, a leader process stands between the session and the program and talks to the session
 * over two pipes.
 */
#include "e2e/pty_session.h"

#include <fcntl.h>
#include <poll.h>
#include <pty.h>
#include <signal.h>
#include <sys/ioctl.h>
#include <sys/syscall.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <array>
#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <stdexcept>

#ifndef KORVANIX_BINARY
#error "KORVANIX_BINARY must name the program under test"
#endif

namespace korvanix::testing {

namespace keys {
// Numbers start at 1. F1 to F4 use the short ESC O form and the rest the numbered form, whose
// numbers skip 16 and 22, so function_key(6) gives ESC [17~.
std::string_view function_key(int number) {
  static constexpr std::array<std::string_view, 12> kKeys = {"\x1bOP",   "\x1bOQ",   "\x1bOR",   "\x1bOS",
                                                             "\x1b[15~", "\x1b[17~", "\x1b[18~", "\x1b[19~",
                                                             "\x1b[20~", "\x1b[21~", "\x1b[23~", "\x1b[24~"};
  if (number < 1 || number > 12) throw std::out_of_range("no such function key");
  return kKeys[static_cast<std::size_t>(number - 1)];
}
}  // namespace keys

namespace {

using Clock = std::chrono::steady_clock;

// Written to the terminal by the harness itself once the program has ended:
// everything the program wrote comes before it, so reading up to it drains
// the terminal without guessing how long the kernel takes to pass bytes on.
constexpr std::string_view kDrainMarker = "<<pty-session-drained>>";

// Reads errno, so it has to be called straight after the call that failed, before anything else
// can change it.
[[noreturn]] void fail(const std::string& what) { throw std::runtime_error(what + ": " + std::strerror(errno)); }

// The result goes to poll, where a negative timeout would mean waiting forever, so a deadline that
// has passed gives 0. Less than a full millisecond left also rounds down to 0.
int remaining_ms(Clock::time_point deadline) {
  const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(deadline - Clock::now()).count();
  return static_cast<int>(std::clamp<long long>(left, 0, 60000));
}

// Writes one to four bytes, six bits to each continuation byte. The frame character U+2551 takes
// the three-byte branch: 0xe0|2, 0x80|0x15 and 0x80|0x11 give e2 95 91.
void append_utf8(std::string& out, char32_t c) {
  const auto code = static_cast<std::uint32_t>(c);
  if (code < 0x80) {
    out += static_cast<char>(code);
  } else if (code < 0x800) {
    out += static_cast<char>(0xc0U | (code >> 6U));
    out += static_cast<char>(0x80U | (code & 0x3fU));
  } else if (code < 0x10000) {
    out += static_cast<char>(0xe0U | (code >> 12U));
    out += static_cast<char>(0x80U | ((code >> 6U) & 0x3fU));
    out += static_cast<char>(0x80U | (code & 0x3fU));
  } else {
    out += static_cast<char>(0xf0U | (code >> 18U));
    out += static_cast<char>(0x80U | ((code >> 12U) & 0x3fU));
    out += static_cast<char>(0x80U | ((code >> 6U) & 0x3fU));
    out += static_cast<char>(0x80U | (code & 0x3fU));
  }
}

// Returns the palette number, -1 for the terminal's default colour and -2 for a direct RGB colour.
// The default is tested first because it is a flag that a colour carries beside its indexed or RGB
// form.
int palette_index(const VTermColor& colour, bool foreground) {
  if (foreground ? VTERM_COLOR_IS_DEFAULT_FG(&colour) : VTERM_COLOR_IS_DEFAULT_BG(&colour)) return -1;
  if (VTERM_COLOR_IS_INDEXED(&colour)) return colour.indexed.idx;
  return -2;
}

// The variables every started program gets: a small, known environment.
std::vector<std::string> environment_for(const std::string& term,
                                         const std::vector<std::pair<std::string, std::string>>& extra) {
  std::vector<std::pair<std::string, std::string>> variables;
  // A variable that is not set here is left out rather than passed on empty.
  for (const char* inherited : {"PATH", "HOME", "ASAN_OPTIONS", "UBSAN_OPTIONS", "LSAN_OPTIONS"}) {
    if (const char* value = std::getenv(inherited)) variables.emplace_back(inherited, value);
  }
  variables.emplace_back("TERM", term);
  variables.emplace_back("LANG", "C.UTF-8");
  variables.emplace_back("LC_ALL", "C.UTF-8");
  for (const auto& [name, value] : extra) {
    // An extra variable replaces the one of the same name, so the program never finds a name
    // twice; among equal names in extra the last one wins.
    std::erase_if(variables, [&name](const auto& variable) { return variable.first == name; });
    variables.emplace_back(name, value);
  }
  std::vector<std::string> entries;
  for (const auto& [name, value] : variables) entries.push_back(name + "=" + value);
  return entries;
}

// Argument and environment arrays built before fork, so that the child
// only calls what is safe between fork and exec.
struct ExecImage {
  std::vector<std::string> argument_strings;
  std::vector<std::string> environment_strings;
  // These pointers refer to the characters of the two string vectors above, so those must not
  // change once the constructor is done, and a copy of the struct would still point into the
  // original.
  std::vector<char*> argv;
  std::vector<char*> envp;

  ExecImage(const std::string& program, const std::vector<std::string>& arguments, std::vector<std::string> environment)
      : environment_strings(std::move(environment)) {
    argument_strings.push_back(program);
    argument_strings.insert(argument_strings.end(), arguments.begin(), arguments.end());
    // Pointers are taken only after the last string is in, since a growing vector moves its
    // strings. The closing nullptr is the end mark that execve looks for.
    for (auto& a : argument_strings) argv.push_back(a.data());
    argv.push_back(nullptr);
    for (auto& e : environment_strings) envp.push_back(e.data());
    envp.push_back(nullptr);
  }
};

// A relative program path is resolved after the chdir, from the new directory. A failure shows up
// as exit status 126 for the directory or 127 for the program; _exit skips the exit handlers and
// buffers copied from the parent.
[[noreturn]] void exec_child(const ExecImage& image, const std::string& directory) {
  if (::chdir(directory.c_str()) != 0) ::_exit(126);
  ::execve(image.argv[0], image.argv.data(), image.envp.data());
  ::_exit(127);
}

// Expects the status of a process that has ended, not stopped. An exit code passes through as it
// is; a death by SIGKILL, signal 9, becomes 137.
int decode_status(int status) { return WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status); }

// What a job-control shell does for one foreground job, with only calls that
// are safe after fork: the job gets its own process group and the terminal;
// a stop is reported and the terminal taken back until told to go on; the
// job's end becomes the leader's own.
[[noreturn]] void lead_job(const ExecImage& image, const std::string& directory, int events, int resume) {
  const pid_t job = ::fork();
  if (job < 0) ::_exit(125);
  if (job == 0) {
    // Both sides set the group and the foreground, so neither waits for the other.
    ::setpgid(0, 0);
    // tcsetpgrp from a background group raises SIGTTOU, which would stop the child here; while the
    // signal is blocked the call goes through. It is unblocked again because the signal mask
    // survives exec.
    sigset_t ttou;
    sigemptyset(&ttou);
    sigaddset(&ttou, SIGTTOU);
    ::sigprocmask(SIG_BLOCK, &ttou, nullptr);
    ::tcsetpgrp(STDIN_FILENO, ::getpid());
    ::sigprocmask(SIG_UNBLOCK, &ttou, nullptr);
    exec_child(image, directory);
  }
  ::setpgid(job, job);
  ::signal(SIGTTOU, SIG_IGN);  // the leader hands the terminal over from the background
  ::tcsetpgrp(STDIN_FILENO, job);
  // The job's pid is the first message on this pipe, and start() waits for it; everything after it
  // is a single byte for each stop.
  if (::write(events, &job, sizeof job) != sizeof job) ::_exit(125);
  for (;;) {
    int status = 0;
    // WUNTRACED makes waitpid return for a stop as well as for the end.
    if (::waitpid(job, &status, WUNTRACED) < 0) {
      if (errno == EINTR) continue;
      ::_exit(125);
    }
    if (!WIFSTOPPED(status)) ::_exit(decode_status(status));
    ::tcsetpgrp(STDIN_FILENO, ::getpgrp());
    const char stopped = 'T';
    char go_on = 0;
    // The leader blocks here until resume_in_foreground() sends a byte; if the session closes its
    // end, the read returns 0 and the leader exits. The terminal is handed back before SIGCONT, or
    // the job would wake in the background and could be stopped again on its first read.
    if (::write(events, &stopped, 1) != 1 || ::read(resume, &go_on, 1) != 1) ::_exit(125);
    ::tcsetpgrp(STDIN_FILENO, job);
    ::kill(-job, SIGCONT);
  }
}

// One write may take only part of the bytes, so the rest is offered again until nothing is left.
// An interrupted call is repeated; other errors throw.
void write_all(int fd, std::string_view bytes) {
  while (!bytes.empty()) {
    const ssize_t written = ::write(fd, bytes.data(), bytes.size());
    if (written < 0 && errno == EINTR) continue;
    if (written < 0) fail("write to the terminal");
    bytes.remove_prefix(static_cast<std::size_t>(written));
  }
}

// Reads what is there; false at end of file.
bool read_some(int fd, std::string& into) {
  std::array<char, 4096> buffer{};
  const ssize_t got = ::read(fd, buffer.data(), buffer.size());
  // True does not mean that bytes arrived: an interrupted or empty read leaves `into` as it was,
  // so callers compare its size. Errors other than these two count as end of file.
  if (got < 0 && (errno == EINTR || errno == EAGAIN)) return true;
  if (got <= 0) return false;
  into.append(buffer.data(), static_cast<std::size_t>(got));
  return true;
}

}  // namespace

PtySession::PtySession(PtyOptions options) : rows_(options.rows), columns_(options.columns) {
  vterm_ = vterm_new(rows_, columns_);
  vterm_set_utf8(vterm_, 1);
  vterm_output_set_callback(vterm_, &PtySession::write_reply, this);
  screen_ = vterm_obtain_screen(vterm_);
  // libvterm keeps the pointer to this table instead of copying it, hence static.
  static const VTermScreenCallbacks kCallbacks = {.damage = nullptr,
                                                  .moverect = nullptr,
                                                  .movecursor = nullptr,
                                                  .settermprop = &PtySession::property_changed,
                                                  .bell = nullptr,
                                                  .resize = nullptr,
                                                  .sb_pushline = nullptr,
                                                  .sb_popline = nullptr};
  vterm_screen_set_callbacks(screen_, &kCallbacks, this);
  vterm_screen_enable_altscreen(screen_, 1);
  vterm_screen_reset(screen_, 1);
  start(options);
}

PtySession::~PtySession() {
  // The job has its own process group, so killing the leader would not reach it. Once an exit
  // status is known the leader has been reaped and its pid may belong to another process, so no
  // signal is sent.
  if (job_ > 0 && !exit_status_) ::kill(-job_, SIGKILL);
  if (child_ > 0 && !exit_status_) {
    ::kill(child_, SIGKILL);
    int status = 0;
    ::waitpid(child_, &status, 0);
  }
  // Descriptors closed earlier were set to -1 by absorb() or pump(), which keeps them from being
  // closed twice.
  for (int fd : {master_, slave_, stdout_pipe_, exit_watch_, job_events_, job_control_}) {
    if (fd >= 0) ::close(fd);
  }
  vterm_free(vterm_);
}

void PtySession::start(const PtyOptions& options) {
  winsize size{};
  size.ws_row = static_cast<unsigned short>(rows_);
  size.ws_col = static_cast<unsigned short>(columns_);
  // Both ends are marked close-on-exec below; the copies that dup2 makes lack that flag, so the
  // program gets the terminal only as its standard streams. The non-blocking master lets
  // read_some() return when there is nothing to read.
  if (::openpty(&master_, &slave_, nullptr, nullptr, &size) != 0) fail("openpty");
  ::fcntl(master_, F_SETFD, FD_CLOEXEC);
  ::fcntl(slave_, F_SETFD, FD_CLOEXEC);
  ::fcntl(master_, F_SETFL, ::fcntl(master_, F_GETFL) | O_NONBLOCK);
  // Read before the fork, while the program cannot have changed the modes yet.
  if (::tcgetattr(slave_, &modes_at_start_) != 0) fail("tcgetattr");

  std::array<int, 2> pipe_ends{-1, -1};
  if (options.stdout_to_pipe && ::pipe2(pipe_ends.data(), O_CLOEXEC) != 0) fail("pipe2");

  const ExecImage image(options.program.empty() ? KORVANIX_BINARY : options.program, options.arguments,
                        environment_for(options.term, options.environment));
  std::array<int, 2> events{-1, -1};
  std::array<int, 2> resume{-1, -1};
  // `events` runs from the leader to the session and `resume` the other way. Close-on-exec keeps
  // both out of the job, so the end of `events` depends on the leader alone.
  if (options.job_control && (::pipe2(events.data(), O_CLOEXEC) != 0 || ::pipe2(resume.data(), O_CLOEXEC) != 0)) {
    fail("pipe2");
  }
  child_ = ::fork();
  if (child_ < 0) fail("fork");
  if (child_ == 0) {
    // The pseudo-terminal becomes the controlling terminal of a new session.
    ::setsid();
    ::ioctl(slave_, TIOCSCTTY, 0);
    ::dup2(slave_, STDIN_FILENO);
    ::dup2(options.stdout_to_pipe ? pipe_ends[1] : slave_, STDOUT_FILENO);
    ::dup2(slave_, STDERR_FILENO);
    // The leader drops the session's ends; with its own copy of the write end of `resume` open,
    // its read would never see the session go away.
    if (options.job_control) {
      ::close(events[0]);
      ::close(resume[1]);
      lead_job(image, options.working_directory, events[1], resume[0]);
    }
    exec_child(image, options.working_directory);
  }
  // The session's copy of the write end has to be closed, or pump() would never see end of file
  // when the leader ends.
  if (options.job_control) {
    ::close(events[1]);
    ::close(resume[0]);
    job_events_ = events[0];
    job_control_ = resume[1];
    // The pid is awaited while the pipe still blocks; only then is it made non-blocking for
    // pump().
    pollfd started{job_events_, POLLIN, 0};
    if (::poll(&started, 1, static_cast<int>(kGuard.count())) != 1 ||
        ::read(job_events_, &job_, sizeof job_) != sizeof job_) {
      fail("the job's leader did not start it");
    }
    ::fcntl(job_events_, F_SETFL, ::fcntl(job_events_, F_GETFL) | O_NONBLOCK);
  }
  // As long as the write end stayed open here, the pipe would not reach end of file after the
  // program's end.
  if (options.stdout_to_pipe) {
    ::close(pipe_ends[1]);
    stdout_pipe_ = pipe_ends[0];
  }
  // Without pidfd the end of the program is noticed by polling waitpid.
  exit_watch_ = static_cast<int>(::syscall(SYS_pidfd_open, child_, 0));
}

// Called by libvterm while it handles output, with its answers to terminal queries such as the
// cursor position; written to the master, they reach the program as input.
void PtySession::write_reply(const char* bytes, std::size_t length, void* user) {
  write_all(static_cast<PtySession*>(user)->master_, std::string_view(bytes, length));
}

int PtySession::property_changed(VTermProp property, VTermValue* value, void* user) {
  if (property == VTERM_PROP_CURSORVISIBLE) static_cast<PtySession*>(user)->cursor_visible_ = value->boolean != 0;
  return 1;
}

void PtySession::send(std::string_view bytes) { write_all(master_, bytes); }

// The sequence carries the column before the row, both counted from 1: row 7, column 35 ends in
// ;35;7M for a press and ;35;7m for a release.
void PtySession::send_mouse_sgr(int row, int column, bool press, MouseButton button) {
  send("\x1b[<" + std::to_string(static_cast<int>(button)) + ";" + std::to_string(column) + ";" + std::to_string(row) +
       (press ? "M" : "m"));
}

void PtySession::send_mouse_motion(int row, int column, std::optional<MouseButton> held) {
  // 32 marks motion and 3 stands for no button, so a move with nothing held sends 35.
  const int code = 32 + (held ? static_cast<int>(*held) : 3);
  send("\x1b[<" + std::to_string(code) + ";" + std::to_string(column) + ";" + std::to_string(row) + "M");
}

void PtySession::resize(int rows, int columns) {
  rows_ = rows;
  columns_ = columns;
  winsize size{};
  size.ws_row = static_cast<unsigned short>(rows);
  size.ws_col = static_cast<unsigned short>(columns);
  // The kernel tells the terminal's foreground process group of a changed size with SIGWINCH; the
  // emulator then takes the same size, so that the redrawn output fits it.
  if (::ioctl(master_, TIOCSWINSZ, &size) != 0) fail("TIOCSWINSZ");
  vterm_set_size(vterm_, rows, columns);
}

void PtySession::absorb(int fd, std::string& log, bool to_screen) {
  const std::size_t before = log.size();
  if (!read_some(fd, log)) {
    if (fd == stdout_pipe_) {
      ::close(stdout_pipe_);
      stdout_pipe_ = -1;
    }
    return;
  }
  // Only the bytes just added go to the emulator. A sequence or character split between two reads
  // is no problem, as libvterm keeps its state from one call to the next.
  if (to_screen && log.size() > before) vterm_input_write(vterm_, log.data() + before, log.size() - before);
}

// One round: wait for any source, take one read from each that is ready, then look for the
// program's end. The wait is at most 20 ms without a pidfd, since nothing would wake poll at the
// exit.
void PtySession::pump(int wait_ms) {
  std::array<pollfd, 4> watched{};
  nfds_t count = 0;
  watched[count++] = {master_, POLLIN, 0};
  if (stdout_pipe_ >= 0) watched[count++] = {stdout_pipe_, POLLIN, 0};
  if (job_events_ >= 0) watched[count++] = {job_events_, POLLIN, 0};
  if (exit_watch_ >= 0) watched[count++] = {exit_watch_, POLLIN, 0};
  const int timeout = exit_watch_ >= 0 ? wait_ms : std::min(wait_ms, 20);
  if (::poll(watched.data(), count, timeout) < 0) {
    if (errno == EINTR) return;
    fail("poll");
  }
  if ((watched[0].revents & POLLIN) != 0) absorb(master_, output_, true);
  for (nfds_t i = 1; i < count; ++i) {
    // Any event counts, not just POLLIN, because a pipe whose writer has gone may report only a
    // hangup, and the read is what finds the end of file.
    if (watched[i].revents == 0) continue;
    if (watched[i].fd == stdout_pipe_) absorb(stdout_pipe_, piped_stdout_, false);
    if (watched[i].fd == job_events_) {
      std::string reports;
      if (!read_some(job_events_, reports)) {
        ::close(job_events_);  // the leader has ended
        job_events_ = -1;
      }
      if (!reports.empty()) job_stopped_ = true;
    }
  }
  reap();
}

void PtySession::reap() {
  int status = 0;
  // Runs its course once: later calls return at the first test, which also keeps waitpid away from
  // a pid that has been reaped.
  if (exit_status_ || ::waitpid(child_, &status, WNOHANG) != child_) return;
  exit_status_ = decode_status(status);
  write_all(slave_, kDrainMarker);
  // Collected apart from output_ so that the marker can be cut off before the log or the screen
  // sees it.
  std::string rest;
  const auto deadline = Clock::now() + kGuard;
  while (rest.find(kDrainMarker) == std::string::npos && remaining_ms(deadline) > 0) {
    pollfd watched{master_, POLLIN, 0};
    if (::poll(&watched, 1, remaining_ms(deadline)) > 0) read_some(master_, rest);
  }
  // Without a marker, find gives npos and min turns that into the size, so nothing is erased. With
  // "bye" before the marker, the erase starts at 3 and leaves "bye".
  rest.erase(std::min(rest.find(kDrainMarker), rest.size()));
  output_ += rest;
  vterm_input_write(vterm_, rest.data(), rest.size());
  // Reads the piped output up to its end, where absorb() sets the descriptor to -1; the deadline
  // is shared with the drain above.
  while (stdout_pipe_ >= 0 && remaining_ms(deadline) > 0) {
    pollfd watched{stdout_pipe_, POLLIN, 0};
    if (::poll(&watched, 1, remaining_ms(deadline)) > 0) absorb(stdout_pipe_, piped_stdout_, false);
  }
}

namespace {
constexpr int kRecheckMs = 20;
}  // namespace

// The condition is checked before any output is read, so one that already holds returns at once
// without pumping. It is checked again at the deadline, and that last answer is returned.
bool PtySession::wait_until(const std::function<bool()>& condition, std::chrono::milliseconds timeout) {
  const auto deadline = Clock::now() + timeout;
  while (!condition()) {
    // Once the program has ended and its output is in, nothing can change.
    if (exit_status_ || remaining_ms(deadline) == 0) return condition();
    // The condition may watch files as well as the screen, so the wait for
    // output is cut short now and then to look again.
    pump(std::min(remaining_ms(deadline), kRecheckMs));
  }
  return true;
}

bool PtySession::wait_for_text(int row, int column, std::string_view text, std::chrono::milliseconds timeout) {
  // One cell per character, however many bytes its UTF-8 takes.
  const auto length = static_cast<int>(
      std::count_if(text.begin(), text.end(), [](char c) { return (static_cast<unsigned char>(c) & 0xc0U) != 0x80U; }));
  // text_at() stops at the right edge, so a text that would run past it never matches.
  return wait_until([&] { return text_at(row, column, length) == text; }, timeout);
}

bool PtySession::wait_for_screen_text(std::string_view text, std::chrono::milliseconds timeout) {
  return wait_until([&] { return screen_text().find(text) != std::string::npos; }, timeout);
}

// A stop seen during an earlier wait still counts, because the flag stays set until
// resume_in_foreground() clears it.
bool PtySession::wait_for_stop(std::chrono::milliseconds timeout) {
  return wait_until([this] { return job_stopped_; }, timeout);
}

void PtySession::resume_in_foreground() {
  if (job_control_ < 0) throw std::logic_error("the session was started without job control");
  job_stopped_ = false;
  // The leader waits for one byte and does not look at its value.
  write_all(job_control_, "C");
}

// Empty if the program is still running at the timeout; a program ended by a signal gives 128 plus
// its number.
std::optional<int> PtySession::wait_for_exit(std::chrono::milliseconds timeout) {
  wait_until([this] { return exit_status_.has_value(); }, timeout);
  return exit_status_;
}

TerminalCell PtySession::cell(int row, int column) const {
  VTermScreenCell raw{};
  // Rows and columns count from 1 here and from 0 in libvterm, so cell(1, 1) reads position 0, 0.
  vterm_screen_get_cell(screen_, VTermPos{row - 1, column - 1}, &raw);
  TerminalCell cell;
  // A cell never written holds 0 and reads as a space, which keeps columns aligned in text_at().
  // Combining characters after the first code point are dropped.
  cell.character = raw.chars[0] == 0 ? U' ' : static_cast<char32_t>(raw.chars[0]);
  cell.foreground = palette_index(raw.fg, true);
  cell.background = palette_index(raw.bg, false);
  cell.bold = raw.attrs.bold != 0;
  cell.reverse = raw.attrs.reverse != 0;
  return cell;
}

std::string PtySession::text_at(int row, int column, int length) const {
  std::string text;
  for (int c = column; c < column + length && c <= columns_; ++c) append_utf8(text, cell(row, c).character);
  return text;
}

std::string PtySession::row_text(int row) const { return text_at(row, 1, columns_); }

// Rows keep their trailing spaces and end in a newline, so a search for text without a newline
// cannot match across two rows.
std::string PtySession::screen_text() const {
  std::string text;
  for (int row = 1; row <= rows_; ++row) text += row_text(row) + "\n";
  return text;
}

std::pair<int, int> PtySession::cursor() const {
  VTermPos position{};
  vterm_state_get_cursorpos(vterm_obtain_state(vterm_), &position);
  return {position.row + 1, position.col + 1};
}

// Compares the last places of both sequences in the raw output. On, off, on gives false because
// the last `on` comes later; a mode never switched on counts as off.
bool PtySession::mode_left_off(std::string_view on, std::string_view off) const {
  const auto on_at = output_.rfind(on);
  if (on_at == std::string::npos) return true;
  const auto off_at = output_.rfind(off);
  return off_at != std::string::npos && off_at > on_at;
}

termios PtySession::current_modes() const {
  termios modes{};
  // The session holds its own slave descriptor, so the modes can still be read after the program
  // has ended.
  if (::tcgetattr(slave_, &modes) != 0) fail("tcgetattr");
  return modes;
}

// Covers the four flag words and the control characters; line speeds are not compared.
bool same_modes(const termios& a, const termios& b) {
  return a.c_iflag == b.c_iflag && a.c_oflag == b.c_oflag && a.c_cflag == b.c_cflag && a.c_lflag == b.c_lflag &&
         std::equal(std::begin(a.c_cc), std::end(a.c_cc), std::begin(b.c_cc));
}

CapturedRun run_without_terminal(const std::vector<std::string>& arguments, const std::string& working_directory,
                                 std::chrono::milliseconds timeout) {
  std::array<int, 2> out{-1, -1};
  std::array<int, 2> err{-1, -1};
  if (::pipe2(out.data(), O_CLOEXEC) != 0 || ::pipe2(err.data(), O_CLOEXEC) != 0) fail("pipe2");
  const ExecImage image(KORVANIX_BINARY, arguments, environment_for("xterm-256color", {}));
  const pid_t child = ::fork();
  if (child < 0) fail("fork");
  if (child == 0) {
    // A session of its own, so that no controlling terminal is inherited.
    ::setsid();
    const int null_input = ::open("/dev/null", O_RDONLY);
    ::dup2(null_input, STDIN_FILENO);
    ::dup2(out[1], STDOUT_FILENO);
    ::dup2(err[1], STDERR_FILENO);
    exec_child(image, working_directory);
  }
  ::close(out[1]);
  ::close(err[1]);
  CapturedRun run;
  std::array<pollfd, 2> watched{pollfd{out[0], POLLIN, 0}, pollfd{err[0], POLLIN, 0}};
  const auto deadline = Clock::now() + timeout;
  // Both pipes are read in one loop: reading them one after the other could leave the child
  // blocked on a full pipe that nobody empties.
  while ((watched[0].fd >= 0 || watched[1].fd >= 0) && remaining_ms(deadline) > 0) {
    if (::poll(watched.data(), watched.size(), remaining_ms(deadline)) <= 0) continue;
    for (std::size_t i = 0; i < watched.size(); ++i) {
      if (watched[i].fd < 0 || watched[i].revents == 0) continue;
      if (!read_some(watched[i].fd, i == 0 ? run.standard_output : run.standard_error)) {
        ::close(watched[i].fd);
        // poll skips entries with a negative descriptor, and the loop ends when both are -1.
        watched[i].fd = -1;
      }
    }
  }
  for (const auto& w : watched) {
    if (w.fd >= 0) ::close(w.fd);
  }
  int status = 0;
  // With time left, the wait blocks until the child ends. Past the deadline it only looks, and a
  // child still running is killed and reaped, which gives status 137.
  if (::waitpid(child, &status, remaining_ms(deadline) > 0 ? 0 : WNOHANG) != child) {
    ::kill(child, SIGKILL);
    ::waitpid(child, &status, 0);
  }
  run.status = decode_status(status);
  return run;
}

}  // namespace korvanix::testing
