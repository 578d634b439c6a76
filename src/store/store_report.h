#pragma once

#include <string>

namespace korvanix {

// What the store was doing when the host failed: DOS words the same error
// differently when a file is being opened.
enum class StoreStep { opening, reading, writing };

// The standard report for a host errno, as the program's run-time would give it.
std::string store_report(int host_errno, StoreStep step);

}  // namespace korvanix
