/*
 * Passes the typed, master, form and table passwords to wipe_secret when the run's state is
 * destroyed, including those of entries beyond the table's slots.
 */
#include "driver/program_state.h"

#include "store/secret.h"

namespace korvanix {

ProgramState::~ProgramState() {
  wipe_secret(typed_password);
  wipe_secret(master_password);
  wipe_secret(form.password);
  for (Bytes& password : table.password) wipe_secret(password);
  for (ApplicationEntry& entry : table.beyond) wipe_secret(entry.password);
}

}  // namespace korvanix
