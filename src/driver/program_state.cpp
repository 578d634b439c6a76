#include "driver/program_state.h"

#include <string.h>  // explicit_bzero, which the compiler may not drop

namespace korvanix {
namespace {

void wipe(Bytes& secret) {
  if (!secret.empty()) explicit_bzero(secret.data(), secret.size());
  secret.clear();
}

}  // namespace

ProgramState::~ProgramState() {
  wipe(typed_password);
  wipe(master_password);
  wipe(form.password);
  for (Bytes& password : table.password) wipe(password);
  for (ApplicationEntry& entry : table.beyond) wipe(entry.password);
}

}  // namespace korvanix
