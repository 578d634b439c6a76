#include <algorithm>
#include <span>

#include "store/scrambler.h"
#include "store/transfer_buffer.h"

namespace korvanix {
namespace {

struct PassResult {
  std::int64_t stopped_at = 0;    // where the failed transfer starts, or the end
  std::int16_t error_number = 0;  // of the failed read or write; 0 when none failed
};

void transform(TransferBuffer& buffer, std::int64_t offset, const RegionScrambler& scrambler) {
  scrambler.apply(buffer.octets(), offset);
}

// Applies the transform to [0, end) of a file of file_length bytes, many
// whole blocks per transfer. A transfer whose write fails may be partly on
// disk, so its own bytes are written back as they were before we return.
PassResult transform_range(FileServices& files, FileHandle handle, std::int64_t end, std::int64_t file_length,
                           const Bytes& key) {
  const std::int64_t transfer = scrambler_transfer_length(file_length, key.size());
  const RegionScrambler scrambler(file_length, key);
  TransferBuffer buffer;
  for (std::int64_t pos = 0; pos < end; pos += static_cast<std::int64_t>(buffer.size())) {
    buffer.resize(static_cast<std::size_t>(std::min(transfer, end - pos)));
    files.seek_file(handle, pos);
    files.read_into(handle, buffer.chars());
    if (files.file_error_flag() != 0) return {pos, files.errors().error_number()};
    transform(buffer, pos, scrambler);
    files.seek_file(handle, pos);
    files.write_from(handle, buffer.chars());
    if (files.file_error_flag() != 0) {
      const std::int16_t failure = files.errors().error_number();
      transform(buffer, pos, scrambler);
      files.seek_file(handle, pos);
      files.write_from(handle, buffer.chars());
      return {pos, failure};
    }
  }
  return {end, 0};
}

}  // namespace

void FileScrambler(FileServices& files, const Bytes& file_name, const Bytes& password) {
  const Bytes key = working_key(password);
  FileHandle handle = -1;
  files.open_file(file_name, handle);
  if (files.file_error_flag() != 0) return;
  std::int16_t failure = 0;
  const std::int64_t length = key.empty() ? 0 : files.file_length(handle);
  if (length > 0) {
    const PassResult pass = transform_range(files, handle, length, length, key);
    // A pass cut short would leave the file half scrambled, which no later
    // call could tell apart: turn the part already done back.
    if (pass.error_number != 0) (void)transform_range(files, handle, pass.stopped_at, length, key);
    files.flush_file(handle);
    failure = pass.error_number != 0 ? pass.error_number : files.errors().error_number();
  } else if (length < 0) {
    failure = files.errors().error_number();
  }
  files.close_file(handle);
  // The caller may ask what went wrong: the pass's failure, not the close's success.
  if (failure != 0 && files.file_error_flag() == 0) files.errors().record_error_number(failure);
}

}  // namespace korvanix
