/*
 * Runs FileScrambler over files in a test directory and compares the result with scramble_image,
 * the same transform applied to bytes in memory. The transform undoes itself, so a second pass
 * with the same password gives the plain file back, and the tests use that to return to a known
 * start. Faults are injected through host, and the outcome is read from errors and from the file.
 */
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <cerrno>
#include <random>

#include "store/scrambler.h"
#include "store_fixture.h"

namespace korvanix {
namespace {

using testing::FaultyHostFiles;

struct FileScramblerTest : ::testing::Test, testing::StoreFixture {
  FileErrorState errors;
  FileServices files{host, drives, errors};

  static Bytes content(std::size_t length) {
    // Seeding with the length makes the bytes look random yet repeat in each run, so a failure can
    // be reproduced.
    std::mt19937 random(static_cast<std::mt19937::result_type>(length));
    Bytes bytes(length, '\0');
    for (char& c : bytes) c = static_cast<char>(random());
    return bytes;
  }
  static Bytes scrambled(Bytes bytes, const Bytes& password) {
    scramble_image(bytes, password);
    return bytes;
  }
};

TEST_F(FileScramblerTest, ScramblesInPlaceAndTwiceRestores) {
  for (const std::size_t length : {std::size_t{0}, std::size_t{5}, std::size_t{10000}, std::size_t{3} << 20}) {
    const Bytes plain = content(length);
    dir.write("F.BIN", plain);
    FileScrambler(files, "C:\\F.BIN", "pass7ab");
    EXPECT_EQ(errors.error_number(), 0);
    ASSERT_EQ(dir.read("F.BIN"), scrambled(plain, "pass7ab")) << length;
    FileScrambler(files, "F.BIN", "pass7ab");
    ASSERT_EQ(dir.read("F.BIN"), plain) << length;
  }
  dir.write("F.BIN", "unchanged");
  FileScrambler(files, "F.BIN", "");
  EXPECT_EQ(dir.read("F.BIN"), "unchanged");
}

TEST_F(FileScramblerTest, AFailedWriteMidPassLeavesTheFileAsFound) {
  const Bytes plain = content((std::size_t{3} << 20) + 12345);
  dir.write("F.BIN", plain);
  // The third write call fails as if the disk were full. Whatever the earlier writes changed has
  // to be undone for the file to read as plain again, and the error still has to reach the caller
  // as 61.
  host.fail_call(3, ENOSPC, false, FaultyHostFiles::Call::pwrite);
  FileScrambler(files, "F.BIN", "secret");
  EXPECT_EQ(host.failures(), 1);
  EXPECT_EQ(errors.error_number(), 61);
  EXPECT_EQ(dir.read("F.BIN"), plain);
}

TEST_F(FileScramblerTest, AFaultAtAnyHostCallLeavesTheFilePlainOrWhollyScrambled) {
  const Bytes plain = content((std::size_t{2} << 20) + 777);
  const Bytes done = scrambled(plain, "key10bytes");
  dir.write("F.BIN", plain);
  host.heal();
  FileScrambler(files, "F.BIN", "key10bytes");
  // A pass without faults counts the host calls, and the next one makes the file plain again. The
  // loop then fails each call number in turn.
  const int calls = host.calls();
  FileScrambler(files, "F.BIN", "key10bytes");
  for (int call = 1; call <= calls; ++call) {
    host.fail_call(call, EIO);
    FileScrambler(files, "F.BIN", "key10bytes");
    const Bytes now = dir.read("F.BIN");
    ASSERT_TRUE(now == plain || now == done) << "call " << call;
    // A fault may be survived, but error 0 is a promise that the pass was completed.
    if (errors.error_number() == 0) {
      ASSERT_EQ(now, done) << "call " << call;
    }
    host.heal();
    // Toggles a completed pass back, so that each round starts from the plain file.
    if (now == done) FileScrambler(files, "F.BIN", "key10bytes");
    ASSERT_EQ(dir.read("F.BIN"), plain);
  }
}

TEST_F(FileScramblerTest, FilesThatCannotBeOpenedAreLeftAloneWithoutBlocking) {
  dir.make_directory("SUB");
  dir.write("RO.BIN", "read only");
  ASSERT_EQ(::chmod(dir.file("RO.BIN").c_str(), 0444), 0);
  // Opening a pipe can wait for a partner at its other end, so a missing check would show up here
  // as a hang.
  ASSERT_EQ(::mkfifo(dir.file("PIPE").c_str(), 0666), 0);
  const std::vector<std::pair<std::string, int>> cases = {
      {"RO.BIN", 75}, {"MISSING.BIN", 53}, {"C:\\NODIR\\F.BIN", 76}, {"C:\\" + std::string(62, 'A'), 64},
      {"PIPE", 75},   {"SUB", 75}};
  for (const auto& [name, error] : cases) {
    FileScrambler(files, name, "pw");
    EXPECT_EQ(errors.error_number(), error) << name;
  }
  EXPECT_EQ(dir.read("RO.BIN"), "read only");
  // The failed open must not have created the file.
  EXPECT_FALSE(dir.exists("MISSING.BIN"));
}

}  // namespace
}  // namespace korvanix
