/*
 * Feeds bytes from the terminal to a decoder and sorts the results, queueing keys here and passing
 * mouse reports to a hook. pump() handles signals first and then input, so an ending can throw
 * before anything more is read. wait() pumps, shows the screen, sleeps once and pumps again, so it
 * may return without a key.
 */
#include "platform/terminal/tty_reader.h"

#include <poll.h>
#include <unistd.h>

#include <algorithm>
#include <array>
#include <cerrno>
#include <ctime>
#include <utility>
#include <variant>

namespace korvanix {
namespace {

// The monotonic clock keeps deadlines right when the system time is changed.
std::int64_t now_ms() {
  timespec now{};
  clock_gettime(CLOCK_MONOTONIC, &now);
  return static_cast<std::int64_t>(now.tv_sec) * 1000 + now.tv_nsec / 1'000'000;
}

}  // namespace

TtyReader::TtyReader(TerminalSession& session, SignalRelay& signals, Hooks hooks)
    : session_(session), signals_(signals), hooks_(std::move(hooks)) {}

void TtyReader::pump() {
  const SignalRelay::Pending pending = signals_.take();
  if (pending.ending != 0 || pending.resized || pending.stop || pending.continued) hooks_.on_signals(pending);

  std::array<char, 512> buffer{};
  for (;;) {
    const ssize_t got = read(session_.input_fd(), buffer.data(), buffer.size());
    if (got < 0 && errno == EINTR) continue;
    // In raw mode 0 means that nothing more has arrived; errors end the pass as well.
    if (got <= 0) break;
    decoder_.feed(std::string_view(buffer.data(), static_cast<std::size_t>(got)), now_ms());
  }
  decoder_.expire(now_ms());
  decoded();
}

void TtyReader::decoded() {
  while (auto input = decoder_.next()) {
    if (auto* key = std::get_if<KeyString>(&*input)) {
      keys_.push_back(std::move(*key));
    } else if (hooks_.on_mouse) {
      hooks_.on_mouse(std::get<MouseReport>(*input));
    }
  }
}

void TtyReader::wait() {
  pump();
  if (key_ready() || (hooks_.mouse_pending && hooks_.mouse_pending())) return;
  hooks_.before_wait();
  int timeout = -1;
  if (const auto deadline = decoder_.deadline()) {
    // An overdue deadline must become 0, as poll takes a negative timeout to mean forever.
    timeout = static_cast<int>(std::max<std::int64_t>(*deadline - now_ms(), 0));
  }
  std::array<pollfd, 2> sources = {{{session_.input_fd(), POLLIN, 0}, {signals_.wake_fd(), POLLIN, 0}}};
  // A signal raised since the pump above has made wake_fd readable, so it ends this sleep at once.
  poll(sources.data(), sources.size(), timeout);
  pump();
}

KeyString TtyReader::take_key() {
  if (keys_.empty()) return {};
  KeyString key = std::move(keys_.front());
  keys_.pop_front();
  return key;
}

void TtyReader::drop_input() {
  session_.drop_input();
  // Half a sequence left in the decoder would otherwise join up with the next bytes read.
  decoder_.clear();
  keys_.clear();
}

}  // namespace korvanix
