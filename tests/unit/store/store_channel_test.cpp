/*
 * Drives the store channel through create, append, rewrite and read on a real temporary directory,
 * with host calls that can be made to fail. A test opens the channel with the master password,
 * writes or reads values, and closes it, then descrambles the file itself to compare plain bytes.
 * The master password is also the first value in a normal store, ahead of records of six values.
 * The last group fails the host calls of an update one at a time and expects the complete old or
 * complete new store.
 */
#include "store/store_channel.h"

#include <gtest/gtest.h>
#include <sys/stat.h>

#include <cerrno>
#include <filesystem>
#include <functional>

#include "store/scrambler.h"
#include "store_fixture.h"

namespace korvanix {
namespace {

using testing::FaultyHostFiles;
using Mode = StoreChannel::Mode;

const Bytes kMaster = "MASTER";
const ApplicationEntry kChess{"C:", "GAMES\\CHESS", "CHESS", "CHESS.EXE", "Chess", "abcde"};

// The order of these six values is the record's layout in the store, and write_store must use the
// same one.
Bytes line_of(const ApplicationEntry& e) {
  return encode_line({e.drive, e.directory, e.run_spec, e.file_spec, e.title, e.password});
}

ApplicationEntry numbered(int n) {
  const std::string i = std::to_string(n);
  return {"C:", "DIR" + i, "RUN" + i, "F" + i + ".DAT", "Title " + i, "pw" + i};
}

// The channel is built after the fixture base that holds the host and drives it is given, and is
// destroyed before them.
struct StoreChannelTest : ::testing::Test, testing::StoreFixture {
  StoreChannel channel{host, drives};

