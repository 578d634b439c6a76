#pragma once

#include <cstdint>

namespace korvanix {

// The last error of the file, drive and directory services: 0 after a
// service that succeeded. Each service clears it on entry.
class FileErrorState {
 public:
  // Records a reason code (DOS error codes 0-18, the services' own above).
  void record(int reason);
  // A critical error records its error number directly.
  void record_error_number(std::int16_t number) { error_number_ = number; }
  void clear() { error_number_ = 0; }
  [[nodiscard]] std::int16_t error_number() const { return error_number_; }
  [[nodiscard]] std::int16_t file_error_flag() const { return error_number_ != 0 ? -1 : 0; }

  static std::int16_t error_number_for(int reason);

 private:
  std::int16_t error_number_ = 0;
};

}  // namespace korvanix
