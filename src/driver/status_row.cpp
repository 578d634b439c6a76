/*
 * Blanks row 25 and leaves 0 on 7 set for whatever is printed there next; status_message adds its
 * text and waits for a key.
 */
#include "driver/status_row.h"

#include <string>

namespace korvanix {

void clear_status_row(TextScreen& screen, int width) {
  screen.locate(25, 1);
  screen.set_colours(0, 7);
  screen.print(std::string(static_cast<std::size_t>(width), ' '));
}

void status_message(ProgramContext& program, const Bytes& text, int width) {
  TextScreen& screen = program.screen();
  clear_status_row(screen, width);
  screen.locate(25, 2);
  screen.print(text);
  (void)program.keyboard().read_key();
}

}  // namespace korvanix
