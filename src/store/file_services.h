#pragma once

#include <cstdint>
#include <functional>
#include <map>
#include <optional>
#include <span>

#include "platform/drive_map.h"
#include "platform/host_files.h"
#include "store/bytes.h"
#include "store/file_error_state.h"

namespace korvanix {

using FileHandle = std::int16_t;

// Where a file lives on the host, to tell two names of one file apart.
struct FileIdentity {
  std::uint64_t device = 0;
  std::uint64_t inode = 0;
  friend bool operator==(const FileIdentity&, const FileIdentity&) = default;
};

// DOS file handle services over the host. Names are DOS paths (resolved
// through the drive map) of 1 to 64 bytes. Failures go to the error state,
// never to the caller; critical errors abandon the service with its failure
// result, without a prompt.
class FileServices {
 public:
  FileServices(HostFiles& host, const DriveMap& drives, FileErrorState& errors);
  ~FileServices();
  FileServices(const FileServices&) = delete;
  FileServices& operator=(const FileServices&) = delete;

  std::int16_t file_exists(const Bytes& spec);  // -1 or 0; spec may hold * and ?
  void open_file(const Bytes& name, FileHandle& handle);
  void close_file(const FileHandle& handle);
  // Fills the whole buffer from the current position; its length never changes.
  void read_block(FileHandle handle, Bytes& buffer);
  // The same, into memory the caller owns (a part of a larger buffer).
  void read_into(FileHandle handle, std::span<char> buffer);
  void write_block(FileHandle handle, const Bytes& buffer);
  void write_from(FileHandle handle, std::span<const char> buffer);
  void seek_file(FileHandle handle, std::int64_t position);
  std::int64_t file_length(FileHandle handle);
  // Makes what was written durable.
  void flush_file(FileHandle handle);
  [[nodiscard]] std::int16_t file_error_flag() const { return errors_.file_error_flag(); }

  // The host identity of an existing file, for the one-file-one-entry rule.
  std::optional<FileIdentity> identity(const Bytes& name);

  [[nodiscard]] FileErrorState& errors() { return errors_; }
  [[nodiscard]] HostFiles& host() { return host_; }
  [[nodiscard]] const DriveMap& drives() const { return drives_; }

 private:
  struct OpenFile {
    int fd = -1;
    std::int64_t position = 0;
  };
  OpenFile* find(FileHandle handle);
  // One host call: the file descriptor, the bytes done so far, the position.
  using HostTransfer = std::function<std::int64_t(int, std::size_t, std::int64_t)>;
  void transfer(FileHandle handle, std::size_t size, int short_reason, const HostTransfer& call);

  HostFiles& host_;
  const DriveMap& drives_;
  FileErrorState& errors_;
  std::map<FileHandle, OpenFile> open_;
};

}  // namespace korvanix
