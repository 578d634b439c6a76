#pragma once

#include <deque>
#include <functional>

#include "platform/mouse_driver.h"
#include "platform/mouse_pointer.h"
#include "platform/terminal/key_decoder.h"
#include "platform/terminal/tty_reader.h"

namespace korvanix {

// The mouse driver over the terminal's SGR mouse reports.
class TerminalMouse final : public MouseDriver {
 public:
  // start_reporting: turns the terminal's reports on, at the first reset.
  TerminalMouse(TtyReader& input, bool terminal_reports, std::function<void()> start_reporting);

  bool vector_installed() override { return terminal_reports_; }
  std::uint16_t reset() override;
  void show() override { pointer_.show(); }
  void hide() override { pointer_.hide(); }
  MouseReading state() override;
  void set_position(std::int16_t x, std::int16_t y) override { pointer_.move_to(x, y); }
  void set_text_pointer(std::uint16_t screen_mask, std::uint16_t pointer_mask) override {
    pointer_.set_masks(screen_mask, pointer_mask);
  }

  void report(const MouseReport& report);
  [[nodiscard]] bool reports_held_back() const { return !held_back_.empty(); }
  // While another program had the terminal, a release may never have been
  // reported: no button counts as held when the terminal comes back.
  void forget_buttons();
  [[nodiscard]] const MousePointer& pointer() const { return pointer_; }
  [[nodiscard]] bool reporting() const { return reporting_; }

 private:
  TtyReader& input_;
  bool terminal_reports_;
  std::function<void()> start_reporting_;
  bool reporting_ = false;
  void apply(const MouseReport& report);

  MousePointer pointer_;
  // A press and its release often arrive in one read. The release waits
  // until a look at the mouse has seen the press, or the click is lost.
  bool press_seen_ = true;
  std::deque<MouseReport> held_back_;
};

}  // namespace korvanix
