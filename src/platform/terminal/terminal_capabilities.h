#pragma once

#include <stdexcept>
#include <string>

namespace korvanix {

// What the terminal can do, as terminfo and the environment tell it. Plain
// data, so that the output can be tested against any terminal without one.
struct TerminalCapabilities {
  std::string cursor_address;    // cup, two parameters (row, column from 0)
  std::string clear_screen;      // clear
  std::string reset_attributes;  // sgr0
  std::string set_foreground;    // setaf, one parameter
  std::string set_background;    // setab, one parameter
  std::string bold;
  std::string reverse;
  std::string blink;
  std::string hide_cursor;          // civis
  std::string show_cursor;          // cnorm
  std::string enable_line_drawing;  // enacs: makes smacs reach the line-drawing set
  std::string enter_line_drawing;   // smacs
  std::string exit_line_drawing;    // rmacs
  std::string line_drawing_map;     // acsc: pairs of VT100 character and the terminal's
  int colours = 0;
  bool utf8 = true;              // the locale's character set
  bool no_colour = false;        // NO_COLOR
  bool cursor_shapes = false;    // DECSCUSR
  bool mouse_reporting = false;  // xterm SGR mouse reports
  std::string name;              // TERM

  [[nodiscard]] bool monochrome() const {
    return no_colour || colours < 8 || set_foreground.empty() || set_background.empty();
  }
};

// A terminal the program cannot draw on; what() says why.
struct TerminalUnusable : std::runtime_error {
  using std::runtime_error::runtime_error;
};

// Reads terminfo for TERM on the terminal at fd (setupterm only, so that
// ncurses sets up no handlers and touches no modes).
TerminalCapabilities read_terminal_capabilities(int fd, const std::string& term, bool no_colour, bool utf8);

}  // namespace korvanix
