#pragma once

#include "driver/program_context.h"

namespace korvanix {

// From a passed gate, with the store open for input: loads the entries and
// runs the menu until the user quits. Never returns.
[[noreturn]] void MenuMode(ProgramContext& program);

// Runs the application in slot k with its file plain only while it runs.
void LaunchApplication(ProgramContext& program, int k);

}  // namespace korvanix
