#pragma once

#include <string_view>

namespace korvanix {

enum class Mode { menu, setup };

// "/S" after leading blanks, in either case and with nothing after it,
// selects the setup mode; everything else the menu.
Mode mode_from_tail(std::string_view tail);

}  // namespace korvanix
