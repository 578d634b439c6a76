#pragma once

#include <string>

namespace korvanix {

// The directory part of a host path: "." for a bare name, "/" at the top.
inline std::string parent_of(const std::string& path) {
  const auto slash = path.rfind('/');
  if (slash == std::string::npos) return ".";
  return slash == 0 ? "/" : path.substr(0, slash);
}

}  // namespace korvanix
