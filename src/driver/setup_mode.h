#pragma once

#include "driver/program_context.h"

namespace korvanix {

// The administrator's mode: the gate, the six-field form, saving, the
// entry list. Never returns.
[[noreturn]] void SetupMode(ProgramContext& program);

}  // namespace korvanix
