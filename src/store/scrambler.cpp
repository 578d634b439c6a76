#include "store/scrambler.h"

#include <algorithm>
#include <cstring>

namespace korvanix {
namespace {

constexpr std::int64_t kMaxBlockLength = 4096;

// XORs src into dst in 8-byte words; the compiler may widen them further.
void xor_bytes(std::uint8_t* __restrict dst, const std::uint8_t* __restrict src, std::size_t count) {
  std::size_t i = 0;
  for (; i + 8 <= count; i += 8) {
    std::uint64_t word, key;
    std::memcpy(&word, dst + i, 8);
    std::memcpy(&key, src + i, 8);
    word ^= key;
    std::memcpy(dst + i, &word, 8);
  }
  for (; i < count; ++i) dst[i] ^= src[i];
}

}  // namespace

const BuiltInKey& builtin_key() {
  static constexpr BuiltInKey kKey{KORVANIX_BUILTIN_KEY_BYTES};
  return kKey;
}

void scramble_string(Bytes& target, const Bytes& key) {
  if (target.empty() || key.empty()) return;
  for (std::size_t i = 0; i < target.size(); ++i) target[i] = static_cast<char>(target[i] ^ key[i % key.size()]);
}

Bytes working_key(const Bytes& password, const BuiltInKey& key) {
  Bytes result = password;
  for (std::size_t i = 0; i < result.size(); ++i) result[i] = static_cast<char>(result[i] ^ key[i % key.size()]);
  return result;
}

std::int64_t scrambler_block_length(std::int64_t file_length, std::size_t key_length) {
  if (file_length <= 0 || key_length == 0) return 0;
  std::int64_t block = std::min(kMaxBlockLength, file_length);
  block -= file_length % static_cast<std::int64_t>(key_length);
  // A key longer than a block can take the whole block away; the file is then one block.
  return block <= 0 ? file_length : block;
}

std::int64_t scrambler_transfer_length(std::int64_t file_length, std::size_t key_length) {
  const std::int64_t block = scrambler_block_length(file_length, key_length);
  if (block == 0) return 0;
  // Whole blocks when they fit; a block larger than that is moved in parts.
  const std::int64_t transfer =
      block >= kScramblerTransferBytes ? kScramblerTransferBytes : kScramblerTransferBytes / block * block;
  return std::min(file_length, transfer);
}

RegionScrambler::RegionScrambler(std::int64_t file_length, const Bytes& working_key)
    : block_(scrambler_block_length(file_length, working_key.size())),
      key_length_(static_cast<std::int64_t>(working_key.size())) {
  if (block_ == 0) return;
  const std::size_t k = working_key.size();
  const std::size_t repeats = std::max<std::size_t>(1, (static_cast<std::size_t>(kMaxBlockLength) + k - 1) / k);
  pad_.resize(repeats * k);
  std::memcpy(pad_.data(), working_key.data(), k);
  // Doubling the filled part: a few copies, not a division per byte.
  for (std::size_t filled = k; filled < pad_.size(); filled *= 2) {
    std::memcpy(pad_.data() + filled, pad_.data(), std::min(filled, pad_.size() - filled));
  }
}

void RegionScrambler::apply(std::span<std::uint8_t> bytes, std::int64_t offset) const {
  if (block_ == 0) return;
  std::size_t done = 0;
  while (done < bytes.size()) {
    // The key starts again at every block, whatever the block's length.
    const std::int64_t in_block = (offset + static_cast<std::int64_t>(done)) % block_;
    const auto key_index = static_cast<std::size_t>(in_block % key_length_);
    const std::size_t run =
        std::min({static_cast<std::size_t>(block_ - in_block), bytes.size() - done, pad_.size() - key_index});
    xor_bytes(bytes.data() + done, pad_.data() + key_index, run);
    done += run;
  }
}

void scramble_region(std::span<std::uint8_t> bytes, std::int64_t offset, std::int64_t file_length,
                     const Bytes& working_key) {
  RegionScrambler(file_length, working_key).apply(bytes, offset);
}

void scramble_image(Bytes& image, const Bytes& password) {
  if (image.empty() || password.empty()) return;
  std::span<std::uint8_t> bytes(reinterpret_cast<std::uint8_t*>(image.data()), image.size());
  scramble_region(bytes, 0, static_cast<std::int64_t>(image.size()), working_key(password));
}

}  // namespace korvanix
