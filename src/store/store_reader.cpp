/*
 * Turns the store's plain bytes into values and lines of values back into bytes. A reader cuts its
 * view at the first byte 26, and each read moves one position past a value and its separator, so
 * values come out in file order, whatever line they stand on. The reader holds only a view, so the
 * bytes must outlive it.
 */
#include "store/store_reader.h"

#include <algorithm>

namespace korvanix {
namespace {

constexpr char kQuote = 34;
constexpr char kComma = 44;
constexpr char kEndOfData = 26;
constexpr char kBlank = 32;
constexpr char kTab = 9;
constexpr char kCarriageReturn = 13;
constexpr char kLineFeed = 10;
constexpr std::size_t kAppendWindow = 128;

std::string_view up_to_end_of_data(std::string_view data) { return data.substr(0, data.find(kEndOfData)); }

}  // namespace

StoreReader::StoreReader(std::string_view data) : data_(up_to_end_of_data(data)) {}

bool StoreReader::at_end() const { return position_ >= data_.size(); }

std::optional<Bytes> StoreReader::read_value() {
  const auto peek = [this](char c) { return position_ < data_.size() && data_[position_] == c; };
  // A 13 ends a line together with a 10 directly after it.
  const auto take_line_end = [&] {
    ++position_;
    if (peek(kLineFeed)) ++position_;
  };
  while (peek(kBlank)) ++position_;
  if (at_end()) return std::nullopt;

  Bytes value;
  if (peek(kQuote)) {
    ++position_;
    // Commas and line ends inside quotes are data, and a missing closing quote takes everything
    // left.
    while (!at_end() && !peek(kQuote)) {
      if (data_[position_] != 0) value += data_[position_];
      ++position_;
    }
    if (peek(kQuote)) ++position_;
    while (peek(kBlank)) ++position_;
    // Other bytes after the closing quote stay for the next call: "a"b gives a, then b.
    if (peek(kComma)) {
      ++position_;
    } else if (peek(kCarriageReturn)) {
      take_line_end();
    }
    return value;
  }

  // A 10 on its own does not end a bare value; it is dropped.
  while (!at_end() && !peek(kComma) && !peek(kCarriageReturn)) {
    const char c = data_[position_++];
    if (c != kLineFeed && c != 0) value += c;
  }
  if (peek(kComma)) {
    ++position_;
  } else if (peek(kCarriageReturn)) {
    take_line_end();
  }
  const auto first = value.find_first_not_of(std::string_view("\x20\x09\x0A", 3));
  if (first == Bytes::npos) return Bytes{};
  // Only blanks are cut at the end, so a trailing tab stays.
  const auto last = value.find_last_not_of(kBlank);
  return value.substr(first, last - first + 1);
}

Bytes encode_line(std::initializer_list<std::string_view> values) {
  Bytes line;
  for (auto it = values.begin(); it != values.end(); ++it) {
    if (it != values.begin()) line += kComma;
    line += kQuote;
    line += *it;
    line += kQuote;
  }
  line += kCarriageReturn;
  line += kLineFeed;
  return line;
}

std::size_t append_position(std::string_view image) {
  // With 200 bytes the search starts at 72: a 26 at 50 is passed over.
  const std::size_t window_start = image.size() > kAppendWindow ? image.size() - kAppendWindow : 0;
  const std::size_t found = image.find(kEndOfData, window_start);
  return found == std::string_view::npos ? image.size() : found;
}

}  // namespace korvanix
