#include "store/transfer_buffer.h"

#include <gtest/gtest.h>

#include <cstdint>

namespace korvanix {
namespace {

// The host's copies into memory off a cache line run several times slower,
// so every size a pass asks for must start on a page.
TEST(TransferBuffer, StartsOnAPageAtEverySizeAPassAsksFor) {
  TransferBuffer buffer;
  for (const std::size_t size : {std::size_t{1}, std::size_t{1048320}, std::size_t{8} << 20, std::size_t{4093}}) {
    buffer.resize(size);
    ASSERT_EQ(buffer.size(), size);
    EXPECT_EQ(reinterpret_cast<std::uintptr_t>(buffer.chars().data()) % 4096, 0U) << size;
    buffer.chars().back() = 'x';  // the whole size is there to write
    EXPECT_EQ(buffer.octets(size - 1, 1)[0], 'x');
  }
}

}  // namespace
}  // namespace korvanix
