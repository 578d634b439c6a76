#pragma once

#include "driver/program_state.h"
#include "platform/machine.h"
#include "screens/dialog_context.h"
#include "services/drive_services.h"
#include "services/field_editor.h"
#include "services/mouse_services.h"
#include "services/video_services.h"
#include "store/file_error_state.h"
#include "store/file_services.h"
#include "store/recovery_journal.h"
#include "store/store_channel.h"

namespace korvanix {

// Everything a mode works with: the machine, the services (each with its
// own state) and the program-wide values. Owned by run_program for one run.
struct ProgramContext {
  explicit ProgramContext(Machine& m)
      : machine(m),
        files(m.files, m.drives, errors),
        mouse(m.mouse, m.version),
        video(m.screen, mouse, m.colour_display),
        drives(m.drives, errors),
        store(m.files, m.drives),
        journal(m.files, m.drives),
        editor(m.screen, m.keyboard, video, mouse),
        dialog{m.screen, m.keyboard, video, mouse} {}

  Machine& machine;
  FileErrorState errors;
  FileServices files;
  MouseServices mouse;
  VideoServices video;
  DriveServices drives;
  StoreChannel store;
  RecoveryJournal journal;
  FieldEditor editor;
  DialogContext dialog;
  ProgramState state;

  [[nodiscard]] TextScreen& screen() { return machine.screen; }
  [[nodiscard]] Keyboard& keyboard() { return machine.keyboard; }
};

// Ends the program with the given status; the entry catches it.
[[noreturn]] void end_program(int status = 0);

}  // namespace korvanix
