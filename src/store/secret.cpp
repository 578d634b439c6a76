/*
 * Zeroes a secret's bytes in place, then empties it.
 */
#include "store/secret.h"

#include <string.h>  // explicit_bzero

namespace korvanix {

void wipe_secret(Bytes& secret) {
  // Must precede clear(), after which size() is 0.
  if (!secret.empty()) explicit_bzero(secret.data(), secret.size());
  secret.clear();
}

}  // namespace korvanix
