#pragma once

#include "screens/dialog_context.h"
#include "store/application_table.h"
#include "store/bytes.h"
#include "store/file_services.h"
#include "store/recovery_journal.h"
#include "store/store_channel.h"

namespace korvanix {

struct EntryListContext {
  DialogContext& dialog;
  StoreChannel& store;
  FileServices& files;
  RecoveryJournal& journal;
};

// The full-screen list of stored entries and the one being typed (`form`,
// its Drive the bare letter), with deletion. Saves and restores the screen.
void EntryList(EntryListContext& context, ApplicationTable& table, const ApplicationEntry& form,
               Bytes& master_password);

}  // namespace korvanix
