#pragma once

#include <cstdint>
#include <deque>
#include <stdexcept>
#include <string>

#include "platform/keyboard.h"
#include "platform/mouse_driver.h"
#include "platform/mouse_pointer.h"

namespace korvanix {

// Thrown when the program waits for input that the test never scripted, so
// that a flow test ends instead of hanging.
struct ScriptExhausted : std::runtime_error {
  ScriptExhausted() : std::runtime_error("the program waited for input beyond the script") {}
};

// Keys and mouse events, in the order a user would give them. A mouse event
// takes effect when the program next looks at the mouse (or waits).
class InputScript {
 public:
  struct MouseEvent {
    int row = 1;
    int column = 1;
    std::int16_t buttons = 0;
  };

  void key(KeyString k) { events_.push_back({true, std::move(k), {}, false}); }
  // Each character of text as an ordinary key.
  void type(const std::string& text);
  void mouse(int row, int column, std::int16_t buttons) {
    events_.push_back({false, {}, {row, column, buttons}, false});
  }
  void click(int row, int column, std::int16_t buttons = 1);

  [[nodiscard]] bool empty() const { return events_.empty(); }
  [[nodiscard]] std::size_t size() const { return events_.size(); }

  // Keyboard side.
  KeyString take_key();
  [[nodiscard]] bool key_next() const;
  // Mouse side: applies the next event if it is a mouse event.
  void advance_mouse(MousePointer& pointer);
  // Gives up after many polls in a row with nothing left to give.
  void note_idle_poll();
  void note_progress() { idle_polls_ = 0; }
  // Keys typed while a started program runs: they come before everything
  // scripted, and a flush of the keyboard drops them.
  void type_ahead(const std::string& text);
  void drop_typed_ahead();

 private:
  struct Event {
    bool is_key = true;
    KeyString key;
    MouseEvent mouse;
    bool typed_ahead = false;
  };
  std::deque<Event> events_;
  int idle_polls_ = 0;
};

}  // namespace korvanix
