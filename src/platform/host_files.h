#pragma once

#include <cstdint>
#include <string>
#include <vector>

namespace korvanix {

struct HostStat {
  enum class Kind { regular, directory, other };
  Kind kind = Kind::other;
  std::uint32_t mode = 0;  // permission bits
  std::int64_t size = 0;
  std::uint64_t device = 0;
  std::uint64_t inode = 0;
};

struct HostDirectoryEntry {
  std::string name;
  HostStat::Kind kind = HostStat::Kind::other;
};

// Every call the program makes to the host's file system goes through here,
// so that a test can fail any one of them. Results follow the system calls:
// a value of 0 or more on success, minus errno on failure.
class HostFiles {
 public:
  virtual ~HostFiles() = default;

  enum OpenFlags : unsigned {
    read_only = 1U << 0,
    read_write = 1U << 1,
    write_only = 1U << 2,
    create = 1U << 3,
    exclusive = 1U << 4,
    truncate = 1U << 5,
    non_blocking = 1U << 6,
    // Kept open across exec, so that a started program holds it (and its lock) too.
    inheritable = 1U << 7,
  };

  virtual std::int64_t open(const std::string& path, unsigned flags, std::uint32_t mode) = 0;
  virtual std::int64_t close(int fd) = 0;
  virtual std::int64_t pread(int fd, void* buffer, std::size_t count, std::int64_t offset) = 0;
  virtual std::int64_t pwrite(int fd, const void* buffer, std::size_t count, std::int64_t offset) = 0;
  virtual std::int64_t fstat(int fd, HostStat& out) = 0;
  virtual std::int64_t stat(const std::string& path, HostStat& out) = 0;
  virtual std::int64_t fsync(int fd) = 0;
  virtual std::int64_t fchmod(int fd, std::uint32_t mode) = 0;
  virtual std::int64_t rename(const std::string& from, const std::string& to) = 0;
  virtual std::int64_t unlink(const std::string& path) = 0;
  virtual std::int64_t list_directory(const std::string& path, std::vector<HostDirectoryEntry>& out) = 0;
  virtual std::int64_t change_directory(const std::string& path) = 0;
  // LOCK_EX | LOCK_NB style: exclusive, without waiting. Returns -EWOULDBLOCK when held.
  virtual std::int64_t try_lock(int fd) = 0;
};

// The host itself.
class PosixHostFiles : public HostFiles {
 public:
  std::int64_t open(const std::string& path, unsigned flags, std::uint32_t mode) override;
  std::int64_t close(int fd) override;
  std::int64_t pread(int fd, void* buffer, std::size_t count, std::int64_t offset) override;
  std::int64_t pwrite(int fd, const void* buffer, std::size_t count, std::int64_t offset) override;
  std::int64_t fstat(int fd, HostStat& out) override;
  std::int64_t stat(const std::string& path, HostStat& out) override;
  std::int64_t fsync(int fd) override;
  std::int64_t fchmod(int fd, std::uint32_t mode) override;
  std::int64_t rename(const std::string& from, const std::string& to) override;
  std::int64_t unlink(const std::string& path) override;
  std::int64_t list_directory(const std::string& path, std::vector<HostDirectoryEntry>& out) override;
  std::int64_t change_directory(const std::string& path) override;
  std::int64_t try_lock(int fd) override;
};

}  // namespace korvanix
