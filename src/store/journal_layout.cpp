/*
 * Turns pass headers and per-window digest lists into little-endian byte strings and back. Both
 * kinds open with a magic number and close with a digest of the bytes before it, so a torn record
 * is turned down on decoding. The encoders append fields in a fixed order and the decoders read
 * them by offset, so a change on one side needs the same change on the other. Window records lie
 * one after another behind the two header slots, each in a place sized for a full window.
 */
#include "store/journal_layout.h"

#include <algorithm>

#include "store/sector_digest.h"

namespace korvanix {
namespace {

constexpr std::uint64_t kHeaderMagic = 0x314C4E4A56524F4BULL;  // "KORVJNL1"
constexpr std::uint64_t kWindowMagic = 0x4E49574A56524F4BULL;  // "KORVJWIN"
constexpr std::uint32_t kVersion = 2;                          // 2: the vectorised sector digest
// The bytes before the path: 8 + 4 + 4 + 5 * 8 + 4 + 4 = 64. A new field in encode_header moves
// the path and must be counted here.
constexpr std::size_t kHeaderFixed = 64;
constexpr std::size_t kWindowFixed = 32;
constexpr std::size_t kChecksum = 8;
constexpr std::uint64_t kChecksumSeed = 0x4B4A4E4CULL;

// Lowest byte first on any host: 0x0102 in 4 bytes becomes 02 01 00 00. At most 8 bytes can be
// asked for.
void put(Bytes& out, std::uint64_t value, int bytes) {
  // Whole values at once: a window's record holds thousands of them.
  char little_endian[8];
  for (int i = 0; i < 8; ++i) little_endian[i] = static_cast<char>(value >> (8 * i) & 0xFF);
  out.append(little_endian, static_cast<std::size_t>(bytes));
}

std::uint64_t get(std::span<const std::uint8_t> in, std::size_t at, int bytes) {
  std::uint64_t value = 0;
  for (int i = 0; i < bytes; ++i) value |= std::uint64_t{in[at + static_cast<std::size_t>(i)]} << (8 * i);
  return value;
}

std::span<const std::uint8_t> as_span(const Bytes& bytes) {
  return {reinterpret_cast<const std::uint8_t*>(bytes.data()), bytes.size()};
}

// The digest is computed before put appends it, so it covers exactly the bytes that sealed takes
// as the body.
void seal(Bytes& out) { put(out, sector_digest(as_span(out), kChecksumSeed), 8); }

bool sealed(std::span<const std::uint8_t> in, std::size_t body) {
  return in.size() >= body + kChecksum && get(in, body, 8) == sector_digest(in.first(body), kChecksumSeed);
}

}  // namespace

Bytes encode_header(const JournalHeader& header) {
  // The longest path that fits has 8120 bytes: 64 + 8120 + 8 = 8192.
  if (kHeaderFixed + header.path.size() + kChecksum > static_cast<std::size_t>(kHeaderSlotLength)) return {};
  Bytes out;
  put(out, kHeaderMagic, 8);
  put(out, kVersion, 4);
  put(out, static_cast<std::uint32_t>(header.state), 4);
  put(out, header.sequence, 8);
  put(out, header.generation, 8);
  put(out, static_cast<std::uint64_t>(header.length), 8);
  put(out, static_cast<std::uint64_t>(header.block), 8);
  put(out, static_cast<std::uint64_t>(header.window), 8);
  put(out, static_cast<std::uint32_t>(header.direction), 4);
  put(out, header.path.size(), 4);
  out += header.path;
  seal(out);
  return out;
}

SlotContent decode_header(std::span<const std::uint8_t> slot, JournalHeader& out) {
  // An empty span counts as blank too, which is how a slot beyond the end of the file comes out.
  if (std::all_of(slot.begin(), slot.end(), [](std::uint8_t b) { return b == 0; })) return SlotContent::blank;
  if (slot.size() < kHeaderFixed || get(slot, 0, 8) != kHeaderMagic || get(slot, 8, 4) != kVersion) {
    return SlotContent::damaged;
  }
  const std::size_t path_length = get(slot, 60, 4);
  // The path length comes from the slot itself, so it is bounded before it is used to find the
  // checksum.
  if (path_length > static_cast<std::size_t>(kHeaderSlotLength) || !sealed(slot, kHeaderFixed + path_length)) {
    return SlotContent::damaged;
  }
  const auto state = get(slot, 12, 4);
  const auto direction = get(slot, 56, 4);
  JournalHeader header;
  header.sequence = get(slot, 16, 8);
  header.generation = get(slot, 24, 8);
  header.length = static_cast<std::int64_t>(get(slot, 32, 8));
  header.block = static_cast<std::int64_t>(get(slot, 40, 8));
  header.window = static_cast<std::int64_t>(get(slot, 48, 8));
  // window_count divides by the window, and windows must begin on sector boundaries, hence the
  // tests on it. Until all tests pass, out keeps its old value.
  if (state > 2 || direction > 1 || header.length < 0 || header.window <= 0 || header.window % kSectorLength != 0) {
    return SlotContent::damaged;
  }
  header.state = static_cast<JournalState>(state);
  header.direction = static_cast<TargetForm>(direction);
  header.path.assign(reinterpret_cast<const char*>(slot.data()) + kHeaderFixed, path_length);
  out = std::move(header);
  return SlotContent::valid;
}

std::int64_t window_record_length(std::int64_t window) {
  return static_cast<std::int64_t>(kWindowFixed + kChecksum) + 8 * (window / kSectorLength);
}

// A window of 65536 bytes has 128 sectors, so its record takes 40 + 8 * 128 = 1064 bytes, and
// record 3 begins at 16384 + 3 * 1064 = 19576.
std::int64_t window_record_offset(std::int64_t window, std::int64_t index) {
  return kWindowRecordsStart + index * window_record_length(window);
}

Bytes encode_window(std::uint64_t generation, std::int64_t index, const std::vector<std::uint64_t>& digests) {
  Bytes out;
  out.reserve(kWindowFixed + 8 * digests.size() + kChecksum);
  put(out, kWindowMagic, 8);
  put(out, generation, 8);
  put(out, static_cast<std::uint64_t>(index), 8);
  put(out, digests.size(), 8);
  for (const std::uint64_t digest : digests) put(out, digest, 8);
  seal(out);
  return out;
}

std::optional<std::vector<std::uint64_t>> decode_window(std::span<const std::uint8_t> bytes, std::uint64_t generation,
                                                        std::int64_t index, std::int64_t sectors) {
  const std::size_t count = static_cast<std::size_t>(sectors);
  const std::size_t body = kWindowFixed + 8 * count;
  // A record left by an earlier pass fails on its generation, so the caller sees it as absent,
  // just like a torn one.
  if (bytes.size() < body + kChecksum || get(bytes, 0, 8) != kWindowMagic || get(bytes, 8, 8) != generation ||
      get(bytes, 16, 8) != static_cast<std::uint64_t>(index) || get(bytes, 24, 8) != count || !sealed(bytes, body)) {
    return std::nullopt;
  }
  std::vector<std::uint64_t> digests(count);
  for (std::size_t i = 0; i < count; ++i) digests[i] = get(bytes, kWindowFixed + 8 * i, 8);
  return digests;
}

}  // namespace korvanix