  // The store as the program would find it: scrambled with the master password.
  void put_store(const Bytes& plain, const Bytes& password = kMaster) {
    Bytes image = plain;
    // The image is scrambled in one piece because the key pattern depends on the total length.
    scramble_image(image, password);
    dir.write(kStoreFileName, image);
  }
  [[nodiscard]] Bytes plain_store(const Bytes& password = kMaster) const {
    Bytes image = dir.read(kStoreFileName);
    scramble_image(image, password);
    return image;
  }
  // Appends pass false for master_line, since the first line is already in the store. If a call
  // throws, store_close is not reached, so a test that injects faults must check the channel's
  // state itself.
  void write_store(Mode mode, const std::vector<ApplicationEntry>& entries, bool master_line = true) {
    channel.store_open(mode, kMaster);
    if (master_line) channel.store_write_line({kMaster});
    for (const auto& e : entries) {
      channel.store_write_line({e.drive, e.directory, e.run_spec, e.file_spec, e.title, e.password});
    }
    channel.store_close();
  }
  [[nodiscard]] std::vector<std::string> directory_names() const {
    std::vector<std::string> names;
    for (const auto& item : std::filesystem::directory_iterator(dir.path())) {
      names.push_back(item.path().filename().string());
    }
    return names;
  }
};

TEST_F(StoreChannelTest, CreatesAppendsAndReadsTheExamplesByteForByte) {
  write_store(Mode::output, {});
  const Bytes first = "\"MASTER\"\r\n";
  ASSERT_EQ(first.size(), 10U);
  EXPECT_EQ(plain_store(), first);
  Bytes on_disk = first;
  scramble_image(on_disk, kMaster);
  EXPECT_EQ(dir.read(kStoreFileName), on_disk) << "never plain on disk";
  EXPECT_NE(dir.read(kStoreFileName), first);

  write_store(Mode::append, {kChess}, false);
  ASSERT_EQ(line_of(kChess).size(), 56U);
  EXPECT_EQ(plain_store(), first + line_of(kChess));
  EXPECT_EQ(dir.read(kStoreFileName).size(), 66U);

  channel.store_open(Mode::input, kMaster);
  // The first value has to be taken before load_entries, which would otherwise count it as the
  // first field of a record.
  EXPECT_EQ(channel.store_read_value(), kMaster);
  ApplicationTable table;
  load_entries(channel, table);
  channel.store_close();
  // Slots start at 1 and next_slot is the first free one, so one loaded record gives 2.
  EXPECT_EQ(table.next_slot, 2);
  EXPECT_EQ(table.entry(1), kChess);
  EXPECT_EQ(table.entry(1).path(), "C:\\GAMES\\CHESS\\CHESS.EXE");
  EXPECT_EQ(directory_names(), std::vector<std::string>{kStoreFileName});
}

TEST_F(StoreChannelTest, OutputOverALongerStoreLeavesExactlyTheNewContent) {
  write_store(Mode::output, {numbered(1), numbered(2), numbered(3)});
  write_store(Mode::output, {numbered(2), numbered(3)});
  EXPECT_EQ(plain_store(), encode_line({kMaster}) + line_of(numbered(2)) + line_of(numbered(3)));
  write_store(Mode::output, {});
  EXPECT_EQ(dir.read(kStoreFileName).size(), 10U);
}

TEST_F(StoreChannelTest, AnUpdateClearsTempFilesThatAnEarlierRunLeftBehind) {
  write_store(Mode::output, {numbered(1)});
  // The leftover is planted after the first write, so it is the append that must remove it. The
  // second file shares the store's name as a prefix but must survive.
  dir.write("KORVANIX.IFO.tmp-KILLED", "half a store");
  dir.write("KORVANIX.IFO.keep", "not ours");
  write_store(Mode::append, {numbered(2)}, false);
  EXPECT_FALSE(dir.exists("KORVANIX.IFO.tmp-KILLED"));
  EXPECT_TRUE(dir.exists("KORVANIX.IFO.keep"));
  EXPECT_EQ(plain_store(), encode_line({kMaster}) + line_of(numbered(1)) + line_of(numbered(2)));
}

TEST_F(StoreChannelTest, AppendWritesOverAByte26NearTheEndAndCreatesAMissingStore) {
  // The first byte 26 stands at index 10, right after the master line. The new record starts
  // there, and the second byte 26 and the junk must be gone.
  put_store("\"MASTER\"\r\n\x1A\x1A junk");
  write_store(Mode::append, {kChess}, false);
  EXPECT_EQ(plain_store(), "\"MASTER\"\r\n" + line_of(kChess));
  std::filesystem::remove(dir.file(kStoreFileName));
  write_store(Mode::append, {kChess}, false);
  // Creating a missing store through append adds no master line on its own, so the record is all
  // there is.
  EXPECT_EQ(plain_store(), line_of(kChess));
}

TEST_F(StoreChannelTest, NewStoreIsPrivateAndARewriteKeepsTheMode) {
  write_store(Mode::output, {});
  struct stat st {};
  ASSERT_EQ(::stat(dir.file(kStoreFileName).c_str(), &st), 0);
  // The mask drops the file type bits that stat returns along with the permissions.
  EXPECT_EQ(st.st_mode & 07777, 0600U);
  ASSERT_EQ(::chmod(dir.file(kStoreFileName).c_str(), 0640), 0);
  write_store(Mode::append, {kChess}, false);
  ASSERT_EQ(::stat(dir.file(kStoreFileName).c_str(), &st), 0);
  EXPECT_EQ(st.st_mode & 07777, 0640U);
}

TEST_F(StoreChannelTest, FailuresGiveTheStandardReports) {
  const auto report = [&](const std::function<void()>& action) -> std::string {
    try {
      action();
    } catch (const StoreFailure& failure) {
      return failure.what();
    }
    // A call that does not throw returns this text, so a missing failure shows up as a plain
    // mismatch.
    return "no failure";
  };
  EXPECT_EQ(report([&] { channel.store_open(Mode::input, kMaster); }), "File not found");
  // An empty store opens without failure; only the first read reports the end.
  put_store("");
  channel.store_open(Mode::input, kMaster);
  EXPECT_EQ(report([&] { channel.store_read_value(); }), "Input past end of file");
  channel.store_close();

  // This record stops after four of its six values. Running out inside a record is a failure,
  // while running out between records ends the load normally.
  put_store("\"MASTER\"\r\n\"C:\",\"DIR\",\"RUN\",\"F.DAT\"\r\n");
  channel.store_open(Mode::input, kMaster);
  channel.store_read_value();
  ApplicationTable table;
  EXPECT_EQ(report([&] { load_entries(channel, table); }), "Input past end of file");
  channel.store_close();

  host.fail_call(1, ENOSPC, false, FaultyHostFiles::Call::pwrite);
  EXPECT_EQ(report([&] { write_store(Mode::output, {kChess}); }), "Disk full");
  host.fail_call(1, EACCES, false, FaultyHostFiles::Call::open);
  EXPECT_EQ(report([&] { write_store(Mode::output, {kChess}); }), "Path/File access error");
  // The read fault is reported by store_open, before any value is asked for.
  host.fail_call(1, EIO, false, FaultyHostFiles::Call::pread);
  EXPECT_EQ(report([&] { channel.store_open(Mode::input, kMaster); }), "Device I/O error");
  // Faults are switched off first, so the next report comes from the file's mode and not from an
  // injected error.
  host.heal();
  ASSERT_EQ(::chmod(dir.file(kStoreFileName).c_str(), 0444), 0);
  EXPECT_EQ(report([&] { write_store(Mode::output, {kChess}); }), "Path/File access error") << "read-only store";
}

TEST_F(StoreChannelTest, ValuesThatCannotBeCarriedAreNeverWritten) {
  EXPECT_TRUE(StoreChannel::can_carry("a, b \\ C"));
  // A quote would end the value early, the reader drops zero bytes, and byte 26 ends the data. The
  // last literal is split because the b would otherwise be read as another hex digit.
  for (const Bytes& bad : {Bytes("a\"b"), Bytes("a\0b", 3),
                           Bytes("a\x1A"
                                 "b")}) {
    EXPECT_FALSE(StoreChannel::can_carry(bad));
    channel.store_open(Mode::output, kMaster);
    EXPECT_THROW(channel.store_write_line({"ok", bad}), std::invalid_argument);
    // The refused line must leave nothing behind, not even its good first value, and the channel
    // must still accept lines.
    channel.store_write_line({kMaster});
    channel.store_close();
    EXPECT_EQ(plain_store(), "\"MASTER\"\r\n");
  }
}

TEST_F(StoreChannelTest, MoreThanTenRecordsLoadTenAndKeepTheRestForARewrite) {
  Bytes plain = encode_line({kMaster});
  std::vector<ApplicationEntry> all;
  for (int n = 1; n <= 12; ++n) {
    all.push_back(numbered(n));
    plain += line_of(numbered(n));
  }
  put_store(plain);
  channel.store_open(Mode::input, kMaster);
  EXPECT_EQ(channel.store_read_value(), kMaster);
  ApplicationTable table;
  load_entries(channel, table);
  channel.store_close();
  EXPECT_EQ(table.next_slot, 11);
  for (int n = 1; n <= 10; ++n) EXPECT_EQ(table.entry(n), numbered(n));
  // Records past the tenth go to beyond in file order, so a rewrite of the slots followed by
  // beyond gives back the same bytes.
  EXPECT_EQ(table.beyond, (std::vector<ApplicationEntry>{numbered(11), numbered(12)}));

  std::vector<ApplicationEntry> kept;
  for (int n = 1; n <= 10; ++n) kept.push_back(table.entry(n));
  kept.insert(kept.end(), table.beyond.begin(), table.beyond.end());
  write_store(Mode::output, kept);
  EXPECT_EQ(plain_store(), plain);
}

TEST_F(StoreChannelTest, OnlyTheFirstLineLoadsNoEntry) {
  put_store(encode_line({kMaster}));
  channel.store_open(Mode::input, kMaster);
  channel.store_read_value();
  ApplicationTable table;
  // A stale value is set to show that loading starts the count again, even when there is nothing
  // to load.
  table.next_slot = 5;
  load_entries(channel, table);
  EXPECT_EQ(table.next_slot, 1);
  channel.store_close();
  channel.store_close();  // closing a closed channel does nothing
  EXPECT_EQ(channel.mode(), Mode::closed);
}

// Every host call of an update fails in turn: the old store stays byte for
// byte (or the new one is wholly in place) and no temporary file is left.
struct Update {
  std::string name;
  Mode mode;
  // Whether the old store is put in place before the update; after a failure the file must exist
  // exactly when this is true.
  bool store_exists;
  bool master_line;
};

// StoreChannelTest already derives from the Test class, so only the parameter interface is added;
// TestWithParam would bring in a second Test base.
class StoreUpdateFault : public StoreChannelTest, public ::testing::WithParamInterface<Update> {};

TEST_P(StoreUpdateFault, DiskFullAtAnyCallLeavesTheOldStoreIntact) {
  const Update& update = GetParam();
  const Bytes old_plain = encode_line({kMaster}) + line_of(numbered(1)) + line_of(numbered(2));
  const auto reset = [&] {
    std::filesystem::remove(dir.file(kStoreFileName));
    if (update.store_exists) put_store(old_plain);
  };
  reset();
  const Bytes old_file = update.store_exists ? dir.read(kStoreFileName) : Bytes{};
  host.heal();
  // This run without faults supplies the expected new bytes and the number of host calls that
  // bounds the loop.
  write_store(update.mode, {kChess}, update.master_line);
  const Bytes new_file = dir.read(kStoreFileName);
  const int calls = host.calls();
  ASSERT_GT(calls, 3);
  // The final round places the fault one past the calls of a clean run, so an update that succeeds
  // is checked too.
  for (int call = 1; call <= calls + 1; ++call) {
    reset();
    host.fail_call(call, ENOSPC);
    bool failed = false;
    try {
      write_store(update.mode, {kChess}, update.master_line);
    } catch (const StoreFailure&) {
      failed = true;
    }
    host.heal();
    EXPECT_EQ(channel.mode(), Mode::closed);
    if (failed) {
      EXPECT_EQ(dir.exists(kStoreFileName), update.store_exists) << "call " << call;
      if (update.store_exists) {
        EXPECT_EQ(dir.read(kStoreFileName), old_file) << "call " << call;
      }
    } else {
      // An update may absorb a fault and report success, but then the new store must be complete.
      EXPECT_EQ(dir.read(kStoreFileName), new_file) << "call " << call;
    }
    // One name at most can be left, the store's own, so a forgotten temporary file shows up here.
    EXPECT_LE(directory_names().size(), 1U) << "call " << call;
  }
}

INSTANTIATE_TEST_SUITE_P(StoreChannel, StoreUpdateFault,
                         ::testing::Values(Update{"Create", Mode::output, false, true},
                                           Update{"Append", Mode::append, true, false},
                                           Update{"Rewrite", Mode::output, true, true}),
                         [](const auto& test) { return test.param.name; });

}  // namespace
}  // namespace korvanix
