/*
 * Implements the file seam with POSIX calls, reporting failures as minus errno. Calls that return
 * a plain number pass through result, while stat, fstat and list_directory translate the host's
 * structures into the seam's own types. The raw counts of pread and pwrite come back unchanged, so
 * a caller must expect fewer bytes than it asked for.
 */
#include <dirent.h>
#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>

#include "platform/host_files.h"

namespace korvanix {
namespace {

// errno is read straight after the wrapped call, before another call can overwrite it.
std::int64_t result(std::int64_t value) { return value < 0 ? -errno : value; }

HostStat::Kind kind_of(mode_t mode) {
  if (S_ISREG(mode)) return HostStat::Kind::regular;
  if (S_ISDIR(mode)) return HostStat::Kind::directory;
  return HostStat::Kind::other;
}

void fill(const struct stat& st, HostStat& out) {
  out.kind = kind_of(st.st_mode);
  // Drops the file type bits and keeps the permission, set-ID and sticky bits: 0100644 becomes
  // 0644.
  out.mode = st.st_mode & 07777;
  out.size = st.st_size;
  out.device = st.st_dev;
  out.inode = st.st_ino;
}

}  // namespace

std::int64_t PosixHostFiles::open(const std::string& path, unsigned flags, std::uint32_t mode) {
  // Close-on-exec is the default, so a started program gets a descriptor only when inheritable was
  // asked for.
  int host = (flags & inheritable) != 0 ? 0 : O_CLOEXEC;
  // read_write wins over write_only, and with neither the file is opened for reading, so read_only
  // itself need not be tested.
  if (flags & read_write)
    host |= O_RDWR;
  else if (flags & write_only)
    host |= O_WRONLY;
  else
    host |= O_RDONLY;
  if (flags & create) host |= O_CREAT;
  if (flags & exclusive) host |= O_EXCL;
  if (flags & truncate) host |= O_TRUNC;
  if (flags & non_blocking) host |= O_NONBLOCK;
  return result(::open(path.c_str(), host, static_cast<mode_t>(mode)));
}

std::int64_t PosixHostFiles::close(int fd) { return result(::close(fd)); }

std::int64_t PosixHostFiles::pread(int fd, void* buffer, std::size_t count, std::int64_t offset) {
  return result(::pread(fd, buffer, count, offset));
}

std::int64_t PosixHostFiles::pwrite(int fd, const void* buffer, std::size_t count, std::int64_t offset) {
  return result(::pwrite(fd, buffer, count, offset));
}

std::int64_t PosixHostFiles::fstat(int fd, HostStat& out) {
  struct stat st {};
  // On failure out keeps its previous contents.
  if (::fstat(fd, &st) < 0) return -errno;
  fill(st, out);
  return 0;
}

std::int64_t PosixHostFiles::stat(const std::string& path, HostStat& out) {
  struct stat st {};
  if (::stat(path.c_str(), &st) < 0) return -errno;
  fill(st, out);
  return 0;
}

std::int64_t PosixHostFiles::fsync(int fd) { return result(::fsync(fd)); }
std::int64_t PosixHostFiles::fchmod(int fd, std::uint32_t mode) {
  return result(::fchmod(fd, static_cast<mode_t>(mode)));
}
std::int64_t PosixHostFiles::rename(const std::string& from, const std::string& to) {
  return result(::rename(from.c_str(), to.c_str()));
}
std::int64_t PosixHostFiles::unlink(const std::string& path) { return result(::unlink(path.c_str())); }

std::int64_t PosixHostFiles::list_directory(const std::string& path, std::vector<HostDirectoryEntry>& out) {
  // Cleared before opening, so a directory that cannot be opened leaves an empty list, not the
  // caller's old one.
  out.clear();
  DIR* dir = ::opendir(path.c_str());
  if (dir == nullptr) return -errno;
  while (const dirent* entry = ::readdir(dir)) {
    HostDirectoryEntry item{entry->d_name, HostStat::Kind::other};
    struct stat st {};
    // Flags of 0 follow symbolic links, so a link to a directory is listed as a directory. An
    // entry that cannot be examined, such as a dangling link, stays in the list as other.
    if (::fstatat(::dirfd(dir), entry->d_name, &st, 0) == 0) item.kind = kind_of(st.st_mode);
    out.push_back(std::move(item));
  }
  ::closedir(dir);
  return 0;
}

std::int64_t PosixHostFiles::change_directory(const std::string& path) { return result(::chdir(path.c_str())); }

// The lock belongs to the open file description, so a program that inherits the descriptor shares
// it, and closing just one copy does not release it.
std::int64_t PosixHostFiles::try_lock(int fd) { return result(::flock(fd, LOCK_EX | LOCK_NB)); }

}  // namespace korvanix
