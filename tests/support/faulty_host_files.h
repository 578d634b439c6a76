#pragma once

#include <array>
#include <cstddef>
#include <optional>

#include "platform/host_files.h"

namespace korvanix::testing {

// A HostFiles over another that counts the calls made through it and fails
// a chosen one, for loops that inject a fault at every call in turn.
class FaultyHostFiles final : public HostFiles {
 public:
  enum class Call : std::size_t {
    open,
    close,
    pread,
    pwrite,
    fstat,
    stat,
    fsync,
    fchmod,
    rename,
    unlink,
    list_directory,
    change_directory,
    try_lock,
  };
  static constexpr std::size_t kCallKinds = 13;

  explicit FaultyHostFiles(HostFiles& inner) : inner_(inner) {}

  // Call number `call` (1-based, counted from now) fails with host_errno
  // without reaching the host; with `from_then_on`, every later call fails
  // too. With `only`, just the calls of that kind are counted and failed.
  void fail_call(int call, int host_errno, bool from_then_on = false, std::optional<Call> only = std::nullopt);
  // No more failures; the counts start again from 0.
  void heal();

  // Calls made since the last fail_call or heal, of every kind or of one.
  [[nodiscard]] int calls() const { return total_; }
  [[nodiscard]] int calls(Call kind) const { return by_kind_[static_cast<std::size_t>(kind)]; }
  // Calls that were failed.
  [[nodiscard]] int failures() const { return failures_; }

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
  // Counts a call; the errno to fail it with, or 0 to let it through.
  int count(Call kind);

  HostFiles& inner_;
  int fail_at_ = 0;  // 0: fail nothing
  int errno_ = 0;
  bool from_then_on_ = false;
  std::optional<Call> only_;
  int total_ = 0;
  std::array<int, kCallKinds> by_kind_{};
  int failures_ = 0;
};

}  // namespace korvanix::testing
