#pragma once

#include <string_view>

namespace korvanix {

// Whether a file name matches a DOS search pattern: "?" stands for any one
// byte, "*" for any run of bytes. Bytes compare exactly, as the host names do.
bool matches_dos_wildcard(std::string_view pattern, std::string_view name);

}  // namespace korvanix
