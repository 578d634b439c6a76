#include "platform/terminal/glyph_encoding.h"

#include <array>
#include <string_view>

namespace korvanix {
namespace {

// Codes 0 to 31, then 127 to 255; the printable ASCII range shows as itself.
constexpr std::string_view kLowFallback = " oO****o#o#mfdd*><|!PS_|^v><L-^v";
constexpr std::string_view kHighFallback =
    "^"                  // 7F
    "CueaaaaceeeiiiAA"   // 80
    "EaAooouuyOUcLYPf"   // 90
    "aiounNao.--%%!<>"   // A0
    "###|++++++|+++++"   // B0
    "++++-++++++++-++"   // C0
    "+++++++++++#####"   // D0
    "aBGpSsutFTOd8fen"   // E0
    "=+><()/~o..vn2# ";  // F0
static_assert(kLowFallback.size() == 32);
static_assert(kHighFallback.size() == 129);

struct LineDrawing {
  std::uint8_t code;
  char vt100;
};

// Double and mixed lines fall back to the single ones: the VT100 set has
// only those, and a box that stays a box reads better than a broken one.
constexpr std::array<LineDrawing, 60> kLineDrawing = {{
    {0xB0, 'a'}, {0xB1, 'a'}, {0xB2, 'a'}, {0xDB, '0'}, {0xB3, 'x'}, {0xBA, 'x'}, {0xB4, 'u'}, {0xB5, 'u'}, {0xB6, 'u'},
    {0xB9, 'u'}, {0xBF, 'k'}, {0xB7, 'k'}, {0xB8, 'k'}, {0xBB, 'k'}, {0xC0, 'm'}, {0xC8, 'm'}, {0xD3, 'm'}, {0xD4, 'm'},
    {0xC1, 'v'}, {0xCA, 'v'}, {0xCF, 'v'}, {0xD0, 'v'}, {0xC2, 'w'}, {0xCB, 'w'}, {0xD1, 'w'}, {0xD2, 'w'}, {0xC3, 't'},
    {0xC6, 't'}, {0xC7, 't'}, {0xCC, 't'}, {0xC4, 'q'}, {0xCD, 'q'}, {0xC5, 'n'}, {0xCE, 'n'}, {0xD7, 'n'}, {0xD8, 'n'},
    {0xD9, 'j'}, {0xBC, 'j'}, {0xBD, 'j'}, {0xBE, 'j'}, {0xDA, 'l'}, {0xC9, 'l'}, {0xD5, 'l'}, {0xD6, 'l'}, {0x10, '+'},
    {0x1A, '+'}, {0x11, ','}, {0x1B, ','}, {0x18, '-'}, {0x19, '.'}, {0x04, '`'}, {0xF8, 'f'}, {0xF1, 'g'}, {0x07, '~'},
    {0xF9, '~'}, {0xF3, 'y'}, {0xF2, 'z'}, {0xE3, '{'}, {0x9C, '}'}, {0xFE, '0'},
}};

}  // namespace

std::string utf8_encode(char32_t character) {
  std::string out;
  const auto byte = [&out](char32_t value) { out += static_cast<char>(static_cast<unsigned char>(value)); };
  if (character < 0x80) {
    byte(character);
  } else if (character < 0x800) {
    byte(0xC0 | character >> 6);
    byte(0x80 | (character & 0x3F));
  } else if (character < 0x10000) {
    byte(0xE0 | character >> 12);
    byte(0x80 | (character >> 6 & 0x3F));
    byte(0x80 | (character & 0x3F));
  } else {
    byte(0xF0 | character >> 18);
    byte(0x80 | (character >> 12 & 0x3F));
    byte(0x80 | (character >> 6 & 0x3F));
    byte(0x80 | (character & 0x3F));
  }
  return out;
}

char ascii_fallback(std::uint8_t code) {
  if (code < 0x20) return kLowFallback[code];
  if (code < 0x7F) return static_cast<char>(code);
  return kHighFallback[code - 0x7FU];
}

std::optional<char> vt100_line_drawing(std::uint8_t code) {
  for (const auto& entry : kLineDrawing) {
    if (entry.code == code) return entry.vt100;
  }
  return std::nullopt;
}

}  // namespace korvanix
