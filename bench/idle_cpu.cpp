// idle_cpu [SECONDS]: the real program in a pseudo-terminal, left alone at
// each screen where it waits for the user; the processor time it takes
// meanwhile (utime + stime from /proc) as a share of the wall time.
// Sitting still is the measurement here, so the wait is a fixed span.

#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <exception>

#include "bench/pty_bench.h"

namespace korvanix::bench {
namespace {

constexpr double kTargetPercent = 1.0;

const BenchEntry kEntry{"true", "app.txt", "Bench"};

// The baselines of ticks, nanoseconds and output size are read before the clock starts and their
// counterparts after it stops, so each figure printed is a difference over the wait. The predicate
// is always false, so wait_until cannot end early by finding what it looks for.
void sit(PtySession& session, std::string_view screen, std::chrono::seconds span) {
  const CpuTicks before = cpu_ticks(session.pid());
  const long long nanoseconds_before = cpu_nanoseconds(session.pid());
  const std::size_t bytes_before = session.output_log().size();
  const auto start = std::chrono::steady_clock::now();
  // Pumps whatever the program writes, so that a busy program never blocks on a full terminal.
  session.wait_until([] { return false; }, span);
  const double wall = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
  // The second readings come from /proc/<pid>, which describes the program only while it runs, so
  // an early exit is reported here with the screen's text.
  require(!session.exited(), "the program ended while waiting", session);
  const CpuTicks after = cpu_ticks(session.pid());
  const double on_cpu_ms = static_cast<double>(cpu_nanoseconds(session.pid()) - nanoseconds_before) / 1e6;
  const auto ticks_per_second = static_cast<double>(::sysconf(_SC_CLK_TCK));
  const double user = static_cast<double>(after.user - before.user) / ticks_per_second;
  const double system = static_cast<double>(after.system - before.system) / ticks_per_second;
  // With 100 ticks a second, 3 user and 2 system ticks over 10 s make 0.05 s, or 0.50 %, a pass.
  // One tick is then 0.1 %, too coarse for a nearly idle program, so the nanosecond figure is
  // printed beside it.
  const double percent = 100.0 * (user + system) / wall;
  std::printf(
      "| idle CPU, %.*s | %.2f %% (user %.2f s, sys %.2f s, %.3f ms on the CPU in %.1f s; %zu bytes out) | < %.0f %% | "
      "%s |\n",
      static_cast<int>(screen.size()), screen.data(), percent, user, system, on_cpu_ms, wall,
      session.output_log().size() - bytes_before, kTargetPercent, percent < kTargetPercent ? "pass" : "FAIL");
  std::fflush(stdout);
}

void run(std::chrono::seconds span) {
  const BenchStore store;
  store.create({kEntry});
  {
    PtySession session(store.options({}));
    settle(
        session, [&] { return session.text_at(21, 17, 14) == "Enter Password"; }, "password prompt");
    sit(session, "password prompt", span);
  }
  {
    PtySession session(store.options({}));
    enter_password(session);
    await_menu(session, kEntry.title);
    // await_menu has already seen the menu, so the condition is simply true and settle only waits
    // for the output to stop; otherwise late drawing would count as idle time.
    settle(
        session, [] { return true; }, "menu");
    sit(session, "pick-list", span);
  }
  {
    PtySession session(store.options({"/S"}));
    enter_password(session);
    await_field(session, 8, "Enter the Drive");
    settle(
        session, [] { return true; }, "form");
    sit(session, "field editor", span);
    // Enter leaves the Drive field as it stands and moves on to Directory, where fill_form_fields
    // begins.
    session.send(testing::keys::kEnter);
    // BenchStore::create wrote only app.txt, so missing.txt does not exist and F1 leads to the
    // message on row 25 instead of a saved entry.
    fill_form_fields(session, {"true", "missing.txt", "Missing"});
    session.send("pw");
    session.send(testing::keys::kF1);
    settle(
        session, [&] { return session.row_text(25).find("Does Not exist") != std::string::npos; }, "missing file");
    sit(session, "row 25 key wait", span);
  }
  {
    PtySession session(store.options({"/S"}));
    enter_password(session);
    await_field(session, 8, "Enter the Drive");
    session.send(testing::keys::kF2);
    settle(
        session, [&] { return session.screen_text().find("(D)elete one entry") != std::string::npos; }, "list");
    sit(session, "entry list", span);
    session.send("D");
    settle(
        session, [&] { return session.screen_text().find("Enter the line number") != std::string::npos; }, "line");
    sit(session, "entry list line prompt", span);
    session.send("1");
    settle(
        session, [&] { return session.screen_text().find("(Y/N) ?") != std::string::npos; }, "Y/N prompt");
    sit(session, "entry list Y/N prompt", span);
  }
}

}  // namespace
}  // namespace korvanix::bench

int main(int argc, char** argv) {
  const long seconds = argc > 1 ? std::atol(argv[1]) : 10;
  try {
    korvanix::bench::run(std::chrono::seconds(seconds));
  } catch (const std::exception& failure) {
    // Any failed wait arrives here as an exception and ends the run with status 1, while a missed
    // target only prints FAIL in its row.
    std::fprintf(stderr, "idle_cpu: %s\n", failure.what());
    return 1;
  }
  return 0;
}
