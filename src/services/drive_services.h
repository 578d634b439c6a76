#pragma once

#include <cstdint>

#include "platform/drive_map.h"
#include "store/bytes.h"
#include "store/file_error_state.h"

namespace korvanix {

// Drives and current directories, reporting through the file services'
// error state and never stopping the program.
class DriveServices {
 public:
  DriveServices(DriveMap& drives, FileErrorState& errors);

  std::int16_t current_drive();                 // 65 for A
  void change_drive(const Bytes& drive);        // first byte counts
  Bytes current_directory(const Bytes& drive);  // "\" or "\APPS\EDIT"; "" on failure
  void change_directory(const Bytes& path);     // 1 to 64 bytes

 private:
  DriveMap& drives_;
  FileErrorState& errors_;
};

}  // namespace korvanix
