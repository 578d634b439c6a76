/*
 * Exercises VideoServices against the screen of a MemoryMachine and compares single cells after
 * each call. The fixture first fills the whole screen with one background value, so a test can
 * tell a cell that was written from one that had to stay alone. Calls go in through video, and
 * results are read straight from m.screen, which the service shares, so a fault in its own reading
 * code cannot hide one in its writing. Rows and columns count from 1, and rectangles include both
 * of their corners.
 */
#include "services/video_services.h"

#include <gtest/gtest.h>

#include <vector>

#include "platform/memory/memory_machine.h"
#include "support/temp_dir.h"

namespace korvanix {
namespace {

// Neither the character nor the attribute is one that the tests draw with, so a missed byte or a
// spill into a neighbour shows up in a comparison.
constexpr ScreenCell kBackground = make_cell('x', 0x1E);

class VideoServicesTest : public ::testing::Test {
 protected:
  // The body runs after the members below are built, so m.screen exists by then. Those members
  // depend on their order: m takes the path of dir, mouse takes parts of m, and video takes both
  // the screen and mouse.
  VideoServicesTest() {
    for (int i = 0; i < TextScreen::kCellCount; ++i) m.screen.set_cell_at(i, kBackground);
  }
  [[nodiscard]] ScreenCell at(int row, int column) const { return m.screen.cell(row, column); }
  [[nodiscard]] std::uint8_t char_at(int row, int column) const { return cell_character(at(row, column)); }

