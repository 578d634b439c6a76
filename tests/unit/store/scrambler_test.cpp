/*
 * Checks the store's XOR scrambling against worked numbers and a slow reference. Everything rests
 * on one rule: the password is mixed with the built-in key into a working key, the file length and
 * key length fix a block length, and the key restarts at its first byte in each block. XOR undoes
 * itself, so one function both scrambles and restores. The whole-image and slice-by-slice forms
 * must both match the reference for the same total length.
 */
#include "store/scrambler.h"

#include <gtest/gtest.h>

#include <random>
#include <vector>

namespace korvanix {
namespace {

// The algorithm step by step, one byte at a time, as the reference for the fast path.
Bytes reference_scramble(Bytes file, const Bytes& password) {
  // Mixing repeats the six built-in bytes over the password, so the key keeps the password's
  // length and an empty password gives an empty key.
  Bytes key = password;
  for (std::size_t i = 0; i < key.size(); ++i) key[i] = static_cast<char>(key[i] ^ builtin_key()[i % 6]);
  const auto k = static_cast<std::int64_t>(key.size());
  const auto length = static_cast<std::int64_t>(file.size());
  if (k == 0 || length == 0) return file;
  std::int64_t block = length < 4096 ? length : 4096;
  // Taking off the remainder ties the block to the whole file's length: 10000 bytes with a 7-byte
  // key leave 4, so the block is 4092.
  block -= length % k;
  // A file shorter than its key reaches zero here, as 5 bytes with a 9-byte key do (5 - 5).
  // Without this line the loop below would never advance.
  if (block == 0) block = length;
  for (std::int64_t pos = 0; pos < length; pos += block) {
    for (std::int64_t j = 0; j < block && pos + j < length; ++j) {
      // The key index comes from the place in the block, not in the file. With blocks of 4092 and
      // 7 key bytes, offset 4092 takes key byte 0, where a running count would give 4.
      file[static_cast<std::size_t>(pos + j)] ^= key[static_cast<std::size_t>(j % k)];
    }
  }
  return file;
}

Bytes random_bytes(std::mt19937& random, std::size_t length) {
  // The distribution draws int because the standard does not allow it to be made over a char type.
  std::uniform_int_distribution<int> byte(0, 255);
  Bytes bytes(length, '\0');
  for (char& c : bytes) c = static_cast<char>(byte(random));
  return bytes;
}

Bytes password_of(std::size_t length) {
  Bytes password;
  for (std::size_t i = 0; i < length; ++i) password += static_cast<char>('a' + i % 26);
  return password;
}

TEST(ScrambleString, XorsWithTheKeyFromIndexZeroAndIgnoresEmptyKey) {
  Bytes target("\x01\x02\x03\x04\x05", 5);
  scramble_string(target, "\x10\x20");
  EXPECT_EQ(target, Bytes("\x11\x22\x13\x24\x15", 5));
  scramble_string(target, "");
  EXPECT_EQ(target, Bytes("\x11\x22\x13\x24\x15", 5));
}

TEST(WorkingKey, CombinesThePasswordWithTheBuiltInKeyCyclically) {
  const BuiltInKey key{1, 2, 3, 4, 5, 6};
  // A password of zero bytes lets the built-in key show through unchanged, and bytes 7 and 8 wrap
  // round to its first two.
  EXPECT_EQ(working_key(Bytes(8, '\0'), key), Bytes("\x01\x02\x03\x04\x05\x06\x01\x02", 8));
  EXPECT_EQ(working_key("", key), "");
}

struct BlockCase {
  std::int64_t length;
  std::size_t key_length;
  std::int64_t block;
  // Each pair is a file offset and the index of the working key byte expected there.
  std::vector<std::pair<std::int64_t, std::size_t>> offset_takes_key_byte;
};

class WorkedExample : public ::testing::TestWithParam<BlockCase> {};

TEST_P(WorkedExample, BlocksAndKeyBytesAreAsTheAlgorithmFixesThem) {
  const BlockCase& c = GetParam();
  EXPECT_EQ(scrambler_block_length(c.length, c.key_length), c.block);
  const Bytes password = password_of(c.key_length);
  const Bytes key = working_key(password);
  // A file of zeros shows which key byte each offset took.
  Bytes image(static_cast<std::size_t>(c.length), '\0');
  scramble_image(image, password);
  EXPECT_EQ(image, reference_scramble(Bytes(image.size(), '\0'), password));
  for (const auto& [offset, key_byte] : c.offset_takes_key_byte) {
    EXPECT_EQ(image[static_cast<std::size_t>(offset)], key[key_byte]) << "offset " << offset;
  }
}

// The rows sit around block edges. In 10000 bytes with key length 7, the third block starts at
// 8184, so offset 9999 is 1815 into it and takes key byte 2. The row of 4100 and 10 has no
// remainder and keeps the full 4096, though that is no multiple of the key.
INSTANTIATE_TEST_SUITE_P(Scrambler, WorkedExample,
                         ::testing::Values(BlockCase{100, 7, 98, {{97, 97 % 7}, {98, 0}, {99, 1}}},
                                           BlockCase{4096, 7, 4095, {{4094, 4094 % 7}, {4095, 0}}},
                                           BlockCase{10000, 7, 4092, {{4092, 0}, {8184, 0}, {9999, 1815 % 7}}},
                                           BlockCase{10000, 8, 4096, {{4096, 0}}},
                                           BlockCase{4100, 10, 4096, {{4095, 5}, {4096, 0}}},
                                           BlockCase{5, 9, 5, {{0, 0}, {4, 4}}}, BlockCase{0, 7, 0, {}}));

TEST(ScrambleImage, EmptyPasswordOrEmptyImageChangesNothing) {
  Bytes image = "some bytes";
  scramble_image(image, "");
  EXPECT_EQ(image, "some bytes");
  Bytes empty;
  scramble_image(empty, "pw");
  EXPECT_TRUE(empty.empty());
}

TEST(ScrambleImage, FastPathEqualsTheReferenceForManyLengthsAndKeys) {
  std::mt19937 random(20240601);
  std::vector<std::size_t> lengths;
  for (int i = 0; i < 60; ++i) lengths.push_back(std::uniform_int_distribution<std::size_t>(0, 3 * 4096)(random));
  // 256 blocks of 4096 make one mebibyte, so the lengths fall just below, on and just above both
  // small block counts and large sizes.
  for (std::size_t blocks : {1U, 2U, 3U, 256U, 700U}) {
    for (std::size_t above : {0U, 1U, 19U}) lengths.push_back(blocks * 4096 + above);
    for (std::size_t below : {1U, 21U}) lengths.push_back(blocks * 4096 - below);
  }
  for (const std::size_t length : lengths) {
    const std::size_t key_length = std::uniform_int_distribution<std::size_t>(1, 20)(random);
    const Bytes password = random_bytes(random, key_length);
    const Bytes plain = random_bytes(random, length);
    Bytes fast = plain;
    scramble_image(fast, password);
    ASSERT_EQ(fast, reference_scramble(plain, password)) << "length " << length << ", key " << key_length;
    scramble_image(fast, password);
    ASSERT_EQ(fast, plain) << "twice restores, length " << length;
  }
}

TEST(ScrambleRegion, AnySplitIntoSlicesGivesTheWholePass) {
  std::mt19937 random(7);
  const Bytes password = "secret7";
  const Bytes key = working_key(password);
  const Bytes plain = random_bytes(random, 10000);
  Bytes sliced = plain;
  std::size_t offset = 0;
  // With blocks of 4092 the second slice ends exactly on a block edge, the fourth starts 3 bytes
  // into a block, and the last crosses the edge at 8184. Each call needs the slice's offset and
  // the full length of 10000 to find its place in the key.
  for (std::size_t cut : {1U, 4091U, 3U, 4000U, 1905U}) {
    std::span<std::uint8_t> slice(reinterpret_cast<std::uint8_t*>(sliced.data()) + offset, cut);
    scramble_region(slice, static_cast<std::int64_t>(offset), 10000, key);
    offset += cut;
  }
  ASSERT_EQ(offset, plain.size());
  EXPECT_EQ(sliced, reference_scramble(plain, password));
}

TEST(ScramblerTransfer, MovesWholeBlocksOfAboutAMebibyte) {
  const std::int64_t big = std::int64_t{5} << 30;  // beyond 32 bits
  const std::int64_t block = scrambler_block_length(big, 7);
  // The remainder is 5, so the block is 4091. A length cut to 32 bits would leave remainder 1 and
  // give 4095.
  EXPECT_EQ(block, 4096 - big % 7);
  const std::int64_t transfer = scrambler_transfer_length(big, 7);
  EXPECT_EQ(transfer % block, 0);
  EXPECT_GT(transfer, kScramblerTransferBytes - block);
  EXPECT_LE(transfer, kScramblerTransferBytes);
  EXPECT_EQ(scrambler_transfer_length(100, 7), 100);
  EXPECT_EQ(scrambler_transfer_length(100, 0), 0);
}

}  // namespace
}  // namespace korvanix
