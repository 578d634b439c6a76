/*
 * Turns the terminal's mouse reports into the position and button state that a polling program
 * reads. Reports arrive through report() while the reader pumps; once a press has been applied,
 * later ones queue until state() has returned that press. So for a press and release in one read,
 * the first state() shows the button down and the second shows it up.
 */
#include "platform/terminal/terminal_mouse.h"

#include <utility>

namespace korvanix {
namespace {

std::int16_t button_bit(MouseReport::Button button) {
  switch (button) {
    case MouseReport::Button::left:
      return 1;
    case MouseReport::Button::right:
      return 2;
    case MouseReport::Button::middle:
      return 4;
    case MouseReport::Button::none:
      break;
  }
  return 0;
}

}  // namespace

TerminalMouse::TerminalMouse(TtyReader& input, bool terminal_reports, std::function<void()> start_reporting)
    : input_(input), terminal_reports_(terminal_reports), start_reporting_(std::move(start_reporting)) {}

std::uint16_t TerminalMouse::reset() {
  if (!terminal_reports_) return 0;
  pointer_.reset();
  if (!reporting_) {
    start_reporting_();
    reporting_ = true;
  }
  return 0xFFFF;
}

MouseReading TerminalMouse::state() {
  input_.pump();
  // Applying a press clears press_seen_ and ends the loop, so one call never runs past a press it
  // has yet to return.
  while (press_seen_ && !held_back_.empty()) {
    apply(held_back_.front());
    held_back_.pop_front();
  }
  press_seen_ = true;
  return pointer_.reading();
}

void TerminalMouse::report(const MouseReport& report) {
  // While older reports are queued, a new one must line up behind them to keep the order.
  if (!press_seen_ || !held_back_.empty()) {
    held_back_.push_back(report);
    return;
  }
  apply(report);
}

void TerminalMouse::forget_buttons() {
  held_back_.clear();
  press_seen_ = true;
  pointer_.set_buttons(0);
}

void TerminalMouse::apply(const MouseReport& report) {
  // Reports count cells from 1 and the pointer counts 8 units to a cell from 0, so column 80, row
  // 25 becomes 632, 192.
  pointer_.move_to(static_cast<std::int16_t>(8 * (report.column - 1)), static_cast<std::int16_t>(8 * (report.row - 1)));
  const std::int16_t bit = button_bit(report.button);
  const std::int16_t held = pointer_.reading().buttons;
  if (report.kind == MouseReport::Kind::press) {
    pointer_.set_buttons(static_cast<std::int16_t>(held | bit));
    press_seen_ = false;
  }
  // A release that does not say which button lets go of all of them.
  if (report.kind == MouseReport::Kind::release)
    pointer_.set_buttons(bit == 0 ? std::int16_t{0} : static_cast<std::int16_t>(held & ~bit));
}

}  // namespace korvanix
