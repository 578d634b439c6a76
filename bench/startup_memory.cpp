// startup_memory [RUNS] [DIALOG]: time from start to a drawn password prompt
// and the peak resident memory there, for the real program and, in turn
// with it, for `dialog --passwordbox` as a yardstick; medians of RUNS each.

#include <cstdio>
#include <cstdlib>
#include <exception>
#include <string>

#include "bench/pty_bench.h"

namespace korvanix::bench {
namespace {

struct Reading {
  double start_ms = 0;
  double peak_rss_kib = 0;
  double anonymous_kib = 0;  // the program's own memory, without mapped libraries
};

// The clock starts before the session is made, so launching the process is part of the time. It is
// read again before settle, whose quiet window of at least 300 ms would otherwise be added to the
// start time.
Reading measure(PtyOptions options, const std::function<bool(const PtySession&)>& prompt_drawn) {
  const auto start = std::chrono::steady_clock::now();
  PtySession session(std::move(options));
  require(session.wait_until([&] { return prompt_drawn(session); }), "no password prompt", session);
  const double elapsed = std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - start).count();
  settle(
      session, [] { return true; }, "prompt");
  // VmHWM is a high-water mark and still holds the peak of the start-up when read this late.
  // RssAnon is the current amount, which is why the screen is left to settle first.
  return {elapsed, static_cast<double>(status_kib(session.pid(), "VmHWM")),
          static_cast<double>(status_kib(session.pid(), "RssAnon"))};
}

// A figure without a target of its own is shown to explain the others.
void report(std::string_view what, double ours, double theirs, std::string_view unit, bool has_target = true) {
  // Below 1 means less time or memory than dialog: 12 ms against 16 ms is a ratio of 0.75 and
  // passes, and exactly 1 still passes.
  const double ratio = ours / theirs;
  std::printf("| %.*s | korvanix %.1f %.*s, dialog %.1f %.*s: ratio %.2f | %s | %s |\n", static_cast<int>(what.size()),
              what.data(), ours, static_cast<int>(unit.size()), unit.data(), theirs, static_cast<int>(unit.size()),
              unit.data(), ratio, has_target ? "ratio <= 1" : "none",
              !has_target    ? "(shown)"
              : ratio <= 1.0 ? "pass"
                             : "FAIL");
}

void run(int runs, const std::string& dialog) {
  // Both programs run in this one empty directory, with no entries prepared, since neither goes
  // beyond its password prompt.
  const testing::TempDir empty;
  std::vector<double> our_start, their_start, our_rss, their_rss, our_anonymous, their_anonymous;
  // Each round measures one program right after the other, so a slow spell of the machine tends to
  // touch both sides of the ratio.
  for (int i = 0; i < runs; ++i) {
    const Reading ours = measure({.working_directory = empty.path()}, [](const PtySession& session) {
      return session.text_at(21, 17, 14) == "Enter Password";
    });
    // Here the prompt is looked for anywhere on the screen, because dialog places its own box,
    // while the program above is checked at its fixed cells in row 21.
    const Reading theirs = measure(
        {.arguments = {"--passwordbox", "Enter Password", "10", "40"},
         .working_directory = empty.path(),
         .program = dialog},
        [](const PtySession& session) { return session.screen_text().find("Enter Password") != std::string::npos; });
    our_start.push_back(ours.start_ms);
    their_start.push_back(theirs.start_ms);
    our_rss.push_back(ours.peak_rss_kib);
    their_rss.push_back(theirs.peak_rss_kib);
    our_anonymous.push_back(ours.anonymous_kib);
    their_anonymous.push_back(theirs.anonymous_kib);
  }
  const std::string runs_text = " (median of " + std::to_string(runs) + ")";
  report("start to the password prompt" + runs_text, median(our_start), median(their_start), "ms");
  report("peak RSS at the password prompt" + runs_text, median(our_rss), median(their_rss), "KiB");
  report("anonymous memory (RssAnon) there" + runs_text, median(our_anonymous), median(their_anonymous), "KiB", false);
}

}  // namespace
}  // namespace korvanix::bench

int main(int argc, char** argv) {
  // An odd number of runs makes the median a reading that really occurred; an even one averages
  // the two in the middle.
  const int runs = argc > 1 ? std::atoi(argv[1]) : 9;
  const std::string dialog = argc > 2 ? argv[2] : "/usr/bin/dialog";
  try {
    korvanix::bench::run(runs, dialog);
  } catch (const std::exception& failure) {
    std::fprintf(stderr, "startup_memory: %s\n", failure.what());
    return 1;
  }
  return 0;
}
