#pragma once

#include <initializer_list>
#include <optional>
#include <stdexcept>
#include <string_view>

#include "platform/drive_map.h"
#include "platform/host_files.h"
#include "store/application_table.h"
#include "store/bytes.h"
#include "store/store_reader.h"

namespace korvanix {

inline constexpr const char* kStoreFileName = "KORVANIX.IFO";

// A failed store operation; what() is the standard report, such as
// "Input past end of file". It ends the program.
struct StoreFailure : std::runtime_error {
  using std::runtime_error::runtime_error;
};

// Channel 1, the store's sequential text channel. The store is never plain
// on disk: opening for input reads and unscrambles it in memory; output and
// append build the new plain image in memory, and closing scrambles it and
// puts it in place of the old file in one rename, so that the file on disk
// is always the old store or the new one.
class StoreChannel {
 public:
  enum class Mode { closed, input, output, append };

  StoreChannel(HostFiles& host, const DriveMap& drives);

  // password: the one the store is (or is to be) scrambled with on disk.
  void store_open(Mode mode, const Bytes& password);
  Bytes store_read_value();
  [[nodiscard]] bool store_at_end() const;
  void store_write_line(std::initializer_list<std::string_view> values);
  void store_close();
  [[nodiscard]] Mode mode() const { return mode_; }

  // Whether a value can be written and read back as it is (no 0, 26 or 34).
  static bool can_carry(std::string_view value);

 private:
  [[nodiscard]] std::string store_path() const;
  void commit();

  HostFiles& host_;
  const DriveMap& drives_;
  Mode mode_ = Mode::closed;
  Bytes password_;
  Bytes image_;
  std::optional<StoreReader> reader_;
};

// Reads entries until the end of the data: slots 1 to 10, the rest into
// `beyond`; next_slot becomes the number in the slots + 1.
void load_entries(StoreChannel& channel, ApplicationTable& table);

}  // namespace korvanix
