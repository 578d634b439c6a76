/*
 * Answers --help and --version, checks that a usable terminal is there, and then runs the program
 * on it. Exit status 2 means that the terminal will not do, 1 that the run failed with an
 * exception; otherwise the program's own status is returned.
 */
#include <langinfo.h>
#include <sys/resource.h>
#include <unistd.h>

#include <clocale>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <exception>
#include <optional>
#include <string>

#include "driver/program.h"
#include "platform/program_exit.h"
#include "platform/terminal/terminal_capabilities.h"
#include "platform/terminal/terminal_machine.h"
#include "store/store_channel.h"

namespace {

constexpr const char* kUsage =
    "Usage: korvanix [/S]\n"
    "\n"
    "A password launcher for up to ten applications.\n"
    "  korvanix       ask for the master password, then show the menu\n"
    "  korvanix /S    ask for the master password, then add or delete applications\n"
    "\n"
    "See the manual, korvanix(1), for the details.\n";

// Joins the arguments with single blanks, so "/S" and "x" become "/S x", which no longer selects
// the setup mode.
std::string command_tail(int argc, char** argv) {
  std::string tail;
  for (int i = 1; i < argc; ++i) {
    if (i > 1) tail += ' ';
    tail += argv[i];
  }
  return tail;
}

// An unset variable and an empty one both come out empty, so NO_COLOR counts only when it has a
// value.
std::string environment_value(const char* name) {
  const char* value = std::getenv(name);
  return value == nullptr ? std::string{} : std::string{value};
}

// A C program starts in the "C" locale, so the user's own must be set before the codeset is asked
// for. Only the character type category changes.
bool utf8_locale() {
  std::setlocale(LC_CTYPE, "");
  return std::strcmp(nl_langinfo(CODESET), "UTF-8") == 0;
}

// The terminal is given back (the machine destroyed) before any report, so
// that the report stands below the last screen.
int run_on_terminal(const korvanix::TerminalCapabilities& caps, const std::string& tail) {
  std::string failure;
  int status = 0;
  {
    // Declared outside the try block so that the handlers can copy the message while the terminal
    // still exists; the end of this block then destroys it. Building it inside the try lets a
    // failed construction be reported in the same way.
    std::optional<korvanix::TerminalMachine> terminal;
    try {
      terminal.emplace(caps);
      status = korvanix::run_program(terminal->machine(), tail);
    } catch (const korvanix::ProgramExit& exit) {
      status = exit.status;
    } catch (const korvanix::StoreFailure& store_failure) {
      failure = store_failure.what();
      status = 1;
    } catch (const std::exception& error) {
      failure = error.what();
      status = 1;
    }
  }
  if (!failure.empty()) std::fprintf(stderr, "korvanix: %s\n", failure.c_str());
  return status;
}

}  // namespace

int main(int argc, char** argv) {
  // The program holds passwords and unscrambled data in memory.
  const rlimit no_core{0, 0};
  // Set first, before a password can be typed.
  setrlimit(RLIMIT_CORE, &no_core);

  // Both options come before the terminal check, so their output can be piped.
  if (argc == 2 && std::strcmp(argv[1], "--help") == 0) {
    std::fputs(kUsage, stdout);
    return 0;
  }
  if (argc == 2 && std::strcmp(argv[1], "--version") == 0) {
    std::fputs("korvanix " KORVANIX_VERSION "\n", stdout);
    return 0;
  }
  if (isatty(STDIN_FILENO) == 0 || isatty(STDOUT_FILENO) == 0) {
    std::fputs("korvanix: needs an interactive terminal\n", stderr);
    return 2;
  }
  korvanix::TerminalCapabilities caps;
  try {
    caps = korvanix::read_terminal_capabilities(STDOUT_FILENO, environment_value("TERM"),
                                                !environment_value("NO_COLOR").empty(), utf8_locale());
  } catch (const korvanix::TerminalUnusable& unusable) {
    std::fprintf(stderr, "korvanix: %s\n", unusable.what());
    return 2;
  }
  return run_on_terminal(caps, command_tail(argc, argv));
}
