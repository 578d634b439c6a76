#pragma once

#include "driver/program_context.h"
#include "store/bytes.h"

namespace korvanix {

// Row 25 as a bar in 0 on 7: the setup screens use 79 cells of it, the menu
// all 80.
inline constexpr int kFormStatusWidth = 79;
inline constexpr int kMenuStatusWidth = 80;

void clear_status_row(TextScreen& screen, int width = kFormStatusWidth);

// A message from column 2 of row 25 that stays until a key.
void status_message(ProgramContext& program, const Bytes& text, int width = kFormStatusWidth);

}  // namespace korvanix
