/*
 * Settles the file named in the recovery record against the loaded table and turns the resulting
 * report into at most one message on row 25. The table must be loaded first, since both journal
 * calls decide by it.
 */
#include "driver/settle_protected_files.h"

#include "driver/status_row.h"
#include "store/recovery_journal.h"

namespace korvanix {

void settle_protected_files(ProgramContext& program) {
  RecoveryReport report = program.journal.settle(program.files, program.state.table);
  if (report.status == RecoveryReport::Status::nothing_to_do) {
    // Recovery is tried only when settling found nothing to do, and its report then replaces the
    // first, so one status decides the message.
    report = program.journal.recover(program.files, program.state.table);
  }
  using Status = RecoveryReport::Status;
  // Stays null when there is nothing to do, so an ordinary start does not stop to wait for a key.
  const char* message = nullptr;
  switch (report.status) {
    case Status::nothing_to_do:
      break;
    case Status::repaired:
      // Either count of leftovers means that the repair was only partial, which the user must
      // hear.
      if (!report.unmatched_sectors.empty() || report.scrambled_without_entry != 0) {
        message = "An interrupted file was repaired, but parts of it could not be restored.  <enter>";
      } else {
        message = "A file left half done by an interruption has been put right.  <enter>";
      }
      break;
    case Status::in_use:
      message = "An application started earlier still runs: its file stays plain.  <enter>";
      break;
    case Status::corrupt_record:
      message = "The recovery record KORVANIX.JNL is damaged: nothing was changed.  <enter>";
      break;
    case Status::target_changed:
      message = "The file named in KORVANIX.JNL has changed: nothing was done.  <enter>";
      break;
    case Status::unfinished:
      message = "An interrupted file could not be finished yet: it will be retried.  <enter>";
      break;
  }
  if (message != nullptr) status_message(program, message);
}

}  // namespace korvanix
