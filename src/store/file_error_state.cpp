#include "store/file_error_state.h"

#include <array>

namespace korvanix {

std::int16_t FileErrorState::error_number_for(int reason) {
  // Indexed by reason code; everything from 33 on shares the last number.
  static constexpr std::array<std::int16_t, 34> kNumbers = {
      0,  127, 53, 76, 78, 75, 52, 127, 127, 127, 127, 127, 127, 127, 127, 77, 75,
      74, 53,  64, 58, 61, 67, 62, 80,  81,  82,  83,  84,  73,  85,  86,  87, 127,
  };
  if (reason < 0 || reason >= static_cast<int>(kNumbers.size())) return kNumbers.back();
  return kNumbers[static_cast<std::size_t>(reason)];
}

void FileErrorState::record(int reason) { error_number_ = error_number_for(reason); }

}  // namespace korvanix
