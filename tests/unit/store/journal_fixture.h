#pragma once

#include <string>

#include "platform/drive_map.h"
#include "store/application_table.h"
#include "store/file_error_state.h"
#include "store/file_services.h"
#include "store/recovery_journal.h"
#include "store/scrambler.h"
#include "support/power_loss_files.h"

namespace korvanix::testing {

// Drive C: is /work; the protected file is C:\APP\DATA.DOC. Windows are
// small so that a file of a few hundred KiB crosses many of them.
inline constexpr std::int64_t kTestWindow = 16 * 1024;
inline constexpr const char* kTargetHostPath = "/work/APP/DATA.DOC";
inline constexpr const char* kTargetDosPath = "C:\\APP\\DATA.DOC";
inline constexpr const char* kJournalHostPath = "/work/KORVANIX.JNL";

// One run of the program over a file system.
struct JournalRun {
  explicit JournalRun(PowerLossFiles& h) : host(h) {}
  PowerLossFiles& host;
  DriveMap drives{host, "C=/work", "/work"};
  FileErrorState errors;
  FileServices files{host, drives, errors};
  RecoveryJournal journal{host, drives, kTestWindow};
};

inline ApplicationEntry target_entry(const Bytes& password) {
  return ApplicationEntry{"C:", "APP", "RUN", "DATA.DOC", "Data", password};
}

// The table the store holds: the target's entry, or none.
inline ApplicationTable table_with(bool stored, const Bytes& password) {
  ApplicationTable table;
  if (stored) {
    table.set_entry(1, target_entry(password));
    table.next_slot = 2;
  }
  return table;
}

inline Bytes scrambled(Bytes plain, const Bytes& password) {
  scramble_image(plain, password);
  return plain;
}

// Plain bytes that no scrambled sector and no digest looks like.
inline Bytes plain_text(std::size_t size) {
  const Bytes phrase = "The quick brown fox jumps over the lazy dog, line ";
  Bytes text;
  for (std::size_t line = 0; text.size() < size; ++line) text += phrase + std::to_string(line) + "\r\n";
  text.resize(size);
  return text;
}

inline PowerLossFiles machine_with(const Bytes& target) {
  PowerLossFiles host;
  host.make_directory("/work");
  host.make_directory("/work/APP");
  host.put_file(kTargetHostPath, target);
  return host;
}

}  // namespace korvanix::testing
