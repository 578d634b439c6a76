/*
 * Decides a match by walking pattern and name together, without recursion.
 */
#include "store/dos_wildcard.h"

#include <cstddef>

namespace korvanix {

bool matches_dos_wildcard(std::string_view pattern, std::string_view name) {
  // Greedy match with one backtrack point: the last "*" seen.
  std::size_t p = 0, n = 0;
  std::size_t star = std::string_view::npos, resume = 0;
  while (n < name.size()) {
    if (p < pattern.size() && (pattern[p] == '?' || pattern[p] == name[n])) {
      ++p;
      ++n;
    } else if (p < pattern.size() && pattern[p] == '*') {
      star = p++;
      resume = n;
    } else if (star != std::string_view::npos) {
      // Lets the last star take one more byte and retries: with "*.TXT" on "A.B.TXT", the mismatch
      // at B moves resume from 1 to 2.
      p = star + 1;
      n = ++resume;
    } else {
      return false;
    }
  }
  while (p < pattern.size() && pattern[p] == '*') ++p;
  return p == pattern.size();
}

}  // namespace korvanix
