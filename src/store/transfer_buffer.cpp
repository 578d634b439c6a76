/*
 * Keeps one aligned block that grows but never shrinks; growing drops the old bytes.
 */
#include "store/transfer_buffer.h"

namespace korvanix {

void TransferBuffer::resize(std::size_t size) {
  if (size > capacity_) {
    storage_.reset(static_cast<char*>(::operator new[](size, kAlignment)));
    capacity_ = size;
  }
  size_ = size;
}

}  // namespace korvanix
