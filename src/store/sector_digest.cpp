#include "store/sector_digest.h"

#include <bit>
#include <cstring>

namespace korvanix {
namespace {

constexpr std::uint64_t kPrime1 = 0x9E3779B185EBCA87ULL;
constexpr std::uint64_t kPrime2 = 0xC2B2AE3D27D4EB4FULL;
constexpr std::uint64_t kPrime3 = 0x165667B19E3779F9ULL;

std::uint64_t word_at(const std::uint8_t* p) {
  std::uint64_t word;
  std::memcpy(&word, p, sizeof word);
  return word;
}

std::uint64_t round(std::uint64_t lane, std::uint64_t word) { return std::rotl(lane + word * kPrime2, 31) * kPrime1; }

// Every input bit reaches every output bit.
std::uint64_t avalanche(std::uint64_t h) {
  h ^= h >> 30;
  h *= 0xBF58476D1CE4E5B9ULL;
  h ^= h >> 27;
  h *= 0x94D049BB133111EBULL;
  return h ^ (h >> 31);
}

}  // namespace

std::uint64_t sector_digest(std::span<const std::uint8_t> bytes, std::uint64_t seed) {
  const std::uint8_t* p = bytes.data();
  std::size_t left = bytes.size();
  // Four independent lanes, so that the multiplications overlap.
  std::uint64_t lanes[4] = {seed + kPrime1 + kPrime2, seed + kPrime2, seed, seed - kPrime1};
  for (; left >= 32; left -= 32, p += 32) {
    for (int i = 0; i < 4; ++i) lanes[i] = round(lanes[i], word_at(p + 8 * i));
  }
  std::uint64_t h = std::rotl(lanes[0], 1) + std::rotl(lanes[1], 7) + std::rotl(lanes[2], 12) + std::rotl(lanes[3], 18);
  h = (h ^ round(0, bytes.size())) * kPrime1;
  for (; left >= 8; left -= 8, p += 8) h = std::rotl(h ^ round(0, word_at(p)), 27) * kPrime1 + kPrime3;
  for (; left > 0; --left, ++p) h = std::rotl(h ^ (*p * kPrime3), 11) * kPrime1;
  return avalanche(h);
}

}  // namespace korvanix
