/*
 * Puts bytes that a terminal could act on into screen cells and store entries, then scans the
 * rendered output for any that still act as commands. The scanner is tested first on strings with
 * known answers, since the other tests rest on it. The byte tests build screen images by hand and
 * render them with a CellWriter under four capability sets. The entry tests run the whole program
 * on a memory machine with scripted keys and copy the screen from a callback made before a key is
 * taken. That copy goes through the same rendering and scan.
 */
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "platform/terminal/cell_writer.h"
#include "platform/terminal/screen_image.h"
#include "reliability/reliability_harness.h"
#include "store/store_channel.h"

namespace korvanix::testing {
namespace {

// Bytes that a terminal would take as commands if they reached it raw.
const std::vector<std::string> kHostile{
    "\x1b[2J",
    "\x1b]0;x\x07",
    "\x9b"
    "2J",
    "\x9d"
    "0;x",
    "\xc3\x28\xff\xfe",
    "\x7f",
    "\x1b",
    "\r\n\b\t",
};

TerminalCapabilities xterm(bool utf8, bool line_drawing) {
  TerminalCapabilities caps;
  caps.name = "xterm";
  // The %i makes zero-based coordinates one-based, so row 0, column 0 goes out as ESC [1;1H.
  caps.cursor_address = "\x1b[%i%p1%d;%p2%dH";
  caps.clear_screen = "\x1b[H\x1b[2J";
  caps.reset_attributes = "\x1b(B\x1b[m";
  caps.set_foreground = "\x1b[3%p1%dm";
  caps.set_background = "\x1b[4%p1%dm";
  caps.bold = "\x1b[1m";
  caps.reverse = "\x1b[7m";
  caps.blink = "\x1b[5m";
  caps.hide_cursor = "\x1b[?25l";
  caps.show_cursor = "\x1b[?25h";
  if (line_drawing) {
    caps.enter_line_drawing = "\x1b(0";
    caps.exit_line_drawing = "\x1b(B";
    // Pairs of characters: the VT100 line-drawing name, then the byte this terminal wants for it.
    // Here each name maps to itself.
    caps.line_drawing_map = "``aaffggiijjkkllmmnnooppqqrrssttuuvvwwxxyyzz{{||}}~~";
  }
  caps.colours = 8;
  caps.utf8 = utf8;
  caps.cursor_shapes = true;
  return caps;
}

// Where the output breaks the rule "the writer's own CSI and character-set
// sequences, otherwise UTF-8 of printable characters", or npos.
std::size_t first_raw_control(const std::string& out) {
  // At the top of the loop i is at the start of a character or sequence, so a returned index names
  // the start of the offence, not a byte inside it.
  std::size_t i = 0;
  while (i < out.size()) {
    const auto b = static_cast<unsigned char>(out[i]);
    if (b == 0x1b) {
      // An ESC at the very end would join with whatever is written next, so it counts as raw.
      if (i + 1 >= out.size()) return i;
      const char kind = out[i + 1];
      if (kind == '(' || kind == ')') {
        if (i + 2 >= out.size()) return i;
        i += 3;
        continue;
      }
      if (kind != '[') return i;  // OSC, DCS and the rest are never ours
      std::size_t j = i + 2;
      while (j < out.size() && out[j] >= 0x20 && out[j] <= 0x3f) ++j;  // parameters, intermediates
      // A CSI sequence ends with a byte from 0x40 to 0x7e. In ESC [1;2H, j stops at H and scanning
      // resumes after it; a sequence cut short or broken by another byte is reported at its ESC.
      if (j >= out.size() || out[j] < 0x40 || out[j] > 0x7e) return i;
      i = j + 1;
      continue;
    }
    // CR, LF, TAB and backspace fail here too: the cursor may be moved only by CSI sequences.
    if (b < 0x20 || b == 0x7f) return i;
    if (b < 0x80) {
      ++i;
      continue;
    }
    // One UTF-8 character: well formed, and not a C1 control.
    const int length = b >= 0xf0 ? 4 : b >= 0xe0 ? 3 : b >= 0xc2 ? 2 : 0;
    // Length 0 covers 0x80 to 0xc1, which cannot begin a character. A bare 0x9b, the one-byte form
    // of CSI, is caught this way.
    if (length == 0 || i + static_cast<std::size_t>(length) > out.size()) return i;
    // The mask leaves the payload bits of the lead byte. For e2 96 91: 0xe2 & 0x0f is 2, then
    // 0x96, then 0x2591, a shade block.
    char32_t c = b & (0x7f >> length);
    for (int k = 1; k < length; ++k) {
      const auto next = static_cast<unsigned char>(out[i + static_cast<std::size_t>(k)]);
      if ((next & 0xc0) != 0x80) return i;
      c = c << 6 | (next & 0x3f);
    }
    // A C1 control can also arrive as valid UTF-8: c2 9b decodes to 0x9b, which a terminal may
    // obey as CSI.
    if (c >= 0x80 && c < 0xa0) return i;
    i += static_cast<std::size_t>(length);
  }
  return std::string::npos;
}

// Shows at most twelve bytes from at as hex, so that a failure message does not itself send the
// raw bytes to the terminal.
std::string printable(const std::string& bytes, std::size_t at) {
  std::string out;
  for (std::size_t i = at; i < bytes.size() && i < at + 12; ++i) {
    out += "\\x" + std::string(1, "0123456789abcdef"[static_cast<unsigned char>(bytes[i]) >> 4]) +
           "0123456789abcdef"[static_cast<unsigned char>(bytes[i]) & 15];
  }
  return out;
}

TEST(HostileBytes, TheOutputCheckCatchesRawControls) {
  EXPECT_EQ(first_raw_control("ab\x1b[1;2Hc\x1b(0q\x1b(B\xe2\x96\x91"), std::string::npos);
  EXPECT_EQ(first_raw_control("a\x1b]0;x\x07"), 1U);
  EXPECT_EQ(first_raw_control("a\x9b"), 1U);
  EXPECT_EQ(first_raw_control("a\xc2\x9b"), 1U);
  EXPECT_EQ(first_raw_control("a\x7f"), 1U);
  EXPECT_EQ(first_raw_control("a\r"), 1U);
}

// Each combination gets its own writer, so no state carries over. The output of leave() is joined
// on, so the closing sequences are scanned as well.
void expect_only_glyphs(const ScreenImage& image, const char* what) {
  for (const bool utf8 : {true, false}) {
    for (const bool line_drawing : {true, false}) {
      CellWriter writer(xterm(utf8, line_drawing));
      const std::string out = writer.update(image) + writer.leave();
      const std::size_t at = first_raw_control(out);
      EXPECT_EQ(at, std::string::npos) << what << (utf8 ? ", UTF-8" : ", ASCII")
                                       << (line_drawing ? " with line drawing" : "") << ": raw control at "
                                       << printable(out, at == std::string::npos ? 0 : at);
    }
  }
}

TEST(HostileBytes, EveryCellByteReachesTheTerminalAsAGlyph) {
  ScreenImage image;
  for (int i = 0; i < TextScreen::kCellCount; ++i) {
    // The attribute flips every 256 cells, so byte 65 stands in cell 65 with 0x07 and in cell 321
    // with 0x70.
    image.cells[static_cast<std::size_t>(i)] =
        make_cell(static_cast<std::uint8_t>(i % 256), static_cast<std::uint8_t>(i / 256 % 2 == 0 ? 0x07 : 0x70));
  }
  expect_only_glyphs(image, "all 256 bytes");
  for (const std::string& value : kHostile) {
    ScreenImage one;
    one.cells.fill(make_cell(' ', 0x07));
    // The bytes go into neighbouring cells, so a writer that passed them through would send the
    // whole sequence intact.
    for (std::size_t k = 0; k < value.size(); ++k) one.cells[k] = make_cell(static_cast<std::uint8_t>(value[k]), 0x07);
    expect_only_glyphs(one, printable(value, 0).c_str());
  }
}

// Hostile titles, directories, run specs and file names are shown as their
// bytes in the cells, reach the interpreter unchanged, and go out as glyphs.
class HostileEntry : public ::testing::TestWithParam<std::string> {};

TEST_P(HostileEntry, ShowsAsCellBytesAndRunsUnchanged) {
  const std::string& value = GetParam();
  if (!StoreChannel::can_carry(value)) GTEST_SKIP() << "the store cannot carry this value";
  TempDir dir;
  const ProtectedFile file{"A.DAT", "plain", "k1"};
  dir.write(file.name, file.scrambled());
  ApplicationEntry entry = file.entry(value.substr(0, 20));
  entry.run_spec = value;
  dir.write(kStoreFileName, scrambled_store("pw", {entry}));
  MemoryMachine machine(dir.path());
  machine.environment.values["COMSPEC"] = value;
  // The password opens the menu and Enter launches the only entry. No key leaves the program
  // afterwards, which is why the expected ending is script_exhausted.
  machine.script.type("pw\r");
  machine.script.key("\r");
  ScreenImage menu;
  const RunOutcome outcome = run_watched(machine, "", [&](const TextScreen& screen) {
    // Overwritten before each key until the interpreter has a run, so the image kept is the menu
    // as it stood when Enter was taken.
    if (machine.interpreter().runs.empty()) menu = image_of(screen, nullptr);
  });
  EXPECT_EQ(outcome.ending, RunOutcome::Ending::script_exhausted);
  ASSERT_EQ(machine.interpreter().runs.size(), 1U);
  EXPECT_EQ(machine.interpreter().runs[0].run_spec, value);
  EXPECT_EQ(machine.text(7, 29, static_cast<int>(entry.title.size())), entry.title);
  expect_only_glyphs(menu, "the menu");
  // The launch must leave the file scrambled again, as its entry is still in the store.
  EXPECT_EQ(dir.read(file.name), file.scrambled());
}

TEST_P(HostileEntry, ShowsInTheEntryListAsCellBytes) {
  const std::string& value = GetParam();
  if (!StoreChannel::can_carry(value)) GTEST_SKIP() << "the store cannot carry this value";
  TempDir dir;
  ApplicationEntry entry{"C:", value, value, value, value.substr(0, 20), "k1"};
  dir.write(kStoreFileName, scrambled_store("pw", {entry}));
  MemoryMachine machine(dir.path());
  machine.script.type("pw\r");
  machine.script.key(extended_key(scan_code::kF2));
  ScreenImage list;
  bool seen = false;
  (void)run_watched(machine, "/S", [&](const TextScreen& screen) {
    // The row of 78 dashes tells the list from the setup form; only its first appearance is
    // copied.
    if (!seen && machine.row_text(2) == std::string(78, '-') + "  ") {
      list = image_of(screen, nullptr);
      seen = true;
    }
  });
  // Without this stop, a list that never appeared would leave an image with no hostile bytes, and
  // the scan would prove nothing.
  ASSERT_TRUE(seen);
  // Line 1: number, drive, then the directory from column 7.
  EXPECT_EQ(machine.text(3, 7, static_cast<int>(value.size())), value);
  expect_only_glyphs(list, "the entry list");
}

INSTANTIATE_TEST_SUITE_P(Values, HostileEntry, ::testing::ValuesIn(kHostile));

}  // namespace
}  // namespace korvanix::testing
