#include "driver/program.h"

#include "platform/program_exit.h"

namespace korvanix {

int run_program(Machine& machine, const std::string& command_tail) {
  (void)machine;
  (void)command_tail;
  return 0;
}

}  // namespace korvanix
