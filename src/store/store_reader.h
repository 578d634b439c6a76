#pragma once

#include <cstddef>
#include <optional>
#include <string_view>

#include "store/bytes.h"

namespace korvanix {

// Reads values from a store's plain bytes by the channel's rules. Pure, so
// that its rules can be tested as tables of bytes.
class StoreReader {
 public:
  explicit StoreReader(std::string_view data);
  // nullopt when the end of data comes before a value.
  std::optional<Bytes> read_value();
  // No byte left, or the next one is 26.
  [[nodiscard]] bool at_end() const;

 private:
  std::string_view data_;  // up to the first byte 26
  std::size_t position_ = 0;
};

// One line of the layout: each value quoted, commas between, CR LF after.
Bytes encode_line(std::initializer_list<std::string_view> values);
// Where an append starts writing: the end of the image, or the first byte 26
// among its last 128 bytes.
std::size_t append_position(std::string_view image);

}  // namespace korvanix
