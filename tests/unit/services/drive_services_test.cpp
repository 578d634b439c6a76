/*
 * Runs DriveServices with two temporary directories as drives C: and D:. The tests compare three
 * things: the drive and directory the services report, the error number in the shared
 * FileErrorState, and the working directory of the test process, which follows the current drive's
 * directory. A failure sets the error number and a success resets it to 0, so several tests cause
 * an error first.
 */
#include "services/drive_services.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <string>

#include "platform/memory/memory_machine.h"
#include "support/temp_dir.h"

namespace korvanix {
namespace {

namespace fs = std::filesystem;

class DriveServicesTest : public ::testing::Test {
 protected:
  // The members are already built when this body runs, so the directories appear after the machine
  // was given its drives. README is a plain file for the case that tries to enter one.
  DriveServicesTest() {
    c.make_directory("APPS");
    c.make_directory("APPS/EDIT");
    c.make_directory("GAMES");
    d.make_directory("DATA");
    c.write("APPS/README", "x");
  }
  // Leaves an error behind, so that a later success must clear it.
  void fail_once() {
    drives.change_drive("Q");
    ASSERT_NE(errors.error_number(), 0);
  }
  // A temporary directory may be reached through a symbolic link; resolving it gives the form that
  // current_path() reports.
  [[nodiscard]] static fs::path canonical(const std::string& path) { return fs::canonical(path); }

  testing::TempDir c;
  testing::TempDir d;
  // Declaration order matters: the machine needs the paths of c and d, and the services need the
  // machine and the error state.
  MemoryMachine m{c.path(), nullptr, "D=" + d.path()};
  FileErrorState errors;
  DriveServices drives{m.drives(), errors};
};

TEST_F(DriveServicesTest, CurrentDriveIsTheLetterCode) {
  fail_once();
  EXPECT_EQ(drives.current_drive(), 67);
  EXPECT_EQ(errors.error_number(), 0);
}

TEST_F(DriveServicesTest, DriveStringsNameDrivesByTheirFirstByte) {
  drives.change_directory("\\APPS\\EDIT");
  // Anything after the first byte is ignored, and an empty string means the current drive.
  for (const Bytes drive : {"c", "C", "C:", "c:\\whatever", ""}) {
    fail_once();
    EXPECT_EQ(drives.current_directory(drive), "\\APPS\\EDIT") << drive;
    EXPECT_EQ(errors.error_number(), 0);
  }
  EXPECT_EQ(drives.current_directory("D"), "\\");
}

TEST_F(DriveServicesTest, ChangeDriveByLetterEitherCase) {
  drives.change_drive("d");
  EXPECT_EQ(drives.current_drive(), 'D');
  fail_once();
  drives.change_drive("C:");
  EXPECT_EQ(errors.error_number(), 0);
  EXPECT_EQ(drives.current_drive(), 'C');
}

TEST_F(DriveServicesTest, FailuresLeaveEverythingAsItWas) {
  drives.change_directory("APPS");
  struct Case {
    const char* what;
    void (*act)(DriveServices&);
    std::int16_t error_number;
  };
  // A path may have 1 to 64 bytes. The backslash with 64 letters makes 65 and fails on length with
  // 64; with 63 letters it passes that test and fails as missing with 76.
  const Case cases[] = {
      {"unknown drive", [](DriveServices& s) { s.change_drive("Q"); }, 77},
      {"empty drive", [](DriveServices& s) { s.change_drive(""); }, 82},
      {"empty path", [](DriveServices& s) { s.change_directory(""); }, 64},
      {"65-byte path", [](DriveServices& s) { s.change_directory("\\" + std::string(64, 'A')); }, 64},
      {"64-byte missing path", [](DriveServices& s) { s.change_directory("\\" + std::string(63, 'A')); }, 76},
      {"missing directory", [](DriveServices& s) { s.change_directory("NOWHERE"); }, 76},
      {"a file, not a directory", [](DriveServices& s) { s.change_directory("README"); }, 76},
      {"unknown drive in a path", [](DriveServices& s) { s.change_directory("Q:\\APPS"); }, 77},
  };
  // The cases share one state with no reset between them, which works because each must leave
  // drive and directory untouched.
  for (const auto& c_ : cases) {
    c_.act(drives);
    EXPECT_EQ(errors.error_number(), c_.error_number) << c_.what;
    EXPECT_EQ(m.drives().current_drive(), 'C') << c_.what;
    EXPECT_EQ(m.drives().current_directory('C'), "\\APPS") << c_.what;
    EXPECT_EQ(fs::current_path(), canonical(c.file("APPS"))) << c_.what;
  }
}

TEST_F(DriveServicesTest, CurrentDirectoryOfAnUnknownDriveIsEmpty) {
  // An empty answer cannot be mistaken for the root, which is reported as a backslash.
  EXPECT_EQ(drives.current_directory("q"), "");
  EXPECT_EQ(errors.error_number(), 77);
}

TEST_F(DriveServicesTest, PathsFromTheRootOrTheCurrentDirectory) {
  drives.change_directory("APPS");
  drives.change_directory("EDIT");
  EXPECT_EQ(drives.current_directory(""), "\\APPS\\EDIT");
  EXPECT_EQ(fs::current_path(), canonical(c.file("APPS/EDIT")));
  drives.change_directory("\\GAMES");
  EXPECT_EQ(drives.current_directory(""), "\\GAMES");
  drives.change_directory("\\");
  EXPECT_EQ(drives.current_directory(""), "\\");
  EXPECT_EQ(errors.error_number(), 0);
  EXPECT_EQ(fs::current_path(), canonical(c.path()));
}

TEST_F(DriveServicesTest, EachDriveKeepsItsOwnDirectory) {
  drives.change_directory("\\APPS");
  drives.change_directory("D:\\DATA");  // another drive's directory: the current drive stays
  EXPECT_EQ(drives.current_drive(), 'C');
  EXPECT_EQ(drives.current_directory("C"), "\\APPS");
  EXPECT_EQ(drives.current_directory("D"), "\\DATA");
  EXPECT_EQ(fs::current_path(), canonical(c.file("APPS")));

  // Changing the drive also moves the process to the directory set for D: while C: was current.
  drives.change_drive("D");
  EXPECT_EQ(fs::current_path(), canonical(d.file("DATA")));
  // Without a drive letter the path applies to the current drive, now D:, so C: must still be in
  // \APPS afterwards.
  drives.change_directory("\\");
  drives.change_drive("C");
  EXPECT_EQ(drives.current_directory("C"), "\\APPS");
  EXPECT_EQ(drives.current_directory("D"), "\\");
  EXPECT_EQ(fs::current_path(), canonical(c.file("APPS")));
}

}  // namespace
}  // namespace korvanix
