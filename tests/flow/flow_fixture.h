#pragma once

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "driver/program.h"
#include "platform/keyboard.h"
#include "platform/memory/memory_machine.h"
#include "store/application_table.h"
#include "store/scrambler.h"
#include "store/store_reader.h"
#include "support/temp_dir.h"

namespace korvanix::testing {

// A whole program run on the in-memory machine, drive C: a temporary
// directory that is also the current directory.
class FlowTest : public ::testing::Test {
 protected:
  TempDir dir;
  MemoryMachine machine{dir.path()};

  int run(const std::string& tail = "") { return run_program(machine.machine(), tail); }

  // Runs until the program waits for input that the script does not hold.
  void run_until_idle(const std::string& tail = "") { EXPECT_THROW(run(tail), ScriptExhausted); }

  static std::string store_image(const std::string& master, const std::vector<ApplicationEntry>& entries) {
    std::string image = encode_line({master});
    for (const auto& e : entries)
      image += encode_line({e.drive, e.directory, e.run_spec, e.file_spec, e.title, e.password});
    return image;
  }

  void write_store(const std::string& master, const std::vector<ApplicationEntry>& entries) const {
    std::string image = store_image(master, entries);
    scramble_image(image, master);
    dir.write("KORVANIX.IFO", image);
  }

  [[nodiscard]] std::string plain_store(const std::string& master) const {
    std::string image = dir.read("KORVANIX.IFO");
    scramble_image(image, master);
    return image;
  }

  // A protected file on disk in its scrambled form, with its entry.
  ApplicationEntry protect(const std::string& name, const std::string& plain, const std::string& title,
                           const std::string& password, const std::string& directory = "") const {
    std::string bytes = plain;
    scramble_image(bytes, password);
    dir.write((directory.empty() ? "" : directory + "/") + name, bytes);
    return ApplicationEntry{"C:", directory, "run-" + name, name, title, password};
  }

  // Each value typed into the next field up, as Up moves through the form.
  void type_into_fields_above(const std::vector<std::string>& values) {
    for (const auto& value : values) {
      machine.script.key(extended_key(scan_code::kUp));
      machine.script.type(value);
    }
  }

  [[nodiscard]] std::string row(int r) const { return machine.row_text(r); }
  [[nodiscard]] std::string text(int r, int c, int n) const { return machine.text(r, c, n); }
};

}  // namespace korvanix::testing
