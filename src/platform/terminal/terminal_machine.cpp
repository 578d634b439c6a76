/*
 * Joins screen, keyboard, mouse, files and command interpreter into one machine on a terminal, and
 * decides when the terminal is drawn, lent out and taken back. Drawing goes through present(),
 * which compares what is wanted with what was last shown and sends an update only if they differ.
 * Clearing shown_ forces the next drawing, and too_small_ replaces the screen with a notice. The
 * reader's hooks lead back here before each sleep and for each batch of signals.
 */
#include "platform/terminal/terminal_machine.h"

#include <unistd.h>

#include <csignal>
#include <string>

#include "platform/program_exit.h"

namespace korvanix {
namespace {

constexpr const char* kTooSmall = "korvanix needs a terminal of at least 80 x 25";

// Each mode as its own sequence: some terminals reject combined ones.
constexpr const char* kMouseOn = "\x1b[?1000h\x1b[?1002h\x1b[?1003h\x1b[?1006h";
constexpr const char* kMouseOff = "\x1b[?1006l\x1b[?1003l\x1b[?1002l\x1b[?1000l";

std::string working_directory() {
  std::string path(4096, '\0');
  // A directory that is gone or whose path does not fit the buffer falls back to the root.
  if (getcwd(path.data(), path.size()) == nullptr) return "/";
  path.resize(path.find('\0'));
  return path;
}

std::string drives_setting(const Environment& environment) { return environment.get("KORVANIX_DRIVES").value_or(""); }

}  // namespace

TerminalMachine::TerminalMachine(const TerminalCapabilities& caps)
    : writer_(caps),
      input_(session_, signals_,
             {[this] { present(); }, [this](const SignalRelay::Pending& pending) { on_signals(pending); },
              [this](const MouseReport& report) { mouse_.report(report); },
              [this] { return mouse_.reports_held_back(); }}),
      keyboard_(input_, [this] { present(); }),
      mouse_(input_, caps.mouse_reporting, [this] { set_mouse_reporting(true); }),
      drives_(files_, drives_setting(environment_), working_directory()),
      interpreter_(environment_, signals_, {[this] { give_terminal_back(false); }, [this] { take_terminal(); }}),
      machine_{screen_,           keyboard_,         mouse_, files_, drives_, environment_, interpreter_,
               DosVersion{7, 10}, !caps.monochrome()} {
  // Done in the body because it reaches the screen, the mouse and the flags declared last, which
  // are all built by now.
  take_terminal();
}

TerminalMachine::~TerminalMachine() { give_terminal_back(); }

void TerminalMachine::take_terminal() {
  session_.enter_raw_mode();
  if (mouse_reporting_) session_.write(kMouseOn);
  // Keys and reports that came in while the terminal was away were not meant for this program.
  input_.drop_input();
  mouse_.forget_buttons();
  shown_.reset();
  writer_.forget();
  redraw();
}

void TerminalMachine::give_terminal_back(bool ending) {
  present();  // what was drawn last stays on the terminal
  if (mouse_reporting_) session_.write(kMouseOff);
  session_.write(ending ? writer_.leave() : writer_.hand_over(screen_.cursor_row(), screen_.cursor_column()));
  // Moves off the notice's line, so that whatever writes next starts on a fresh one.
  if (too_small_) session_.write("\r\n");
  shown_.reset();
  // Comes after reports are switched off and before normal modes return; otherwise mouse reports
  // still queued would reach the next reader as typed text.
  session_.drop_input();
  session_.leave_raw_mode();
}

void TerminalMachine::set_mouse_reporting(bool on) {
  if (on == mouse_reporting_) return;
  session_.write(on ? kMouseOn : kMouseOff);
  mouse_reporting_ = on;
}

TerminalMachine::Shown TerminalMachine::what_is_wanted() const {
  const MousePointer& pointer = mouse_.pointer();
  // Applying the pointer to an all-clear and an all-set cell lets a change of its masks show up in
  // the comparison.
  return Shown{screen_.generation(), pointer.visible(),     pointer.row(),
               pointer.column(),     pointer.apply(0x0000), pointer.apply(0xFFFF)};
}

void TerminalMachine::present() {
  const Shown wanted = what_is_wanted();
  // An empty shown_ equals no value, so a reset always gets past this test.
  if (shown_ == wanted) return;
  shown_ = wanted;
  if (too_small_) return;
  session_.write(writer_.update(image_of(screen_, &mouse_.pointer())));
}

// The size decides between the screen and the notice; either is drawn anew.
void TerminalMachine::redraw() {
  const TerminalSession::Size size = session_.size();
  too_small_ = size.rows < TextScreen::kRows || size.columns < TextScreen::kColumns;
  writer_.forget();
  shown_.reset();
  if (too_small_) {
    const auto& caps = writer_.capabilities();
    session_.write(caps.reset_attributes + caps.clear_screen + kTooSmall);
    return;
  }
  present();
}

void TerminalMachine::on_signals(const SignalRelay::Pending& pending) {
  // Follows the shell's convention: SIGTERM, 15, gives exit code 143. Throwing lets unwinding
  // destroy the machine and so restore the terminal.
  if (pending.ending != 0) throw ProgramExit{128 + pending.ending};
  if (pending.stop) {
    give_terminal_back();
    // SIGSTOP cannot be caught, so execution halts here and resumes at take_terminal() once
    // continued. That redraws for the current size, which also covers a resize raised in the same
    // batch.
    kill(getpid(), SIGSTOP);
    take_terminal();
    return;
  }
  if (pending.continued) {
    take_terminal();
    return;
  }
  if (pending.resized) redraw();
}

}  // namespace korvanix
