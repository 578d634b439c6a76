#pragma once

#include <string>

namespace korvanix {

// A length-counted byte string in code page 437.
using Bytes = std::string;

}  // namespace korvanix
