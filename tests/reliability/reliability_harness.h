#pragma once

#include <functional>
#include <optional>
#include <stdexcept>
#include <string>
#include <vector>

#include "platform/memory/memory_machine.h"
#include "store/application_table.h"
#include "support/temp_dir.h"

namespace korvanix::testing {

// The keyboard of a memory machine, with a look at the screen before every
// key the program takes, and row 25 noted at every blocking wait (where the
// program's messages wait for a key).
class WatchedKeyboard final : public Keyboard {
 public:
  WatchedKeyboard(MemoryMachine& machine, std::function<void(const TextScreen&)> before_key)
      : machine_(machine), before_key_(std::move(before_key)) {}

  KeyString poll_key() override;
  KeyString read_key() override;
  bool key_waiting() override { return machine_.keyboard.key_waiting(); }
  // Throws Stuck when the program keeps waiting while input is pending and
  // none of it is taken: on a terminal that is a spinning hang.
  void wait_for_input() override;
  void flush() override { machine_.keyboard.flush(); }

  // Row 25 at each blocking wait, in order.
  std::vector<std::string> waits;

 private:
  void look();
  MemoryMachine& machine_;
  std::size_t pending_ = 0;
  int waits_without_progress_ = 0;
  std::function<void(const TextScreen&)> before_key_;
};

struct Stuck : std::runtime_error {
  Stuck() : std::runtime_error("the program waits with input pending and takes none of it") {}
};

struct RunOutcome {
  enum class Ending { status, store_failure, script_exhausted, stuck };
  Ending ending = Ending::status;
  int status = 0;      // the program's, or 1 for a store failure
  std::string report;  // the store failure's message
  std::vector<std::string> waits;
};

// Runs the whole program on the machine; before_key sees the screen before
// every key is taken.
RunOutcome run_watched(MemoryMachine& machine, const std::string& tail,
                       const std::function<void(const TextScreen&)>& before_key = {});

// A file that an entry protects, at the root of drive C:.
struct ProtectedFile {
  std::string name;
  std::string plain;
  std::string password;
  [[nodiscard]] std::string scrambled() const;
  [[nodiscard]] ApplicationEntry entry(const std::string& title) const;
};

// The store's bytes on disk for a master password and entries.
std::string scrambled_store(const std::string& master, const std::vector<ApplicationEntry>& entries);

// What a run may leave behind: the store as one of the acceptable contents
// (nullopt: no store at all), each file scrambled exactly when the store
// keeps an entry for it, nothing else in the directory. Files named in
// may_be_plain may also be plain while an entry remains, but only if a
// message that names them waited for a key. When the host refuses every
// call, a scrambled temporary store may stay, since it cannot be removed.
// Returns what is wrong, if anything.
struct Expectation {
  std::string master;
  std::vector<std::optional<std::vector<ApplicationEntry>>> acceptable;
  std::vector<ProtectedFile> files;
  std::vector<std::string> may_be_plain;
  bool host_refuses_all = false;
  // Any readable store whose entries are among the files' (random input may
  // delete some), and a run that ran out of input, are fine.
  bool any_store = false;
};
std::vector<std::string> check_invariant(const TempDir& dir, const Expectation& expected, const RunOutcome& outcome);

// Every text the user may have seen holds none of the secrets.
bool screen_shows(const TextScreen& screen, const std::string& secret);

}  // namespace korvanix::testing
