#include "store/sector_digest.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <random>
#include <set>
#include <vector>

namespace korvanix {
namespace {

std::vector<std::uint8_t> random_bytes(std::size_t count, std::uint32_t seed) {
  std::mt19937 random(seed);
  std::vector<std::uint8_t> bytes(count);
  for (auto& b : bytes) b = static_cast<std::uint8_t>(random());
  return bytes;
}

// A record written on one machine is read on another: the vector form must
// give the portable form's value at every length, tails included.
TEST(SectorDigest, EveryProcessorGivesTheSameValue) {
  const auto bytes = random_bytes(1200, 7);
  for (std::size_t length = 0; length <= bytes.size(); ++length) {
    for (const std::uint64_t seed : {0ULL, 0x4B4A4E4CULL}) {
      const std::span<const std::uint8_t> part(bytes.data(), length);
      ASSERT_EQ(sector_digest(part, seed), sector_digest_portable(part, seed)) << "length " << length;
    }
  }
}

// A pass digests whole pieces at a time; recovery checks one sector at a time.
TEST(SectorDigest, APieceGivesEachSectorsOwnDigest) {
  const auto bytes = random_bytes(4 * 512 + 100, 5);
  for (const std::size_t length : {0UL, 1UL, 511UL, 512UL, 513UL, 1024UL, 1500UL, 2048UL, 4UL * 512 + 100}) {
    const std::span<const std::uint8_t> piece(bytes.data(), length);
    std::vector<std::uint64_t> expected{42};  // appended after what is there
    for (std::size_t at = 0; at < length; at += 512)
      expected.push_back(sector_digest(piece.subspan(at, std::min<std::size_t>(512, length - at))));
    for (const auto append : {append_sector_digests, append_sector_digests_portable}) {
      std::vector<std::uint64_t> digests{42};
      append(piece, digests);
      EXPECT_EQ(digests, expected) << "length " << length;
    }
  }
}

// What recovery must tell apart: a sector from its other form under any
// key, from itself with two stripes or two neighbouring words swapped, with
// one bit changed, or cut short by a zero byte.
TEST(SectorDigest, TellsASectorFromWhatAPassOrADamagedWriteLeaves) {
  for (const bool zeros : {false, true}) {
    const auto sector = zeros ? std::vector<std::uint8_t>(512) : random_bytes(512, 11);
    std::set<std::uint64_t> seen{sector_digest(sector)};
    const auto differs = [&](const std::vector<std::uint8_t>& other) {
      return seen.insert(sector_digest(other)).second;
    };
    for (std::size_t key_length = 1; key_length <= 20; ++key_length) {
      const auto key = random_bytes(key_length, static_cast<std::uint32_t>(key_length));
      auto turned = sector;
      for (std::size_t i = 0; i < turned.size(); ++i) turned[i] ^= static_cast<std::uint8_t>(key[i % key_length] | 1);
      EXPECT_TRUE(differs(turned)) << "key length " << key_length;
    }
    if (!zeros) {
      auto stripes = sector;
      std::swap_ranges(stripes.begin(), stripes.begin() + 64, stripes.begin() + 64);
      EXPECT_TRUE(differs(stripes));
      auto words = sector;
      std::swap_ranges(words.begin(), words.begin() + 8, words.begin() + 8);
      EXPECT_TRUE(differs(words));
    }
    for (std::size_t bit = 0; bit < 8 * sector.size(); ++bit) {
      auto flipped = sector;
      flipped[bit / 8] ^= static_cast<std::uint8_t>(1U << (bit % 8));
      ASSERT_TRUE(differs(flipped)) << "bit " << bit;
    }
    auto longer = sector;
    longer.push_back(0);
    EXPECT_TRUE(differs(longer));
  }
}

}  // namespace
}  // namespace korvanix
