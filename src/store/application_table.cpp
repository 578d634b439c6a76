/*
 * Copies one slot between the six parallel columns and an ApplicationEntry, and empties the
 * columns; at() throws for a slot outside 0 to 10.
 */
#include "store/application_table.h"

#include "store/secret.h"

namespace korvanix {

ApplicationEntry ApplicationTable::entry(int slot) const {
  const auto i = static_cast<std::size_t>(slot);
  return {drive.at(i), directory.at(i), run_spec.at(i), file_spec.at(i), title.at(i), password.at(i)};
}

void ApplicationTable::set_entry(int slot, const ApplicationEntry& value) {
  const auto i = static_cast<std::size_t>(slot);
  drive.at(i) = value.drive;
  directory.at(i) = value.directory;
  run_spec.at(i) = value.run_spec;
  file_spec.at(i) = value.file_spec;
  title.at(i) = value.title;
  password.at(i) = value.password;
}

void ApplicationTable::clear() {
  // Wiped before the fill, since assigning an empty string need not overwrite the old characters.
  // next_slot and beyond stay unchanged.
  for (Bytes& secret : password) wipe_secret(secret);
  for (Column* column : {&drive, &directory, &run_spec, &file_spec, &title, &password}) column->fill(Bytes{});
}

}  // namespace korvanix
