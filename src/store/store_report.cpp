/*
 * Maps a host errno to one fixed report text; the step matters only for ENOENT and the access
 * errors, where opening a file is worded differently from reading or writing it.
 */
#include "store/store_report.h"

#include <cerrno>

namespace korvanix {

std::string store_report(int host_errno, StoreStep step) {
  switch (host_errno) {
    case ENOENT:
      return step == StoreStep::opening ? "File not found" : "Path not found";
    case ENOTDIR:
      return "Path not found";
    // A write-protected disk too: refused at the open, or a critical error later.
    case EACCES:
    case EPERM:
    case EISDIR:
    case EROFS:
      return step == StoreStep::opening ? "Path/File access error" : "Permission denied";
    case ENOSPC:
    case EDQUOT:
    case EFBIG:
      return "Disk full";
    case ENXIO:
    case ENOMEDIUM:
      return "Disk not ready";
    case EMFILE:
    case ENFILE:
      return "Too many files";
    case ENAMETOOLONG:
      return "Bad file name";
    // Any errno not listed above, EIO among them, gets this general report.
    default:
      return "Device I/O error";
  }
}

}  // namespace korvanix
