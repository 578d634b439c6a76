#pragma once

// KORVANIX.JNL: the recovery record that makes a toggle of a protected file
// survive a kill or a power loss. It lies beside the store, mode 0600, and
// holds no secret: no plain byte, no password, no key.
//
// All numbers little-endian.
//   [0, 8192)       header slot 0
//   [8192, 16384)   header slot 1
//   [16384, ...)    one window record per window of the pass, window i at
//                   16384 + i * (40 + 8 * W / 512)
// Header (in one slot; updates go to the slot not in force, so a torn update
// leaves the previous header readable):
//   0 magic "KORVJNL1" | 8 version u32 (1) | 12 state u32 (0 idle, 1 pass
//   active, 2 application running) | 16 sequence u64 (the higher valid slot
//   is in force) | 24 generation u64 (the sequence that began the pass) |
//   32 length L u64 | 40 block length B u64 | 48 window length W u64 |
//   56 direction u32 (0 to scrambled, 1 to plain) | 60 path length n u32 |
//   64 the target's absolute host path, n bytes | 64+n checksum u64
// Window record:
//   0 magic "KORVJWIN" | 8 generation u64 | 16 window index u64 |
//   24 sector count c u64 | 32 c digests u64, each of one 512-byte sector's
//   scrambled form | 32+8c checksum u64
// A window record of another generation, or a torn one, counts as absent:
// that window's bytes were never written, since a window is written to the
// file only after its record is on disk.

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "platform/drive_map.h"
#include "platform/host_files.h"
#include "store/application_table.h"
#include "store/bytes.h"
#include "store/file_services.h"
#include "store/journal_layout.h"
#include "store/scrambler.h"
#include "store/transfer_buffer.h"

namespace korvanix {

inline constexpr const char* kJournalFileName = "KORVANIX.JNL";
// Small enough that a window read stays in the cache until it is written.
inline constexpr std::int64_t kJournalWindowLength = std::int64_t{4} << 20;

enum class PassOutcome {
  done,       // the file is in the asked form; the record waits for settle
  untouched,  // the file could not be opened (or the password is empty): nothing changed
  refused,    // the record is held by a running application or names an unsettled pass
  failed,     // a read or write failed: what was written is turned back as far as it could be
};

struct RecoveryReport {
  enum class Status {
    nothing_to_do,   // no record, or an idle one
    repaired,        // the file named by the record is in the form the store asks for
    in_use,          // another process (a running application) holds the record
    corrupt_record,  // neither header can be read: nothing was touched
    target_changed,  // the file's length or block no longer fits the record: nothing was touched
    unfinished,      // a read or write failed; the record is kept for the next start
  };
  Status status = Status::nothing_to_do;
  std::string target;  // the host path the record names
  std::int64_t sectors_toggled = 0;
  // Sectors that are neither form: left as they are.
  std::vector<std::int64_t> unmatched_sectors;
  // Sectors still scrambled while no entry names the file: no password to undo them.
  std::int64_t scrambled_without_entry = 0;
};

// The record and the passes it guards. While the record is not idle this
// object holds it open (inheritable) with an exclusive lock, so that a
// started application keeps the lock for as long as it runs.
//
// Calls, in order:
//   start after a gate:  recover(table)
//   launch:              journaled_scramble(plain); if done, mark_application_running();
//                        [application]; if done, journaled_scramble(scrambled); settle(table)
//   save:                begin_pass(scrambled); store commit; journaled_scramble(scrambled); settle(table)
//   delete:              journaled_scramble(plain); store commit (only when done); settle(new table)
class RecoveryJournal {
 public:
  // The record's place is fixed now: beside the store, in the current
  // directory of the current drive.
  RecoveryJournal(HostFiles& host, const DriveMap& drives, std::int64_t window_length = kJournalWindowLength);
  ~RecoveryJournal();
  RecoveryJournal(const RecoveryJournal&) = delete;
  RecoveryJournal& operator=(const RecoveryJournal&) = delete;

  // The file toggled in place to the form `to`, as FileScrambler would, in
  // windows each recorded before it is written. Failures go to the error state.
  PassOutcome journaled_scramble(FileServices& files, const Bytes& dos_file_name, const Bytes& password, TargetForm to);
  // Records the intent of a pass before the store names the file, so that a
  // crash in between leaves a record that the store's answer settles.
  PassOutcome begin_pass(FileServices& files, const Bytes& dos_file_name, const Bytes& password, TargetForm to);
  // After a completed unscrambling pass of a launch.
  void mark_application_running();
  // Once the store says whether the file is protected: idle at once when the
  // last pass completed in the form the store asks for, recovery otherwise.
  RecoveryReport settle(FileServices& files, const ApplicationTable& table);
  // Brings the file the record names into the form the store asks for.
  RecoveryReport recover(FileServices& files, const ApplicationTable& table);

  [[nodiscard]] const std::string& path() const { return path_; }

 private:
  struct Window {
    std::int64_t index = 0;
    std::int64_t offset = 0;
    std::int64_t length = 0;
  };
  struct Progress {
    std::int64_t toggled = 0;
    std::vector<std::int64_t> unmatched;
    std::int16_t error_number = 0;  // 0 when every read and write succeeded
    std::int64_t failed_window = -1;
  };
  // Kept across the windows of one pass, so that each is allocated once.
  struct Buffers {
    TransferBuffer window;
    std::vector<std::uint64_t> digests;
  };
  enum class Acquired { yes, missing, in_use, failed };

  Acquired acquire(bool create);
  void release();
  [[nodiscard]] std::uint64_t next_sequence() const;
  // 0, or minus errno; the header in force changes only once it is on disk.
  std::int64_t write_header(const JournalHeader& header);
  bool mark_state(JournalState state);
  [[nodiscard]] std::int64_t window_for(std::int64_t file_length) const;
  [[nodiscard]] Window window_at(std::int64_t index) const;
  std::optional<ApplicationEntry> entry_for_target(FileServices& files, const ApplicationTable& table);
  std::optional<std::vector<std::uint64_t>> read_window_record(const Window& window, std::int16_t& error_number);

  PassOutcome start_pass(FileServices& files, const Bytes& name, const Bytes& password, TargetForm to, bool run);
  PassOutcome run_pass(FileServices& files, FileHandle handle, const Bytes& key);
  Progress bring_to(FileServices& files, FileHandle handle, const Bytes& key, TargetForm target,
                    std::int64_t window_end, bool records_absent);
  bool bring_window_to(FileServices& files, FileHandle handle, const RegionScrambler& scrambler, TargetForm target,
                       const Window& window, bool record_absent, Buffers& buffers, Progress& progress);

  RecoveryReport recover_held(FileServices& files, const ApplicationTable& table);
  RecoveryReport recover_pass(FileServices& files, const ApplicationEntry& entry, RecoveryReport report);
  RecoveryReport check_without_entry(RecoveryReport report);
  // Marks the record idle and lets it go; unfinished when that cannot be written.
  RecoveryReport finish(RecoveryReport report);

  HostFiles& host_;
  std::string path_;
  std::int64_t base_window_;
  int fd_ = -1;
  JournalHeader header_;  // the header in force, once the record is held
  int slot_ = -1;         // the slot holding it; -1 when neither does
  int write_slot_ = 0;    // where the next header goes
  bool damaged_ = false;  // neither slot readable, at least one not blank
  bool pass_done_ = false;
  bool pass_begun_ = false;  // begin_pass recorded an intent that no pass has carried out yet
};

}  // namespace korvanix
