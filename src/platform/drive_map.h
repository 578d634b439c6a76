#pragma once

#include <map>
#include <optional>
#include <string>

#include "platform/dos_errors.h"
#include "platform/host_files.h"

namespace korvanix {

// The DOS drive letters over host directories: C: is "/" unless
// KORVANIX_DRIVES says otherwise ("D=/mnt/data;E=/media/stick"). Each drive
// keeps its own current directory, and the process's working directory
// follows the current drive's, so that relative names and started programs
// see the same place.
class DriveMap {
 public:
  // Reason codes as DOS gives them (0 success, 3 path not found, 15 invalid drive, ...).
  using Reason = int;

  // drives_setting: the value of KORVANIX_DRIVES (may be empty);
  // working_directory: the host's working directory at start.
  DriveMap(HostFiles& files, const std::string& drives_setting, const std::string& working_directory);

  [[nodiscard]] char current_drive() const { return current_; }  // 'A'..'Z'
  // Selects a drive; a letter that names no drive leaves everything as it was.
  void select_drive(char letter);
  [[nodiscard]] bool has_drive(char letter) const;
  // "\" for the root, "\APPS\EDIT" below it; nullopt for an unknown drive.
  [[nodiscard]] std::optional<std::string> current_directory(char letter) const;
  // DOS semantics: an optional "X:" prefix picks the drive, a leading "\"
  // starts at its root, anything else is relative to its current directory.
  DosError change_directory(const std::string& dos_path);

  struct Resolved {
    Reason reason = 0;
    std::string host_path;
  };
  // Maps a DOS path to the host path it names, without touching the disk.
  [[nodiscard]] Resolved resolve(const std::string& dos_path) const;

 private:
  struct Drive {
    std::string root;       // host path, no trailing slash except for "/"
    std::string directory;  // below the root, "/"-separated, no leading slash
  };
  struct DrivePath {
    char letter;
    std::string rest;  // after "X:", if the path names a drive
  };
  [[nodiscard]] DrivePath drive_and_rest(const std::string& dos_path) const;
  [[nodiscard]] std::string host_path_of(const Drive& drive, const std::string& below_root) const;
  void follow_working_directory();

  HostFiles& files_;
  std::map<char, Drive> drives_;
  char current_ = 'C';
};

}  // namespace korvanix
