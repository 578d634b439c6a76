#pragma once

// What the terminal benchmarks share: a scratch store that the real program
// builds itself, the password, waits for a quiet screen and readings of a
// process from /proc.

#include <sys/types.h>

#include <chrono>
#include <functional>
#include <string>
#include <vector>

#include "e2e/pty_session.h"
#include "support/temp_dir.h"

namespace korvanix::bench {

using testing::PtyOptions;
using testing::PtySession;

inline constexpr std::string_view kMasterPassword = "bench";

struct BenchEntry {
  std::string run_spec;
  std::string file_spec;
  std::string title;
};

// A scratch directory that is drive D:, holding the application files.
class BenchStore {
 public:
  BenchStore();
  [[nodiscard]] PtyOptions options(std::vector<std::string> arguments) const;
  // Drives `korvanix /S` to save the entries (their files are made first).
  void create(const std::vector<BenchEntry>& entries) const;

 private:
  testing::TempDir root_;
};

[[noreturn]] void fail(const std::string& what, const PtySession& session);
void require(bool condition, const std::string& what, const PtySession& session);

void enter_password(PtySession& session);
// Waits for the row 25 help text of a form field.
void await_field(PtySession& session, int column, std::string_view help);
// Fills the form from the Directory field on, ending at the Password field.
void fill_form_fields(PtySession& session, const BenchEntry& entry);
// Waits for the menu: backdrop, highlight and the last title.
void await_menu(PtySession& session, std::string_view last_title);

// Waits for `shown`, then until the program has written nothing for a while.
void settle(PtySession& session, const std::function<bool()>& shown, std::string_view what);

struct CpuTicks {
  long long user = 0;
  long long system = 0;
};
// utime and stime from /proc/<pid>/stat, in clock ticks.
CpuTicks cpu_ticks(pid_t pid);
// Time on the processor from /proc/<pid>/schedstat, in nanoseconds: finer than the ticks.
long long cpu_nanoseconds(pid_t pid);
// A memory figure from /proc/<pid>/status ("VmHWM", "RssAnon"), in KiB.
long long status_kib(pid_t pid, std::string_view field);

double median(std::vector<double> values);

}  // namespace korvanix::bench
