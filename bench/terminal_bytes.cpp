// terminal_bytes [-v]: the bytes the real program sends to the terminal for
// one small change of its screen, and for the whole menu drawn again after
// a launch. Each count starts and ends on a settled screen. With -v the
// bytes of the small changes are shown, escaped.

#include <cstdio>
#include <exception>
#include <string>

#include "bench/pty_bench.h"

namespace korvanix::bench {
namespace {

// Must stay the text that kMarked's command prints, as menu_story finds the end of the launch by
// it.
constexpr std::string_view kLaunchMark = "LAUNCHED";
const BenchEntry kQuiet{"true", "one.txt", "First"};
// Saved second, so its title is the last in the menu, and one step down from the first entry
// selects it.
const BenchEntry kMarked{"printf LAUNCHED", "two.txt", "Second"};

bool verbose = false;

// The cast to unsigned matters for bytes from 0x80 up, which a signed char would make negative. An
// escape byte followed by "[1m" becomes "\e[1m", and the byte 0xe2 becomes "\xe2".
std::string escaped(std::string_view bytes) {
  std::string out;
  for (const char c : bytes) {
    const auto byte = static_cast<unsigned char>(c);
    if (byte == 0x1b) {
      out += "\\e";
    } else if (byte < 0x20 || byte >= 0x7f) {
      char hex[8];
      std::snprintf(hex, sizeof hex, "\\x%02x", byte);
      out += hex;
    } else {
      out += c;
    }
  }
  return out;
}

void report(std::string_view what, std::string_view bytes, std::size_t target) {
  std::printf("| bytes, %.*s | %zu | <= %zu | %s |\n", static_cast<int>(what.size()), what.data(), bytes.size(), target,
              bytes.size() <= target ? "pass" : "FAIL");
  if (verbose) std::printf("    %s\n", escaped(bytes).c_str());
  std::fflush(stdout);
}

// The bytes written from now until `shown` holds and the screen is quiet.
std::string bytes_until(PtySession& session, const std::function<bool()>& shown, std::string_view what,
                        std::string_view keys) {
  // Noted before the keys go out, so that even an immediate answer is counted. The result runs up
  // to the end of the quiet window in settle.
  const std::size_t start = session.output_log().size();
  session.send(keys);
  settle(session, shown, what);
  return session.output_log().substr(start);
}

// Rows count from 1, which leaves 0 free to say that no highlight is on the screen.
int highlight_row(const PtySession& session) {
  for (int row = 1; row <= session.rows(); ++row) {
    if (session.row_text(row).find("\u25BA") != std::string::npos) return row;
  }
  return 0;
}

void menu_story(const BenchStore& store) {
  PtySession session(store.options({}));
  enter_password(session);
  await_menu(session, kMarked.title);
  settle(
      session, [] { return true; }, "menu");
  const int first = highlight_row(session);
  // Between erasing the old highlight and drawing the new one the row may read 0, so the condition
  // asks for a row that is both different and present.
  report("pick-list highlight one row down",
         bytes_until(
             session, [&] { return highlight_row(session) != first && highlight_row(session) != 0; }, "highlight",
             testing::keys::kDown),
         300);

  // The highlight now stands on kMarked, so Enter runs its printf. Searching the log from this
  // point on leaves out everything written earlier.
  const std::size_t start = session.output_log().size();
  session.send(testing::keys::kEnter);
  std::size_t mark = std::string::npos;
  const auto menu_back = [&] {
    mark = session.output_log().find(kLaunchMark, start);
    // The mark must be in the log but gone from the screen, with highlight and title back. Without
    // the first test, the old menu still showing right after Enter would pass for the new one.
    return mark != std::string::npos && session.screen_text().find(kLaunchMark) == std::string::npos &&
           highlight_row(session) != 0 && session.screen_text().find(kMarked.title) != std::string::npos;
  };
  settle(session, menu_back, "menu after the launch");
  // The predicate left in mark where the command's output starts. Counting begins just past that
  // text, so what was written to leave the menu is not part of the figure.
  report("menu drawn after a launch", std::string_view(session.output_log()).substr(mark + kLaunchMark.size()),
         16 * 1024);
}

void form_story(const BenchStore& store) {
  PtySession session(store.options({"/S"}));
  enter_password(session);
  await_field(session, 8, "Enter the Drive");
  session.send(testing::keys::kEnter);
  await_field(session, 5, "Enter the Directory");
  settle(
      session, [] { return true; }, "Directory field");
  // Taken once the field is quiet, so any difference from it comes from the typed character.
  const std::string before = session.screen_text();
  report("one character typed into a field",
         bytes_until(
             session, [&] { return session.screen_text() != before; }, "typed character", "q"),
         64);
}

}  // namespace
}  // namespace korvanix::bench

int main(int argc, char** argv) {
  korvanix::bench::verbose = argc > 1 && std::string(argv[1]) == "-v";
  try {
    const korvanix::bench::BenchStore store;
    // Both stories open sessions on this store, and menu_story relies on the order of the two
    // entries.
    store.create({korvanix::bench::kQuiet, korvanix::bench::kMarked});
    korvanix::bench::menu_story(store);
    korvanix::bench::form_story(store);
  } catch (const std::exception& failure) {
    std::fprintf(stderr, "terminal_bytes: %s\n", failure.what());
    return 1;
  }
  return 0;
}
