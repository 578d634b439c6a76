/*
 * Names, files and open descriptors are held in three maps: a path leads to an inode number, a
 * descriptor leads to an inode number, and the number leads to the node with the bytes. Nodes are
 * not erased here, so a file whose name is gone or replaced stays reachable through its
 * descriptors. Each host call passes through admit before it touches this state, while the set-up
 * helpers bypass the count. pwrite changes the current bytes and queues sector images, fsync makes
 * the current bytes durable, and after_power_loss replays a chosen part of the queue over the
 * durable bytes.
 */
#include "support/power_loss_files.h"

#include <algorithm>
#include <cerrno>
#include <cstring>

namespace korvanix::testing {
namespace {

constexpr std::int64_t kSector = 512;

// "/a/b" gives "/a" and "/a" gives "/". The root is its own parent, which list_directory has to
// allow for.
std::string parent_of(const std::string& path) {
  const auto slash = path.rfind('/');
  return slash == 0 || slash == std::string::npos ? "/" : path.substr(0, slash);
}

// A SplitMix64 step: it advances the caller's state and returns a mixed value, so one seed always
// yields the same sequence.
std::uint64_t splitmix(std::uint64_t& state) {
  std::uint64_t z = (state += 0x9E3779B97F4A7C15ULL);
  z = (z ^ (z >> 30)) * 0xBF58476D1CE4E5B9ULL;
  z = (z ^ (z >> 27)) * 0x94D049BB133111EBULL;
  return z ^ (z >> 31);
}

bool writable(unsigned flags) { return (flags & (HostFiles::read_write | HostFiles::write_only)) != 0; }

}  // namespace

PowerLossFiles::Node PowerLossFiles::directory_node() {
  Node node;
  node.directory = true;
  node.mode = 0755;
  return node;
}

PowerLossFiles::Node PowerLossFiles::file_node(std::uint32_t mode) {
  Node node;
  node.mode = mode;
  return node;
}

PowerLossFiles::PowerLossFiles() { add_node("/", directory_node()); }

// Inode numbers only count up, so a descriptor cannot come to mean a file made later.
std::uint64_t PowerLossFiles::add_node(const std::string& path, Node node) {
  node.inode = next_inode_++;
  paths_[path] = node.inode;
  nodes_[node.inode] = std::move(node);
  return paths_[path];
}

// A path that exists is left as it is, and the parent is not checked.
void PowerLossFiles::make_directory(const std::string& path) {
  if (!exists(path)) add_node(path, directory_node());
}

void PowerLossFiles::put_file(const std::string& path, const std::string& bytes, std::uint32_t mode) {
  Node node = file_node(mode);
  node.durable = node.current = bytes;
  // Replacing a file keeps its inode, so descriptors already open on it see the new bytes. The
  // fresh node also drops queued writes and a lock held elsewhere.
  if (const auto it = paths_.find(path); it != paths_.end()) {
    node.inode = it->second;
    nodes_[it->second] = std::move(node);
  } else {
    add_node(path, std::move(node));
  }
}

std::optional<std::string> PowerLossFiles::contents(const std::string& path) const {
  const auto it = paths_.find(path);
  if (it == paths_.end()) return std::nullopt;
  return nodes_.at(it->second).current;
}

bool PowerLossFiles::exists(const std::string& path) const { return paths_.contains(path); }

// The count restarts and an earlier stop is lifted; with n of 0 or less nothing is refused.
void PowerLossFiles::stop_at(int n) {
  operations_ = 0;
  stop_at_ = n;
  stopped_ = false;
}

std::size_t PowerLossFiles::unflushed_writes() const {
  std::size_t count = 0;
  for (const auto& [inode, node] : nodes_) count += node.unflushed.size();
  return count;
}

// The copy gets names, nodes and the next inode number, but no descriptors, and its operation
// count starts at 0 with no stop set.
PowerLossFiles PowerLossFiles::after_power_loss(const std::vector<bool>& lands) const {
  PowerLossFiles after;
  after.paths_ = paths_;
  after.next_inode_ = next_inode_;
  // One index runs over the queues of all nodes in inode order, nodes without a name included, to
  // match the count from unflushed_writes. Writes past the end of `lands` are lost.
  std::size_t i = 0;
  for (const auto& [inode, node] : nodes_) {
    Node kept = node;
    std::string image = node.durable;
    for (const SectorWrite& write : node.unflushed) {
      if (i < lands.size() && lands[i]) {
        const auto at = static_cast<std::size_t>(write.sector * kSector);
        // A later sector may land when an earlier one did not, and the hole reads as zeros. With
        // 100 durable bytes, a full write to sector 2 starts at 1024 and grows the image to 1536
        // bytes.
        if (image.size() < at + write.bytes.size()) image.resize(at + write.bytes.size(), '\0');
        image.replace(at, write.bytes.size(), write.bytes);
      }
      ++i;
    }
    // After the restart reads see just what survived, so both images start out equal.
    kept.durable = kept.current = image;
    kept.unflushed.clear();
    kept.locked_elsewhere = false;
    after.nodes_[inode] = std::move(kept);
  }
  return after;
}

PowerLossFiles PowerLossFiles::after_power_loss(std::uint64_t seed) const {
  std::vector<bool> lands(unflushed_writes());
  // The seed is a by-value copy, so the caller's is not advanced and the same seed gives the same
  // losses.
  for (std::size_t i = 0; i < lands.size(); ++i) lands[i] = (splitmix(seed) & 1) != 0;
  return after_power_loss(lands);
}

void PowerLossFiles::hold_lock_elsewhere(const std::string& path) {
  if (Node* node = node_at(path)) node->locked_elsewhere = true;
}

bool PowerLossFiles::open_inheritable(const std::string& path) const {
  const auto it = paths_.find(path);
  if (it == paths_.end()) return false;
  return std::any_of(descriptors_.begin(), descriptors_.end(), [&](const auto& entry) {
    return entry.second.inode == it->second && (entry.second.flags & inheritable) != 0;
  });
}

// Refused calls are counted too, and once stopped the object stays so until the next stop_at.
// After stop_at(3), two calls pass and the third and later ones are refused.
bool PowerLossFiles::admit() {
  ++operations_;
  if (stop_at_ > 0 && operations_ >= stop_at_) stopped_ = true;
  return !stopped_;
}

PowerLossFiles::Node* PowerLossFiles::node_at(const std::string& path) {
  const auto it = paths_.find(path);
  return it == paths_.end() ? nullptr : &nodes_.at(it->second);
}

// The lookup goes by inode and not by path, so a descriptor keeps working after rename or unlink.
PowerLossFiles::Node* PowerLossFiles::node_of(int fd) {
  const auto it = descriptors_.find(fd);
  if (it == descriptors_.end()) return nullptr;
  const auto node = nodes_.find(it->second.inode);
  return node == nodes_.end() ? nullptr : &node->second;
}

HostStat PowerLossFiles::stat_of(const Node& node) const {
  HostStat st;
  st.kind = node.directory ? HostStat::Kind::directory : HostStat::Kind::regular;
  st.mode = node.mode;
  st.size = static_cast<std::int64_t>(node.current.size());
  st.device = 1;
  st.inode = node.inode;
  return st;
}

std::int64_t PowerLossFiles::open(const std::string& path, unsigned flags, std::uint32_t mode) {
  if (!admit()) return -EIO;
  Node* node = node_at(path);
  // This precedes the directory and truncate checks, so an exclusive create leaves an existing
  // file untouched.
  if (node != nullptr && (flags & create) != 0 && (flags & exclusive) != 0) return -EEXIST;
  if (node == nullptr) {
    if ((flags & create) == 0) return -ENOENT;
    const Node* parent = node_at(parent_of(path));
    if (parent == nullptr || !parent->directory) return -ENOENT;
    add_node(path, file_node(mode));
    node = node_at(path);
  }
  if (node->directory && writable(flags)) return -EISDIR;
  if ((flags & truncate) != 0 && writable(flags)) {
    // Truncation is durable at once, so the queue must go as well; otherwise an older sector write
    // could land in the emptied file.
    node->durable.clear();
    node->current.clear();
    node->unflushed.clear();
  }
  const int fd = next_fd_++;
  descriptors_[fd] = Descriptor{node->inode, flags, false};
  return fd;
}

// The lock lives in the descriptor, so closing releases it.
std::int64_t PowerLossFiles::close(int fd) {
  if (!admit()) return -EIO;
  return descriptors_.erase(fd) == 1 ? 0 : -EBADF;
}

std::int64_t PowerLossFiles::pread(int fd, void* buffer, std::size_t count, std::int64_t offset) {
  if (!admit()) return -EIO;
  Node* node = node_of(fd);
  if (node == nullptr || (descriptors_.at(fd).flags & write_only) != 0) return -EBADF;
  if (node->directory) return -EISDIR;
  const auto at = static_cast<std::size_t>(offset);
  // At or past the end a read gives 0 bytes. Returning here also keeps the unsigned subtraction
  // below from wrapping.
  if (at >= node->current.size()) return 0;
  const std::size_t n = std::min(count, node->current.size() - at);
  std::memcpy(buffer, node->current.data() + at, n);
  return static_cast<std::int64_t>(n);
}

std::int64_t PowerLossFiles::pwrite(int fd, const void* buffer, std::size_t count, std::int64_t offset) {
  if (!admit()) return -EIO;
  Node* node = node_of(fd);
  if (node == nullptr || !writable(descriptors_.at(fd).flags)) return -EBADF;
  // Without this return, an empty write at offset 0 would still queue sector 0, because -1 / 512
  // rounds to 0.
  if (count == 0) return 0;
  const auto at = static_cast<std::size_t>(offset);
  if (node->current.size() < at + count) node->current.resize(at + count, '\0');
  std::memcpy(node->current.data() + at, buffer, count);
  // Each touched sector is queued whole. 20 bytes at offset 500 touch sectors 0 and 1, since 519 /
  // 512 is 1; in a file then 520 bytes long the second image has 8 bytes. An image also carries
  // earlier unflushed bytes of its sector, so landing alone it brings those along.
  for (auto sector = offset / kSector; sector <= (offset + static_cast<std::int64_t>(count) - 1) / kSector; ++sector) {
    const auto from = static_cast<std::size_t>(sector * kSector);
    node->unflushed.push_back({sector, node->current.substr(from, static_cast<std::size_t>(kSector))});
  }
  return static_cast<std::int64_t>(count);
}

std::int64_t PowerLossFiles::fstat(int fd, HostStat& out) {
  if (!admit()) return -EIO;
  const Node* node = node_of(fd);
  if (node == nullptr) return -EBADF;
  out = stat_of(*node);
  return 0;
}

std::int64_t PowerLossFiles::stat(const std::string& path, HostStat& out) {
  if (!admit()) return -EIO;
  const Node* node = node_at(path);
  if (node == nullptr) return -ENOENT;
  out = stat_of(*node);
  return 0;
}

std::int64_t PowerLossFiles::fsync(int fd) {
  if (!admit()) return -EIO;
  Node* node = node_of(fd);
  if (node == nullptr) return -EBADF;
  node->durable = node->current;
  node->unflushed.clear();
  return 0;
}

std::int64_t PowerLossFiles::fchmod(int fd, std::uint32_t mode) {
  if (!admit()) return -EIO;
  Node* node = node_of(fd);
  if (node == nullptr) return -EBADF;
  node->mode = mode;
  return 0;
}

std::int64_t PowerLossFiles::rename(const std::string& from, const std::string& to) {
  if (!admit()) return -EIO;
  const auto it = paths_.find(from);
  if (it == paths_.end()) return -ENOENT;
  if (nodes_.at(it->second).directory) return -EINVAL;
  const Node* parent = node_at(parent_of(to));
  if (parent == nullptr || !parent->directory) return -ENOENT;
  // The number is read before the erase, which invalidates the iterator. A file already at `to`
  // loses its name but keeps its node for open descriptors.
  const std::uint64_t inode = it->second;
  paths_.erase(it);
  paths_[to] = inode;
  return 0;
}

std::int64_t PowerLossFiles::unlink(const std::string& path) {
  if (!admit()) return -EIO;
  const Node* node = node_at(path);
  if (node == nullptr) return -ENOENT;
  if (node->directory) return -EISDIR;
  paths_.erase(path);
  return 0;
}

std::int64_t PowerLossFiles::list_directory(const std::string& path, std::vector<HostDirectoryEntry>& out) {
  // Cleared before admit, so a refused call leaves no stale entries.
  out.clear();
  if (!admit()) return -EIO;
  const Node* node = node_at(path);
  if (node == nullptr) return -ENOENT;
  if (!node->directory) return -ENOTDIR;
  for (const auto& [name, inode] : paths_) {
    // Only direct children are listed, in path order; the root is skipped because it would appear
    // as its own child.
    if (name == "/" || parent_of(name) != path) continue;
    const Node& child = nodes_.at(inode);
    out.push_back(
        {name.substr(name.rfind('/') + 1), child.directory ? HostStat::Kind::directory : HostStat::Kind::regular});
  }
  return 0;
}

// Only the check is made: no current directory is stored, and paths stay absolute.
std::int64_t PowerLossFiles::change_directory(const std::string& path) {
  if (!admit()) return -EIO;
  const Node* node = node_at(path);
  if (node == nullptr) return -ENOENT;
  return node->directory ? 0 : -ENOTDIR;
}

std::int64_t PowerLossFiles::try_lock(int fd) {
  if (!admit()) return -EIO;
  const Node* node = node_of(fd);
  if (node == nullptr) return -EBADF;
  Descriptor& mine = descriptors_.at(fd);
  // A lock conflicts with one held by another descriptor of the same inode, even in this object.
  // Locking again through the same descriptor succeeds.
  const bool held = node->locked_elsewhere || std::any_of(descriptors_.begin(), descriptors_.end(), [&](const auto& e) {
                      return e.first != fd && e.second.inode == mine.inode && e.second.locked;
                    });
  if (held) return -EWOULDBLOCK;
  mine.locked = true;
  return 0;
}

}  // namespace korvanix::testing
