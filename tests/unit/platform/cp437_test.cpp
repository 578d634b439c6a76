/*
 * Checks the code page 437 table in both directions: codes to the glyphs shown, and typed
 * characters back to codes.
 */
#include "platform/terminal/cp437.h"

#include <gtest/gtest.h>

#include <set>

namespace korvanix {
namespace {

TEST(Cp437, ShowsThePcGlyphs) {
  const std::pair<std::uint8_t, char32_t> cases[] = {
      {0x00, U' '},      {0x01, U'\u263A'}, {0x10, U'\u25BA'}, {0x11, U'\u25C4'}, {0x1B, U'\u2190'},
      {0x41, U'A'},      {0x7F, U'\u2302'}, {0x80, U'\u00C7'}, {0x9B, U'\u00A2'}, {0xB0, U'\u2591'},
      {0xC9, U'\u2554'}, {0xCD, U'\u2550'}, {0xE1, U'\u00DF'}, {0xFE, U'\u25A0'}, {0xFF, U'\u00A0'},
  };
  for (const auto& [code, glyph] : cases) EXPECT_EQ(cp437_to_unicode(code), glyph) << int{code};
}

// Code 0 shows as a blank, like 32; every other code has a glyph of its own.
TEST(Cp437, EveryCodeButZeroHasItsOwnGlyph) {
  // A set drops duplicates, so 255 entries prove that no two codes share a glyph. 0xFF counts
  // separately because it maps to the no-break space, not to U+0020.
  std::set<char32_t> glyphs;
  for (int code = 1; code < 256; ++code) glyphs.insert(cp437_to_unicode(static_cast<std::uint8_t>(code)));
  EXPECT_EQ(glyphs.size(), 255U);
}

TEST(Cp437, TypedCharactersMapBack) {
  EXPECT_EQ(cp437_from_unicode(U'a'), 'a');
  // Return and DEL come back as their own codes, though 0x7F is displayed as U+2302.
  EXPECT_EQ(cp437_from_unicode(U'\r'), 13);
  EXPECT_EQ(cp437_from_unicode(0x7F), 0x7F);
  for (int code = 0x80; code < 256; ++code) {
    EXPECT_EQ(cp437_from_unicode(cp437_to_unicode(static_cast<std::uint8_t>(code))), code);
  }
  // A character outside the page gives nullopt, not a substitute.
  EXPECT_EQ(cp437_from_unicode(U'\u20AC'), std::nullopt);  // the euro sign is not there
  EXPECT_EQ(cp437_from_unicode(U'\u00C0'), std::nullopt);
}

}  // namespace
}  // namespace korvanix
