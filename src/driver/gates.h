#pragma once

#include "driver/program_context.h"

namespace korvanix {

// Takes up to ten keys at row 21, one star each, into the typed password.
void PasswordPrompt(ProgramContext& program);

// Turns the user away: the store left as it is on disk, the message shown,
// the program ended.
[[noreturn]] void RefusalEnding(ProgramContext& program, bool too_many);

// Menu mode: checks the typed password against the store. Returns with the
// store open for input just after the master password.
void MenuGate(ProgramContext& program);

// Setup mode: checks the password and loads the table, or creates the store
// on first use.
void SetupGate(ProgramContext& program);

}  // namespace korvanix
