#pragma once

#include <array>
#include <cstdint>
#include <vector>

#include "store/bytes.h"

namespace korvanix {

struct ApplicationEntry {
  Bytes drive;      // letter and ":"
  Bytes directory;  // below the root, no leading backslash, may be empty
  Bytes run_spec;
  Bytes file_spec;
  Bytes title;
  Bytes password;

  // Drive, "\", Directory, "\", File Spec.
  [[nodiscard]] Bytes path() const { return drive + "\\" + directory + "\\" + file_spec; }
  friend bool operator==(const ApplicationEntry&, const ApplicationEntry&) = default;
};

// Six parallel columns, slots 1 to 10 (slot 0 never used).
class ApplicationTable {
 public:
  static constexpr int kCapacity = 10;
  using Column = std::array<Bytes, kCapacity + 1>;

  Column drive, directory, run_spec, file_spec, title, password;
  std::int16_t next_slot = 1;
  // Records after the tenth, in a store this system did not write: never
  // shown, but kept when the store is rewritten.
  std::vector<ApplicationEntry> beyond;

  [[nodiscard]] ApplicationEntry entry(int slot) const;
  void set_entry(int slot, const ApplicationEntry& entry);
  [[nodiscard]] int count() const { return next_slot - 1; }
  // Every slot, 0 to 10, becomes empty.
  void clear();
};

}  // namespace korvanix
