/*
 * Checks what RecoveryJournal writes, which calls it refuses and how recover treats a file whose
 * last pass was never settled. The recovery tests take their files from killed_after, which runs
 * one pass and returns the disk as a kill would leave it. They then build a new JournalRun on
 * those files, as the next start of the program would. table_with tells recover whether the store
 * has an entry for the file, and so whether it should end up scrambled.
 */
#include "store/recovery_journal.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "unit/store/journal_fixture.h"

namespace korvanix::testing {
namespace {

constexpr const char* kPassword = "abc1234";

// A machine killed after a launch's unscrambling pass or with the pass
// done but unsettled, every write on disk.
PowerLossFiles killed_after(const Bytes& plain, TargetForm to, bool mark_running) {
  // The file starts in the opposite form to the one asked for, so the pass has real work to do and
  // record.
  PowerLossFiles host = machine_with(to == TargetForm::plain ? scrambled(plain, kPassword) : plain);
  JournalRun run(host);
  EXPECT_EQ(run.journal.journaled_scramble(run.files, kTargetDosPath, kPassword, to), PassOutcome::done);
  if (mark_running) run.journal.mark_application_running();
  // The returned copy is made before run is destroyed, so nothing that happens on its destruction
  // can reach it.
  return host.after_power_loss(std::vector<bool>(host.unflushed_writes(), true));
}

TEST(JournaledScramble, GivesTheScramblersBytesAndAPrivateInheritableRecord) {
  // The sizes go from a single byte to 70000, which needs five windows of 16384 bytes, the last
  // one only partly filled.
  for (const std::size_t size : {1UL, 100UL, 4096UL, 10000UL, 70000UL}) {
    for (const Bytes password : {"k", kPassword, "TenLetters"}) {
      const Bytes plain = plain_text(size);
      PowerLossFiles host = machine_with(plain);
      JournalRun run(host);
      ASSERT_EQ(run.journal.journaled_scramble(run.files, kTargetDosPath, password, TargetForm::scrambled),
                PassOutcome::done);
      EXPECT_EQ(host.contents(kTargetHostPath), scrambled(plain, password)) << size << " " << password;
      EXPECT_TRUE(host.open_inheritable(kJournalHostPath));
      HostStat st;
      ASSERT_EQ(host.stat(kJournalHostPath, st), 0);
      // Only the owner may read or write the record.
      EXPECT_EQ(st.mode, 0600U);
    }
  }
}

TEST(JournaledScramble, RefusesAnotherFileWhileThePassBeforeIsUnsettled) {
  PowerLossFiles host = machine_with(plain_text(5000));
  host.put_file("/work/APP/OTHER.DOC", "other");
  JournalRun run(host);
  // No settle follows, so the record still belongs to DATA.DOC. A pass on another file has to be
  // refused before any of its bytes change, and the refusal also sets the error flag.
  ASSERT_EQ(run.journal.journaled_scramble(run.files, kTargetDosPath, kPassword, TargetForm::plain), PassOutcome::done);
  EXPECT_EQ(run.journal.journaled_scramble(run.files, "C:\\APP\\OTHER.DOC", kPassword, TargetForm::scrambled),
            PassOutcome::refused);
  EXPECT_EQ(host.contents("/work/APP/OTHER.DOC"), "other");
  EXPECT_NE(run.errors.file_error_flag(), 0);
}

TEST(Recover, HeldLockMeansInUseAndNothingChanges) {
  const Bytes plain = plain_text(9000);
  PowerLossFiles after = killed_after(plain, TargetForm::plain, true);
  after.hold_lock_elsewhere(kJournalHostPath);
  // Kept for the last check: neither the recovery nor the refused pass may alter the record while
  // somebody else holds its lock.
  const auto record = after.contents(kJournalHostPath);
  JournalRun run(after);
  EXPECT_EQ(run.journal.recover(run.files, table_with(true, kPassword)).status, RecoveryReport::Status::in_use);
  EXPECT_EQ(run.journal.journaled_scramble(run.files, kTargetDosPath, kPassword, TargetForm::scrambled),
            PassOutcome::refused);
  EXPECT_EQ(after.contents(kTargetHostPath), plain);
  EXPECT_EQ(after.contents(kJournalHostPath), record);
}

TEST(Recover, AfterTheApplicationEndedScramblesTheFileAgain) {
  const Bytes plain = plain_text(9000);
  PowerLossFiles after = killed_after(plain, TargetForm::plain, true);
  JournalRun run(after);
  // The store has an entry, so the file belongs in scrambled form and the plain bytes left by the
  // kill have to be scrambled again.
  const RecoveryReport report = run.journal.recover(run.files, table_with(true, kPassword));
  EXPECT_EQ(report.status, RecoveryReport::Status::repaired);
  EXPECT_EQ(report.target, kTargetHostPath);
  EXPECT_EQ(after.contents(kTargetHostPath), scrambled(plain, kPassword));
}

TEST(Recover, ASectorOfNeitherFormIsReportedAndLeftAlone) {
  const Bytes plain = plain_text(20000);
  PowerLossFiles after = killed_after(plain, TargetForm::plain, false);
  Bytes damaged = plain;
  const Bytes garbage(512, '\x5A');
  // Sectors are 512 bytes and count from 0, so this overwrites sector 3, bytes 1536 to 2047, with
  // bytes that fit neither the plain nor the scrambled form.
  damaged.replace(3 * 512, 512, garbage);
  after.put_file(kTargetHostPath, damaged);
  JournalRun run(after);
  const RecoveryReport report = run.journal.recover(run.files, table_with(true, kPassword));
  EXPECT_EQ(report.status, RecoveryReport::Status::repaired);
  EXPECT_EQ(report.unmatched_sectors, std::vector<std::int64_t>{3});
  Bytes expected = scrambled(plain, kPassword);
  // One unknown sector does not stop the repair: the others are scrambled, and this one keeps its
  // bytes and is listed in the report.
  expected.replace(3 * 512, 512, garbage);
  EXPECT_EQ(after.contents(kTargetHostPath), expected);
}

TEST(Recover, DamagedHeadersAreReportedNotActedOn) {
  const Bytes plain = plain_text(5000);
  PowerLossFiles after = killed_after(plain, TargetForm::plain, false);
  Bytes record = *after.contents(kJournalHostPath);
  // One bit is flipped at byte 20 and another at 8192 + 20, so that neither header is left whole.
  // Without a header to go by, recover must leave the file as it is.
  record[20] = static_cast<char>(record[20] ^ 1);
  record[8192 + 20] = static_cast<char>(record[8192 + 20] ^ 1);
  after.put_file(kJournalHostPath, record, 0600);
  JournalRun run(after);
  EXPECT_EQ(run.journal.recover(run.files, table_with(true, kPassword)).status, RecoveryReport::Status::corrupt_record);
  EXPECT_EQ(after.contents(kTargetHostPath), plain);
}

TEST(Recover, NoEntryAndAFileStillScrambledIsReported) {
  const Bytes plain = plain_text(5000);
  PowerLossFiles after = killed_after(plain, TargetForm::scrambled, false);
  JournalRun run(after);
  const RecoveryReport report = run.journal.recover(run.files, table_with(false, kPassword));
  // The count is in sectors: 5000 bytes fill nine of 512 and part of a tenth. The empty table
  // holds no password to turn them back with, so they are reported and stay scrambled.
  EXPECT_EQ(report.scrambled_without_entry, 10);
  EXPECT_EQ(after.contents(kTargetHostPath), scrambled(plain, kPassword));
}

// Whatever moment the record is caught at, it holds neither the password,
// nor the key, nor any run of the plain bytes.
TEST(RecordContents, HoldNoSecret) {
  const Bytes password = "Swordfish1";
  const Bytes plain = plain_text(40000);
  const Bytes key = working_key(password);
  PowerLossFiles start = machine_with(scrambled(plain, password));
  // Stops the same launch one host operation later in each round. The loop ends with the first
  // round that runs through without being stopped, so each stopping point has been tried by then.
  for (int n = 1;; ++n) {
    PowerLossFiles host = start;
    {
      JournalRun run(host);
      host.stop_at(n);
      // The order of a launch: unscramble, mark as running, scramble again, settle. If the first
      // pass fails, the file is not toggled further and only settle follows.
      if (run.journal.journaled_scramble(run.files, kTargetDosPath, password, TargetForm::plain) == PassOutcome::done) {
        run.journal.mark_application_running();
        (void)run.journal.journaled_scramble(run.files, kTargetDosPath, password, TargetForm::scrambled);
      }
      (void)run.journal.settle(run.files, table_with(true, password));
      if (!host.stopped()) break;
    }
    // An early stop can come before the record exists; an empty string then stands in for it.
    const Bytes record = host.contents(kJournalHostPath).value_or("");
    ASSERT_EQ(record.find(password), Bytes::npos) << n;
    ASSERT_EQ(record.find(key), Bytes::npos) << n;
    // The pieces start at multiples of 12, so any stretch of 23 plain bytes or more that leaked
    // would contain a whole one. The last 4 of the 40000 bytes make no full piece and are skipped.
    for (std::size_t at = 0; at + 12 <= plain.size(); at += 12) {
      ASSERT_EQ(record.find(plain.substr(at, 12)), Bytes::npos) << n << " at " << at;
    }
  }
}

}  // namespace
}  // namespace korvanix::testing
