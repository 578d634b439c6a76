/*
 * Runs a command as a child process on the real terminal and tells whether it could be started.
 * run() lends out the terminal and the keyboard's signals around start_and_wait(), which forks,
 * learns through a pipe whether exec worked, and waits for the child. The child's exit status is
 * not looked at, so a command that ran and failed still counts as ran.
 */
#include "platform/terminal/terminal_interpreter.h"

#include <fcntl.h>
#include <sys/wait.h>
#include <unistd.h>

#include <array>
#include <cerrno>
#include <csignal>
#include <utility>
#include <vector>

extern char** environ;

namespace korvanix {
namespace {

// Runs in the child between fork and exec: async-signal-safe calls only.
[[noreturn]] void become_interpreter(char* const* argv, int report_fd) {
  // Ignored signals and the blocked set both survive exec, so the child resets them before the new
  // program starts. The calls for SIGKILL and SIGSTOP merely fail.
  struct sigaction defaults {};
  defaults.sa_handler = SIG_DFL;
  sigemptyset(&defaults.sa_mask);
  for (int number = 1; number < NSIG; ++number) sigaction(number, &defaults, nullptr);
  sigset_t none;
  sigemptyset(&none);
  sigprocmask(SIG_SETMASK, &none, nullptr);
  execve(argv[0], argv, environ);
  const int failure = errno;
  [[maybe_unused]] const auto written = write(report_fd, &failure, sizeof failure);
  _exit(127);
}

// What the child wrote before exec failed, or 0 when exec closed the pipe.
int exec_failure(int report_fd) {
  int failure = 0;
  ssize_t got = 0;
  do {
    got = read(report_fd, &failure, sizeof failure);
  } while (got < 0 && errno == EINTR);
  // End of file gives 0 bytes, which means that exec succeeded.
  return got == static_cast<ssize_t>(sizeof failure) ? failure : 0;
}

CommandInterpreter::Outcome outcome_of(int error) {
  return error == ENOMEM || error == EAGAIN ? CommandInterpreter::Outcome::out_of_memory
                                            : CommandInterpreter::Outcome::cannot_start;
}

}  // namespace

TerminalInterpreter::TerminalInterpreter(const Environment& environment, SignalRelay& signals, Terminal terminal)
    : environment_(environment), signals_(signals), terminal_(std::move(terminal)) {}

CommandInterpreter::Outcome TerminalInterpreter::run(const std::string& run_spec) {
  // The take-backs run after a failed start too, since a failing pipe, fork or exec comes back as
  // an outcome.
  terminal_.hand_over();
  signals_.hand_over_keyboard_signals();
  const Outcome outcome = start_and_wait(run_spec);
  signals_.take_back_keyboard_signals();
  terminal_.take_back();
  return outcome;
}

CommandInterpreter::Outcome TerminalInterpreter::start_and_wait(const std::string& run_spec) {
  const std::string comspec = [&] {
    const auto set = environment_.get("COMSPEC");
    return set && !set->empty() ? *set : std::string{"/bin/sh"};
  }();
  // argv points into these local strings, so they must stay alive and unchanged until the fork.
  // With COMSPEC unset, "ls" gives /bin/sh -c ls, and an empty run_spec gives a bare /bin/sh.
  std::string dash_c = "-c";
  std::string command = run_spec;
  std::string program = comspec;
  std::vector<char*> argv{program.data()};
  if (!run_spec.empty()) {
    argv.push_back(dash_c.data());
    argv.push_back(command.data());
  }
  argv.push_back(nullptr);

  std::array<int, 2> report{};
  if (pipe2(report.data(), O_CLOEXEC) != 0) return outcome_of(errno);
  const pid_t child = fork();
  if (child < 0) {
    const int error = errno;
    close(report[0]);
    close(report[1]);
    return outcome_of(error);
  }
  if (child == 0) become_interpreter(argv.data(), report[1]);
  // The parent's write end must be closed first, or the read below would never see end of file
  // after a successful exec.
  close(report[1]);
  const int failure = exec_failure(report[0]);
  close(report[0]);
  // Also needed when exec failed, or the child would stay behind as a zombie.
  wait_for(child);
  return failure == 0 ? Outcome::ran : outcome_of(failure);
}

// A hangup or a termination that arrives meanwhile stays raised for the
// next input wait: the child gets it as well, and the launch finishes.
void TerminalInterpreter::wait_for(int child) {
  for (;;) {
    int status = 0;
    const pid_t waited = waitpid(child, &status, WUNTRACED);
    if (waited < 0) {
      if (errno == EINTR) continue;
      return;
    }
    if (WIFSTOPPED(status)) {
      // The launcher stops itself here and gets no further until something continues it; only then
      // is the child woken.
      kill(getpid(), SIGSTOP);
      kill(child, SIGCONT);
      continue;
    }
    return;
  }
}

}  // namespace korvanix
