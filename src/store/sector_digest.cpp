#include "store/sector_digest.h"

#include <array>
#include <cstddef>
#include <cstring>
#include <vector>

#if defined(__x86_64__) && (defined(__GNUC__) || defined(__clang__))
#include <immintrin.h>
#define KORVANIX_DIGEST_AVX2 1
#endif

namespace korvanix {
namespace {

// Eight 64-bit lanes take a stripe of 64 bytes at a time, each word mixed
// with a constant that depends on its place in the sector, so that moving
// bytes around changes the digest as surely as changing them.
constexpr std::size_t kLanes = 8;
constexpr std::size_t kStripe = 8 * kLanes;
constexpr std::size_t kStripesPerRound = 8;  // one 512-byte sector
constexpr std::size_t kSectorBytes = kStripe * kStripesPerRound;
static_assert(kSectorBytes == kDigestSectorLength);
using Lanes = std::array<std::uint64_t, kLanes>;

constexpr std::uint64_t kPrime1 = 0x9E3779B185EBCA87ULL;
constexpr std::uint64_t kPrime2 = 0xC2B2AE3D27D4EB4FULL;
constexpr std::uint32_t kPrime32 = 0x9E3779B1U;

// Mixing constants, not a secret: the splitmix64 sequence from a fixed start.
constexpr std::uint64_t splitmix(std::uint64_t& state) {
  std::uint64_t z = state += 0x9E3779B97F4A7C15ULL;
  z = (z ^ (z >> 30)) * 0xBF58476D1CE4E5B9ULL;
  z = (z ^ (z >> 27)) * 0x94D049BB133111EBULL;
  return z ^ (z >> 31);
}

// A stripe's words take constants from its place in the round on; then
// those of the end-of-round stir and of the final fold.
constexpr std::size_t kStirMix = kStripesPerRound + kLanes - 1;
constexpr std::size_t kFoldMix = kStirMix + kLanes;
constexpr std::size_t kMixCount = kFoldMix + kLanes;
constexpr std::array<std::uint64_t, kMixCount> kMix = [] {
  std::array<std::uint64_t, kMixCount> mix{};
  std::uint64_t state = 0x4B4F5256414E4958ULL;
  for (auto& value : mix) value = splitmix(state);
  return mix;
}();

std::uint64_t word_at(const std::uint8_t* p) {
  std::uint64_t word;
  std::memcpy(&word, p, sizeof word);
  return word;
}

// After each sector's worth of stripes, so that the sums of one round
// cannot cancel those of the next.
void stir(Lanes& lanes) {
  for (std::size_t i = 0; i < kLanes; ++i) {
    const std::uint64_t x = lanes[i] ^ (lanes[i] >> 47) ^ kMix[kStirMix + i];
    lanes[i] = x * kPrime32;
  }
}

// A product of the two halves of the mixed word, and the neighbouring word
// itself, which keeps a word whose mixed half is zero from vanishing.
void accumulate_portable(Lanes& lanes, const std::uint8_t* p, std::size_t stripes, std::size_t first) {
  for (std::size_t n = 0; n < stripes; ++n, p += kStripe) {
    const std::size_t place = (first + n) % kStripesPerRound;
    for (std::size_t i = 0; i < kLanes; ++i) {
      const std::uint64_t mixed = word_at(p + 8 * i) ^ kMix[place + i];
      lanes[i] += (mixed & 0xFFFFFFFFU) * (mixed >> 32) + word_at(p + 8 * (i ^ 1));
    }
    if (place == kStripesPerRound - 1) stir(lanes);
  }
}

#ifdef KORVANIX_DIGEST_AVX2
#define KORVANIX_AVX2 __attribute__((target("avx2")))

KORVANIX_AVX2 __m256i load(const void* at) { return _mm256_loadu_si256(static_cast<const __m256i*>(at)); }

KORVANIX_AVX2 __m256i add_half_stripe(__m256i sums, __m256i words, __m256i mix) {
  const __m256i mixed = _mm256_xor_si256(words, mix);
  const __m256i product = _mm256_mul_epu32(mixed, _mm256_srli_epi64(mixed, 32));
  const __m256i neighbours = _mm256_shuffle_epi32(words, _MM_SHUFFLE(1, 0, 3, 2));
  return _mm256_add_epi64(sums, _mm256_add_epi64(product, neighbours));
}

// The 64-bit product by a 32-bit constant, from two 32-bit products.
KORVANIX_AVX2 __m256i stir_half(__m256i sums, __m256i mix) {
  const __m256i prime = _mm256_set1_epi64x(kPrime32);
  const __m256i x = _mm256_xor_si256(_mm256_xor_si256(sums, _mm256_srli_epi64(sums, 47)), mix);
  const __m256i low = _mm256_mul_epu32(x, prime);
  const __m256i high = _mm256_mul_epu32(_mm256_srli_epi64(x, 32), prime);
  return _mm256_add_epi64(low, _mm256_slli_epi64(high, 32));
}

// The same arithmetic as accumulate_portable, four lanes to a register.
KORVANIX_AVX2 void accumulate_avx2(Lanes& lanes, const std::uint8_t* p, std::size_t stripes, std::size_t first) {
  __m256i first_half = load(lanes.data());
  __m256i second_half = load(lanes.data() + 4);
  for (std::size_t n = 0; n < stripes; ++n, p += kStripe) {
    const std::size_t place = (first + n) % kStripesPerRound;
    first_half = add_half_stripe(first_half, load(p), load(kMix.data() + place));
    second_half = add_half_stripe(second_half, load(p + 32), load(kMix.data() + place + 4));
    if (place == kStripesPerRound - 1) {
      first_half = stir_half(first_half, load(kMix.data() + kStirMix));
      second_half = stir_half(second_half, load(kMix.data() + kStirMix + 4));
    }
  }
  _mm256_storeu_si256(reinterpret_cast<__m256i*>(lanes.data()), first_half);
  _mm256_storeu_si256(reinterpret_cast<__m256i*>(lanes.data() + 4), second_half);
}
#endif

using Accumulate = void (*)(Lanes&, const std::uint8_t*, std::size_t, std::size_t);

// The 128-bit product folded to 64 bits: every bit of both inputs counts.
std::uint64_t fold(std::uint64_t a, std::uint64_t b) {
  __extension__ using Wide = unsigned __int128;
  const Wide product = static_cast<Wide>(a) * b;
  return static_cast<std::uint64_t>(product) ^ static_cast<std::uint64_t>(product >> 64);
}

std::uint64_t avalanche(std::uint64_t h) {
  h ^= h >> 30;
  h *= 0xBF58476D1CE4E5B9ULL;
  h ^= h >> 27;
  h *= 0x94D049BB133111EBULL;
  return h ^ (h >> 31);
}

Lanes initial_lanes(std::uint64_t seed) {
  Lanes lanes;
  for (std::size_t i = 0; i < kLanes; ++i) lanes[i] = seed + kPrime1 * (i + 1);
  return lanes;
}

std::uint64_t finish(const Lanes& lanes, std::size_t length, std::uint64_t seed) {
  std::uint64_t h = seed ^ (length * kPrime2);
  for (std::size_t i = 0; i < kLanes; i += 2)
    h += fold(lanes[i] ^ kMix[kFoldMix + i], lanes[i + 1] ^ kMix[kFoldMix + i + 1]);
  return avalanche(h);
}

std::uint64_t digest_with(Accumulate accumulate, std::span<const std::uint8_t> bytes, std::uint64_t seed) {
  Lanes lanes = initial_lanes(seed);
  const std::size_t stripes = bytes.size() / kStripe;
  accumulate(lanes, bytes.data(), stripes, 0);
  if (const std::size_t tail = bytes.size() % kStripe; tail != 0) {
    // The length below tells a short tail from one padded with zeros.
    std::uint8_t last[kStripe] = {};
    std::memcpy(last, bytes.data() + stripes * kStripe, tail);
    accumulate(lanes, last, 1, stripes);
  }
  return finish(lanes, bytes.size(), seed);
}

// Whole sectors one after another: one round each, with the set-up and the
// fold inline, so that consecutive sectors overlap in the processor.
using DigestSectors = void (*)(const std::uint8_t*, std::size_t, std::uint64_t*);

void digest_sectors_portable(const std::uint8_t* p, std::size_t count, std::uint64_t* out) {
  for (std::size_t k = 0; k < count; ++k, p += kSectorBytes) {
    Lanes lanes = initial_lanes(0);
    accumulate_portable(lanes, p, kStripesPerRound, 0);
    out[k] = finish(lanes, kSectorBytes, 0);
  }
}

#ifdef KORVANIX_DIGEST_AVX2
KORVANIX_AVX2 void digest_sectors_avx2(const std::uint8_t* p, std::size_t count, std::uint64_t* out) {
  const Lanes start = initial_lanes(0);
  const __m256i first_start = load(start.data());
  const __m256i second_start = load(start.data() + 4);
  for (std::size_t k = 0; k < count; ++k, p += kSectorBytes) {
    __m256i first_half = first_start;
    __m256i second_half = second_start;
    for (std::size_t place = 0; place < kStripesPerRound; ++place) {
      first_half = add_half_stripe(first_half, load(p + place * kStripe), load(kMix.data() + place));
      second_half = add_half_stripe(second_half, load(p + place * kStripe + 32), load(kMix.data() + place + 4));
    }
    Lanes lanes;
    _mm256_storeu_si256(reinterpret_cast<__m256i*>(lanes.data()), stir_half(first_half, load(kMix.data() + kStirMix)));
    _mm256_storeu_si256(reinterpret_cast<__m256i*>(lanes.data() + 4),
                        stir_half(second_half, load(kMix.data() + kStirMix + 4)));
    out[k] = finish(lanes, kSectorBytes, 0);
  }
}
#endif

Accumulate fastest_accumulate() {
#ifdef KORVANIX_DIGEST_AVX2
  if (__builtin_cpu_supports("avx2")) return accumulate_avx2;
#endif
  return accumulate_portable;
}

DigestSectors fastest_digest_sectors() {
#ifdef KORVANIX_DIGEST_AVX2
  if (__builtin_cpu_supports("avx2")) return digest_sectors_avx2;
#endif
  return digest_sectors_portable;
}

void append_with(DigestSectors digest_sectors, std::span<const std::uint8_t> bytes, std::vector<std::uint64_t>& out) {
  const std::size_t whole = bytes.size() / kSectorBytes;
  const std::size_t at = out.size();
  out.resize(at + whole);
  digest_sectors(bytes.data(), whole, out.data() + at);
  if (bytes.size() % kSectorBytes != 0) out.push_back(sector_digest(bytes.subspan(whole * kSectorBytes), 0));
}

}  // namespace

std::uint64_t sector_digest(std::span<const std::uint8_t> bytes, std::uint64_t seed) {
  static const Accumulate accumulate = fastest_accumulate();
  return digest_with(accumulate, bytes, seed);
}

std::uint64_t sector_digest_portable(std::span<const std::uint8_t> bytes, std::uint64_t seed) {
  return digest_with(accumulate_portable, bytes, seed);
}

void append_sector_digests(std::span<const std::uint8_t> bytes, std::vector<std::uint64_t>& out) {
  static const DigestSectors digest_sectors = fastest_digest_sectors();
  append_with(digest_sectors, bytes, out);
}

void append_sector_digests_portable(std::span<const std::uint8_t> bytes, std::vector<std::uint64_t>& out) {
  append_with(digest_sectors_portable, bytes, out);
}

}  // namespace korvanix
