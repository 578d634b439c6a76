/*
 * Checks the decoder that turns raw terminal bytes into DOS key strings and mouse reports. Bytes
 * go in through feed() with a time in milliseconds, finished inputs come out through next(), and
 * expire() tells the decoder that time has passed without new bytes. The time is always a plain
 * argument, so no test sleeps. Tables of sequences for several terminal families share one
 * parameterized test; the single tests after them cover timing, split reads, malformed input,
 * mouse reports and clearing.
 */
#include "platform/terminal/key_decoder.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace korvanix {
namespace {

using ::testing::ElementsAre;
using ::testing::IsEmpty;

// Everything the decoder gives for the bytes, fed in one read; a
// sequence still waiting at the end is left waiting.
std::vector<TerminalInput> decode(KeyDecoder& decoder, std::string_view bytes, std::int64_t now_ms = 0) {
  // The caller owns the decoder, so several calls on the same one act as separate reads with their
  // own arrival times.
  decoder.feed(bytes, now_ms);
  std::vector<TerminalInput> inputs;
  while (auto input = decoder.next()) inputs.push_back(*input);
  return inputs;
}

// The same, with the terminal falling quiet afterwards.
std::vector<TerminalInput> decode_all(std::string_view bytes) {
  KeyDecoder decoder;
  auto inputs = decode(decoder, bytes);
  // The bytes were fed at time 0, so 1000 is far past the 50 ms an Esc is held. Without this call
  // a lone Esc, or Esc followed by O, would never come out.
  decoder.expire(1000);
  while (auto input = decoder.next()) inputs.push_back(*input);
  return inputs;
}

// Both helpers return TerminalInput, the type the decoder hands out, because a list of results may
// mix key strings with mouse reports.
TerminalInput key(std::string bytes) { return KeyString{std::move(bytes)}; }
TerminalInput ext(int scan) { return extended_key(scan); }

// One sequence and the single key it must give. The bytes are built from a string literal, which
// ends at its first zero byte, so a case with a zero byte needs an explicit length.
struct KeyCase {
  const char* name;
  std::string bytes;
  KeyString expected;
};

// GoogleTest finds this overload through the namespace of KeyCase, so it has to stay beside the
// type. It shows the case name in place of raw control bytes.
void PrintTo(const KeyCase& c, std::ostream* out) { *out << c.name; }

class TerminalFamilyTest : public ::testing::TestWithParam<KeyCase> {};

TEST_P(TerminalFamilyTest, SequenceGivesItsDosKey) {
  const KeyCase& c = GetParam();
  // A list of exactly one element also fails when a sequence is decoded correctly but leaves a
  // stray byte behind as a further key.
  EXPECT_THAT(decode_all(c.bytes), ElementsAre(TerminalInput{c.expected}));
}

// The second parameter carries the modifier: 2 is Shift, 3 is Alt and 5 is Ctrl. Ctrl gives Left
// and Right codes of their own; in the other cases here the modifier is dropped, so Ctrl+Del is
// plain Del.
INSTANTIATE_TEST_SUITE_P(XtermNormalCursorMode, TerminalFamilyTest,
                         ::testing::Values(KeyCase{"Up", "\x1b[A", extended_key(scan_code::kUp)},
                                           KeyCase{"Down", "\x1b[B", extended_key(scan_code::kDown)},
                                           KeyCase{"Right", "\x1b[C", extended_key(scan_code::kRight)},
                                           KeyCase{"Left", "\x1b[D", extended_key(scan_code::kLeft)},
                                           KeyCase{"Home", "\x1b[H", extended_key(scan_code::kHome)},
                                           KeyCase{"End", "\x1b[F", extended_key(scan_code::kEnd)},
                                           KeyCase{"F1", "\x1bOP", extended_key(scan_code::kF1)},
                                           KeyCase{"F4", "\x1bOS", extended_key(62)},
                                           KeyCase{"F5", "\x1b[15~", extended_key(63)},
                                           KeyCase{"F12", "\x1b[24~", extended_key(scan_code::kF12)},
                                           KeyCase{"CtrlLeft", "\x1b[1;5D", extended_key(scan_code::kCtrlLeft)},
                                           KeyCase{"CtrlRight", "\x1b[1;5C", extended_key(scan_code::kCtrlRight)},
                                           KeyCase{"ShiftUpIsUp", "\x1b[1;2A", extended_key(scan_code::kUp)},
                                           KeyCase{"AltRightIsRight", "\x1b[1;3C", extended_key(scan_code::kRight)},
                                           KeyCase{"ShiftF1IsF1", "\x1b[1;2P", extended_key(scan_code::kF1)},
                                           KeyCase{"CtrlDelIsDel", "\x1b[3;5~", extended_key(scan_code::kDelete)},
                                           KeyCase{"ShiftTab", "\x1b[Z", extended_key(scan_code::kShiftTab)}));

// In this mode the cursor keys arrive with O in place of [, and the same final letters must lead
// to the same keys. The keypad's Enter gives the same carriage return as the main one.
INSTANTIATE_TEST_SUITE_P(XtermApplicationCursorMode, TerminalFamilyTest,
                         ::testing::Values(KeyCase{"Up", "\x1bOA", extended_key(scan_code::kUp)},
                                           KeyCase{"Down", "\x1bOB", extended_key(scan_code::kDown)},
                                           KeyCase{"Right", "\x1bOC", extended_key(scan_code::kRight)},
                                           KeyCase{"Left", "\x1bOD", extended_key(scan_code::kLeft)},
                                           KeyCase{"Home", "\x1bOH", extended_key(scan_code::kHome)},
                                           KeyCase{"End", "\x1bOF", extended_key(scan_code::kEnd)},
                                           KeyCase{"F2", "\x1bOQ", extended_key(scan_code::kF2)},
                                           KeyCase{"F3", "\x1bOR", extended_key(61)},
                                           KeyCase{"KeypadEnter", "\x1bOM", "\r"}));

// Here the number before ~ names the key, and Home and End each have two numbers. The function key
// numbers have gaps, so no fixed offset yields the scan code: 15 gives 63, yet 17 gives 64.
INSTANTIATE_TEST_SUITE_P(Vt220, TerminalFamilyTest,
                         ::testing::Values(KeyCase{"Home1", "\x1b[1~", extended_key(scan_code::kHome)},
                                           KeyCase{"Home7", "\x1b[7~", extended_key(scan_code::kHome)},
                                           KeyCase{"End4", "\x1b[4~", extended_key(scan_code::kEnd)},
                                           KeyCase{"End8", "\x1b[8~", extended_key(scan_code::kEnd)},
                                           KeyCase{"Ins", "\x1b[2~", extended_key(scan_code::kInsert)},
                                           KeyCase{"Del", "\x1b[3~", extended_key(scan_code::kDelete)},
                                           KeyCase{"PgUp", "\x1b[5~", extended_key(scan_code::kPageUp)},
                                           KeyCase{"PgDn", "\x1b[6~", extended_key(scan_code::kPageDown)},
                                           KeyCase{"F1", "\x1b[11~", extended_key(scan_code::kF1)},
                                           KeyCase{"F2", "\x1b[12~", extended_key(scan_code::kF2)},
                                           KeyCase{"F6", "\x1b[17~", extended_key(64)},
                                           KeyCase{"F10", "\x1b[21~", extended_key(68)},
                                           KeyCase{"F11", "\x1b[23~", extended_key(scan_code::kF11)},
                                           KeyCase{"F12", "\x1b[24~", extended_key(scan_code::kF12)}));

// Modifiers show in the last byte here: a lower-case letter, or $ for Shift and ^ for Ctrl where ~
// would stand. The case of the letter therefore matters. Alt puts a second Esc in front, which
// must be absorbed and not reported as a key of its own.
INSTANTIATE_TEST_SUITE_P(Rxvt, TerminalFamilyTest,
                         ::testing::Values(KeyCase{"ShiftUp", "\x1b[a", extended_key(scan_code::kUp)},
                                           KeyCase{"ShiftDown", "\x1b[b", extended_key(scan_code::kDown)},
                                           KeyCase{"ShiftRight", "\x1b[c", extended_key(scan_code::kRight)},
                                           KeyCase{"ShiftLeft", "\x1b[d", extended_key(scan_code::kLeft)},
                                           KeyCase{"CtrlRight", "\x1bOc", extended_key(scan_code::kCtrlRight)},
                                           KeyCase{"CtrlLeft", "\x1bOd", extended_key(scan_code::kCtrlLeft)},
                                           KeyCase{"ShiftHome", "\x1b[7$", extended_key(scan_code::kHome)},
                                           KeyCase{"ShiftDel", "\x1b[3$", extended_key(scan_code::kDelete)},
                                           KeyCase{"CtrlF1", "\x1b[11^", extended_key(scan_code::kF1)},
                                           KeyCase{"CtrlPgDn", "\x1b[6^", extended_key(scan_code::kPageDown)},
                                           KeyCase{"AltUp", "\x1b\x1b[A", extended_key(scan_code::kUp)}));

// A second [ follows the first and must not be taken as the end of the sequence. One more letter
// is read after it, and that letter means something else than usual: A is F1 here, but Up after a
// single [.
INSTANTIATE_TEST_SUITE_P(LinuxConsole, TerminalFamilyTest,
                         ::testing::Values(KeyCase{"F1", "\x1b[[A", extended_key(scan_code::kF1)},
                                           KeyCase{"F2", "\x1b[[B", extended_key(scan_code::kF2)},
                                           KeyCase{"F3", "\x1b[[C", extended_key(61)},
                                           KeyCase{"F4", "\x1b[[D", extended_key(62)},
                                           KeyCase{"F5", "\x1b[[E", extended_key(63)},
                                           KeyCase{"ShiftTab", "\x1b\t", extended_key(scan_code::kShiftTab)}));

// Some literals are split after \x1b because a hex escape runs on over any further hex digits: c
// and a would be swallowed, while r and z would not. AltO is also the beginning of a function key
// sequence, so it is settled only when the terminal falls quiet. The last three cases turn two
// UTF-8 bytes into one code page byte.
INSTANTIATE_TEST_SUITE_P(
    PlainKeys, TerminalFamilyTest,
    ::testing::Values(KeyCase{"Letter", "a", "a"}, KeyCase{"Enter", "\r", "\r"}, KeyCase{"LineFeedIsEnter", "\n", "\r"},
                      KeyCase{"Tab", "\t", "\t"}, KeyCase{"Delete7F", "\x7f", "\b"},
                      KeyCase{"Backspace08", "\x08", "\b"}, KeyCase{"CtrlA", "\x01", "\x01"},
                      KeyCase{"CtrlC", "\x03", "\x03"}, KeyCase{"CtrlZ", "\x1a", "\x1a"},
                      KeyCase{"CtrlBackslash", "\x1c", "\x1c"},
                      KeyCase{"AltC",
                              "\x1b"
                              "c",
                              extended_key(scan_code::kAltC)},
                      KeyCase{"AltR", "\x1br", extended_key(scan_code::kAltR)},
                      KeyCase{"AltCapitalX", "\x1bX", extended_key(45)}, KeyCase{"AltQ", "\x1bq", extended_key(16)},
                      KeyCase{"AltM", "\x1bm", extended_key(50)}, KeyCase{"AltO", "\x1bO", extended_key(24)},
                      KeyCase{"AltP", "\x1bp", extended_key(25)},
                      KeyCase{"AltA",
                              "\x1b"
                              "a",
                              extended_key(30)},
                      KeyCase{"AltZ", "\x1bz", extended_key(44)}, KeyCase{"LoneEsc", "\x1b", "\x1b"},
                      KeyCase{"EAcute", "\xc3\xa9", "\x82"}, KeyCase{"UUmlaut", "\xc3\xbc", "\x81"},
                      KeyCase{"Pound", "\xc2\xa3", "\x9c"}));

TEST(KeyDecoderTest, AltWithEveryLetterGivesItsScanCode) {
  // The letters stand in keyboard order, since the scan codes count along the rows: Q to P are 16
  // to 25, A to L are 30 to 38 and Z to M are 44 to 50. Both lists must keep the same order, as
  // they are paired by index.
  const std::string letters = "QWERTYUIOPASDFGHJKLZXCVBNM";
  const std::vector<int> scans = {16, 17, 18, 19, 20, 21, 22, 23, 24, 25, 30, 31, 32,
                                  33, 34, 35, 36, 37, 38, 44, 45, 46, 47, 48, 49, 50};
  for (std::size_t i = 0; i < letters.size(); ++i) {
    const char lower = static_cast<char>(letters[i] - 'A' + 'a');
    EXPECT_THAT(decode_all(std::string{'\x1b', letters[i]}), ElementsAre(ext(scans[i]))) << letters[i];
    EXPECT_THAT(decode_all(std::string{'\x1b', lower}), ElementsAre(ext(scans[i]))) << lower;
  }
}

TEST(KeyDecoderTest, SequencesInOneReadComeOutInOrder) {
  EXPECT_THAT(decode_all("a\x1b[A\x1bOP\x1b[6~\r"), ElementsAre(key("a"), ext(72), ext(59), ext(81), key("\r")));
}

// The x after a sequence shows that exactly the right number of bytes was dropped: one too few
// would give extra keys, one too many would lose the x.
TEST(KeyDecoderTest, UnknownSequencesAreSwallowedWhole) {
  EXPECT_THAT(decode_all("\x1b[99~x"), ElementsAre(key("x")));
  EXPECT_THAT(decode_all("\x1b[?1;2cx"), ElementsAre(key("x")));                     // a device attribute reply
  EXPECT_THAT(decode_all("\x1b[12;40Rx"), ElementsAre(key("x")));                    // a cursor position reply
  // The markers vanish, but the text between them is delivered as ordinary keys.
  EXPECT_THAT(decode_all("\x1b[200~hi\x1b[201~"), ElementsAre(key("h"), key("i")));  // paste markers
  EXPECT_THAT(decode_all("\x1bOZx"), ElementsAre(key("x")));
  EXPECT_THAT(decode_all("\x1b[[Zx"), ElementsAre(key("x")));
  EXPECT_THAT(decode_all("\x1b[<65;3;4Mx"), ElementsAre(key("x")));  // wheel
  // Three raw bytes follow the M in this form, here a blank and two exclamation marks. Ending the
  // sequence at M would turn them into typed characters.
  EXPECT_THAT(decode_all("\x1b[M !!x"), ElementsAre(key("x")));      // an X10 mouse report
  // An Esc inside an unfinished sequence abandons it and begins a new one, so the Up that follows
  // is not lost.
  EXPECT_THAT(decode_all("\x1b[1\x1b[A"), ElementsAre(ext(72)));     // cut short by the next one
  EXPECT_THAT(decode_all("\x1b[1;5"), IsEmpty());                    // never finished
}

TEST(KeyDecoderTest, EndlessSequenceIsDroppedWithoutWaitingForItsEnd) {
  KeyDecoder decoder;
  // A hundred digits with no final byte exceed what the decoder is willing to collect. It must
  // give up by itself, without a call to expire().
  EXPECT_THAT(decode(decoder, "\x1b[" + std::string(100, '1')), IsEmpty());
  EXPECT_FALSE(decoder.deadline());
  // x would be a valid final byte if the sequence were still open, so getting it as a key proves
  // that the decoder has left the sequence.
  EXPECT_THAT(decode(decoder, "x"), ElementsAre(key("x")));
}

TEST(KeyDecoderTest, CharactersOutsideTheCodePageAndBadUtf8AreDropped) {
  // The literal is split because b is a hex digit and would otherwise become part of the escape
  // before it.
  EXPECT_THAT(decode_all("a\xe2\x82\xac"
                         "b"),
              ElementsAre(key("a"), key("b")));                             // the euro sign
  EXPECT_THAT(decode_all("\xf0\x9f\x98\x80x"), ElementsAre(key("x")));      // an emoji
  // The lead byte is lost, but the x that stands where a continuation was due is still a key.
  EXPECT_THAT(decode_all("\xc3x"), ElementsAre(key("x")));                  // cut short
  EXPECT_THAT(decode_all("\xa9x"), ElementsAre(key("x")));                  // a stray continuation
  // Both forms spell a slash in more bytes than needed. They must not come out as a slash.
  EXPECT_THAT(decode_all("\xc0\xaf\xe0\x80\xafx"), ElementsAre(key("x")));  // overlong forms
  EXPECT_THAT(decode_all("\xed\xa0\x80x"), ElementsAre(key("x")));          // a surrogate
  // The length is given because the constructor without it would stop at the zero byte and yield
  // an empty string.
  EXPECT_THAT(decode_all(std::string("\0x", 2)), ElementsAre(key("x")));    // a zero byte
}

TEST(KeyDecoderTest, Utf8ContinuationMayArriveInALaterRead) {
  KeyDecoder decoder;
  EXPECT_THAT(decode(decoder, "\xc3", 0), IsEmpty());
  EXPECT_FALSE(decoder.deadline()) << "only an Esc waits for time";
  // The second half comes 500 ms later, ten times as long as an Esc would wait, and still
  // completes the character. An incomplete character has no deadline.
  EXPECT_THAT(decode(decoder, "\xa9", 500), ElementsAre(key("\x82")));
}

TEST(KeyDecoderTest, LoneEscWaitsFiftyMilliseconds) {
  KeyDecoder decoder;
  EXPECT_THAT(decode(decoder, "\x1b", 1000), IsEmpty());
  // The deadline is the arrival time plus 50, so 1000 gives 1050. The limit itself counts as
  // expired: nothing comes out at 1049, the Esc does at 1050.
  ASSERT_EQ(decoder.deadline(), 1050);
  decoder.expire(1049);
  EXPECT_FALSE(decoder.has_input());
  decoder.expire(1050);
  EXPECT_EQ(decoder.next(), key("\x1b"));
  EXPECT_FALSE(decoder.deadline());
}

TEST(KeyDecoderTest, GapOfFortyNineMillisecondsStillJoinsASequence) {
  KeyDecoder decoder;
  decode(decoder, "\x1b", 0);
  EXPECT_THAT(decode(decoder, "[", 49), IsEmpty());
  // The wait is measured from the latest byte, not from the Esc. The A comes 98 ms after the Esc
  // but 49 ms after the [, so the sequence still holds.
  EXPECT_THAT(decode(decoder, "A", 98), ElementsAre(ext(72)));
}

TEST(KeyDecoderTest, GapOfFiftyMillisecondsEndsTheEsc) {
  KeyDecoder decoder;
  decode(decoder, "\x1b", 0);
  // No expire() is called here: feed() itself must notice that the Esc is 50 ms old and release it
  // before it looks at the new byte. The next pair is 49 ms apart and becomes Alt+C.
  EXPECT_THAT(decode(decoder, "c", 50), ElementsAre(key("\x1b"), key("c")));
  decode(decoder, "\x1b", 100);
  EXPECT_THAT(decode(decoder, "c", 149), ElementsAre(ext(46)));
}

// Compare the rxvt case in which two Escs followed by [A are a single Alt+Up. The first Esc can be
// judged only by what comes after the second.
TEST(KeyDecoderTest, TwoEscsInARowAreTwoEscKeys) {
  EXPECT_THAT(decode_all("\x1b\x1b"), ElementsAre(key("\x1b"), key("\x1b")));
}

TEST(KeyDecoderTest, EverySplitOfASequenceDecodesTheSame) {
  // Each entry must decode to one input and be complete by its last byte, because the split runs
  // never call expire(). A lone Esc or Alt+O would not qualify.
  const std::vector<std::string> sequences = {"\x1b[1;5C",     "\x1b[24~",     "\x1bOP",  "\x1b[[E", "\x1b\x1b[A",
                                              "\x1b[<0;12;7M", "\xe2\x96\x91", "\x1b[7$", "\x1bx"};
  for (const auto& bytes : sequences) {
    const auto whole = decode_all(bytes);
    ASSERT_EQ(whole.size(), 1U) << ::testing::PrintToString(bytes);
    for (std::size_t split = 1; split < bytes.size(); ++split) {
      KeyDecoder decoder;
      auto parts = decode(decoder, bytes.substr(0, split), 0);
      // The rest arrives 10 ms later, within the Esc wait, so a cut directly after the Esc must
      // still join up.
      auto rest = decode(decoder, bytes.substr(split), 10);
      parts.insert(parts.end(), rest.begin(), rest.end());
      EXPECT_EQ(parts, whole) << ::testing::PrintToString(bytes) << " split at " << split;
    }
  }
}

// The bytes give button, column and row in that order, while MouseReport takes the row first:
// 0;12;7 becomes row 7, column 12. A final M is a press and a final m a release.
TEST(KeyDecoderTest, SgrMouseReports) {
  using Kind = MouseReport::Kind;
  using Button = MouseReport::Button;
  EXPECT_THAT(decode_all("\x1b[<0;12;7M"), ElementsAre(TerminalInput{MouseReport{Kind::press, Button::left, 7, 12}}));
  EXPECT_THAT(decode_all("\x1b[<0;12;7m"), ElementsAre(TerminalInput{MouseReport{Kind::release, Button::left, 7, 12}}));
  EXPECT_THAT(decode_all("\x1b[<1;1;1M"), ElementsAre(TerminalInput{MouseReport{Kind::press, Button::middle, 1, 1}}));
  EXPECT_THAT(decode_all("\x1b[<2;80;25M"),
              ElementsAre(TerminalInput{MouseReport{Kind::press, Button::right, 25, 80}}));
  // Adding 32 to the button number marks motion: 32 is 32 + 0, the left button held, and 35 is 32
  // + 3, no button.
  EXPECT_THAT(decode_all("\x1b[<32;5;6M"), ElementsAre(TerminalInput{MouseReport{Kind::motion, Button::left, 6, 5}}));
  EXPECT_THAT(decode_all("\x1b[<35;5;6M"), ElementsAre(TerminalInput{MouseReport{Kind::motion, Button::none, 6, 5}}));
  // Modifier bits do not change the report.
  EXPECT_THAT(decode_all("\x1b[<16;3;4M"), ElementsAre(TerminalInput{MouseReport{Kind::press, Button::left, 4, 3}}));
}

TEST(KeyDecoderTest, ClearDropsDecodedAndWaitingBytes) {
  KeyDecoder decoder;
  decode(decoder, "ab", 0);
  decoder.feed("\x1b[", 0);
  decoder.clear();
  EXPECT_FALSE(decoder.has_input());
  EXPECT_FALSE(decoder.deadline());
  // Had the Esc and [ survived, this A would arrive 1 ms later and complete them as Up.
  EXPECT_THAT(decode(decoder, "A", 1), ElementsAre(key("A")));
}

}  // namespace
}  // namespace korvanix
