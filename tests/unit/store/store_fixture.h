#pragma once

#include <string>

#include "platform/drive_map.h"
#include "platform/host_files.h"
#include "support/faulty_host_files.h"
#include "support/temp_dir.h"

namespace korvanix::testing {

// Drive C: is a fresh temporary directory, reached through a seam that a
// test can make fail.
struct StoreFixture {
  TempDir dir;
  PosixHostFiles posix;
  FaultyHostFiles host{posix};
  DriveMap drives{host, "C=" + dir.path(), dir.path()};
};

}  // namespace korvanix::testing
