#include <algorithm>

#include "store/store_channel.h"

namespace korvanix {

void load_entries(StoreChannel& channel, ApplicationTable& table) {
  table.next_slot = 1;
  table.beyond.clear();
  int loaded = 0;
  while (!channel.store_at_end()) {
    ApplicationEntry entry;
    for (Bytes* value :
         {&entry.drive, &entry.directory, &entry.run_spec, &entry.file_spec, &entry.title, &entry.password}) {
      *value = channel.store_read_value();
    }
    ++loaded;
    // Nothing is put beyond slot 10; the further records are kept so that a
    // rewrite does not lose them.
    if (loaded <= ApplicationTable::kCapacity) {
      table.set_entry(loaded, entry);
    } else {
      table.beyond.push_back(std::move(entry));
    }
  }
  table.next_slot = static_cast<std::int16_t>(std::min(loaded, ApplicationTable::kCapacity) + 1);
}

}  // namespace korvanix
