#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <span>
#include <vector>

#include "store/bytes.h"
#include "store/file_services.h"

namespace korvanix {

using BuiltInKey = std::array<std::uint8_t, 6>;

// The key fixed at build time.
const BuiltInKey& builtin_key();

// target[i] ^= key[i mod len(key)], the key index starting at 0.
void scramble_string(Bytes& target, const Bytes& key);

// The password combined with the built-in key.
Bytes working_key(const Bytes& password, const BuiltInKey& key = builtin_key());

// B for a file of the given length and a key of key_length bytes
// (0 when there is nothing to do).
std::int64_t scrambler_block_length(std::int64_t file_length, std::size_t key_length);

// How many bytes FileScrambler moves per read and write: as many whole
// blocks as fit in about a mebibyte (0 when there is nothing to do).
inline constexpr std::int64_t kScramblerTransferBytes = std::int64_t{1} << 20;
std::int64_t scrambler_transfer_length(std::int64_t file_length, std::size_t key_length);

// The scrambler's transform for one file under one key, its key pad built
// once, for a pass that hands over many pieces.
class RegionScrambler {
 public:
  RegionScrambler(std::int64_t file_length, const Bytes& working_key);
  // Applies the transform to bytes of the file, the first of which lies at
  // file offset `offset`. Any split into calls gives the same bytes as one
  // call over the whole file.
  void apply(std::span<std::uint8_t> bytes, std::int64_t offset) const;

 private:
  std::int64_t block_;
  std::int64_t key_length_;
  // The working key repeated over at least one whole block, so that any run
  // within a block is one XOR against the pad from its key index.
  std::vector<std::uint8_t> pad_;
};

// One RegionScrambler call, for a single piece.
void scramble_region(std::span<std::uint8_t> bytes, std::int64_t offset, std::int64_t file_length,
                     const Bytes& working_key);

// The whole-file transform on an image in memory, as FileScrambler applies it on disk.
void scramble_image(Bytes& image, const Bytes& password);

// Scrambles or unscrambles a file in place; reports nothing. A file that
// cannot be opened is left alone; a pass that fails half way is turned back.
void FileScrambler(FileServices& files, const Bytes& file_name, const Bytes& password);

}  // namespace korvanix
