#pragma once

#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "platform/machine.h"
#include "platform/memory/input_script.h"
#include "platform/mouse_pointer.h"

namespace korvanix {

class MemoryKeyboard final : public Keyboard {
 public:
  explicit MemoryKeyboard(InputScript& script) : script_(script) {}
  KeyString poll_key() override { return script_.take_key(); }
  KeyString read_key() override;
  bool key_waiting() override { return script_.key_next(); }
  void wait_for_input() override;
  void flush() override { script_.drop_typed_ahead(); }

 private:
  InputScript& script_;
};

class MemoryMouse final : public MouseDriver {
 public:
  explicit MemoryMouse(InputScript& script) : script_(script) {}
  bool installed = false;  // a test turns the driver on

  bool vector_installed() override { return installed; }
  std::uint16_t reset() override;
  void show() override { pointer_.show(); }
  void hide() override { pointer_.hide(); }
  MouseReading state() override;
  void set_position(std::int16_t x, std::int16_t y) override { pointer_.move_to(x, y); }
  void set_text_pointer(std::uint16_t screen_mask, std::uint16_t pointer_mask) override {
    pointer_.set_masks(screen_mask, pointer_mask);
  }
  [[nodiscard]] const MousePointer& pointer() const { return pointer_; }
  [[nodiscard]] int resets() const { return resets_; }

 private:
  InputScript& script_;
  MousePointer pointer_;
  int resets_ = 0;
};

class MapEnvironment final : public Environment {
 public:
  std::map<std::string, std::string> values;
  [[nodiscard]] std::optional<std::string> get(const std::string& name) const override;
};

// Records each run; a test may act during it (look at files, type ahead).
class ScriptedInterpreter final : public CommandInterpreter {
 public:
  struct Run {
    std::string run_spec;
    std::string working_directory;  // host path at the moment of the run
  };
  std::function<Outcome(const Run&)> on_run;
  std::vector<Run> runs;

  explicit ScriptedInterpreter(const DriveMap& drives) : drives_(drives) {}
  Outcome run(const std::string& run_spec) override;

 private:
  const DriveMap& drives_;
};

// The whole machine in memory, its drive C: a host directory that the test
// owns (a temporary one), for flow tests that type keys and read cells.
class MemoryMachine {
 public:
  // files: a seam to use instead of the host's (for fault injection).
  explicit MemoryMachine(const std::string& c_root, HostFiles* files = nullptr, const std::string& more_drives = "");

  TextScreen screen;
  InputScript script;
  MemoryKeyboard keyboard{script};
  MemoryMouse mouse{script};
  MapEnvironment environment;

  [[nodiscard]] HostFiles& files() { return *files_; }
  [[nodiscard]] DriveMap& drives() { return *drives_; }
  [[nodiscard]] ScriptedInterpreter& interpreter() { return *interpreter_; }
  [[nodiscard]] Machine& machine() { return *machine_; }

  // The screen's text, one string per row (characters only).
  [[nodiscard]] std::string row_text(int row) const;
  [[nodiscard]] std::string text(int row, int column, int length) const;
  [[nodiscard]] std::uint8_t attribute_at(int row, int column) const;

 private:
  PosixHostFiles host_files_;
  HostFiles* files_;
  std::unique_ptr<DriveMap> drives_;
  std::unique_ptr<ScriptedInterpreter> interpreter_;
  std::unique_ptr<Machine> machine_;
};

}  // namespace korvanix
