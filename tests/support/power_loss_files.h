#pragma once

#include <cstdint>
#include <map>
#include <optional>
#include <set>
#include <string>
#include <vector>

#include "platform/host_files.h"

namespace korvanix::testing {

// A file system in memory that knows what a power loss would keep: per file
// the durable bytes and, in order, the 512-byte sectors written since the
// last fsync. It can stop at host operation N (that one and every later one
// is refused with EIO, as if the process had died there) and then lose
// power: each unflushed sector write lands or not, which gives the state a
// new instance starts from.
//
// Metadata (create, truncate, rename, unlink, mode) is durable at once, as
// if every directory change were flushed; only file data waits for fsync.
// Paths are absolute and normalised; "/" always exists.
class PowerLossFiles final : public HostFiles {
 public:
  PowerLossFiles();

  void make_directory(const std::string& path);
  // A durable file.
  void put_file(const std::string& path, const std::string& bytes, std::uint32_t mode = 0644);
  // What a read sees now; nullopt for no file.
  [[nodiscard]] std::optional<std::string> contents(const std::string& path) const;
  [[nodiscard]] bool exists(const std::string& path) const;

  // Operation `n` (1-based, counted from now) and all after it are refused.
  void stop_at(int n);
  [[nodiscard]] int operations() const { return operations_; }
  [[nodiscard]] bool stopped() const { return stopped_; }

  // Unflushed sector writes, over all files.
  [[nodiscard]] std::size_t unflushed_writes() const;
  // The durable state after a power loss: write i lands when lands[i] (in
  // the order of unflushed_writes, file by file), or by a seeded coin.
  [[nodiscard]] PowerLossFiles after_power_loss(const std::vector<bool>& lands) const;
  [[nodiscard]] PowerLossFiles after_power_loss(std::uint64_t seed) const;

  // Another process (a running application) holds the lock of this file.
  void hold_lock_elsewhere(const std::string& path);
  // Whether an open descriptor of the file was opened to be inherited.
  [[nodiscard]] bool open_inheritable(const std::string& path) const;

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

 private:
  struct SectorWrite {
    std::int64_t sector = 0;
    std::string bytes;  // the whole sector as it was right after the write
  };
  struct Node {
    bool directory = false;
    std::uint32_t mode = 0;
    std::uint64_t inode = 0;
    std::string durable;
    std::string current;
    std::vector<SectorWrite> unflushed;
    bool locked_elsewhere = false;
  };
  struct Descriptor {
    std::uint64_t inode = 0;
    unsigned flags = 0;
    bool locked = false;
  };

  static Node directory_node();
  static Node file_node(std::uint32_t mode);
  // Counts an operation; false when it is to be refused.
  bool admit();
  Node* node_at(const std::string& path);
  Node* node_of(int fd);
  [[nodiscard]] HostStat stat_of(const Node& node) const;
  std::uint64_t add_node(const std::string& path, Node node);

  std::map<std::string, std::uint64_t> paths_;
  std::map<std::uint64_t, Node> nodes_;
  std::map<int, Descriptor> descriptors_;
  std::uint64_t next_inode_ = 1;
  int next_fd_ = 10;
  int operations_ = 0;
  int stop_at_ = 0;  // 0: never
  bool stopped_ = false;
};

}  // namespace korvanix::testing
