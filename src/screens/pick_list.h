#pragma once

#include <cstdint>

#include "screens/dialog_context.h"
#include "store/application_table.h"
#include "store/bytes.h"

namespace korvanix {

// A boxed list of items[1..count] under a heading. count comes back as the
// choice (1..N, 0 to quit, anything else after a click off the items); row
// as the row of the highlight or of the click.
void pick_list(DialogContext& context, std::int16_t mouse_present, const ApplicationTable::Column& items,
               const Bytes& heading, std::int16_t& count, std::int16_t& row, std::int16_t& column);

}  // namespace korvanix
