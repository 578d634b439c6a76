/*
 * Turns a host errno into a DOS reason code or, for write-protected, absent or failing devices, a
 * critical error number; at most one of the two fields is nonzero.
 */
#include "platform/dos_errors.h"

#include <cerrno>

namespace korvanix {

DosError dos_error_for_errno(int host_errno, bool missing_directory) {
  switch (host_errno) {
    case 0:
      return {0, 0};
    case ENOENT:
      return {missing_directory ? 3 : 2, 0};
    case ENOTDIR:
      return {3, 0};
    case EACCES:
    case EPERM:
      return {5, 0};
    case EMFILE:
    case ENFILE:
      return {4, 0};
    case EBADF:
      return {6, 0};
    case ENAMETOOLONG:
      return {19, 0};
    case EROFS:
      return {0, 70};
    case ENOMEDIUM:
    case ENXIO:
      return {0, 71};
    case EIO:
      return {0, 57};
    case ENOSPC:
      return {21, 0};
    default:
      // An errno with no case here, such as EINVAL, becomes reason 1.
      return {1, 0};
  }
}

}  // namespace korvanix
