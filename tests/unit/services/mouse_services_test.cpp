/*
 * Tests MouseServices against the machine's simulated driver and, once, against a driver that
 * refuses. The services stay quiet until mouse_reset has found a driver, so most tests call
 * reset_with_driver first. Results are read both from the services and from the simulated pointer.
 */
#include "services/mouse_services.h"

#include <gtest/gtest.h>

#include "platform/memory/memory_machine.h"
#include "services/video_services.h"
#include "support/temp_dir.h"

namespace korvanix {
namespace {

class MouseServicesTest : public ::testing::Test {
 protected:
  void reset_with_driver() {
    m.mouse.installed = true;
    std::int16_t present = 0;
    mouse.mouse_reset(present);
    ASSERT_EQ(present, -1);
  }
  // The masks, read back through what the pointer makes of a cell.
  [[nodiscard]] std::pair<std::uint16_t, std::uint16_t> masks() const {
    const auto& pointer = m.mouse.pointer();
    // The pointer turns a cell into (cell AND screen mask) XOR pointer mask. A zero cell therefore
    // gives the pointer mask itself, and 0xFFFF gives both combined, from which a second XOR
    // recovers the screen mask: 0x00FF with 0x7700 gives 0x77FF.
    const std::uint16_t pointer_mask = pointer.apply(0x0000);
    return {static_cast<std::uint16_t>(pointer.apply(0xFFFF) ^ pointer_mask), pointer_mask};
  }

  testing::TempDir dir;
  MemoryMachine m{dir.path()};
  MouseServices mouse{m.mouse, m.machine().version};
};

TEST_F(MouseServicesTest, WithoutADriverEverythingIsQuiet) {
  // The outputs start with odd values, so a 0 proves that it was written.
  std::int16_t present = 7;
  mouse.mouse_reset(present);
  EXPECT_EQ(present, 0);
  EXPECT_EQ(mouse.mouse_found(), 0);
  EXPECT_EQ(m.mouse.resets(), 0);  // an unset vector is never called

  m.script.mouse(3, 4, 1);
  std::int16_t x = 9, y = 9, buttons = 9;
  mouse.mouse_state(x, y, buttons);
  EXPECT_EQ(x, 0);
  EXPECT_EQ(y, 0);
  EXPECT_EQ(buttons, 0);

  const auto masks_before = masks();
  mouse.mouse_show();
  mouse.mouse_text_cursor(15, 1);
  EXPECT_FALSE(m.mouse.pointer().visible());
  EXPECT_EQ(masks(), masks_before);
}

TEST_F(MouseServicesTest, AnInstalledVectorWhoseDriverSaysNoIsAbsent) {
  struct RefusingDriver final : MouseDriver {
    bool vector_installed() override { return true; }
    std::uint16_t reset() override { return 0; }
    void show() override { ++shows; }
    void hide() override {}
    MouseReading state() override { return {1, 2, 1}; }
    void set_position(std::int16_t, std::int16_t) override {}
    void set_text_pointer(std::uint16_t, std::uint16_t) override {}
    int shows = 0;
  } driver;
  MouseServices services{driver, {}};
  std::int16_t present = 7;
  services.mouse_reset(present);
  EXPECT_EQ(present, 0);
  services.mouse_show();
  // A vector alone is not enough: reset() answered 0, so later calls must not reach the driver.
  EXPECT_EQ(driver.shows, 0);
}

TEST_F(MouseServicesTest, ResetFindsTheDriverAndLeavesThePointerHidden) {
  reset_with_driver();
  // Presence has two forms: 0xFF here, but -1 from mouse_reset.
  EXPECT_EQ(mouse.mouse_found(), 0xFF);
  EXPECT_EQ(m.mouse.resets(), 1);
  EXPECT_FALSE(m.mouse.pointer().visible());
}

TEST_F(MouseServicesTest, VisibilityIsCounted) {
  reset_with_driver();
  mouse.mouse_show();
  EXPECT_TRUE(m.mouse.pointer().visible());
  mouse.mouse_show();  // already visible: no effect
  mouse.mouse_hide();
  EXPECT_FALSE(m.mouse.pointer().visible());
  // After this show, two hides need two shows: the first leaves the pointer hidden and the second
  // brings it back. Extra shows, as above, are not saved up.
  mouse.mouse_show();
  mouse.mouse_hide();
  mouse.mouse_hide();
  mouse.mouse_show();
  EXPECT_FALSE(m.mouse.pointer().visible());
  mouse.mouse_show();
  EXPECT_TRUE(m.mouse.pointer().visible());
}

TEST_F(MouseServicesTest, StateAndPositionInDriverPixels) {
  reset_with_driver();
  // Row 11 and column 21 become pixels at 8 per cell, counted from 0: x = 20 * 8 = 160 and y = 10
  // * 8 = 80.
  m.script.mouse(11, 21, 3);
  std::int16_t x = 0, y = 0, buttons = 0;
  mouse.mouse_state(x, y, buttons);
  EXPECT_EQ(x, 160);
  EXPECT_EQ(y, 80);
  EXPECT_EQ(buttons, 3);

  mouse.mouse_set_position(80, 80);
  mouse.mouse_state(x, y, buttons);
  EXPECT_EQ(x, 80);
  EXPECT_EQ(y, 80);
}

TEST_F(MouseServicesTest, TextPointerMasksFromTheSelectors) {
  reset_with_driver();
  struct Case {
    std::int16_t foreground, background;
    std::uint16_t screen_mask, pointer_mask;
  };
  // The high byte acts on the attribute, and the low byte 0xFF keeps the character. For 15 on 1
  // the old attribute is cleared and 0x1F put in. Keeping the foreground leaves its four bits in
  // the screen mask, 0x0FFF. A background has three bits, so 9 gives 1, as in 0x1700.
  const Case cases[] = {
      {COLOUR_INVERT, COLOUR_INVERT, 0x77FF, 0x7700},
      {COLOUR_KEEP, COLOUR_KEEP, 0xFFFF, 0x0000},
      {15, 1, 0x00FF, 0x1F00},
      {COLOUR_KEEP, 4, 0x0FFF, 0x4000},
      {COLOUR_INVERT, 9, 0x07FF, 0x1700},
      {2, COLOUR_KEEP, 0xF0FF, 0x0200},
  };
  for (const auto& c : cases) {
    mouse.mouse_text_cursor(c.foreground, c.background);
    EXPECT_EQ(masks(), std::pair(c.screen_mask, c.pointer_mask)) << c.foreground << "," << c.background;
  }
}

TEST_F(MouseServicesTest, CellScaleDetectsTheAdapterFirst) {
  for (bool colour : {true, false}) {
    // A new object in each pass keeps one pass's adapter class from reaching the next.
    VideoServices video{m.screen, mouse, colour};
    mouse.mouse_cell_scale(video);
    EXPECT_NE(video.state().adapter_class, 0);
    EXPECT_EQ(mouse.cell_scale().pixels_per_column, 8);
    EXPECT_EQ(mouse.cell_scale().pixels_per_row, 8);
  }
}

}  // namespace
}  // namespace korvanix