  testing::TempDir dir;
  MemoryMachine m{dir.path()};
  MouseServices mouse{m.mouse, m.machine().version};
  VideoServices video{m.screen, mouse, true};
};

TEST_F(VideoServicesTest, DetectsAColourVgaOnceWithoutRetraceWait) {
  // The class stays 0 until detect_adapter runs; a second call has to give the same answer as the
  // first.
  EXPECT_EQ(video.state().adapter_class, 0);
  EXPECT_EQ(video.detect_adapter(), 7);
  EXPECT_EQ(video.state().cell_memory, VideoState::CellMemory::colour);
  EXPECT_EQ(video.state().retrace_port, 0);
  EXPECT_EQ(video.detect_adapter(), 7);

  // Only the last constructor argument differs from the fixture's video: true led to class 7 and
  // colour memory, false leads to 6 and monochrome.
  VideoServices mono{m.screen, mouse, false};
  EXPECT_EQ(mono.detect_adapter(), 6);
  EXPECT_EQ(mono.state().cell_memory, VideoState::CellMemory::monochrome);
}

TEST_F(VideoServicesTest, CellPrimitivesAddressBytesAndAdvance) {
  CellPosition position = VideoServices::position_of(2, 3);
  // Positions are byte offsets with 80 columns to a row and two bytes to a cell, so row 2, column
  // 3 is (80 + 2) * 2 = 164.
  EXPECT_EQ(position, (80 + 2) * 2);
  video.write_cell_byte(position, 'A');   // character byte
  video.write_cell_byte(position, 0x4F);  // attribute byte
  // Each byte write moves the caller's position on by one, so the pair goes from 164 to 166, the
  // next cell. Character comes first, attribute second.
  EXPECT_EQ(position, VideoServices::position_of(2, 4));
  EXPECT_EQ(at(2, 3), make_cell('A', 0x4F));

  position = VideoServices::position_of(2, 3);
  EXPECT_EQ(video.read_cell_byte(position), 'A');
  EXPECT_EQ(video.read_cell_byte(position), 0x4F);
  // The two byte reads have left the position at column 4; a whole-cell read takes two bytes at
  // once and ends at column 5.
  EXPECT_EQ(video.read_cell(position), kBackground);
  EXPECT_EQ(position, VideoServices::position_of(2, 5));

  position = VideoServices::position_of(3, 1);
  // A count of 0 writes nothing and must not move the position, since the next fill starts from
  // it: three cells from column 1 end at column 4.
  video.fill_cells(position, make_cell('-', 7), 0);
  EXPECT_EQ(at(3, 1), kBackground);
  video.fill_cells(position, make_cell('-', 7), 3);
  EXPECT_EQ(position, VideoServices::position_of(3, 4));
  EXPECT_EQ(at(3, 3), make_cell('-', 7));
  EXPECT_EQ(at(3, 4), kBackground);
}

TEST_F(VideoServicesTest, CopyCellsMovesOverlappingRangesIntact) {
  for (int c = 1; c <= 4; ++c) m.screen.set_cell(1, c, make_cell(static_cast<std::uint8_t>('A' + c - 1), 7));
  CellPosition to = VideoServices::position_of(1, 2);
  // The target starts one cell to the right inside the source. A plain forward copy would read
  // cells it had just written and give AAAA, so the last cell has to be taken first. The position
  // still ends past the target, at column 2 + 3 = 5.
  video.copy_cells(to, VideoServices::position_of(1, 1), 3, true);
  EXPECT_EQ(m.text(1, 1, 4), "AABC");
  EXPECT_EQ(to, VideoServices::position_of(1, 5));

  to = VideoServices::position_of(1, 1);
  // Now the row holds AABC and columns 2 to 4 move left by one. Column 4 is not a target, so its C
  // stays and the row reads ABCC.
  video.copy_cells(to, VideoServices::position_of(1, 2), 3, false);
  EXPECT_EQ(m.text(1, 1, 4), "ABCC");
}

TEST_F(VideoServicesTest, DoubleFrameOnTheSetupFormArea) {
  // The arguments are top, left, bottom, right, style and attribute. Corners are checked apart
  // from the edges, which is why the loops below run one cell short at both ends.
  video.draw_frame(7, 6, 19, 75, 2, 0x70);
  EXPECT_EQ(at(7, 6), make_cell(0xC9, 0x70));
  EXPECT_EQ(at(7, 75), make_cell(0xBB, 0x70));
  EXPECT_EQ(at(19, 6), make_cell(0xC8, 0x70));
  EXPECT_EQ(at(19, 75), make_cell(0xBC, 0x70));
  for (int c = 7; c <= 74; ++c) {
    EXPECT_EQ(at(7, c), make_cell(0xCD, 0x70)) << c;
    EXPECT_EQ(at(19, c), make_cell(0xCD, 0x70)) << c;
  }
  for (int r = 8; r <= 18; ++r) {
    EXPECT_EQ(at(r, 6), make_cell(0xBA, 0x70)) << r;
    EXPECT_EQ(at(r, 75), make_cell(0xBA, 0x70)) << r;
    for (int c = 7; c <= 74; ++c) EXPECT_EQ(at(r, c), kBackground);
  }
  // One cell beyond each side has to keep the background.
  EXPECT_EQ(at(6, 6), kBackground);
  EXPECT_EQ(at(20, 75), kBackground);
  EXPECT_EQ(at(7, 5), kBackground);
  EXPECT_EQ(at(7, 76), kBackground);
}

TEST_F(VideoServicesTest, FrameStylesByTheirLowByte) {
  struct Case {
    int style;
    std::vector<std::uint8_t> corners_then_edges;  // tl, tr, bl, br, horizontal, vertical
  };
  // Styles 1 to 4 select line sets: 3 joins double horizontals to single verticals, and 4 does the
  // reverse. The low byte of 0x102 is 2, so it draws the double frame. The values 0 and 219 are
  // used as the character itself in all six places.
  const Case cases[] = {
      {1, {0xDA, 0xBF, 0xC0, 0xD9, 0xC4, 0xB3}},
      {0x102, {0xC9, 0xBB, 0xC8, 0xBC, 0xCD, 0xBA}},
      {3, {0xD5, 0xB8, 0xD4, 0xBE, 0xCD, 0xB3}},
      {4, {0xD6, 0xB7, 0xD3, 0xBD, 0xC4, 0xBA}},
      {0, {0, 0, 0, 0, 0, 0}},
      {219, {219, 219, 219, 219, 219, 219}},
  };
  for (const auto& c : cases) {
    video.draw_frame(2, 2, 4, 5, c.style, 0x07);
    // The order has to match corners_then_edges. Each case draws over the frame before it, so the
    // zeros of style 0 must really be written.
    const std::vector<std::uint8_t> drawn{char_at(2, 2), char_at(2, 5), char_at(4, 2),
                                          char_at(4, 5), char_at(2, 3), char_at(3, 2)};
    EXPECT_EQ(drawn, c.corners_then_edges) << c.style;
    EXPECT_EQ(char_at(3, 5), c.corners_then_edges[5]);
    EXPECT_EQ(at(3, 3), kBackground);
  }
}

TEST_F(VideoServicesTest, KeepAttributeWritesCharactersOnly) {
  video.draw_frame(1, 1, 3, 3, 1, KEEP_ATTRIBUTE);
  EXPECT_EQ(at(1, 1), make_cell(0xDA, 0x1E));
  EXPECT_EQ(at(2, 3), make_cell(0xB3, 0x1E));
  // The low byte of 0x1FF is 0xFF, which clear_rect takes as a request to keep the attribute: the
  // cells turn blank but stay 0x1E.
  video.clear_rect(5, 5, 6, 7, 0x1FF);  // only the low byte counts
  EXPECT_EQ(at(5, 5), make_cell(' ', 0x1E));
  EXPECT_EQ(at(6, 7), make_cell(' ', 0x1E));
  EXPECT_EQ(at(6, 8), kBackground);
}

TEST_F(VideoServicesTest, ClearOfOneCellBlanksExactlyThatCell) {
  video.clear_rect(10, 40, 10, 40, 0x70);
  EXPECT_EQ(at(10, 40), make_cell(' ', 0x70));
  EXPECT_EQ(at(10, 39), kBackground);
  EXPECT_EQ(at(10, 41), kBackground);
  EXPECT_EQ(at(9, 40), kBackground);
  EXPECT_EQ(at(11, 40), kBackground);
}

TEST_F(VideoServicesTest, PaintKeepsTheTextAndTakesEvery255Literally) {
  video.paint_attr(3, 10, 4, 12, 8);
  EXPECT_EQ(at(3, 10), make_cell('x', 8));
  EXPECT_EQ(at(4, 12), make_cell('x', 8));
  EXPECT_EQ(at(4, 13), kBackground);
  // Unlike draw_frame and clear_rect, paint_attr has no keep value, so 255 replaces the 8 painted
  // before.
  video.paint_attr(3, 10, 3, 10, 255);
  EXPECT_EQ(at(3, 10), make_cell('x', 0xFF));
}

TEST_F(VideoServicesTest, SaveAndRestoreOfTheFullScreenIsExact) {
  for (int i = 0; i < TextScreen::kCellCount; ++i) {
    // The odd multiplier keeps the low 16 bits different from cell to cell, so a word restored to
    // the wrong place is noticed.
    m.screen.set_cell_at(i, static_cast<ScreenCell>(i * 7919 + 13));
  }
  const auto before = m.screen.cells();
  std::vector<ScreenCell> buffer(2002);
  video.save_rect(1, 1, 25, 80, buffer);
  // Wiping and framing the screen between save and restore means that the old contents can only
  // come back from the buffer.
  video.clear_rect(1, 1, 25, 80, 0);
  video.draw_frame(1, 1, 25, 80, 2, 0x70);
  video.restore_rect(1, 1, 25, 80, buffer);
  EXPECT_EQ(m.screen.cells(), before);
}

TEST_F(VideoServicesTest, SavedRowsFollowEachOtherWithoutGaps) {
  for (int r = 5; r <= 7; ++r) {
    // Row 5 gets 70 to 73, row 6 gets 80 to 83 and row 7 gets 90 to 93, so each saved word tells
    // where it came from.
    for (int c = 20; c <= 23; ++c) m.screen.set_cell(r, c, make_cell(static_cast<std::uint8_t>(r * 10 + c), 7));
  }
  // The rectangle holds 3 * 4 = 12 cells; the thirteenth word is a sentinel that shows a write
  // past the end.
  std::vector<ScreenCell> buffer(13, 0xDEAD);
  video.save_rect(5, 20, 7, 23, buffer);
  for (int i = 0; i < 12; ++i) {
    // Word i belongs to row 5 + i / 4 and column 20 + i % 4. For i = 6 that is row 6, column 22,
    // character 82.
    EXPECT_EQ(buffer[static_cast<std::size_t>(i)],
              make_cell(static_cast<std::uint8_t>((5 + i / 4) * 10 + 20 + i % 4), 7))
        << i;
  }
  EXPECT_EQ(buffer[12], 0xDEAD);

  // Two rows of six also use 12 words, so the second row starts at word 6.
  video.restore_rect(1, 1, 2, 6, buffer);  // the same words, another shape
  EXPECT_EQ(at(1, 5), buffer[4]);
  EXPECT_EQ(at(2, 1), buffer[6]);
}

TEST_F(VideoServicesTest, CursorAndColoursStayAsTheyWere) {
  m.screen.locate(12, 34);
  m.screen.set_colours(14, 1);
  std::vector<ScreenCell> buffer(2000);
  video.draw_frame(1, 1, 25, 80, 1, 0x70);
  video.clear_rect(2, 2, 24, 79, 0);
  video.paint_attr(1, 1, 25, 80, 8);
  video.save_rect(1, 1, 25, 80, buffer);
  video.restore_rect(1, 1, 25, 80, buffer);
  EXPECT_EQ(m.screen.cursor_row(), 12);
  EXPECT_EQ(m.screen.cursor_column(), 34);
  EXPECT_EQ(m.screen.attribute(), make_attribute(14, 1));
}

TEST_F(VideoServicesTest, RectanglesOffTheScreenAreClipped) {
  // Of rows 25 to 27 and columns 78 to 83, only row 25, columns 78 to 80, lies on the screen.
  video.clear_rect(25, 78, 27, 83, 0x70);
  EXPECT_EQ(at(25, 78), make_cell(' ', 0x70));
  EXPECT_EQ(at(25, 80), make_cell(' ', 0x70));
  EXPECT_EQ(at(24, 80), kBackground);
  EXPECT_EQ(at(1, 1), kBackground);  // no wrap onto the next row or round the page

  // The top edge at row 0 and the right edge at column 90 fall outside. The frame is cut off
  // there, not squeezed to fit, so row 3, column 80 shows a horizontal line and no corner.
  video.draw_frame(0, 70, 3, 90, 1, 0x70);
  EXPECT_EQ(at(3, 70), make_cell(0xC0, 0x70));
  EXPECT_EQ(at(2, 70), make_cell(0xB3, 0x70));
  EXPECT_EQ(at(3, 80), make_cell(0xC4, 0x70));
  EXPECT_EQ(at(4, 1), kBackground);

  // Too small to frame, or inverted: nothing changes.
  const auto before = m.screen.cells();
  video.draw_frame(5, 5, 6, 10, 1, 0x70);
  video.clear_rect(9, 9, 8, 8, 0x70);
  EXPECT_EQ(m.screen.cells(), before);

  // A buffer shorter than the rectangle is never overrun.
  std::vector<ScreenCell> small(3);
  // The 2 by 2 rectangle needs four words and the buffer has three, so both calls must stop at its
  // size. On the way back word 1 lands in column 80, and word 2 would fall in column 81, off the
  // screen.
  video.save_rect(1, 1, 2, 2, small);
  video.restore_rect(1, 79, 2, 82, small);
  EXPECT_EQ(at(1, 80), small[1]);
}

TEST_F(VideoServicesTest, PointerVisibilityIsTheSameAfterPaintSaveAndRestore) {
  m.mouse.installed = true;
  std::int16_t present = 0;
  mouse.mouse_reset(present);
  std::vector<ScreenCell> buffer(2000);
  // Run once with the pointer hidden and once with it shown, so a hide without its matching show,
  // or the reverse, changes one of the two results.
  auto work = [&] {
    video.paint_attr(1, 1, 2, 2, 8);
    video.save_rect(1, 1, 25, 80, buffer);
    video.restore_rect(1, 1, 25, 80, buffer);
  };
  work();
  EXPECT_FALSE(m.mouse.pointer().visible());
  mouse.mouse_show();
  work();
  EXPECT_TRUE(m.mouse.pointer().visible());
}

}  // namespace
}  // namespace korvanix
