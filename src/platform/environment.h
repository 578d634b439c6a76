/*
 * Looks up environment values by name; nullopt keeps unset distinct from empty.
 */
#pragma once

#include <optional>
#include <string>

namespace korvanix {

class Environment {
 public:
  virtual ~Environment() = default;
  [[nodiscard]] virtual std::optional<std::string> get(const std::string& name) const = 0;
};

}  // namespace korvanix
