#include "store/store_channel.h"

#include <algorithm>
#include <cerrno>
#include <random>
#include <utility>
#include <vector>

#include "store/host_path.h"
#include "store/scrambler.h"
#include "store/secret.h"
#include "store/store_report.h"

namespace korvanix {
namespace {

constexpr std::uint32_t kNewStoreMode = 0600;
constexpr std::uint32_t kAnyWriteBit = 0222;
constexpr std::size_t kReadChunk = std::size_t{64} << 10;
constexpr int kTempNameAttempts = 100;

[[noreturn]] void fail(std::int64_t rc, StoreStep step) {
  throw StoreFailure(store_report(static_cast<int>(-rc), step));
}

// A host descriptor that is closed when it goes, unless closed before.
class HostDescriptor {
 public:
  HostDescriptor(HostFiles& host, int fd) : host_(host), fd_(fd) {}
  ~HostDescriptor() {
    if (fd_ >= 0) (void)host_.close(fd_);
  }
  HostDescriptor(const HostDescriptor&) = delete;
  HostDescriptor& operator=(const HostDescriptor&) = delete;
  [[nodiscard]] int fd() const { return fd_; }
  std::int64_t close() { return host_.close(std::exchange(fd_, -1)); }

 private:
  HostFiles& host_;
  int fd_;
};

// The whole file, or nullopt when there is none.
std::optional<Bytes> read_store_file(HostFiles& host, const std::string& path) {
  // Non-blocking, so that a FIFO in the store's place cannot hang us.
  const auto rc = host.open(path, HostFiles::read_only | HostFiles::non_blocking, 0);
  if (rc == -ENOENT) return std::nullopt;
  if (rc < 0) fail(rc, StoreStep::opening);
  HostDescriptor file(host, static_cast<int>(rc));
  HostStat st;
  if (const auto stat_rc = host.fstat(file.fd(), st); stat_rc < 0) fail(stat_rc, StoreStep::reading);
  if (st.kind != HostStat::Kind::regular) throw StoreFailure("Path/File access error");
  Bytes data;
  for (;;) {
    const std::size_t have = data.size();
    data.resize(have + kReadChunk);
    const auto got = host.pread(file.fd(), data.data() + have, kReadChunk, static_cast<std::int64_t>(have));
    if (got == -EINTR) {
      data.resize(have);
      continue;
    }
    if (got < 0) fail(got, StoreStep::reading);
    data.resize(have + static_cast<std::size_t>(got));
    if (got == 0) break;
  }
  if (const auto close_rc = file.close(); close_rc < 0) fail(close_rc, StoreStep::reading);
  return data;
}

void write_all(HostFiles& host, int fd, const Bytes& data) {
  std::size_t done = 0;
  while (done < data.size()) {
    const auto rc = host.pwrite(fd, data.data() + done, data.size() - done, static_cast<std::int64_t>(done));
    if (rc == -EINTR) continue;
    if (rc < 0) fail(rc, StoreStep::writing);
    if (rc == 0) fail(-ENOSPC, StoreStep::writing);
    done += static_cast<std::size_t>(rc);
  }
}

// A new file beside the store, created exclusively so that nothing that is
// already there is ever written through.
std::pair<std::string, int> create_temp_file(HostFiles& host, const std::string& store_path) {
  static constexpr char kLetters[] = "ABCDEFGHIJKLMNOPQRSTUVWXYZ0123456789";
  std::random_device seed;
  std::mt19937 random(seed());
  std::uniform_int_distribution<std::size_t> pick(0, sizeof kLetters - 2);
  for (int attempt = 0; attempt < kTempNameAttempts; ++attempt) {
    std::string name = store_path + ".tmp-";
    for (int i = 0; i < 6; ++i) name += kLetters[pick(random)];
    const auto rc = host.open(name, HostFiles::write_only | HostFiles::create | HostFiles::exclusive, kNewStoreMode);
    if (rc == -EEXIST) continue;
    if (rc < 0) fail(rc, StoreStep::opening);
    return {name, static_cast<int>(rc)};
  }
  throw StoreFailure("Path/File access error");
}

// A temp file that an earlier run could not remove (killed, or the disk
// failing even the removal) is never a store: clear it before the next one.
void remove_stale_temp_files(HostFiles& host, const std::string& store_path) {
  const std::string directory = parent_of(store_path);
  const std::string prefix = store_path.substr(store_path.find_last_of('/') + 1) + ".tmp-";
  std::vector<HostDirectoryEntry> entries;
  if (host.list_directory(directory, entries) < 0) return;
  for (const auto& entry : entries) {
    if (entry.kind == HostStat::Kind::regular && entry.name.starts_with(prefix)) {
      (void)host.unlink(directory + "/" + entry.name);
    }
  }
}

// So that the rename itself survives a crash. Best effort: the new store is
// already in place, and not every file system lets a directory be synced.
void sync_directory(HostFiles& host, const std::string& directory) {
  const auto rc = host.open(directory, HostFiles::read_only, 0);
  if (rc < 0) return;
  HostDescriptor dir(host, static_cast<int>(rc));
  (void)host.fsync(dir.fd());
}

}  // namespace

StoreChannel::StoreChannel(HostFiles& host, const DriveMap& drives) : host_(host), drives_(drives) {}

bool StoreChannel::can_carry(std::string_view value) {
  return value.find_first_of(std::string_view("\x00\x1A\x22", 3)) == std::string_view::npos;
}

std::string StoreChannel::store_path() const {
  auto resolved = drives_.resolve(kStoreFileName);
  if (resolved.reason != 0) throw StoreFailure("Path not found");
  return std::move(resolved.host_path);
}

void StoreChannel::store_open(Mode mode, const Bytes& password) {
  if (mode_ != Mode::closed) throw StoreFailure("File already open");
  if (mode == Mode::closed) return;
  Bytes image;
  if (mode != Mode::output) {
    auto found = read_store_file(host_, store_path());
    if (!found && mode == Mode::input) throw StoreFailure("File not found");
    if (found) image = std::move(*found);
    scramble_image(image, password);
  }
  // Appending writes over a byte 26 near the end and everything after it,
  // which was never part of the data.
  if (mode == Mode::append) image.resize(append_position(image));
  image_ = std::move(image);
  password_ = password;
  mode_ = mode;
  if (mode == Mode::input) reader_.emplace(image_);
}

Bytes StoreChannel::store_read_value() {
  if (mode_ != Mode::input) throw StoreFailure("Bad file mode");
  auto value = reader_->read_value();
  if (!value) throw StoreFailure("Input past end of file");
  return std::move(*value);
}

bool StoreChannel::store_at_end() const { return mode_ != Mode::input || reader_->at_end(); }

void StoreChannel::store_write_line(std::initializer_list<std::string_view> values) {
  if (mode_ != Mode::output && mode_ != Mode::append) throw StoreFailure("Bad file mode");
  // Such a value would not read back as written; callers test can_carry first.
  if (!std::all_of(values.begin(), values.end(), can_carry)) {
    throw std::invalid_argument("a store value cannot hold a byte 0, 26 or 34");
  }
  image_ += encode_line(values);
}

void StoreChannel::store_close() {
  const Mode was = mode_;
  mode_ = Mode::closed;
  reader_.reset();
  try {
    if (was == Mode::output || was == Mode::append) commit();
  } catch (...) {
    wipe_secret(image_);
    wipe_secret(password_);
    throw;
  }
  wipe_secret(image_);
  wipe_secret(password_);
}

void StoreChannel::commit() {
  const std::string path = store_path();
  std::optional<std::uint32_t> kept_mode;
  HostStat st;
  if (const auto rc = host_.stat(path, st); rc == 0) {
    // DOS refuses to open a read-only file for writing; so do we.
    if (st.kind != HostStat::Kind::regular || (st.mode & kAnyWriteBit) == 0) {
      throw StoreFailure("Path/File access error");
    }
    kept_mode = st.mode;
  } else if (rc != -ENOENT) {
    fail(rc, StoreStep::opening);
  }
  Bytes scrambled = image_;
  scramble_image(scrambled, password_);

  remove_stale_temp_files(host_, path);
  auto [temp_path, fd] = create_temp_file(host_, path);
  HostDescriptor temp(host_, fd);
  try {
    if (kept_mode) {
      if (const auto rc = host_.fchmod(temp.fd(), *kept_mode); rc < 0) fail(rc, StoreStep::writing);
    }
    write_all(host_, temp.fd(), scrambled);
    if (const auto rc = host_.fsync(temp.fd()); rc < 0) fail(rc, StoreStep::writing);
    if (const auto rc = temp.close(); rc < 0) fail(rc, StoreStep::writing);
    if (const auto rc = host_.rename(temp_path, path); rc < 0) fail(rc, StoreStep::writing);
  } catch (...) {
    if (temp.fd() >= 0) (void)temp.close();
    (void)host_.unlink(temp_path);
    throw;
  }
  sync_directory(host_, parent_of(path));
}

}  // namespace korvanix
