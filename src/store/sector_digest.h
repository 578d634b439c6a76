#pragma once

#include <cstddef>
#include <cstdint>
#include <span>
#include <vector>

namespace korvanix {

// A 64-bit digest of a few hundred bytes: not keyed and not meant to resist
// an adversary, only to make two different sectors' digests agree by chance
// with negligible probability. Fast enough to run over every byte of a pass:
// where the processor has AVX2 it takes four words at a time.
std::uint64_t sector_digest(std::span<const std::uint8_t> bytes, std::uint64_t seed = 0);

// The same digest one word at a time, for processors without AVX2.
std::uint64_t sector_digest_portable(std::span<const std::uint8_t> bytes, std::uint64_t seed = 0);

inline constexpr std::size_t kDigestSectorLength = 512;

// The digests (seed 0) of bytes cut into kDigestSectorLength-byte sectors, the last one
// possibly shorter, appended to out: the values of sector_digest, in a
// fraction of the time per sector.
void append_sector_digests(std::span<const std::uint8_t> bytes, std::vector<std::uint64_t>& out);
void append_sector_digests_portable(std::span<const std::uint8_t> bytes, std::vector<std::uint64_t>& out);

}  // namespace korvanix
