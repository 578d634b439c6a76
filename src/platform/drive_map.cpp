/*
 * Translates DOS paths into host paths and keeps the process's working directory in step with the
 * current drive. The constructor fills the drive table and derives the starting drive and
 * directory from the host's working directory. After that, resolve and change_directory both split
 * off the drive letter, look it up in that table and build the host path through host_path_of.
 */
#include "platform/drive_map.h"

#include <cctype>
#include <vector>

#include "platform/dos_errors.h"

namespace korvanix {
namespace {

// Stops at one character so that "/" survives; "/mnt/data//" becomes "/mnt/data".
std::string without_trailing_slash(std::string path) {
  while (path.size() > 1 && path.back() == '/') path.pop_back();
  return path;
}

// Empty parts are kept: "a;;b" gives three parts and an empty text gives one, so callers have to
// skip them.
std::vector<std::string> split(const std::string& text, char separator) {
  std::vector<std::string> parts;
  std::string part;
  for (char c : text) {
    if (c == separator) {
      parts.push_back(part);
      part.clear();
    } else {
      part += c;
    }
  }
  parts.push_back(part);
  return parts;
}

// Whether `root` holds `path`, at a component boundary.
bool holds(const std::string& root, const std::string& path) {
  // The root "/" already ends in a slash, so the general test would look for a second one and
  // reject "/home".
  if (root == "/") return !path.empty() && path.front() == '/';
  // Root "/mnt/data" holds "/mnt/data/x" but not "/mnt/database", whose character at index 9 is
  // 'b' instead of a slash.
  return path.compare(0, root.size(), root) == 0 && (path.size() == root.size() || path[root.size()] == '/');
}

char drive_letter(char c) { return static_cast<char>(std::toupper(static_cast<unsigned char>(c))); }

}  // namespace

DriveMap::DriveMap(HostFiles& files, const std::string& drives_setting, const std::string& working_directory)
    : files_(files) {
  // Entered first, so that a "C=" item in the setting replaces it.
  drives_['C'] = Drive{"/", ""};
  for (const auto& item : split(drives_setting, ';')) {
    // An item needs a letter, '=' and at least one path character; "D=" has only two characters
    // and is skipped.
    if (item.size() < 3 || item[1] != '=' || !std::isalpha(static_cast<unsigned char>(item[0]))) continue;
    drives_[drive_letter(item[0])] = Drive{without_trailing_slash(item.substr(2)), ""};
  }
  const std::string cwd = without_trailing_slash(working_directory);
  std::size_t best = 0;
  bool held = false;
  for (auto& [letter, drive] : drives_) {
    // The longest root wins: with C at "/" and D at "/mnt/data", starting in "/mnt/data/x" selects
    // D. Two equal roots go to the later letter.
    if (holds(drive.root, cwd) && drive.root.size() >= best) {
      best = drive.root.size();
      current_ = letter;
      held = true;
    }
  }
  // A working directory outside every drive (C: moved away from it) starts
  // at C:'s root, and the process goes there too.
  if (!held) {
    follow_working_directory();
    return;
  }
  Drive& drive = drives_[current_];
  // Skips the root and its slash: "/mnt/data" gives 10, which leaves "x" of "/mnt/data/x". A
  // working directory equal to the root leaves the directory empty.
  const std::size_t skip = drive.root == "/" ? 1 : drive.root.size() + 1;
  drive.directory = cwd.size() > skip ? cwd.substr(skip) : "";
}

bool DriveMap::has_drive(char letter) const { return drives_.contains(letter); }

void DriveMap::select_drive(char letter) {
  if (!has_drive(letter)) return;
  current_ = letter;
  follow_working_directory();
}

std::optional<std::string> DriveMap::current_directory(char letter) const {
  const auto it = drives_.find(letter);
  if (it == drives_.end()) return std::nullopt;
  std::string dos = "\\" + it->second.directory;
  for (char& c : dos) {
    if (c == '/') c = '\\';
  }
  return dos;
}

// below_root must have no leading slash; the root "/" supplies its own, so that "tmp" gives "/tmp"
// and not "//tmp".
std::string DriveMap::host_path_of(const Drive& drive, const std::string& below_root) const {
  if (below_root.empty()) return drive.root;
  return drive.root == "/" ? "/" + below_root : drive.root + "/" + below_root;
}

DriveMap::DrivePath DriveMap::drive_and_rest(const std::string& dos_path) const {
  if (dos_path.size() >= 2 && dos_path[1] == ':') return {drive_letter(dos_path[0]), dos_path.substr(2)};
  return {current_, dos_path};
}

DriveMap::Resolved DriveMap::resolve(const std::string& dos_path) const {
  auto [letter, rest] = drive_and_rest(dos_path);
  const auto it = drives_.find(letter);
  if (it == drives_.end()) return {15, {}};
  for (char& c : rest) {
    if (c == '\\') c = '/';
  }
  std::string below;
  if (!rest.empty() && rest.front() == '/') {
    below = rest.substr(1);
  } else if (it->second.directory.empty()) {
    below = rest;
  } else {
    below = rest.empty() ? it->second.directory : it->second.directory + "/" + rest;
  }
  return {0, host_path_of(it->second, below)};
}

// The new directory is first worked out as text, then checked on the host, and stored only at the
// end, so a failure leaves the drive's old directory in place.
DosError DriveMap::change_directory(const std::string& dos_path) {
  const auto [letter, rest] = drive_and_rest(dos_path);
  const auto it = drives_.find(letter);
  if (it == drives_.end()) return {15, 0};
  // The directory is kept in a plain form, so that ".." climbs and the
  // root is never left.
  std::vector<std::string> parts;
  const bool from_root = !rest.empty() && (rest.front() == '\\' || rest.front() == '/');
  if (!from_root && !it->second.directory.empty()) parts = split(it->second.directory, '/');
  for (auto& part : split(rest, '\\')) {
    for (auto& piece : split(part, '/')) {
      if (piece.empty() || piece == ".") continue;
      if (piece == "..") {
        // At the root ".." does nothing: from "a/b", "..\..\..\c" ends at "c".
        if (!parts.empty()) parts.pop_back();
        continue;
      }
      parts.push_back(piece);
    }
  }
  std::string directory;
  for (const auto& part : parts) directory += (directory.empty() ? "" : "/") + part;

  HostStat st;
  const std::string host = host_path_of(it->second, directory);
  // The true makes a missing target give 3, path not found, instead of 2.
  if (const auto rc = files_.stat(host, st); rc < 0) return dos_error_for_errno(static_cast<int>(-rc), true);
  if (st.kind != HostStat::Kind::directory) return {3, 0};
  // Changing another drive's directory only records it; the process moves there when select_drive
  // picks that drive.
  if (letter == current_) {
    if (const auto rc = files_.change_directory(host); rc < 0) return dos_error_for_errno(static_cast<int>(-rc));
  }
  it->second.directory = directory;
  return {};
}

void DriveMap::follow_working_directory() {
  const Drive& drive = drives_.at(current_);
  (void)files_.change_directory(host_path_of(drive, drive.directory));
}

}  // namespace korvanix
