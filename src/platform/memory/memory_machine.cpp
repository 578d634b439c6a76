/*
 * Builds a test machine whose keyboard and mouse share one script and whose interpreter records
 * runs instead of starting programs. Construction order matters: the drive map needs the file
 * seam, the interpreter needs the drive map, and the Machine view holds references to them all.
 */
#include "platform/memory/memory_machine.h"

namespace korvanix {

KeyString MemoryKeyboard::read_key() {
  for (;;) {
    KeyString k = script_.take_key();
    if (!k.empty()) return k;
    // With nothing queued no key can come, so this throws at once without waiting for the idle
    // poll limit.
    if (script_.empty()) throw ScriptExhausted();
    MousePointer ignored;
    script_.advance_mouse(ignored);  // a mouse event in the way is lost to a key wait
  }
}

void MemoryKeyboard::wait_for_input() {
  if (script_.empty()) throw ScriptExhausted();
}

std::uint16_t MemoryMouse::reset() {
  ++resets_;
  pointer_.reset();
  return installed ? 0xFFFF : 0;
}

MouseReading MemoryMouse::state() {
  // One call applies at most one event, so a scripted click takes two readings: the press, then
  // the release.
  if (installed) script_.advance_mouse(pointer_);
  return pointer_.reading();
}

std::optional<std::string> MapEnvironment::get(const std::string& name) const {
  const auto it = values.find(name);
  if (it == values.end()) return std::nullopt;
  return it->second;
}

CommandInterpreter::Outcome ScriptedInterpreter::run(const std::string& run_spec) {
  const auto directory = drives_.current_directory(drives_.current_drive()).value_or("");
  // The directory starts with a backslash, so resolve takes it from the drive's root and does not
  // add the current directory again.
  Run record{run_spec, drives_.resolve(directory).host_path};
  runs.push_back(record);
  return on_run ? on_run(record) : Outcome::ran;
}

MemoryMachine::MemoryMachine(const std::string& c_root, HostFiles* files, const std::string& more_drives)
    : files_(files != nullptr ? files : &host_files_) {
  // more_drives comes last, so a "C=" item in it overrides c_root in the drive map.
  std::string setting = "C=" + c_root;
  if (!more_drives.empty()) setting += ";" + more_drives;
  drives_ = std::make_unique<DriveMap>(*files_, setting, c_root);
  // The process's working directory follows the current drive's, as on the terminal.
  (void)files_->change_directory(c_root);
  interpreter_ = std::make_unique<ScriptedInterpreter>(*drives_);
  machine_ = std::make_unique<Machine>(Machine{screen, keyboard, mouse, *files_, *drives_, environment, *interpreter_});
}

std::string MemoryMachine::text(int row, int column, int length) const {
  std::string out;
  for (int c = column; c < column + length; ++c) out += static_cast<char>(cell_character(screen.cell(row, c)));
  return out;
}

std::string MemoryMachine::row_text(int row) const { return text(row, 1, TextScreen::kColumns); }

std::uint8_t MemoryMachine::attribute_at(int row, int column) const { return cell_attribute(screen.cell(row, column)); }

}  // namespace korvanix
