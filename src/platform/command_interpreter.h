#pragma once

#include <string>

namespace korvanix {

// Runs a Run Spec through the command interpreter ("COMSPEC", else
// /bin/sh) with "-c" and the Run Spec as one argument, or no argument at all
// for an empty Run Spec, in the process's working directory, and waits for
// it. The terminal is handed over for the run and taken back afterwards.
class CommandInterpreter {
 public:
  enum class Outcome { ran, out_of_memory, cannot_start };
  virtual ~CommandInterpreter() = default;
  virtual Outcome run(const std::string& run_spec) = 0;
};

}  // namespace korvanix
