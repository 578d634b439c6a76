/*
 * Hands the file calls on to a PosixHostFiles and returns its results unchanged, so tests work on
 * real files. Only rename does more: it first calls a hook that a test may set.
 */
#pragma once

#include <functional>
#include <string>
#include <vector>

#include "platform/host_files.h"

namespace korvanix::testing {

// The host's files, with a look at the moment just before a file is put in
// place of another (how the store is committed).
class WatchedFiles final : public HostFiles {
 public:
  // Receives the target path only. It may stay empty, in which case rename goes straight to the
  // host.
  std::function<void(const std::string& to)> before_rename;

  std::int64_t open(const std::string& path, unsigned flags, std::uint32_t mode) override {
    return host_.open(path, flags, mode);
  }
  std::int64_t close(int fd) override { return host_.close(fd); }
  std::int64_t pread(int fd, void* buffer, std::size_t count, std::int64_t offset) override {
    return host_.pread(fd, buffer, count, offset);
  }
  std::int64_t pwrite(int fd, const void* buffer, std::size_t count, std::int64_t offset) override {
    return host_.pwrite(fd, buffer, count, offset);
  }
  std::int64_t fstat(int fd, HostStat& out) override { return host_.fstat(fd, out); }
  std::int64_t stat(const std::string& path, HostStat& out) override { return host_.stat(path, out); }
  std::int64_t fsync(int fd) override { return host_.fsync(fd); }
  std::int64_t fchmod(int fd, std::uint32_t mode) override { return host_.fchmod(fd, mode); }
  std::int64_t rename(const std::string& from, const std::string& to) override {
    // The hook has to run before the host call: at this moment the target still has its old
    // contents and the new file still has its own name. If the hook throws, the rename does not
    // take place.
    if (before_rename) before_rename(to);
    return host_.rename(from, to);
  }
  std::int64_t unlink(const std::string& path) override { return host_.unlink(path); }
  std::int64_t list_directory(const std::string& path, std::vector<HostDirectoryEntry>& out) override {
    return host_.list_directory(path, out);
  }
  std::int64_t change_directory(const std::string& path) override { return host_.change_directory(path); }
  std::int64_t try_lock(int fd) override { return host_.try_lock(fd); }

 private:
  PosixHostFiles host_;
};

}  // namespace korvanix::testing
