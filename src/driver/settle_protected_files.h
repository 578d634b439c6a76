#pragma once

#include "driver/program_context.h"

namespace korvanix {

// Puts the file that the recovery record names into the form that the
// loaded table asks for, and tells the user about anything left to do.
void settle_protected_files(ProgramContext& program);

}  // namespace korvanix
