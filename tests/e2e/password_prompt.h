#pragma once

#include <string_view>

#include "e2e/pty_session.h"

namespace korvanix::testing {

// The master password's prompt, where every run of the program begins.
inline constexpr std::string_view kPasswordPrompt = "Enter Password (ten characters or less):";

inline bool wait_for_password_prompt(PtySession& session) { return session.wait_for_text(21, 17, kPasswordPrompt); }

}  // namespace korvanix::testing
