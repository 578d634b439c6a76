/*
 * Passes file calls on to an inner host and makes chosen ones fail with a given errno. Each
 * operation first asks count(), which numbers the call and returns the error to report, or 0 to go
 * ahead. fail_call arms a fault and heal removes it; both restart the numbering. Errors are
 * returned as negative errno values.
 */
#include "support/faulty_host_files.h"

namespace korvanix::testing {

// Calls are numbered from 1, counted from this point. With call 2 and only set to pwrite, the
// second pwrite fails however many other calls come between. host_errno must not be 0, because
// count() uses 0 for success.
void FaultyHostFiles::fail_call(int call, int host_errno, bool from_then_on, std::optional<Call> only) {
  heal();
  fail_at_ = call;
  errno_ = host_errno;
  from_then_on_ = from_then_on;
  only_ = only;
}

void FaultyHostFiles::heal() {
  fail_at_ = 0;
  errno_ = 0;
  from_then_on_ = false;
  only_.reset();
  total_ = 0;
  by_kind_.fill(0);
  failures_ = 0;
}

// Counts even when no fault is armed, and counts the failing calls too. Suppose open, pwrite,
// pwrite: the last is number 2 of its kind but 3 in total, and only_ decides which of these is
// compared with fail_at_.
int FaultyHostFiles::count(Call kind) {
  ++total_;
  const int number = ++by_kind_[static_cast<std::size_t>(kind)];
  if (fail_at_ == 0 || (only_ && *only_ != kind)) return 0;
  const int counted = only_ ? number : total_;
  if (counted == fail_at_ || (from_then_on_ && counted > fail_at_)) {
    ++failures_;
    return errno_;
  }
  return 0;
}

std::int64_t FaultyHostFiles::open(const std::string& path, unsigned flags, std::uint32_t mode) {
  // The inner host is not called on a failure, so nothing is created or opened.
  if (const int e = count(Call::open)) return -e;
  return inner_.open(path, flags, mode);
}
std::int64_t FaultyHostFiles::close(int fd) {
  // A failed close still releases the descriptor, as close(2) does on Linux.
  if (const int e = count(Call::close)) {
    (void)inner_.close(fd);
    return -e;
  }
  return inner_.close(fd);
}
std::int64_t FaultyHostFiles::pread(int fd, void* buffer, std::size_t n, std::int64_t offset) {
  if (const int e = count(Call::pread)) return -e;
  return inner_.pread(fd, buffer, n, offset);
}
std::int64_t FaultyHostFiles::pwrite(int fd, const void* buffer, std::size_t n, std::int64_t offset) {
  // An injected failure writes none of the bytes; it does not imitate a partial write.
  if (const int e = count(Call::pwrite)) return -e;
  return inner_.pwrite(fd, buffer, n, offset);
}
std::int64_t FaultyHostFiles::fstat(int fd, HostStat& out) {
  if (const int e = count(Call::fstat)) return -e;
  return inner_.fstat(fd, out);
}
std::int64_t FaultyHostFiles::stat(const std::string& path, HostStat& out) {
  if (const int e = count(Call::stat)) return -e;
  return inner_.stat(path, out);
}
std::int64_t FaultyHostFiles::fsync(int fd) {
  if (const int e = count(Call::fsync)) return -e;
  return inner_.fsync(fd);
}
std::int64_t FaultyHostFiles::fchmod(int fd, std::uint32_t mode) {
  if (const int e = count(Call::fchmod)) return -e;
  return inner_.fchmod(fd, mode);
}
std::int64_t FaultyHostFiles::rename(const std::string& from, const std::string& to) {
  // Both names stay as they were, as if the rename had never been tried.
  if (const int e = count(Call::rename)) return -e;
  return inner_.rename(from, to);
}
std::int64_t FaultyHostFiles::unlink(const std::string& path) {
  if (const int e = count(Call::unlink)) return -e;
  return inner_.unlink(path);
}
std::int64_t FaultyHostFiles::list_directory(const std::string& path, std::vector<HostDirectoryEntry>& out) {
  // On an injected failure out is left untouched, so it may still hold what the caller had in it.
  if (const int e = count(Call::list_directory)) return -e;
  return inner_.list_directory(path, out);
}
std::int64_t FaultyHostFiles::change_directory(const std::string& path) {
  if (const int e = count(Call::change_directory)) return -e;
  return inner_.change_directory(path);
}
std::int64_t FaultyHostFiles::try_lock(int fd) {
  // A refused lock is never taken on the inner host, so there is nothing to release.
  if (const int e = count(Call::try_lock)) return -e;
  return inner_.try_lock(fd);
}

}  // namespace korvanix::testing
