#pragma once

#include "platform/keyboard.h"
#include "platform/text_screen.h"
#include "services/mouse_services.h"
#include "services/video_services.h"

namespace korvanix {

// What a dialog screen draws on and reads from.
struct DialogContext {
  TextScreen& screen;
  Keyboard& keyboard;
  VideoServices& video;
  MouseServices& mouse;
};

}  // namespace korvanix
