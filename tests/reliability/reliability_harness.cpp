/*
 * Runs the program on a memory machine under observation and judges what it leaves on disk.
 * run_watched puts a WatchedKeyboard in place of the machine's own, so each key taken can trigger
 * a look at the screen and each blocking read is noted. Exceptions that end a run become an
 * outcome. check_invariant then decodes the store, compares each file with its plain and scrambled
 * forms, and uses the noted waits to decide whether an exception to the rules was announced to the
 * user.
 */
#include "reliability/reliability_harness.h"

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <iterator>

#include "driver/program.h"
#include "store/recovery_journal.h"
#include "store/scrambler.h"
#include "store/store_channel.h"
#include "store/store_reader.h"

namespace korvanix::testing {
namespace {

// Joins the cells without row breaks, so a text that wraps from one row to the next is still found
// by a search.
std::string screen_text(const TextScreen& screen) {
  std::string text;
  for (const ScreenCell cell : screen.cells()) text += static_cast<char>(cell_character(cell));
  return text;
}

// A file that cannot be opened gives nullopt, which keeps it apart from an empty one.
std::optional<std::string> read_file(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  if (!in) return std::nullopt;
  return std::string(std::istreambuf_iterator<char>(in), {});
}

// The entries of a store image, or what makes it unreadable.
struct Decoded {
  // Entries read before a fault stay here, so a non-empty list does not mean that the store was
  // readable.
  std::vector<ApplicationEntry> entries;
  std::string fault;
};

// Takes the image by value because scramble_image works in place. The same call with the same
// password both scrambles and restores, so a wrong master shows up as a first value that does not
// match.
Decoded decode_store(std::string image, const std::string& master) {
  scramble_image(image, master);
  StoreReader reader(image);
  Decoded out;
  const auto first = reader.read_value();
  if (!first || *first != master) {
    out.fault = "first value is not the master password";
    return out;
  }
  while (!reader.at_end()) {
    std::array<std::optional<Bytes>, 6> v;
    for (auto& value : v) value = reader.read_value();
    if (!std::all_of(v.begin(), v.end(), [](const auto& x) { return x.has_value(); })) {
      out.fault = "an entry line is cut short";
      return out;
    }
    // The order of the six values must match the line that scrambled_store encodes.
    out.entries.push_back(ApplicationEntry{*v[0], *v[1], *v[2], *v[3], *v[4], *v[5]});
  }
  return out;
}

bool keeps_entry_for(const std::vector<ApplicationEntry>& entries, const std::string& name) {
  return std::any_of(entries.begin(), entries.end(), [&](const auto& e) { return e.file_spec == name; });
}

}  // namespace

void WatchedKeyboard::look() {
  // The callback is optional, and calling an empty std::function would throw.
  if (before_key_) before_key_(machine_.screen);
}

KeyString WatchedKeyboard::poll_key() {
  // A poll that finds no key takes nothing, so it gives no look.
  if (machine_.keyboard.key_waiting()) look();
  return machine_.keyboard.poll_key();
}

KeyString WatchedKeyboard::read_key() {
  look();
  // Noted before the read, so the row is kept even if the read ends the run by an exception.
  waits.push_back(machine_.row_text(TextScreen::kRows));
  return machine_.keyboard.read_key();
}

void WatchedKeyboard::wait_for_input() {
  constexpr int kPatience = 100000;
  const std::size_t pending = machine_.script.size();
  // The script's size measures progress. If it stays at 5, the first call sets the count to 0 and
  // each later one adds 1, so Stuck comes on call 100002. Any event taken, key or mouse, changes
  // the size and resets the count. With nothing pending it is never Stuck; the machine's keyboard
  // deals with that case.
  waits_without_progress_ = pending == pending_ ? waits_without_progress_ + 1 : 0;
  pending_ = pending;
  if (pending != 0 && waits_without_progress_ > kPatience) throw Stuck();
  machine_.keyboard.wait_for_input();
}

RunOutcome run_watched(MemoryMachine& machine, const std::string& tail,
                       const std::function<void(const TextScreen&)>& before_key) {
  WatchedKeyboard keyboard(machine, before_key);
  // Everything but the keyboard comes straight from the machine, so tests can inspect its screen
  // and interpreter after the run.
  Machine view{machine.screen,       keyboard, machine.mouse, machine.files(), machine.drives(), machine.environment,
               machine.interpreter()};
  RunOutcome outcome;
  // Only these three exceptions count as endings. Any other leaves this function and fails the
  // test.
  try {
    outcome.status = run_program(view, tail);
  } catch (const StoreFailure& failure) {
    outcome.ending = RunOutcome::Ending::store_failure;
    outcome.status = 1;
    outcome.report = failure.what();
  } catch (const ScriptExhausted&) {
    outcome.ending = RunOutcome::Ending::script_exhausted;
  } catch (const Stuck&) {
    outcome.ending = RunOutcome::Ending::stuck;
  }
  // Moved after the handlers, so the waits survive whichever way the run ended.
  outcome.waits = std::move(keyboard.waits);
  return outcome;
}

std::string ProtectedFile::scrambled() const {
  std::string bytes = plain;
  scramble_image(bytes, password);
  return bytes;
}

ApplicationEntry ProtectedFile::entry(const std::string& title) const {
  return ApplicationEntry{"C:", "", "run-" + name, name, title, password};
}

std::string scrambled_store(const std::string& master, const std::vector<ApplicationEntry>& entries) {
  // The master password is the first line, and the image is scrambled as a whole, not line by
  // line. With no entries the store is that one line.
  std::string image = encode_line({master});
  for (const auto& e : entries)
    image += encode_line({e.drive, e.directory, e.run_spec, e.file_spec, e.title, e.password});
  scramble_image(image, master);
  return image;
}

std::vector<std::string> check_invariant(const TempDir& dir, const Expectation& expected, const RunOutcome& outcome) {
  const std::string& master = expected.master;
  const auto& acceptable = expected.acceptable;
  const auto& files = expected.files;
  const auto& may_be_plain = expected.may_be_plain;
  std::vector<std::string> wrong;
  const auto store = read_file(dir.file(kStoreFileName));
  std::vector<ApplicationEntry> kept;
  if (!store) {
    // A nullopt among the acceptable contents permits a missing store. kept is then empty, so
    // every file must be plain.
    if (std::find(acceptable.begin(), acceptable.end(), std::nullopt) == acceptable.end()) {
      wrong.push_back("the store is gone");
    }
  } else {
    const Decoded decoded = decode_store(*store, master);
    kept = decoded.entries;
    // Compares bytes, not decoded values: each acceptable content is encoded again, so the order
    // of entries counts too.
    const bool known = std::any_of(acceptable.begin(), acceptable.end(),
                                   [&](const auto& a) { return a && scrambled_store(master, *a) == *store; });
    if (!decoded.fault.empty()) {
      wrong.push_back("the store does not decode: " + decoded.fault);
    } else if (!known && !expected.any_store) {
      wrong.push_back("the store decodes to " + std::to_string(kept.size()) +
                      " entries, neither the old content nor the new");
    }
  }

  for (const auto& entry : std::filesystem::directory_iterator(dir.path())) {
    const std::string name = entry.path().filename().string();
    // The recovery record lives beside the store for good.
    const bool known_name = name == kStoreFileName || name == kJournalFileName ||
                            std::any_of(files.begin(), files.end(), [&](const auto& f) { return f.name == name; });
    const std::string temp_prefix = std::string(kStoreFileName) + ".tmp-";
    // A temporary store that begins with the quoted master password is in plain text, and is
    // reported even when the host refuses every call.
    const bool scrambled_temp =
        name.starts_with(temp_prefix) && read_file(entry.path().string()).value_or("").find('"' + master + '"') != 0;
    if (expected.host_refuses_all && scrambled_temp) continue;
    if (!known_name)
      wrong.push_back("a stray file is left: " + (name.starts_with(temp_prefix) ? temp_prefix + "*" : name));
  }

  for (const ProtectedFile& file : files) {
    const auto bytes = read_file(dir.file(file.name));
    if (!bytes) {
      wrong.push_back(file.name + " is gone");
      continue;
    }
    const bool scrambled = *bytes == file.scrambled();
    const bool plain = *bytes == file.plain;
    const bool entry_kept = keeps_entry_for(kept, file.name);
    // The user counts as told only if the program stopped for a key while the bottom row named the
    // file.
    const bool announced = std::any_of(outcome.waits.begin(), outcome.waits.end(),
                                       [&](const auto& row) { return row.find(file.name) != std::string::npos; });
    const bool may_stay_plain =
        std::find(may_be_plain.begin(), may_be_plain.end(), file.name) != may_be_plain.end() && announced;
    // A kept entry calls for a scrambled file and a missing entry for a plain one. The last case
    // matters most to the user: the password went with the entry, so the file could no longer be
    // opened.
    if (!scrambled && !plain) {
      wrong.push_back(file.name + " is neither plain nor scrambled");
    } else if (entry_kept && plain && !may_stay_plain) {
      wrong.push_back(file.name + " is plain although the store keeps its entry");
    } else if (!entry_kept && scrambled) {
      wrong.push_back(file.name + " is scrambled although the store has no entry for it");
    }
  }

  switch (outcome.ending) {
    case RunOutcome::Ending::status:
      if (outcome.status != 0) wrong.push_back("status " + std::to_string(outcome.status));
      break;
    case RunOutcome::Ending::store_failure:
      // A store failure is an allowed ending, but only with a message that explains it.
      if (outcome.report.empty()) wrong.push_back("a store failure without a report");
      break;
    case RunOutcome::Ending::script_exhausted: {
      const bool message_waited = std::any_of(outcome.waits.begin(), outcome.waits.end(),
                                              [](const auto& row) { return row.find("<enter>") != std::string::npos; });
      // Running out of keys is expected when a message asked for Enter, since a script may not
      // foresee it. Any noted wait will do, not just the last.
      if (!message_waited && !expected.any_store)
        wrong.push_back("the program waited for input where no message asked for it");
      break;
    }
    case RunOutcome::Ending::stuck:
      wrong.push_back("the program spins, waiting with input pending that it never takes");
      break;
  }
  return wrong;
}

bool screen_shows(const TextScreen& screen, const std::string& secret) {
  // An empty string is found in every text, so without the first test an empty secret would count
  // as shown on every screen.
  return !secret.empty() && screen_text(screen).find(secret) != std::string::npos;
}

}  // namespace korvanix::testing
