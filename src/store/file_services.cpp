/*
 * Gives callers small DOS-style handles for open host files and reports failures through a shared
 * error state. Each service clears that state on entry, so a caller must look at it before making
 * the next call. Names pass through host_path_for before they reach the host. open_file stores a
 * descriptor and a position in open_, and the other handle services look the entry up with find.
 * Reads and writes meet in transfer, which passes the stored position to the host with each call.
 */
#include "store/file_services.h"

#include <cerrno>
#include <cstddef>
#include <limits>
#include <string>
#include <vector>

#include "platform/dos_errors.h"
#include "store/dos_wildcard.h"
#include "store/host_path.h"

namespace korvanix {
namespace {

constexpr std::size_t kMaxNameBytes = 64;
constexpr FileHandle kFirstOwnHandle = 5;  // 0 to 4 are the standard devices

// Reason codes of our own making.
constexpr int kTooManyOpenFiles = 4;
constexpr int kAccessDenied = 5;
constexpr int kInvalidHandle = 6;
// FileErrorState turns these reasons into error numbers: 19 becomes 64, 21 becomes 61, 23 becomes
// 62 and 27 becomes 83.
constexpr int kBadName = 19;
constexpr int kShortWrite = 21;
constexpr int kShortRead = 23;
constexpr int kEmptyBuffer = 27;

// Octal: the write permission bits of owner, group and others. open_file refuses a file that has
// none of them.
constexpr std::uint32_t kAnyWriteBit = 0222;

// Separates the two causes of ENOENT, a missing file and a missing directory. A parent that exists
// but is not a directory counts as missing too.
bool directory_missing(HostFiles& host, const std::string& path) {
  HostStat st;
  return host.stat(parent_of(path), st) < 0 || st.kind != HostStat::Kind::directory;
}

// A failed host call (rc is minus errno). The critical ones carry their error
// number directly, as the critical-error interceptor records it.
void record_host_error(FileErrorState& errors, std::int64_t rc, bool missing_directory = false) {
  const DosError error = dos_error_for_errno(static_cast<int>(-rc), missing_directory);
  if (error.critical_error_number != 0) {
    errors.record_error_number(static_cast<std::int16_t>(error.critical_error_number));
  } else {
    errors.record(error.reason);
  }
}

// The host path for a DOS name, or nullopt with the reason recorded.
std::optional<std::string> host_path_for(const DriveMap& drives, FileErrorState& errors, const Bytes& name) {
  if (name.empty() || name.size() > kMaxNameBytes) {
    errors.record(kBadName);
    return std::nullopt;
  }
  auto resolved = drives.resolve(name);
  if (resolved.reason != 0) {
    errors.record(resolved.reason);
    return std::nullopt;
  }
  return std::move(resolved.host_path);
}

}  // namespace

FileServices::FileServices(HostFiles& host, const DriveMap& drives, FileErrorState& errors)
    : host_(host), drives_(drives), errors_(errors) {}

// Closes whatever callers left open. A close that fails here is not recorded.
FileServices::~FileServices() {
  for (const auto& [handle, file] : open_) (void)host_.close(file.fd);
}

// The pointer leads into the map and stays valid until that entry is erased, even when other files
// are opened or closed.
FileServices::OpenFile* FileServices::find(FileHandle handle) {
  const auto it = open_.find(handle);
  return it == open_.end() ? nullptr : &it->second;
}

std::int16_t FileServices::file_exists(const Bytes& spec) {
  errors_.clear();
  const auto path = host_path_for(drives_, errors_, spec);
  if (!path) return 0;
  const auto slash = path->rfind('/');
  const std::string directory = slash == 0 ? "/" : path->substr(0, slash);
  const std::string pattern = path->substr(slash + 1);
  std::vector<HostDirectoryEntry> entries;
  if (const auto rc = host_.list_directory(directory, entries); rc < 0) {
    // When listing a directory, ENOENT already means that the directory is missing, so no further
    // stat is needed.
    record_host_error(errors_, rc, rc == -ENOENT);
    return 0;
  }
  // Like find-first with attribute mask 27h: hidden and system files count,
  // directories do not.
  for (const auto& entry : entries) {
    if (entry.kind == HostStat::Kind::regular && matches_dos_wildcard(pattern, entry.name)) return -1;
  }
  // No match leaves the error state clear, which tells this 0 apart from that of a failed search.
  return 0;
}

void FileServices::open_file(const Bytes& name, FileHandle& handle) {
  errors_.clear();
  // Set before anything can fail, so that every early return leaves the caller with an invalid
  // handle.
  handle = -1;
  const auto path = host_path_for(drives_, errors_, name);
  if (!path) return;
  // Non-blocking, so that a FIFO or a device cannot hold us up before fstat
  // tells us what it is.
  const auto rc = host_.open(*path, HostFiles::read_write | HostFiles::non_blocking, 0);
  if (rc < 0) {
    HostStat st;
    // Something that exists but is not a regular file, such as a directory, is reported as access
    // denied, whatever errno the open gave.
    if (host_.stat(*path, st) == 0 && st.kind != HostStat::Kind::regular) {
      errors_.record(kAccessDenied);
    } else {
      record_host_error(errors_, rc, rc == -ENOENT && directory_missing(host_, *path));
    }
    return;
  }
  const int fd = static_cast<int>(rc);
  HostStat st;
  // Asks about the descriptor rather than the path, so the checks apply to the very file that was
  // opened even if the name has changed hands since.
  const auto stat_rc = host_.fstat(fd, st);
  // Root may open a file that has no write bit; DOS would call it read-only.
  if (stat_rc < 0 || st.kind != HostStat::Kind::regular || (st.mode & kAnyWriteBit) == 0) {
    (void)host_.close(fd);
    if (stat_rc < 0) {
      record_host_error(errors_, stat_rc);
    } else {
      errors_.record(kAccessDenied);
    }
    return;
  }
  // Takes the lowest free number from 5 up, so the handle of a closed file is soon given out
  // again.
  FileHandle free = kFirstOwnHandle;
  while (open_.contains(free)) {
    // Tested before the increment, which would otherwise step past 32767, the largest handle.
    if (free == std::numeric_limits<FileHandle>::max()) {
      (void)host_.close(fd);
      errors_.record(kTooManyOpenFiles);
      return;
    }
    ++free;
  }
  open_[free] = OpenFile{fd, 0};
  handle = free;
}

void FileServices::close_file(const FileHandle& handle) {
  errors_.clear();
  // The standard devices cannot be closed here. A handle of -1 from a failed open goes on to find,
  // which has no such entry.
  OpenFile* file = handle >= 0 && handle < kFirstOwnHandle ? nullptr : find(handle);
  if (file == nullptr) {
    errors_.record(kInvalidHandle);
    return;
  }
  const auto rc = host_.close(file->fd);
  // The entry goes even when the host close failed, so the handle cannot reach the old descriptor
  // again.
  open_.erase(handle);
  if (rc < 0) record_host_error(errors_, rc);
}

void FileServices::read_block(FileHandle handle, Bytes& buffer) { read_into(handle, buffer); }

void FileServices::read_into(FileHandle handle, std::span<char> buffer) {
  transfer(handle, buffer.size(), kShortRead, [&](int fd, std::size_t done, std::int64_t at) {
    return host_.pread(fd, buffer.data() + done, buffer.size() - done, at);
  });
}

void FileServices::write_block(FileHandle handle, const Bytes& buffer) { write_from(handle, buffer); }

void FileServices::write_from(FileHandle handle, std::span<const char> buffer) {
  transfer(handle, buffer.size(), kShortWrite, [&](int fd, std::size_t done, std::int64_t at) {
    return host_.pwrite(fd, buffer.data() + done, buffer.size() - done, at);
  });
}

// Moves `size` bytes at the handle's position, as many host calls as it
// takes; a host failure or a short move is recorded.
void FileServices::transfer(FileHandle handle, std::size_t size, int short_reason, const HostTransfer& call) {
  errors_.clear();
  if (size == 0) return errors_.record(kEmptyBuffer);
  OpenFile* file = find(handle);
  if (file == nullptr) return errors_.record(kInvalidHandle);
  std::size_t done = 0;
  // The host may move fewer bytes than asked, so the loop continues from where it stopped. Reading
  // 10 bytes with 6 left gets 6, then 0: the position advances by 6, the short-read reason is
  // recorded, and the last 4 buffer bytes keep their old contents.
  while (done < size) {
    const auto rc = call(file->fd, done, file->position + static_cast<std::int64_t>(done));
    // An interrupted call moved nothing, so the same offset is tried again.
    if (rc == -EINTR) continue;
    if (rc < 0) {
      // Bytes moved before the failure still count; a caller that wants to retry the whole block
      // must seek back first.
      file->position += static_cast<std::int64_t>(done);
      return record_host_error(errors_, rc);
    }
    if (rc == 0) break;
    done += static_cast<std::size_t>(rc);
  }
  file->position += static_cast<std::int64_t>(done);
  if (done < size) errors_.record(short_reason);
}

void FileServices::seek_file(FileHandle handle, std::int64_t position) {
  errors_.clear();
  OpenFile* file = handle == 0 ? nullptr : find(handle);
  if (file == nullptr) return errors_.record(kInvalidHandle);
  if (position < 0) return record_host_error(errors_, -EINVAL);
  // No host call is made, so a position past the end of the file is accepted and only has an
  // effect in the next transfer.
  file->position = position;
}

std::int64_t FileServices::file_length(FileHandle handle) {
  errors_.clear();
  OpenFile* file = find(handle);
  if (file == nullptr) {
    errors_.record(kInvalidHandle);
    return -1;
  }
  // The position is ours, not the host's, so asking the size cannot move it.
  HostStat st;
  if (const auto rc = host_.fstat(file->fd, st); rc < 0) {
    record_host_error(errors_, rc);
    // Returns -1 rather than 0, which is the valid length of an empty file.
    return -1;
  }
  return st.size;
}

void FileServices::flush_file(FileHandle handle) {
  errors_.clear();
  OpenFile* file = find(handle);
  if (file == nullptr) return errors_.record(kInvalidHandle);
  if (const auto rc = host_.fsync(file->fd); rc < 0) record_host_error(errors_, rc);
}

// Works from the name alone, so the file need not be open. Two names whose device and inode both
// agree lead to the same file.
std::optional<FileIdentity> FileServices::identity(const Bytes& name) {
  errors_.clear();
  const auto path = host_path_for(drives_, errors_, name);
  if (!path) return std::nullopt;
  HostStat st;
  if (const auto rc = host_.stat(*path, st); rc < 0) {
    record_host_error(errors_, rc, rc == -ENOENT && directory_missing(host_, *path));
    return std::nullopt;
  }
  return FileIdentity{st.device, st.inode};
}

}  // namespace korvanix
