#pragma once

#include "store/bytes.h"

namespace korvanix {

// Overwrites a password or plain store bytes in a way the compiler may not
// drop, then empties it.
void wipe_secret(Bytes& secret);

}  // namespace korvanix
