/*
 * Pins down the text format of the store: how values are read, how a line is encoded, and where an
 * append begins. Reading and encoding are two sides of one format, and byte 26 marks the end of
 * data for both the reader and the append position.
 */
#include "store/store_reader.h"

#include <gtest/gtest.h>

#include <vector>

namespace korvanix {
namespace {

struct ReaderCase {
  std::string name;
  std::string data;
  std::vector<std::string> values;  // read in turn, then the end of data
  bool at_end_after = true;         // false: bytes are left, but no value
};

class ReadingAValue : public ::testing::TestWithParam<ReaderCase> {};

TEST_P(ReadingAValue, GivesTheValuesAndThenTheEndOfData) {
  const ReaderCase& c = GetParam();
  StoreReader reader(c.data);
  for (const auto& expected : c.values) {
    ASSERT_FALSE(reader.at_end());
    const auto value = reader.read_value();
    ASSERT_TRUE(value.has_value());
    EXPECT_EQ(*value, expected);
  }
  EXPECT_EQ(reader.at_end(), c.at_end_after);
  // The OnlyBlanks case has bytes left and yet no value, so a caller must check the returned
  // optional and not rely on at_end alone.
  EXPECT_FALSE(reader.read_value().has_value());
}

using namespace std::string_literals;

// ZeroBytesDropped needs the s suffix, because a plain literal would stop at its first zero byte.
// In UnquotedTrimmed a newline without a carriage return does not end the value: it is dropped,
// and the blank after it stays, giving "x y".
INSTANTIATE_TEST_SUITE_P(
    StoreReader, ReadingAValue,
    ::testing::Values(ReaderCase{"QuotedLine", "\"MASTER\"\r\n\"C:\",\"\",\"RUN\"\r\n", {"MASTER", "C:", "", "RUN"}},
                      ReaderCase{"QuotedKeepsCommasBlanksCase", "\" a, B\\c \"\r\n", {" a, B\\c "}},
                      ReaderCase{"BlanksAroundQuotes", "  \"x\"  ,  \"y\" \r\n", {"x", "y"}},
                      ReaderCase{"ZeroBytesDropped", "\"a\0b\"\r\nc\0d\r\n"s, {"ab", "cd"}},
                      ReaderCase{"UnquotedTrimmed", " \t\nabc def  ,\tx\n y \r\n", {"abc def", "x y"}},
                      ReaderCase{"UnquotedEndsAtEndOfData", "abc", {"abc"}},
                      ReaderCase{"QuoteEndsAtEndOfData", "\"abc", {"abc"}},
                      ReaderCase{"Byte26EndsTheData", "\"a\"\r\n\x1A\"b\"\r\n", {"a"}},
                      ReaderCase{"Byte26InsideAValue", "\"ab\x1A\"", {"ab"}},
                      ReaderCase{"LoneCarriageReturn", "\"a\"\r\"b\"", {"a", "b"}},
                      ReaderCase{"OtherByteAfterQuoteLeftForNextRead", "\"a\"x,\"b\"", {"a", "x", "b"}},
                      ReaderCase{"EmptyUnquotedBetweenCommas", ",,x", {"", "", "x"}},
                      ReaderCase{"OnlyBlanks", "   ", {}, false}, ReaderCase{"Empty", "", {}}),
    [](const auto& test) { return test.param.name; });

TEST(EncodeLine, QuotesEachValueWithCommasAndEndsWithCrLf) {
  EXPECT_EQ(encode_line({"ABCDEF"}), "\"ABCDEF\"\r\n");
  EXPECT_EQ(encode_line({"C:", "", "x,y"}), "\"C:\",\"\",\"x,y\"\r\n");
  const Bytes entry = encode_line({"C:", "GAMES\\CHESS", "CHESS", "CHESS.EXE", "Chess", "abcde"});
  // The values hold 37 characters; 12 quotes, 5 commas and the 2 line-end bytes make 56.
  EXPECT_EQ(entry.size(), 56U);
}

TEST(AppendPosition, StartsAtAByte26AmongTheLast128Bytes) {
  EXPECT_EQ(append_position("abc"), 3U);
  // With two bytes 26 in range the first one counts, giving 2 and not 4.
  EXPECT_EQ(append_position("ab\x1A"
                            "c\x1A"),
            2U);
  const std::string far = "\x1A" + std::string(128, 'x');
  EXPECT_EQ(append_position(far), far.size()) << "the 26 is 129 bytes from the end";
  // Here the text is 128 bytes long, so its first byte is just inside the range that is searched.
  const std::string near = "\x1A" + std::string(127, 'x');
  EXPECT_EQ(append_position(near), 0U);
}

}  // namespace
}  // namespace korvanix
