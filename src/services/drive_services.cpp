#include "services/drive_services.h"

namespace korvanix {
namespace {

constexpr int kReasonInvalidDrive = 15;
constexpr int kReasonBadName = 19;
constexpr int kReasonEmptyDrive = 26;
constexpr std::size_t kLongestPath = 64;

// Only the first byte names the drive, so "C" and "C:" and an entry's Drive
// field all work; lower case counts as upper case.
char drive_letter(const Bytes& drive) {
  auto letter = static_cast<std::uint8_t>(drive.front());
  if (letter >= 97) letter = static_cast<std::uint8_t>(letter - 32);
  return static_cast<char>(letter);
}

}  // namespace

DriveServices::DriveServices(DriveMap& drives, FileErrorState& errors) : drives_(drives), errors_(errors) {}

std::int16_t DriveServices::current_drive() {
  errors_.clear();
  return static_cast<std::int16_t>(drives_.current_drive());
}

// Selecting a missing drive changes nothing by itself; only reading the
// current drive back shows that it failed.
void DriveServices::change_drive(const Bytes& drive) {
  errors_.clear();
  if (drive.empty()) {
    errors_.record(kReasonEmptyDrive);
    return;
  }
  const char letter = drive_letter(drive);
  drives_.select_drive(letter);
  if (drives_.current_drive() != letter) errors_.record(kReasonInvalidDrive);
}

Bytes DriveServices::current_directory(const Bytes& drive) {
  errors_.clear();
  const char letter = drive.empty() ? drives_.current_drive() : drive_letter(drive);
  auto directory = drives_.current_directory(letter);
  if (!directory) {
    errors_.record(kReasonInvalidDrive);
    return {};
  }
  return *directory;
}

void DriveServices::change_directory(const Bytes& path) {
  errors_.clear();
  if (path.empty() || path.size() > kLongestPath) {
    errors_.record(kReasonBadName);
    return;
  }
  const DosError error = drives_.change_directory(path);
  if (error.critical_error_number != 0) {
    errors_.record_error_number(static_cast<std::int16_t>(error.critical_error_number));
  } else if (error.reason != 0) {
    errors_.record(error.reason);
  }
}

}  // namespace korvanix
