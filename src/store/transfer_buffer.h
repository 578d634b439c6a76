#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>
#include <new>
#include <span>

namespace korvanix {

// The memory a file pass reads into and writes from. It starts on a page,
// as dd's does: the host copies to and from the page cache several times
// slower when the memory they copy into is off a cache line.
class TransferBuffer {
 public:
  // Its bytes are left undefined: a pass reads into them first.
  void resize(std::size_t size);
  [[nodiscard]] std::size_t size() const { return size_; }
  [[nodiscard]] std::span<char> chars(std::size_t at, std::size_t count) { return {storage_.get() + at, count}; }
  [[nodiscard]] std::span<char> chars() { return chars(0, size_); }
  [[nodiscard]] std::span<std::uint8_t> octets(std::size_t at, std::size_t count) {
    return {reinterpret_cast<std::uint8_t*>(storage_.get()) + at, count};
  }
  [[nodiscard]] std::span<std::uint8_t> octets() { return octets(0, size_); }

 private:
  static constexpr std::align_val_t kAlignment{4096};
  struct Release {
    void operator()(char* memory) const { ::operator delete[](memory, kAlignment); }
  };
  std::unique_ptr<char[], Release> storage_;
  std::size_t size_ = 0;
  std::size_t capacity_ = 0;
};

}  // namespace korvanix
