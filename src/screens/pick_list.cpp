/*
 * Draws a boxed list into the video cells and moves a highlight over it until Enter, Esc or a left
 * click ends the choice. The box is laid out around the first item's row, with three rows above
 * the items and three below. With a mouse present, a button still held is waited out before the
 * choice loop starts. Each round paints the highlight, waits for input, paints the row plain again
 * and only then acts on the input. The result goes back through count and row.
 */
#include "screens/pick_list.h"

#include <algorithm>
#include <string>
#include <string_view>

#include "platform/screen_cell.h"

namespace korvanix {
namespace {

// The fixed offsets in the drawing code, such as column + 21 for the right marker and column + 26
// for the shadow, depend on this width.
constexpr int kItemWidth = 20;
constexpr std::uint8_t kNormal = 0x07;
constexpr std::uint8_t kHighlight = 0x70;
constexpr std::uint8_t kShadow = 0x08;
constexpr std::int16_t kEnter = 13;
constexpr std::int16_t kEsc = 27;

// Writes text into the cells from (row, column) on; whatever falls off the
// screen is dropped, so that a careless caller cannot write past the page.
void put_text(VideoServices& video, int row, int column, std::string_view text, std::uint8_t attribute) {
  if (row < 1 || row > TextScreen::kRows) return;
  for (char c : text) {
    if (column >= 1 && column <= TextScreen::kColumns) {
      CellPosition position = VideoServices::position_of(row, column);
      video.write_cell(position, make_cell(static_cast<std::uint8_t>(c), attribute));
    }
    // The column advances for a dropped character too, so a text that starts left of the screen
    // still shows its remaining characters in their proper places.
    ++column;
  }
}

std::string padded_item(const Bytes& item) {
  std::string text = item.substr(0, kItemWidth);
  text.resize(kItemWidth, ' ');
  return text;
}

// C + 20/2 - L/2, rounded to the nearest column, an exact half to the even one.
int heading_column(int column, std::size_t length) {
  // Working with twice the value keeps the half exact. Column 30 with length 5 gives 75, so 37.5
  // becomes 38; length 7 gives 73, so 36.5 becomes 36.
  const int twice = 2 * column + kItemWidth - static_cast<int>(length);
  if (twice % 2 == 0) return twice / 2;
  const int below = (twice - 1) / 2;
  return below % 2 == 0 ? below : below + 1;
}

// Gives 28 characters: blank, edge, 24 fills, edge, blank. box_row comes to the same width around
// a 20-character item, so the edges line up.
std::string box_line(char edge_left, char fill, char edge_right) {
  std::string line = " ";
  line += edge_left;
  line.append(kItemWidth + 4, fill);
  line += edge_right;
  line += ' ';
  return line;
}

std::string box_row(std::string_view inside) {
  std::string line = " \xBA  ";
  line += inside;
  line += "  \xBA ";
  return line;
}

void draw_list(DialogContext& context, const ApplicationTable::Column& items, const Bytes& heading, int count,
               int first_row, int column) {
  VideoServices& video = context.video;
  // The item text begins four characters into the row, at column + 1, which leaves column itself
  // free for the left marker.
  const int left = column - 3;
  // The shadow is the box's own rectangle moved one row down and two columns right. It is painted
  // first, so the box then covers all but its lower and right edges.
  video.paint_attr(first_row - 2, column - 1, first_row + count + 3, column + 26, kShadow);

  const std::string blank_row = box_row(std::string(kItemWidth, ' '));
  const std::string separator = box_line('\xC7', '\xC4', '\xB6');
  put_text(video, first_row - 3, left, box_line('\xC9', '\xCD', '\xBB'), kNormal);
  put_text(video, first_row - 2, left, blank_row, kNormal);
  put_text(video, first_row - 1, left, separator, kNormal);
  for (int i = 1; i <= count; ++i) {
    put_text(video, first_row + i - 1, left, box_row(padded_item(items[static_cast<std::size_t>(i)])), kNormal);
  }
  put_text(video, first_row + count, left, separator, kNormal);
  put_text(video, first_row + count + 1, left, blank_row, kNormal);
  put_text(video, first_row + count + 2, left, box_line('\xC8', '\xCD', '\xBC'), kNormal);

  put_text(video, first_row - 2, heading_column(column, heading.size()), heading, kNormal);

  // pick_list takes a click on this row as Esc, so its row formula must stay the same as this one.
  const int quit_row = first_row + count + 1;
  put_text(video, quit_row, column + 5, "(", kNormal);
  put_text(video, quit_row, column + 6, "ESC", kNormal);
  put_text(video, quit_row, column + 9, ")   Quit", kNormal);
}

// A button still held from before the list was drawn must not choose.
void wait_for_buttons_up(DialogContext& context) {
  std::int16_t x = 0;
  std::int16_t y = 0;
  std::int16_t buttons = 0;
  context.mouse.mouse_set_position(80, 80);
  context.mouse.mouse_show();
  for (;;) {
    context.mouse.mouse_state(x, y, buttons);
    if (buttons == 0) return;
    // A key typed while the button is still down would wake the wait at once
    // for ever; like the button, it counts for nothing yet.
    if (context.keyboard.key_waiting()) (void)context.keyboard.poll_key();
    context.keyboard.wait_for_input();
  }
}

// The mouse is read after the keyboard, so a pressed left button replaces a key polled in the same
// round and comes back as Enter. The reading stays in mouse, from which pick_list learns that it
// was a click, and where.
KeyString wait_for_choice_input(DialogContext& context, std::int16_t mouse_present, MouseReading& mouse) {
  for (;;) {
    KeyString key = context.keyboard.poll_key();
    if (mouse_present != 0) {
      context.mouse.mouse_state(mouse.x, mouse.y, mouse.buttons);
      if (mouse.buttons == 1) key = KeyString(1, static_cast<char>(kEnter));
    }
    if (!key.empty()) return key;
    context.keyboard.wait_for_input();
  }
}

}  // namespace

void pick_list(DialogContext& context, std::int16_t mouse_present, const ApplicationTable::Column& items,
               const Bytes& heading, std::int16_t& count, std::int16_t& row, std::int16_t& column) {
  // The items array holds ten; nothing to show is a quit.
  if (count < 1) {
    count = 0;
    return;
  }
  const int n = std::min<int>(count, ApplicationTable::kCapacity);
  const int first_row = row;
  const int c = column;
  VideoServices& video = context.video;

  draw_list(context, items, heading, n, first_row, c);
  if (mouse_present != 0) wait_for_buttons_up(context);

  MouseReading mouse;
  int current = first_row;
  std::int16_t key_code = 0;
  for (;;) {
    const std::string item = padded_item(items[static_cast<std::size_t>(current - first_row) + 1]);
    put_text(video, current, c, "\x10", kNormal);
    put_text(video, current, c + 1, item, kHighlight);
    put_text(video, current, c + 21, "\x11", kNormal);

    const KeyString key = wait_for_choice_input(context, mouse_present, mouse);
    // wait_for_choice_input returns only a non-empty key, which back() requires.
    key_code = static_cast<std::uint8_t>(key.back());

    // These 24 characters run from c - 1 to c + 22, wiping both markers and the highlight. This
    // must happen before current changes, or the old row would stay highlighted.
    put_text(video, current, c - 1, "  " + item + "  ", kNormal);

    if (mouse.buttons == 1) {
      // With eight pixels to a row, y = 80 is row 11. A click arrives here as Enter, so it ends
      // the loop wherever it fell.
      current = mouse.y / 8 + 1;
      if (current == first_row + n + 1) key_code = kEsc;
    }
    if (key_code == kEsc || key_code == kEnter) break;
    if (key_code == scan_code::kUp) --current;
    if (key_code == scan_code::kDown) ++current;
    // Stepping past either end wraps: with five items from row 8 on, row 13 becomes 8 and row 7
    // becomes 12.
    if (current == first_row + n) current = first_row;
    if (current == first_row - 1) current = first_row + n - 1;
  }

  // With first_row 8, row 10 gives 3, while a click above the box on row 4 gives -3.
  count = static_cast<std::int16_t>(key_code == kEsc ? 0 : current - first_row + 1);
  row = static_cast<std::int16_t>(current);
  if (mouse_present != 0) context.mouse.mouse_hide();
}

}  // namespace korvanix
