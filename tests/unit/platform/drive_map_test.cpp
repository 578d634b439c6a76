/*
 * Checks how drive letters map onto host directories, how DOS paths become host paths, and how a
 * current directory is kept for each drive. The first group builds constant maps from a setting
 * string and a working directory and asks what they resolve to. The second works in two temporary
 * directories, where the effect of one directory or drive change carries over to the next. The
 * process's own working directory moves along with the current drive, so these tests alter state
 * shared by the whole test program.
 */
#include "platform/drive_map.h"

#include <gtest/gtest.h>

#include <filesystem>

#include "support/temp_dir.h"

namespace korvanix {
namespace {

namespace fs = std::filesystem;

// Host paths that need not exist: construction does not look at them.
class DriveMapSettingTest : public ::testing::Test {
 protected:
  PosixHostFiles files;
};

TEST_F(DriveMapSettingTest, DrivesFromTheSetting) {
  // D and e are usable, the letter counting in either case. X has no path, =/nowhere no letter, 1
  // is no letter and F has an empty path, so those items are skipped. C is not named and stands
  // for the host root.
  const DriveMap map{files, "D=/mnt/data;e=/media/stick/;X;=/nowhere;1=/digits;;F=", "/home/user"};
  EXPECT_TRUE(map.has_drive('C'));
  EXPECT_TRUE(map.has_drive('D'));
  EXPECT_TRUE(map.has_drive('E'));
  EXPECT_FALSE(map.has_drive('X'));
  EXPECT_FALSE(map.has_drive('F'));
  EXPECT_FALSE(map.has_drive('1'));
  EXPECT_EQ(map.resolve("D:\\X").host_path, "/mnt/data/X");
  EXPECT_EQ(map.resolve("e:\\").host_path, "/media/stick");
  EXPECT_EQ(map.resolve("C:\\etc\\passwd").host_path, "/etc/passwd");
}

TEST_F(DriveMapSettingTest, StartsOnTheDriveWithTheLongestRoot) {
  struct Case {
    const char* working_directory;
    char drive;
    const char* directory;
  };
  const Case cases[] = {
      {"/home/user", 'C', "\\home\\user"},
      {"/", 'C', "\\"},
      {"/mnt", 'D', "\\"},
      {"/mnt/database", 'D', "\\database"},  // a root holds only whole components
      {"/mnt/data", 'E', "\\"},
      {"/mnt/data/sub/dir/", 'E', "\\sub\\dir"},
  };
  for (const auto& c : cases) {
    // /mnt/data lies under C, D and E alike; E has the longest root and wins, whatever the order
    // in the setting.
    const DriveMap map{files, "E=/mnt/data;D=/mnt", c.working_directory};
    EXPECT_EQ(map.current_drive(), c.drive) << c.working_directory;
    EXPECT_EQ(map.current_directory(c.drive), c.directory) << c.working_directory;
    EXPECT_EQ(map.current_directory('C'), c.drive == 'C' ? c.directory : "\\") << c.working_directory;
  }
}

TEST_F(DriveMapSettingTest, AWorkingDirectoryOutsideEveryDriveStartsAtTheRootOfC) {
  const testing::TempDir c;
  const DriveMap map{files, "C=" + c.path(), "/home/user"};
  EXPECT_EQ(map.current_drive(), 'C');
  EXPECT_EQ(map.current_directory('C'), "\\");
  EXPECT_EQ(map.resolve("KORVANIX.IFO").host_path, c.file("KORVANIX.IFO"));
  // canonical() resolves symbolic links in the temporary path, which the reported working
  // directory no longer contains.
  EXPECT_EQ(fs::current_path(), fs::canonical(c.path()));
}

TEST_F(DriveMapSettingTest, ResolvesDosPaths) {
  const DriveMap map{files, "D=/mnt/data", "/home/user"};
  struct Case {
    const char* dos;
    DriveMap::Reason reason;
    const char* host;
  };
  const Case cases[] = {
      {"KORVANIX.IFO", 0, "/home/user/KORVANIX.IFO"},
      {"apps\\Edit.exe", 0, "/home/user/apps/Edit.exe"},
      {"\\APPS\\EDIT", 0, "/APPS/EDIT"},
      {"c:x", 0, "/home/user/x"},
      {"D:x", 0, "/mnt/data/x"},
      {"d:\\", 0, "/mnt/data"},
      {"Q:\\x", 15, ""},
  };
  for (const auto& c : cases) {
    const auto resolved = map.resolve(c.dos);
    EXPECT_EQ(resolved.reason, c.reason) << c.dos;
    EXPECT_EQ(resolved.host_path, c.host) << c.dos;
  }
  EXPECT_FALSE(map.current_directory('Q'));
}

class DriveMapDiskTest : public ::testing::Test {
 protected:
  DriveMapDiskTest() {
    c.make_directory("APPS");
    c.make_directory("APPS/EDIT");
    c.write("FILE", "x");
    d.make_directory("DATA");
  }
  [[nodiscard]] static fs::path canonical(const std::string& path) { return fs::canonical(path); }

  testing::TempDir c;
  testing::TempDir d;
  PosixHostFiles files;
  // Must stay the last member: its initializer uses both directories and files, which have to be
  // constructed first.
  DriveMap map{files, "C=" + c.path() + ";D=" + d.path(), c.path()};
};

TEST_F(DriveMapDiskTest, ChangesDirectoryTheDosWay) {
  struct Case {
    const char* path;
    int reason;
    const char* directory;
  };
  // The rows run in order on one map, each starting where the previous one ended. A refused change
  // leaves the directory alone, and ".." at the root succeeds without moving.
  const Case cases[] = {
      {"APPS", 0, "\\APPS"}, {"EDIT", 0, "\\APPS\\EDIT"}, {"..", 0, "\\APPS"}, {"\\", 0, "\\"},
      {"..", 0, "\\"},       {"apps", 3, "\\"},  // names keep their case
      {"FILE", 3, "\\"},     {"NOWHERE\\X", 3, "\\"},     {"Q:\\", 15, "\\"},  {"c:APPS\\.\\EDIT", 0, "\\APPS\\EDIT"},
  };
  for (const auto& k : cases) {
    const DosError error = map.change_directory(k.path);
    EXPECT_EQ(error.reason, k.reason) << k.path;
    EXPECT_EQ(map.current_directory('C'), k.directory) << k.path;
  }
  EXPECT_EQ(fs::current_path(), canonical(c.file("APPS/EDIT")));
}

TEST_F(DriveMapDiskTest, TheWorkingDirectoryFollowsTheCurrentDrive) {
  ASSERT_EQ(map.change_directory("\\APPS").reason, 0);
  ASSERT_EQ(map.change_directory("D:DATA").reason, 0);  // not current: the working directory stays
  EXPECT_EQ(fs::current_path(), canonical(c.file("APPS")));
  EXPECT_EQ(map.current_directory('D'), "\\DATA");

  map.select_drive('D');
  EXPECT_EQ(map.current_drive(), 'D');
  EXPECT_EQ(fs::current_path(), canonical(d.file("DATA")));
  // An unmapped letter is ignored, and D stays current.
  map.select_drive('Q');
  EXPECT_EQ(map.current_drive(), 'D');
  map.select_drive('C');
  EXPECT_EQ(fs::current_path(), canonical(c.file("APPS")));
  EXPECT_EQ(map.resolve("EDIT").host_path, c.file("APPS/EDIT"));
}

}  // namespace
}  // namespace korvanix
