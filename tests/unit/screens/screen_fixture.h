#pragma once

#include <gtest/gtest.h>

#include "platform/memory/memory_machine.h"
#include "screens/dialog_context.h"
#include "services/mouse_services.h"
#include "services/video_services.h"
#include "store/file_error_state.h"
#include "store/file_services.h"
#include "store/recovery_journal.h"
#include "store/store_channel.h"
#include "support/temp_dir.h"
#include "watched_files.h"

namespace korvanix::testing {

// The whole machine in memory with drive C: on a temporary directory, and
// the services a dialog screen needs over it.
class ScreenFixture : public ::testing::Test {
 protected:
  // A pattern of characters and attributes, so that a cell left alone and a
  // cell redrawn can be told apart.
  void fill_screen_with_pattern() {
    for (int i = 0; i < TextScreen::kCellCount; ++i) {
      machine.screen.set_cell_at(
          i, make_cell(static_cast<std::uint8_t>('A' + i % 26), static_cast<std::uint8_t>(0x10 + i % 0x60)));
    }
  }

  void turn_mouse_on() {
    machine.mouse.installed = true;
    std::int16_t present = 0;
    mouse.mouse_reset(present);
    ASSERT_EQ(present, -1);
  }

  TempDir dir;
  WatchedFiles host_files;
  MemoryMachine machine{dir.path(), &host_files};
  MouseServices mouse{machine.mouse, machine.machine().version};
  VideoServices video{machine.screen, mouse, true};
  FileErrorState errors;
  FileServices files{machine.files(), machine.drives(), errors};
  StoreChannel store{machine.files(), machine.drives()};
  RecoveryJournal journal{machine.files(), machine.drives()};
  DialogContext dialog{machine.screen, machine.keyboard, video, mouse};
};

}  // namespace korvanix::testing
