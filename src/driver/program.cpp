/*
 * Gives a run one way out: end_program throws ProgramExit from any depth, and run_program turns it
 * into the return value. Neither mode returns, so MenuGate is reached only in menu mode. A
 * StoreFailure is not caught here and passes to the caller.
 */
#include "driver/program.h"

#include "driver/command_tail.h"
#include "driver/gates.h"
#include "driver/menu_mode.h"
#include "driver/program_context.h"
#include "driver/setup_mode.h"
#include "platform/program_exit.h"

namespace korvanix {

void end_program(int status) { throw ProgramExit{status}; }

int run_program(Machine& machine, const std::string& command_tail) {
  ProgramContext program(machine);
  TextScreen& screen = program.screen();
  try {
    screen.set_colours(7, 0);
    screen.clear();
    const Mode mode = mode_from_tail(command_tail);
    PasswordPrompt(program);
    if (mode == Mode::setup) SetupMode(program);
    MenuGate(program);
    MenuMode(program);
  } catch (const ProgramExit& exit) {
    return exit.status;
  }
}

}  // namespace korvanix
