#pragma once

namespace korvanix {

// Ends the program: thrown, so that every guard on the way out (the
// terminal above all) is unwound, and caught only by the program's entry.
struct ProgramExit {
  int status = 0;
};

}  // namespace korvanix
