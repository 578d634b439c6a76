#pragma once

#include <string>

#include "e2e/pty_session.h"

namespace korvanix::testing {

// The terminal screen of a session as an SVG picture: one rectangle per run
// of a background colour, one text element per run of a foreground colour,
// the cursor as an underline. Colours are the PC palette as the terminal's
// 16 colours show it.
std::string terminal_svg(const PtySession& session);

}  // namespace korvanix::testing
