#pragma once

namespace korvanix {

// Reason codes as DOS reports them, for the host's errno values.
struct DosError {
  int reason = 0;
  // Write-protected (70), drive not ready (71) or general failure (57): DOS
  // raises a critical error for these, which records this error number
  // directly and cuts the running service short. 0 for the others.
  int critical_error_number = 0;
};

// missing_directory: ENOENT with a directory of the path missing gives 3, not 2.
DosError dos_error_for_errno(int host_errno, bool missing_directory = false);

}  // namespace korvanix
