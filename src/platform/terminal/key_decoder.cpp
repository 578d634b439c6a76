#include "platform/terminal/key_decoder.h"

#include <array>
#include <charconv>
#include <utility>
#include <vector>

#include "platform/terminal/cp437.h"

namespace korvanix {

namespace {

constexpr char kEsc = '\x1b';

// What one attempt at the front of the pending bytes gives: either "need
// more bytes", or a number of bytes used up with at most one input.
struct Parsed {
  bool complete = false;
  std::size_t length = 0;
  std::optional<TerminalInput> input;
};

Parsed incomplete() { return {}; }
Parsed swallow(std::size_t length) { return {true, length, std::nullopt}; }
Parsed produce(std::size_t length, TerminalInput input) { return {true, length, std::move(input)}; }

using namespace scan_code;

// The letters of a key that ends a CSI or SS3 sequence without a number.
std::optional<int> letter_key_scan(char final_byte) {
  switch (final_byte) {
    case 'A':
      return kUp;
    case 'B':
      return kDown;
    case 'C':
      return kRight;
    case 'D':
      return kLeft;
    case 'H':
      return kHome;
    case 'F':
      return kEnd;
    case 'P':
      return kF1;
    case 'Q':
      return kF1 + 1;
    case 'R':
      return kF1 + 2;
    case 'S':
      return kF1 + 3;
    default:
      return std::nullopt;
  }
}

// VT220 `CSI n ~` numbers, also used by rxvt with `$`, `^` and `@`.
std::optional<int> numbered_key_scan(int number) {
  if (number >= 11 && number <= 15) return kF1 + (number - 11);
  if (number >= 17 && number <= 21) return kF1 + 5 + (number - 17);
  switch (number) {
    case 1:
    case 7:
      return kHome;
    case 4:
    case 8:
      return kEnd;
    case 2:
      return kInsert;
    case 3:
      return kDelete;
    case 5:
      return kPageUp;
    case 6:
      return kPageDown;
    case 23:
      return kF11;
    case 24:
      return kF12;
    default:
      return std::nullopt;
  }
}

std::optional<int> alt_letter_scan(char letter) {
  static constexpr std::array<std::uint8_t, 26> kScanCodes = {30, 48, 46, 32, 18, 33, 34, 35, 23, 36, 37, 38, 50,
                                                              49, 24, 25, 16, 19, 31, 20, 22, 47, 17, 45, 21, 44};
  if (letter >= 'a' && letter <= 'z') return kScanCodes[static_cast<std::size_t>(letter - 'a')];
  if (letter >= 'A' && letter <= 'Z') return kScanCodes[static_cast<std::size_t>(letter - 'A')];
  return std::nullopt;
}

bool is_digit(char c) { return c >= '0' && c <= '9'; }
bool is_final_byte(char c) { return c >= 0x40 && c <= 0x7e; }

// The numeric parameters of a sequence, "" giving none; nullopt when
// something other than digits and semicolons is in them.
std::optional<std::vector<int>> numbers_of(std::string_view params) {
  std::vector<int> numbers;
  if (params.empty()) return numbers;
  std::size_t start = 0;
  while (true) {
    const std::size_t end = std::min(params.find(';', start), params.size());
    int value = 0;
    const auto field = params.substr(start, end - start);
    const auto [rest, error] = std::from_chars(field.data(), field.data() + field.size(), value);
    if (error != std::errc{} || rest != field.data() + field.size()) return std::nullopt;
    numbers.push_back(value);
    if (end == params.size()) return numbers;
    start = end + 1;
  }
}

// xterm's modifier parameter is 1 + a bit set in which 4 is Ctrl.
bool has_ctrl(const std::vector<int>& numbers) { return numbers.size() >= 2 && ((numbers[1] - 1) & 4) != 0; }

std::optional<TerminalInput> sgr_mouse(const std::vector<int>& numbers, bool released) {
  if (numbers.size() != 3) return std::nullopt;
  const int code = numbers[0];
  if (code >= 64) return std::nullopt;  // wheel and extra buttons
  static constexpr std::array<MouseReport::Button, 4> kButtons = {
      MouseReport::Button::left, MouseReport::Button::middle, MouseReport::Button::right, MouseReport::Button::none};
  MouseReport report;
  report.button = kButtons[static_cast<std::size_t>(code & 3)];
  if (released) {
    report.kind = MouseReport::Kind::release;
  } else {
    report.kind = (code & 32) != 0 ? MouseReport::Kind::motion : MouseReport::Kind::press;
  }
  report.column = numbers[1];
  report.row = numbers[2];
  return report;
}

// The key that a complete CSI sequence stands for.
std::optional<TerminalInput> csi_input(char prefix, std::string_view params, char final_byte) {
  const auto numbers = numbers_of(params);
  if (!numbers) return std::nullopt;
  if (prefix == '<') {
    if (final_byte == 'M' || final_byte == 'm') return sgr_mouse(*numbers, final_byte == 'm');
    return std::nullopt;
  }
  if (prefix != 0) return std::nullopt;
  if (final_byte == '~' || final_byte == '$' || final_byte == '^' || final_byte == '@') {
    if (numbers->empty()) return std::nullopt;
    if (auto scan = numbered_key_scan(numbers->front())) return extended_key(*scan);
    return std::nullopt;
  }
  // Letter keys carry either no number or `1 ; modifier`; anything else,
  // such as a cursor position reply (which also ends in R), is no key.
  const bool key_form = numbers->empty() || (numbers->size() == 2 && numbers->front() == 1);
  if (!key_form) return std::nullopt;
  if (final_byte == 'Z') return extended_key(kShiftTab);
  if (has_ctrl(*numbers) && final_byte == 'C') return extended_key(kCtrlRight);
  if (has_ctrl(*numbers) && final_byte == 'D') return extended_key(kCtrlLeft);
  // rxvt's shifted arrows.
  if (final_byte >= 'a' && final_byte <= 'd') return csi_input(0, "", static_cast<char>(final_byte - 'a' + 'A'));
  if (auto scan = letter_key_scan(final_byte)) return extended_key(*scan);
  return std::nullopt;
}

// Sequences longer than this are not keys; they are dropped rather than
// waited for without end.
constexpr std::size_t kLongestSequence = 64;

// ESC [ ...: parameters, intermediate bytes and a final byte.
Parsed parse_csi(std::string_view bytes) {
  if (bytes.size() < 3) return incomplete();
  if (bytes[2] == '[') {  // Linux console F1 to F5
    if (bytes.size() < 4) return incomplete();
    if (bytes[3] >= 'A' && bytes[3] <= 'E') return produce(4, extended_key(kF1 + (bytes[3] - 'A')));
    return swallow(4);
  }
  std::size_t index = 2;
  char prefix = 0;
  if (bytes[index] == '<' || bytes[index] == '?' || bytes[index] == '>' || bytes[index] == '=') prefix = bytes[index++];
  const std::size_t params_start = index;
  while (index < bytes.size() && (is_digit(bytes[index]) || bytes[index] == ';' || bytes[index] == ':')) ++index;
  const std::string_view params = bytes.substr(params_start, index - params_start);
  if (index >= bytes.size()) return bytes.size() > kLongestSequence ? swallow(bytes.size()) : incomplete();
  // rxvt ends shifted keys with `$`, which is otherwise an intermediate byte.
  const bool plain_number = prefix == 0 && !params.empty() && params.find_first_of(";:") == std::string_view::npos;
  if (bytes[index] == '$' && plain_number) return {true, index + 1, csi_input(0, params, '$')};
  const std::size_t intermediates_start = index;
  while (index < bytes.size() && bytes[index] >= 0x20 && bytes[index] <= 0x2f) ++index;
  if (index >= bytes.size()) return bytes.size() > kLongestSequence ? swallow(bytes.size()) : incomplete();
  const bool has_intermediates = index != intermediates_start;
  const char final_byte = bytes[index];
  // A byte that cannot end a sequence cuts it off; that byte starts anew.
  if (!is_final_byte(final_byte)) return swallow(index);
  // An X10 mouse report carries three raw bytes after its final byte.
  if (final_byte == 'M' && prefix == 0 && params.empty())
    return bytes.size() < index + 4 ? incomplete() : swallow(index + 4);
  if (has_intermediates) return swallow(index + 1);
  return {true, index + 1, csi_input(prefix, params, final_byte)};
}

// ESC O ...: application-mode keys, with an optional modifier number
// before the letter; rxvt's Ctrl arrows end in a lower-case letter.
Parsed parse_ss3(std::string_view bytes) {
  std::size_t index = 2;
  while (index < bytes.size() && (is_digit(bytes[index]) || bytes[index] == ';')) ++index;
  if (index >= bytes.size()) return incomplete();
  const char final_byte = bytes[index];
  if (!is_final_byte(final_byte)) return swallow(index);
  if (final_byte == 'c') return produce(index + 1, extended_key(kCtrlRight));
  if (final_byte == 'd') return produce(index + 1, extended_key(kCtrlLeft));
  if (final_byte == 'a' || final_byte == 'b') return produce(index + 1, extended_key(final_byte == 'a' ? kUp : kDown));
  if (final_byte == 'M') return produce(index + 1, KeyString{'\r'});  // keypad Enter
  if (auto scan = letter_key_scan(final_byte)) return produce(index + 1, extended_key(*scan));
  return swallow(index + 1);
}

Parsed parse_escape(std::string_view bytes) {
  if (bytes.size() < 2) return incomplete();
  const char second = bytes[1];
  if (second == '[') return parse_csi(bytes);
  if (second == 'O') return parse_ss3(bytes);
  if (second == '\t') return produce(2, extended_key(kShiftTab));
  if (second == kEsc) {
    // rxvt sends Alt with a key sequence as an extra Esc in front; the Alt is dropped.
    if (bytes.size() < 3) return incomplete();
    if (bytes[2] == '[' || bytes[2] == 'O') {
      Parsed inner = parse_escape(bytes.substr(1));
      if (inner.complete) ++inner.length;
      return inner;
    }
    return produce(1, KeyString{kEsc});
  }
  if (auto scan = alt_letter_scan(second)) return produce(2, extended_key(*scan));
  // Alt with anything else has no DOS key here; a following UTF-8
  // character still counts as typed.
  if (static_cast<unsigned char>(second) >= 0x80) return swallow(1);
  return swallow(2);
}

// One UTF-8 character, mapped to its code page 437 byte.
Parsed parse_utf8(std::string_view bytes) {
  const auto lead = static_cast<unsigned char>(bytes[0]);
  std::size_t length = 0;
  char32_t character = 0;
  if (lead >= 0xc2 && lead <= 0xdf) {
    length = 2;
    character = lead & 0x1fU;
  } else if (lead >= 0xe0 && lead <= 0xef) {
    length = 3;
    character = lead & 0x0fU;
  } else if (lead >= 0xf0 && lead <= 0xf4) {
    length = 4;
    character = lead & 0x07U;
  } else {
    return swallow(1);
  }
  for (std::size_t i = 1; i < length; ++i) {
    if (i >= bytes.size()) return incomplete();
    const auto next = static_cast<unsigned char>(bytes[i]);
    if ((next & 0xc0U) != 0x80U) return swallow(i);  // the byte that broke it starts anew
    character = (character << 6U) | (next & 0x3fU);
  }
  const bool overlong = (length == 3 && character < 0x800) || (length == 4 && character < 0x10000);
  const bool invalid = overlong || character > 0x10ffff || (character >= 0xd800 && character <= 0xdfff);
  if (invalid) return swallow(length);
  const auto code = cp437_from_unicode(character);
  if (!code || *code == 0) return swallow(length);
  return produce(length, KeyString{static_cast<char>(*code)});
}

Parsed parse_one(std::string_view bytes) {
  const char first = bytes[0];
  const auto byte = static_cast<unsigned char>(first);
  if (first == kEsc) return parse_escape(bytes);
  if (first == '\r' || first == '\n') return produce(1, KeyString{'\r'});
  if (first == 0x7f || first == 0x08) return produce(1, KeyString{'\b'});
  if (first == 0) return swallow(1);  // a lone zero would read as an extended key
  if (byte >= 0x80) return parse_utf8(bytes);
  return produce(1, KeyString{first});
}

}  // namespace

void KeyDecoder::feed(std::string_view bytes, std::int64_t now_ms) {
  if (bytes.empty()) return;
  expire(now_ms);
  pending_.append(bytes);
  pending_since_ms_ = now_ms;
  decode(false);
}

void KeyDecoder::expire(std::int64_t now_ms) {
  const auto due = deadline();
  if (due && now_ms >= *due) decode(true);
}

std::optional<std::int64_t> KeyDecoder::deadline() const {
  // Only an Esc waits for time; an unfinished UTF-8 character waits for its bytes.
  if (pending_.empty() || pending_.front() != kEsc) return std::nullopt;
  return pending_since_ms_ + kEscapeTimeoutMs;
}

std::optional<TerminalInput> KeyDecoder::next() {
  if (ready_.empty()) return std::nullopt;
  TerminalInput input = std::move(ready_.front());
  ready_.pop_front();
  return input;
}

void KeyDecoder::clear() {
  pending_.clear();
  ready_.clear();
}

void KeyDecoder::decode(bool flush_partial) {
  std::string_view rest = pending_;
  while (!rest.empty()) {
    Parsed parsed = parse_one(rest);
    if (!parsed.complete) {
      if (!flush_partial || rest.front() != kEsc) break;
      // Nothing followed in time: a lone Esc is the Esc key, Esc O is
      // Alt+O, and any other unfinished sequence is dropped.
      if (rest.size() == 1 || rest[1] == kEsc) {
        parsed = produce(1, KeyString{kEsc});
      } else if (rest.size() == 2 && rest[1] == 'O') {
        parsed = produce(2, extended_key(*alt_letter_scan('O')));
      } else {
        parsed = swallow(rest.size());
      }
    }
    if (parsed.input) ready_.push_back(std::move(*parsed.input));
    rest.remove_prefix(parsed.length);
  }
  pending_.erase(0, pending_.size() - rest.size());
}

}  // namespace korvanix
