#pragma once

#include <string>

#include "platform/machine.h"

namespace korvanix {

// Runs the program on a machine with the DOS command tail; returns the exit
// status. A failed store operation comes out as StoreFailure.
int run_program(Machine& machine, const std::string& command_tail);

}  // namespace korvanix
