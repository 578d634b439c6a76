#pragma once

#include <cstdint>

#include "store/application_table.h"
#include "store/bytes.h"

namespace korvanix {

// The program-wide values that the modes share.
struct ProgramState {
  ApplicationTable table;
  Bytes typed_password;
  Bytes master_password;
  ApplicationEntry form;  // the setup form's six field values, at their widths
  Bytes saved_drive;
  Bytes saved_directory;
  std::int16_t mouse_present = 0;

  ProgramState() = default;
  ProgramState(const ProgramState&) = delete;
  ProgramState& operator=(const ProgramState&) = delete;
  // Passwords do not outlive the run.
  ~ProgramState();
};

}  // namespace korvanix
