#pragma once

#include <cstdint>
#include <span>

namespace korvanix {

// A 64-bit digest of a few hundred bytes: not keyed and not meant to resist
// an adversary, only to make two different sectors' digests agree by chance
// with negligible probability. Fast enough to run over every byte of a pass:
// where the processor has AVX2 it takes four words at a time.
std::uint64_t sector_digest(std::span<const std::uint8_t> bytes, std::uint64_t seed = 0);

// The same digest one word at a time, for processors without AVX2.
std::uint64_t sector_digest_portable(std::span<const std::uint8_t> bytes, std::uint64_t seed = 0);

}  // namespace korvanix
