/*
 * Checks FileServices together with two helpers under it, the error number table and the wildcard
 * matcher. A call on files leaves its outcome in errors, and a later success sets the number back
 * to 0, so the tests read it straight after the call in question. Handles are filled in through
 * reference arguments and become -1 when an open fails. Through host a test can make a chosen host
 * call fail and see which number comes out.
 */
#include "store/file_services.h"

#include <fcntl.h>
#include <gtest/gtest.h>

#include <cerrno>

#include "store/dos_wildcard.h"
#include "store_fixture.h"

namespace korvanix {
namespace {

using testing::FaultyHostFiles;

struct FileServicesTest : ::testing::Test, testing::StoreFixture {
  FileErrorState errors;
  FileServices files{host, drives, errors};
};

TEST(FileErrorStateTable, ReasonsBecomeErrorNumbersAndHighCodesCountAs33) {
  // Several reasons share one number: 2 and 18 both give 53, while 5 and 16 both give 75. Codes
  // such as 7, 14, 33 and 200 end up at 127.
  const std::vector<std::pair<int, int>> cases = {{0, 0},   {1, 127}, {2, 53},   {3, 76},  {4, 78},   {5, 75},
                                                  {6, 52},  {7, 127}, {14, 127}, {15, 77}, {16, 75},  {17, 74},
                                                  {18, 53}, {19, 64}, {21, 61},  {23, 62}, {26, 82},  {27, 83},
                                                  {29, 73}, {30, 85}, {31, 86},  {32, 87}, {33, 127}, {200, 127}};
  for (const auto& [reason, number] : cases) EXPECT_EQ(FileErrorState::error_number_for(reason), number) << reason;
  FileErrorState state;
  state.record(2);
  EXPECT_EQ(state.file_error_flag(), -1);
  state.clear();
  EXPECT_EQ(state.file_error_flag(), 0);
}

TEST(DosWildcard, MatchesLikeFindFirst) {
  // Letter case counts, so *.TXT misses A.txt. A question mark stands for exactly one character,
  // and a star also takes a leading dot. AxxBx fails because no C is left for the end of the
  // pattern.
  const std::vector<std::tuple<std::string, std::string, bool>> cases = {
      {"*.TXT", "A.TXT", true},  {"*.TXT", "A.txt", false},
      {"?.BIN", "X.BIN", true},  {"?.BIN", "XY.BIN", false},
      {"*", ".hidden", true},    {"A*B*C", "AxxBxC", true},
      {"A*B*C", "AxxBx", false}, {"NAME", "NAME", true},
      {"NAME", "NAMES", false},  {"", "", true}};
  for (const auto& [pattern, name, match] : cases) {
    EXPECT_EQ(matches_dos_wildcard(pattern, name), match) << pattern << " / " << name;
  }
}

TEST_F(FileServicesTest, HandlesStartAtFiveAndCloseRefusesTheStandardDevices) {
  dir.write("A.BIN", "a");
  FileHandle first = 0, second = 0;
  files.open_file("C:\\A.BIN", first);
  files.open_file("A.BIN", second);
  // DOS keeps handles 0 to 4 for the standard devices, so the first open gets 5. Opening the same
  // file again gives a handle of its own.
  EXPECT_EQ(first, 5);
  EXPECT_EQ(second, 6);
  const FileHandle standard_error = 2;
  files.close_file(standard_error);
  EXPECT_EQ(errors.error_number(), 52);
  // Asks the host about the test's own standard error, which would be gone if the handle had been
  // passed on to it as a descriptor.
  EXPECT_NE(::fcntl(2, F_GETFD), -1) << "handle 2 stays open";
  files.close_file(first);
  EXPECT_EQ(errors.error_number(), 0);
  files.close_file(first);
  EXPECT_EQ(errors.error_number(), 52) << "already closed";
  files.close_file(second);
}

TEST_F(FileServicesTest, FileLengthKeepsThePositionAndBlocksMoveAtIt) {
  dir.write("F.BIN", "0123456789abcdefghij");
  FileHandle handle = -1;
  files.open_file("F.BIN", handle);
  // Offsets count from 0, so 10 is the letter a. Taking the length must not move the position, or
  // the read that follows would not give abcde.
  files.seek_file(handle, 10);
  EXPECT_EQ(files.file_length(handle), 20);
  Bytes buffer(5, ' ');
  files.read_block(handle, buffer);
  EXPECT_EQ(buffer, "abcde");
  // The read ended at offset 15, so XY replaces f and g. That leaves hij, three bytes for a buffer
  // of five, and the short read is reported as 62.
  files.write_block(handle, "XY");
  EXPECT_EQ(errors.error_number(), 0);
  files.read_block(handle, buffer);
  EXPECT_EQ(errors.error_number(), 62) << "only 3 bytes were left";
  Bytes empty;
  files.read_block(handle, empty);
  EXPECT_EQ(errors.error_number(), 83);
  files.close_file(handle);
  EXPECT_EQ(dir.read("F.BIN"), "0123456789abcdeXYhij");
}

TEST_F(FileServicesTest, FileExistsFindsFilesNotDirectories) {
  dir.make_directory("SUB");
  dir.write(".hidden", "");
  dir.write("README.TXT", "x");
  // Each case gives the name, the result (-1 for found) and the error number. A directory or a
  // pattern without a match is simply not found, with error 0, whereas a missing directory on the
  // way gives 76 and a name of 65 characters gives 64.
  const std::vector<std::tuple<std::string, int, int>> cases = {
      {"C:\\SUB", 0, 0},   {"C:\\.hidden", -1, 0},      {"*.TXT", -1, 0}, {"C:\\README.?XT", -1, 0},
      {"C:\\*.EXE", 0, 0}, {"C:\\NODIR\\*.TXT", 0, 76}, {"", 0, 64},      {std::string(65, 'A'), 0, 64}};
  for (const auto& [spec, found, error] : cases) {
    EXPECT_EQ(files.file_exists(spec), found) << spec;
    EXPECT_EQ(errors.error_number(), error) << spec;
  }
}

TEST_F(FileServicesTest, OpenRefusesWhatItMustWithTheRightNumbers) {
  dir.make_directory("SUB");
  dir.write("RO.BIN", "r");
  ASSERT_EQ(::chmod(dir.file("RO.BIN").c_str(), 0444), 0);
  ASSERT_EQ(::mkfifo(dir.file("PIPE").c_str(), 0666), 0);
  const std::vector<std::pair<std::string, int>> cases = {
      {"C:\\MISSING.BIN", 53}, {"C:\\NODIR\\F.BIN", 76}, {"C:\\" + std::string(62, 'A'), 64},
      {"C:\\RO.BIN", 75},      {"C:\\SUB", 75},          {"C:\\PIPE", 75},
      {"Q:\\F.BIN", 77}};
  for (const auto& [name, error] : cases) {
    // Starts at a value that is not -1, so the check proves that open_file itself wrote the -1.
    FileHandle handle = 7;
    files.open_file(name, handle);
    EXPECT_EQ(handle, -1) << name;
    EXPECT_EQ(errors.error_number(), error) << name;
  }
}

TEST_F(FileServicesTest, CriticalErrorsRecordTheirNumberAndAbandonTheService) {
  dir.write("F.BIN", "data");
  const std::vector<std::pair<int, int>> cases = {{EIO, 57}, {ENXIO, 71}, {ENOMEDIUM, 71}, {EROFS, 70}};
  for (const auto& [host_errno, number] : cases) {
    FileHandle handle = 0;
    // No call is named here, so the very first host call of the open fails, whatever it is. The
    // later faults name fstat or pwrite to hit one service each.
    host.fail_call(1, host_errno);
    files.open_file("F.BIN", handle);
    EXPECT_EQ(handle, -1);
    EXPECT_EQ(errors.error_number(), number);
    host.heal();
    files.open_file("F.BIN", handle);
    host.fail_call(1, host_errno, false, FaultyHostFiles::Call::fstat);
    EXPECT_EQ(files.file_length(handle), -1);
    EXPECT_EQ(errors.error_number(), number);
    host.fail_call(1, host_errno, false, FaultyHostFiles::Call::pwrite);
    files.write_block(handle, "x");
    EXPECT_EQ(errors.error_number(), number);
    host.heal();
    files.close_file(handle);
  }
  // Armed before the open but tied to pwrite, so the open goes through and the write is what
  // fails.
  host.fail_call(1, ENOSPC, false, FaultyHostFiles::Call::pwrite);
  FileHandle handle = 0;
  files.open_file("F.BIN", handle);
  files.write_block(handle, "x");
  EXPECT_EQ(errors.error_number(), 61) << "disk full";
  files.close_file(handle);
}

TEST_F(FileServicesTest, IdentityTellsTwoNamesOfOneFileApartFromOthers) {
  dir.write("A.BIN", "a");
  dir.write("B.BIN", "b");
  // A hard link is a second name for the same file, so the identity must match although the names
  // differ.
  ASSERT_EQ(::link(dir.file("A.BIN").c_str(), dir.file("LINK.BIN").c_str()), 0);
  const auto a = files.identity("A.BIN");
  ASSERT_TRUE(a.has_value());
  EXPECT_EQ(files.identity("C:\\LINK.BIN"), a);
  EXPECT_NE(files.identity("B.BIN"), a);
  EXPECT_FALSE(files.identity("NONE.BIN").has_value());
  EXPECT_EQ(errors.error_number(), 53);
}

}  // namespace
}  // namespace korvanix
