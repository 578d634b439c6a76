#pragma once

// Readings of processes from /proc for the end-to-end tests, and waits for
// their conditions while the program's output keeps being read.

#include <sys/syscall.h>
#include <sys/types.h>
#include <unistd.h>

#include <chrono>
#include <fstream>
#include <functional>
#include <iterator>
#include <sstream>
#include <string>

#include "e2e/pty_session.h"

namespace korvanix::testing {

// The state letter of /proc/<pid>/stat (R, S, T, Z ...), or '?' when the process is gone.
inline char process_state(pid_t pid) {
  std::ifstream in("/proc/" + std::to_string(pid) + "/stat");
  const std::string stat{std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
  // The command name in parentheses may hold spaces; the state follows the last ')'.
  const auto close = stat.rfind(')');
  return close == std::string::npos || close + 2 >= stat.size() ? '?' : stat[close + 2];
}

inline bool process_ended(pid_t pid) {
  const char state = process_state(pid);
  return state == '?' || state == 'Z' || state == 'X';
}

inline std::string proc_text(pid_t pid, const std::string& name) {
  std::ifstream in("/proc/" + std::to_string(pid) + "/" + name);
  return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

// For a condition that the program's output does not announce (a process
// state): checked between short rounds of reading that output.
inline bool eventually(PtySession& session, const std::function<bool()>& condition,
                       std::chrono::milliseconds guard = PtySession::kGuard) {
  const auto deadline = std::chrono::steady_clock::now() + guard;
  while (!condition()) {
    if (std::chrono::steady_clock::now() > deadline) return false;
    session.wait_until(condition, std::chrono::milliseconds(5));
  }
  return true;
}

// Lets the program run for `moment` while its output is read: a moment to
// act at, never a wait for a condition.
inline void let_run(PtySession& session, std::chrono::milliseconds moment) {
  session.wait_until([] { return false; }, moment);
}

}  // namespace korvanix::testing
