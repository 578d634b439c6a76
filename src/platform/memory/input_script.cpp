/*
 * Serves scripted keys and mouse events from one queue, so an event at the front holds back those
 * of the other kind behind it.
 */
#include "platform/memory/input_script.h"

namespace korvanix {

void InputScript::type(const std::string& text) {
  for (char c : text) key(KeyString(1, c));
}

void InputScript::click(int row, int column, std::int16_t buttons) {
  mouse(row, column, buttons);
  mouse(row, column, 0);
}

bool InputScript::key_next() const { return !events_.empty() && events_.front().is_key; }

KeyString InputScript::take_key() {
  if (!key_next()) {
    note_idle_poll();
    return {};
  }
  KeyString k = events_.front().key;
  events_.pop_front();
  note_progress();
  return k;
}

void InputScript::advance_mouse(MousePointer& pointer) {
  if (events_.empty() || events_.front().is_key) {
    note_idle_poll();
    return;
  }
  const auto event = events_.front().mouse;
  events_.pop_front();
  // Cells count from 1 at 8 pixels each, so column 10 becomes x 72.
  pointer.move_to(static_cast<std::int16_t>(8 * (event.column - 1)), static_cast<std::int16_t>(8 * (event.row - 1)));
  pointer.set_buttons(event.buttons);
  note_progress();
}

void InputScript::note_idle_poll() {
  constexpr int kPatience = 100000;
  // Only polls on an empty queue count; an event of the other kind may still be consumed later.
  if (events_.empty() && ++idle_polls_ > kPatience) throw ScriptExhausted();
}

void InputScript::type_ahead(const std::string& text) {
  // Pushing backwards at the front keeps the typing order: for "ab", 'b' goes in first, then 'a'
  // before it.
  for (auto it = text.rbegin(); it != text.rend(); ++it) events_.push_front({true, KeyString(1, *it), {}, true});
}

void InputScript::drop_typed_ahead() {
  std::erase_if(events_, [](const Event& e) { return e.typed_ahead; });
}

}  // namespace korvanix
