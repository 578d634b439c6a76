// Kills at every host operation of a toggle, then power losses that keep
// some of the unflushed sectors: after recovery the protected file must be
// wholly scrambled when the store names it and wholly plain when it does not.
#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <vector>

#include "unit/store/journal_fixture.h"

namespace korvanix::testing {
namespace {

constexpr const char* kStoredMark = "/work/STORED";  // stands for the store's entry

// The store's commit, as one durable step.
void commit_entry(PowerLossFiles& host) {
  const auto fd = host.open(kStoredMark, HostFiles::write_only | HostFiles::create, 0644);
  if (fd >= 0) (void)host.close(static_cast<int>(fd));
}
void commit_deletion(PowerLossFiles& host) { (void)host.unlink(kStoredMark); }

struct Sequence {
  const char* name;
  bool starts_stored;
  std::function<void(JournalRun&, const Bytes&)> run;
};

// The lead's order of calls for each use of the record.
const std::vector<Sequence>& sequences() {
  static const std::vector<Sequence> all = {
      {"launch", true,
       [](JournalRun& r, const Bytes& password) {
         const auto opened = r.journal.journaled_scramble(r.files, kTargetDosPath, password, TargetForm::plain);
         if (opened == PassOutcome::done) r.journal.mark_application_running();
         if (opened == PassOutcome::done) {
           (void)r.journal.journaled_scramble(r.files, kTargetDosPath, password, TargetForm::scrambled);
         }
         (void)r.journal.settle(r.files, table_with(true, password));
       }},
      {"save", false,
       [](JournalRun& r, const Bytes& password) {
         (void)r.journal.begin_pass(r.files, kTargetDosPath, password, TargetForm::scrambled);
         commit_entry(r.host);
         (void)r.journal.journaled_scramble(r.files, kTargetDosPath, password, TargetForm::scrambled);
         (void)r.journal.settle(r.files, table_with(true, password));
       }},
      {"delete", true,
       [](JournalRun& r, const Bytes& password) {
         const bool done =
             r.journal.journaled_scramble(r.files, kTargetDosPath, password, TargetForm::plain) == PassOutcome::done;
         if (done) commit_deletion(r.host);
         (void)r.journal.settle(r.files, table_with(!done, password));
       }},
  };
  return all;
}

// The state a sequence starts from: a file saved earlier through the record,
// so that the record already holds windows of an older pass.
PowerLossFiles starting_machine(const Sequence& sequence, const Bytes& plain, const Bytes& password) {
  PowerLossFiles host = machine_with(plain);
  if (sequence.starts_stored) {
    JournalRun run(host);
    sequences()[1].run(run, password);
  }
  return host;
}

std::string describe(const Sequence& s, std::size_t size, const Bytes& password, int n, int choice) {
  return std::string(s.name) + " size " + std::to_string(size) + " password " + password + " stop " +
         std::to_string(n) + " landing " + std::to_string(choice);
}

// Recovers a machine after the loss and checks the file, then toggles it once more.
void expect_whole_after_recovery(PowerLossFiles after, const Bytes& plain, const Bytes& password,
                                 const std::string& where) {
  const bool stored = after.exists(kStoredMark);
  const Bytes scrambled_form = scrambled(plain, password);
  {
    JournalRun run(after);
    const RecoveryReport report = run.journal.recover(run.files, table_with(stored, password));
    ASSERT_TRUE(report.status == RecoveryReport::Status::nothing_to_do ||
                report.status == RecoveryReport::Status::repaired)
        << where << " status " << static_cast<int>(report.status);
    EXPECT_TRUE(report.unmatched_sectors.empty()) << where;
    EXPECT_EQ(report.scrambled_without_entry, 0) << where;
    ASSERT_EQ(after.contents(kTargetHostPath), stored ? scrambled_form : plain) << where;
  }
  JournalRun run(after);
  const TargetForm next = stored ? TargetForm::plain : TargetForm::scrambled;
  ASSERT_EQ(run.journal.journaled_scramble(run.files, kTargetDosPath, password, next), PassOutcome::done) << where;
  EXPECT_EQ(run.journal.settle(run.files, table_with(!stored, password)).status, RecoveryReport::Status::nothing_to_do)
      << where;
  EXPECT_EQ(after.contents(kTargetHostPath), stored ? plain : scrambled_form) << where;
}

const std::vector<std::size_t> kSizes = {
    0, 1, 511, 512, 513, 4095, 4096, 4097, 3 * 4096 - 1, 3 * 4096 + 1, 200 * 1024 + 77};
const std::vector<Bytes> kPasswords = {"k", "abc1234", "TenLetters"};

class PowerLossLoop : public ::testing::TestWithParam<std::size_t> {};

TEST_P(PowerLossLoop, EveryStopAndLandingLeavesTheFileWholeInTheStoresForm) {
  const Sequence& sequence = sequences()[GetParam()];
  for (const std::size_t size : kSizes) {
    const Bytes plain = plain_text(size);
    for (const Bytes& password : kPasswords) {
      const PowerLossFiles start = starting_machine(sequence, plain, password);
      for (int n = 1;; ++n) {
        PowerLossFiles host = start;
        {
          JournalRun run(host);
          host.stop_at(n);
          sequence.run(run, password);
          if (!host.stopped()) break;
        }
        const std::vector<PowerLossFiles> losses = {
            host.after_power_loss(std::vector<bool>(host.unflushed_writes(), true)),
            host.after_power_loss(std::vector<bool>{}), host.after_power_loss(std::uint64_t{1}),
            host.after_power_loss(std::uint64_t{2})};
        for (std::size_t choice = 0; choice < losses.size(); ++choice) {
          expect_whole_after_recovery(losses[choice], plain, password,
                                      describe(sequence, size, password, n, static_cast<int>(choice)));
          if (HasFatalFailure()) return;
        }
      }
    }
  }
}

INSTANTIATE_TEST_SUITE_P(Sequences, PowerLossLoop, ::testing::Values(std::size_t{0}, std::size_t{1}, std::size_t{2}),
                         [](const auto& param_info) { return std::string(sequences()[param_info.param].name); });

// The same loop over two bare FileScrambler toggles must catch a file left
// half toggled, or the loop proves nothing.
TEST(PowerLossWithoutRecord, SomeStopLeavesTheFileHalfToggled) {
  const Bytes password = "abc1234";
  const Bytes plain = plain_text(3 * 4096 + 1);
  const Bytes scrambled_form = scrambled(plain, password);
  const PowerLossFiles start = machine_with(scrambled_form);
  int violations = 0;
  for (int n = 1;; ++n) {
    PowerLossFiles host = start;
    {
      JournalRun run(host);
      host.stop_at(n);
      FileScrambler(run.files, kTargetDosPath, password);
      FileScrambler(run.files, kTargetDosPath, password);
      if (!host.stopped()) break;
    }
    for (const std::uint64_t seed : {1U, 2U, 3U}) {
      const auto contents = host.after_power_loss(seed).contents(kTargetHostPath);
      if (contents != scrambled_form && contents != plain) ++violations;
    }
  }
  EXPECT_GT(violations, 0);
}

}  // namespace
}  // namespace korvanix::testing
