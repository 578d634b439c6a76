/*
 * Gathers into one plain record what a terminal can do, from its terminfo entry, the TERM name and
 * two settings passed in by the caller. The entry has to be loaded before the first lookup,
 * because terminfo_string and terminfo_number ask whichever entry is current. A terminal without
 * cursor addressing is refused with TerminalUnusable, while other absent capabilities are left
 * empty.
 */
#include "platform/terminal/terminal_capabilities.h"

#include <algorithm>

#include "platform/terminal/terminfo.h"

namespace korvanix {
namespace {

bool contains(const std::string& text, const char* part) { return text.find(part) != std::string::npos; }

}  // namespace

TerminalCapabilities read_terminal_capabilities(int fd, const std::string& term, bool no_colour, bool utf8) {
  const std::string refusal = "this terminal (TERM=" + term + ") cannot address the cursor";
  if (term.empty()) throw TerminalUnusable("TERM is not set; it names the terminal type");
  if (term == "dumb") throw TerminalUnusable(refusal);
  if (!terminfo_load(term, fd)) throw TerminalUnusable("unknown terminal type TERM=" + term + " (no terminfo entry)");

  TerminalCapabilities caps;
  caps.name = term;
  caps.cursor_address = terminfo_string("cup");
  if (caps.cursor_address.empty()) throw TerminalUnusable(refusal);
  caps.clear_screen = terminfo_string("clear");
  caps.reset_attributes = terminfo_string("sgr0");
  caps.set_foreground = terminfo_string("setaf");
  caps.set_background = terminfo_string("setab");
  caps.bold = terminfo_string("bold");
  caps.reverse = terminfo_string("rev");
  caps.blink = terminfo_string("blink");
  caps.hide_cursor = terminfo_string("civis");
  caps.show_cursor = terminfo_string("cnorm");
  caps.enable_line_drawing = terminfo_string("enacs");
  caps.enter_line_drawing = terminfo_string("smacs");
  caps.exit_line_drawing = terminfo_string("rmacs");
  caps.line_drawing_map = terminfo_string("acsc");
  // An absent number comes back negative, so it counts as 0 colours and monochrome() then holds.
  caps.colours = std::max(terminfo_number("colors"), 0);
  caps.utf8 = utf8;
  caps.no_colour = no_colour;

  // The name is matched anywhere, so xterm-256color counts as xterm. A screen-256color gets mouse
  // reporting by its name, but cursor shapes only if its entry has Ss.
  const bool xterm_family = contains(term, "xterm") || contains(term, "tmux") || contains(term, "rxvt");
  caps.cursor_shapes = xterm_family || !terminfo_string("Ss").empty();
  caps.mouse_reporting = xterm_family || contains(term, "screen") || !terminfo_string("kmous").empty();
  return caps;
}

}  // namespace korvanix
