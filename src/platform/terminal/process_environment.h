#pragma once

#include "platform/environment.h"

namespace korvanix {

// The program's own environment.
class ProcessEnvironment final : public Environment {
 public:
  [[nodiscard]] std::optional<std::string> get(const std::string& name) const override;
};

}  // namespace korvanix
