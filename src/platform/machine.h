#pragma once

#include "platform/command_interpreter.h"
#include "platform/drive_map.h"
#include "platform/environment.h"
#include "platform/host_files.h"
#include "platform/keyboard.h"
#include "platform/mouse_driver.h"
#include "platform/text_screen.h"

namespace korvanix {

struct DosVersion {
  int major = 0;
  int minor = 0;
};

// The DOS machine as the program sees it. A back end owns the parts; the
// program only holds this view of them.
struct Machine {
  TextScreen& screen;
  Keyboard& keyboard;
  MouseDriver& mouse;
  HostFiles& files;
  DriveMap& drives;
  const Environment& environment;
  CommandInterpreter& interpreter;
  DosVersion version{7, 10};
  // Whether the display shows colours; a monochrome one changes the adapter.
  bool colour_display = true;
};

}  // namespace korvanix
