// The scrambler's transform in memory, so that the file pass is bound by
// the disk and not by the XOR.
#include <benchmark/benchmark.h>

#include <span>
#include <vector>

#include "store/scrambler.h"
#include "store/sector_digest.h"

namespace korvanix {
namespace {

constexpr std::size_t kBufferBytes = std::size_t{256} << 20;

Bytes password_of(std::int64_t length) { return Bytes(static_cast<std::size_t>(length), 'p'); }

void scramble_image_256mib(benchmark::State& state) {
  Bytes image(kBufferBytes, 'x');
  const Bytes password = password_of(state.range(0));
  for (auto _ : state) {
    scramble_image(image, password);
    benchmark::DoNotOptimize(image.data());
  }
  state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations()) * static_cast<std::int64_t>(kBufferBytes));
}

// One mebibyte slices, as FileScrambler hands them over.
void scramble_region_1mib_slices(benchmark::State& state) {
  Bytes image(kBufferBytes, 'x');
  const Bytes key = working_key(password_of(state.range(0)));
  const auto length = static_cast<std::int64_t>(kBufferBytes);
  const std::int64_t slice = scrambler_transfer_length(length, key.size());
  std::span<std::uint8_t> bytes(reinterpret_cast<std::uint8_t*>(image.data()), image.size());
  for (auto _ : state) {
    for (std::int64_t offset = 0; offset < length; offset += slice) {
      const auto count = static_cast<std::size_t>(std::min(slice, length - offset));
      scramble_region(bytes.subspan(static_cast<std::size_t>(offset), count), offset, length, key);
    }
    benchmark::DoNotOptimize(image.data());
  }
  state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations()) * length);
}

// The recovery record's digests, one per 512-byte sector, taken 16 KiB at a
// time as the journaled pass takes them: its other cost per byte besides
// the transform.
void sector_digests_256mib(benchmark::State& state) {
  Bytes image(kBufferBytes, 'x');
  const std::span<const std::uint8_t> bytes(reinterpret_cast<const std::uint8_t*>(image.data()), image.size());
  constexpr std::size_t kPiece = std::size_t{16} * 1024;
  std::vector<std::uint64_t> digests;
  digests.reserve(kBufferBytes / kDigestSectorLength);
  for (auto _ : state) {
    digests.clear();
    for (std::size_t at = 0; at < bytes.size(); at += kPiece) append_sector_digests(bytes.subspan(at, kPiece), digests);
    benchmark::DoNotOptimize(digests.data());
  }
  state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations()) * static_cast<std::int64_t>(kBufferBytes));
}

BENCHMARK(scramble_image_256mib)->Arg(1)->Arg(7)->Arg(10)->Arg(20)->Unit(benchmark::kMillisecond);
BENCHMARK(scramble_region_1mib_slices)->Arg(1)->Arg(7)->Arg(10)->Arg(20)->Unit(benchmark::kMillisecond);
BENCHMARK(sector_digests_256mib)->Unit(benchmark::kMillisecond);

}  // namespace
}  // namespace korvanix
