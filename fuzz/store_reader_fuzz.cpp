// Any bytes as a plain store: the reader and the loading loop must neither
// crash nor fill the table beyond its ten slots.
#include <cstdint>
#include <cstdlib>
#include <string_view>

#include "fuzz_directory.h"
#include "platform/drive_map.h"
#include "platform/host_files.h"
#include "store/store_channel.h"
#include "store/store_reader.h"

using namespace korvanix;

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const std::string_view bytes(reinterpret_cast<const char*>(data), size);

  StoreReader reader(bytes);
  // Every read takes at least one byte, so this many reads reach the end.
  for (std::size_t reads = 0; reads <= size && reader.read_value(); ++reads) {
  }

  const std::string& dir = fuzz::scratch_directory();
  fuzz::write_file(dir + "/" + kStoreFileName, bytes);
  PosixHostFiles host;
  DriveMap drives(host, "C=" + dir, dir);
  StoreChannel channel(host, drives);
  ApplicationTable table;
  bool whole = false;
  try {
    // An empty password leaves the bytes as they are.
    channel.store_open(StoreChannel::Mode::input, "");
    (void)channel.store_read_value();
    load_entries(channel, table);
    whole = true;
  } catch (const StoreFailure&) {
  }
  channel.store_close();
  if (table.next_slot < 1 || table.next_slot > ApplicationTable::kCapacity + 1) std::abort();
  // A load that failed half way ends the program, whatever it left.
  if (whole && !table.beyond.empty() && table.next_slot != ApplicationTable::kCapacity + 1) std::abort();
  return 0;
}
