#include "platform/terminal/terminfo.h"

#include <curses.h>
#include <term.h>

namespace korvanix {

bool terminfo_load(const std::string& term, int fd) {
  int error = 0;
  // setupterm alone: no screen, no handlers, no change to the terminal modes.
  return setupterm(term.c_str(), fd, &error) == OK;
}

std::string terminfo_string(const char* name) {
  const char* value = tigetstr(name);
  // terminfo answers (char*)-1 for a name that is not a string capability.
  if (value == nullptr || value == reinterpret_cast<const char*>(-1)) return {};
  return value;
}

int terminfo_number(const char* name) { return tigetnum(name); }

std::string terminfo_expand(const std::string& capability, int first, int second) {
  const char* text = tiparm(capability.c_str(), first, second);
  return text == nullptr ? std::string{} : std::string{text};
}

}  // namespace korvanix
