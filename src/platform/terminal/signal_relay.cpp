/*
 * Turns signals into flags that ordinary code can collect. The handler sets a flag and writes a
 * byte to a pipe, which makes wake_fd() readable; take() then empties the pipe and returns the
 * flags. All of this state belongs to the process, so only one relay may exist at a time.
 */
#include "platform/terminal/signal_relay.h"

#include <fcntl.h>
#include <unistd.h>

#include <array>
#include <cerrno>
#include <csignal>
#include <system_error>

namespace korvanix {
namespace {

// A signal handler can only reach the process's own memory, so these are
// the relay's, set up and torn down by it.
volatile std::sig_atomic_t ending_signal = 0;
volatile std::sig_atomic_t resized = 0;
volatile std::sig_atomic_t stop_requested = 0;
volatile std::sig_atomic_t continued = 0;
std::array<int, 2> wake_pipe = {-1, -1};

constexpr std::array<int, 8> kCaught = {SIGTERM, SIGHUP, SIGINT, SIGQUIT, SIGWINCH, SIGTSTP, SIGCONT, SIGPIPE};
std::array<struct sigaction, kCaught.size()> previous{};

void on_signal(int number) {
  const int saved_errno = errno;
  switch (number) {
    case SIGWINCH:
      resized = 1;
      break;
    case SIGTSTP:
      stop_requested = 1;
      break;
    case SIGCONT:
      continued = 1;
      break;
    default:
      // The first ending signal is kept; later ones do not replace it.
      if (ending_signal == 0) ending_signal = number;
  }
  const char byte = 0;
  // The pipe does not block, so a full one cannot hang the handler. A byte lost that way does no
  // harm, as the pipe is already readable.
  [[maybe_unused]] const auto written = write(wake_pipe[1], &byte, 1);
  errno = saved_errno;
}

// Does not save the old disposition: `previous` must keep those from before the relay for the
// destructor.
void set_disposition(int number, void (*handler)(int)) {
  struct sigaction action {};
  action.sa_handler = handler;
  sigemptyset(&action.sa_mask);
  action.sa_flags = SA_RESTART;
  sigaction(number, &action, nullptr);
}

}  // namespace

SignalRelay::SignalRelay() {
  // Must precede the handlers, which write to the pipe.
  if (pipe2(wake_pipe.data(), O_CLOEXEC | O_NONBLOCK) != 0) throw std::system_error(errno, std::generic_category());
  for (std::size_t i = 0; i < kCaught.size(); ++i) {
    struct sigaction action {};
    // With SIGPIPE ignored, writing to a closed pipe fails with EPIPE instead of ending the
    // process.
    action.sa_handler = kCaught[i] == SIGPIPE ? SIG_IGN : on_signal;
    sigemptyset(&action.sa_mask);
    action.sa_flags = SA_RESTART;
    sigaction(kCaught[i], &action, &previous[i]);
  }
}

SignalRelay::~SignalRelay() {
  // Handlers go before the pipe is closed, or a late signal would write to a closed descriptor.
  for (std::size_t i = 0; i < kCaught.size(); ++i) sigaction(kCaught[i], &previous[i], nullptr);
  close(wake_pipe[0]);
  close(wake_pipe[1]);
  wake_pipe = {-1, -1};
}

int SignalRelay::wake_fd() const { return wake_pipe[0]; }

SignalRelay::Pending SignalRelay::take() {
  std::array<char, 64> drain{};
  // Draining comes before the flags are read, so a signal arriving after it leaves a byte that
  // wakes the caller again.
  while (read(wake_pipe[0], drain.data(), drain.size()) > 0) {
  }
  Pending pending;
  // Not cleared below, so each later call reports the ending signal again.
  pending.ending = ending_signal;
  pending.resized = resized != 0;
  pending.stop = stop_requested != 0;
  pending.continued = continued != 0;
  resized = 0;
  stop_requested = 0;
  continued = 0;
  return pending;
}

// As system(3) does: Ctrl+C or Ctrl+Z typed into the started program is for
// it alone, not a reason for the launcher to end or stop.
void SignalRelay::hand_over_keyboard_signals() {
  for (int number : {SIGINT, SIGQUIT, SIGTSTP}) set_disposition(number, SIG_IGN);
}

void SignalRelay::take_back_keyboard_signals() {
  for (int number : {SIGINT, SIGQUIT, SIGTSTP}) set_disposition(number, on_signal);
}

}  // namespace korvanix
