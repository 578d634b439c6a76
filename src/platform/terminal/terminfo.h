#pragma once

#include <string>

namespace korvanix {

// The few terminfo calls the back end makes. ncurses's headers define
// macros named like ordinary words, so they stay inside terminfo.cpp.
bool terminfo_load(const std::string& term, int fd);
std::string terminfo_string(const char* name);  // empty when absent
int terminfo_number(const char* name);          // -1 when absent
std::string terminfo_expand(const std::string& capability, int first, int second);

}  // namespace korvanix
