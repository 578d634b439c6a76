/*
 * Drives the real program through a pseudo-terminal for the benchmarks and reads its processor and
 * memory figures from /proc. BenchStore supplies the directory and environment of each session,
 * and its create saves entries by typing them into the program's own form. The helpers work in
 * lockstep with the screen: each waits for a text before the next keys are sent, and a wait that
 * fails ends in an exception carrying the screen's contents. Callers then use settle to let the
 * output run dry before they measure.
 */
#include "bench/pty_bench.h"

#include <algorithm>
#include <fstream>
#include <sstream>
#include <stdexcept>

namespace korvanix::bench {
namespace {

// No output for this long after the expected cells count as a quiet screen.
constexpr std::chrono::milliseconds kQuiet{300};

}  // namespace

BenchStore::BenchStore() { root_.make_directory("apps"); }

// The program starts inside apps, while drive D: is the directory above it, so the "apps" typed
// into the Directory field names that same place.
PtyOptions BenchStore::options(std::vector<std::string> arguments) const {
  return {.arguments = std::move(arguments),
          .working_directory = root_.file("apps"),
          .environment = {{"KORVANIX_DRIVES", "D=" + root_.path()}}};
}

// Each round starts and ends with the form at its Drive field. The wait after the loop therefore
// also confirms that the last entry was taken before Esc leaves the form.
void BenchStore::create(const std::vector<BenchEntry>& entries) const {
  PtySession session(options({"/S"}));
  enter_password(session);
  for (const auto& entry : entries) {
    // The file has to exist before F1, because the form answers a missing one with "Does Not
    // exist" instead of saving.
    root_.write("apps/" + entry.file_spec, "plain text\n");
    await_field(session, 8, "Enter the Drive");
    session.send(testing::keys::kEnter);
    fill_form_fields(session, entry);
    session.send("pw");
    session.send(testing::keys::kF1);
  }
  await_field(session, 8, "Enter the Drive");
  session.send(testing::keys::kEsc);
  require(session.wait_for_exit() == 0, "setup did not end with status 0", session);
}

void fail(const std::string& what, const PtySession& session) {
  throw std::runtime_error(what + "; the screen shows:\n" + session.screen_text());
}

void require(bool condition, const std::string& what, const PtySession& session) {
  if (!condition) fail(what, session);
}

void enter_password(PtySession& session) {
  require(session.wait_for_text(21, 17, "Enter Password"), "no password prompt", session);
  session.send(kMasterPassword);
  session.send(testing::keys::kEnter);
}

void await_field(PtySession& session, int column, std::string_view help) {
  require(session.wait_for_text(25, column, help), "no field step for: " + std::string(help), session);
}

// Expects the Drive field to have been left already. It stops once the Password field shows its
// help, so the caller types the password and presses F1. Waiting for each help text keeps keys
// from landing in the previous field.
void fill_form_fields(PtySession& session, const BenchEntry& entry) {
  await_field(session, 5, "Enter the Directory");
  session.send("apps");
  session.send(testing::keys::kEnter);
  await_field(session, 1, "Enter the file name");
  session.send(entry.run_spec);
  session.send(testing::keys::kEnter);
  await_field(session, 1, "Enter the name of the file");
  session.send(entry.file_spec);
  session.send(testing::keys::kEnter);
  await_field(session, 8, "Enter the menu title");
  session.send(entry.title);
  session.send(testing::keys::kEnter);
  await_field(session, 8, "Enter the password");
}

// The backdrop is recognized by 80 shade characters filling row 21 from column 1. Passing the
// title of the last entry means the wait lasts until the list is drawn to its end.
void await_menu(PtySession& session, std::string_view last_title) {
  std::string shade;
  for (int i = 0; i < 80; ++i) shade += "\u2591";
  require(session.wait_for_text(21, 1, shade), "no backdrop", session);
  require(session.wait_for_screen_text("\u25BA"), "no highlight", session);
  require(session.wait_for_screen_text(last_title), "no menu", session);
}

// Every new output restarts the quiet window: if the last bytes come 200 ms after the text was
// seen, the return follows at about 500 ms. A program that never stops writing would keep this
// loop going.
void settle(PtySession& session, const std::function<bool()>& shown, std::string_view what) {
  require(session.wait_until(shown), "not shown: " + std::string(what), session);
  for (;;) {
    const std::size_t before = session.output_log().size();
    // Here the timeout is the measurement: a window with no output at all.
    if (!session.wait_until([&] { return session.output_log().size() != before; }, kQuiet)) return;
  }
}

CpuTicks cpu_ticks(pid_t pid) {
  std::ifstream in("/proc/" + std::to_string(pid) + "/stat");
  std::string line;
  std::getline(in, line);
  // The command name may hold blanks; the fields after it are plain.
  const auto name_end = line.rfind(')');
  if (name_end == std::string::npos) throw std::runtime_error("cannot read /proc/" + std::to_string(pid) + "/stat");
  std::istringstream fields(line.substr(name_end + 2));
  std::string field;
  CpuTicks ticks;
  // Field 3 (state) is the first here; utime and stime are fields 14 and 15.
  for (int number = 3; number <= 15 && fields >> field; ++number) {
    if (number == 14) ticks.user = std::stoll(field);
    if (number == 15) ticks.system = std::stoll(field);
  }
  return ticks;
}

long long cpu_nanoseconds(pid_t pid) {
  std::ifstream in("/proc/" + std::to_string(pid) + "/schedstat");
  long long nanoseconds = -1;
  if (!(in >> nanoseconds)) throw std::runtime_error("cannot read /proc/" + std::to_string(pid) + "/schedstat");
  return nanoseconds;
}

// The colon keeps a field from matching a longer name that starts the same way. stoll skips the
// blanks and stops at the unit, so "VmHWM:   5120 kB" gives 5120.
long long status_kib(pid_t pid, std::string_view field) {
  std::ifstream in("/proc/" + std::to_string(pid) + "/status");
  const std::string label = std::string(field) + ":";
  for (std::string line; std::getline(in, line);) {
    if (line.starts_with(label)) return std::stoll(line.substr(label.size()));
  }
  throw std::runtime_error("no " + std::string(field) + " for process " + std::to_string(pid));
}

// Sorts its own copy, so the caller's order stays. {4, 1, 3, 2} gives (2 + 3) / 2 = 2.5, {3, 1, 2}
// gives 2, and an empty list gives 0.
double median(std::vector<double> values) {
  if (values.empty()) return 0;
  std::sort(values.begin(), values.end());
  const std::size_t middle = values.size() / 2;
  return values.size() % 2 == 1 ? values[middle] : (values[middle - 1] + values[middle]) / 2;
}

}  // namespace korvanix::bench
