#include <gtest/gtest.h>

#include <cerrno>
#include <cstring>
#include <functional>
#include <iostream>
#include <map>

#include "reliability/reliability_harness.h"
#include "store/store_channel.h"
#include "support/faulty_host_files.h"

namespace korvanix::testing {
namespace {

using Store = std::optional<std::vector<ApplicationEntry>>;

const KeyString kEsc = "\x1b";
const KeyString kF1 = extended_key(scan_code::kF1);
const KeyString kF2 = extended_key(scan_code::kF2);
constexpr const char* kMaster = "pw";
// A fault that is never reached within this many calls means a runaway flow.
constexpr int kMostCalls = 5000;

const ProtectedFile kAlpha{"A.DAT", "alpha's plain bytes", "k1"};
const ProtectedFile kBeta{"B.DAT", "beta's plain bytes, a little longer", "k2"};
const ProtectedFile kNew{"NEW.DAT", "the file being protected", "np"};

// One user story, the stores it may leave, and the files it touches.
struct Flow {
  const char* name;
  const char* tail;
  Store before;
  std::vector<Store> after;  // besides `before`
  std::vector<ProtectedFile> files;
  std::function<void(InputScript&)> keys;
  std::vector<std::string> may_be_plain;  // only with a message naming the file
};

std::vector<Flow> flows() {
  const std::vector<ApplicationEntry> alpha{kAlpha.entry("Alpha")};
  const std::vector<ApplicationEntry> both{kAlpha.entry("Alpha"), kBeta.entry("Beta")};
  return {
      {"first_use_of_setup",
       "/S",
       std::nullopt,
       {std::vector<ApplicationEntry>{}},
       {},
       [](InputScript& s) {
         s.type("pw\r");
         s.key(kEsc);
       },
       {}},
      {"gate_passed",
       "",
       alpha,
       {},
       {kAlpha},
       [](InputScript& s) {
         s.type("pw\r");
         s.key(kEsc);
       },
       {}},
      {"gate_refused", "", alpha, {}, {kAlpha}, [](InputScript& s) { s.type("wrong\r"); }, {}},
      {"save_of_an_entry",
       "/S",
       alpha,
       {std::vector<ApplicationEntry>{kAlpha.entry("Alpha"),
                                      ApplicationEntry{"C:", "", "run", "NEW.DAT", "New", "np"}}},
       {kAlpha, kNew},
       [](InputScript& s) {
         s.type("pw\r");
         s.type("C");  // the one-cell Drive field moves on by itself
         s.key("\r");  // no Directory
         s.type("run\rNEW.DAT\rNew\rnp");
         s.key(kF1);
         s.key(kEsc);
         s.key(kEsc);  // for a message that waits for a key
       },
       {}},
      {"delete",
       "/S",
       both,
       {std::vector<ApplicationEntry>{kBeta.entry("Beta")}},
       {kAlpha, kBeta},
       [](InputScript& s) {
         s.type("pw\r");
         s.key(kF2);
         s.type("D1Yx");
         s.key(kEsc);
         s.key(kEsc);
       },
       {}},
      {"launch",
       "",
       alpha,
       {},
       {kAlpha},
       [](InputScript& s) {
         s.type("pw\r");
         s.key("\r");
         s.key(kEsc);
         s.key(kEsc);  // for a message that waits for a key
       },
       {"A.DAT"}},
  };
}

// Test names and messages show the flow by its name.
void PrintTo(const Flow& flow, std::ostream* out) { *out << flow.name; }

void lay_out(const TempDir& dir, const Flow& flow) {
  for (const ProtectedFile& f : flow.files) {
    const bool protected_now = flow.before && std::any_of(flow.before->begin(), flow.before->end(),
                                                          [&](const auto& e) { return e.file_spec == f.name; });
    dir.write(f.name, protected_now ? f.scrambled() : f.plain);
  }
  if (flow.before) dir.write(kStoreFileName, scrambled_store(kMaster, *flow.before));
}

struct RunResult {
  bool fault_reached = false;
  std::vector<std::string> wrong;
};

// One run of the flow with host call `n` failing (0: none).
RunResult run_with_fault(const Flow& flow, int n, int error, bool from_then_on) {
  TempDir dir;
  lay_out(dir, flow);
  PosixHostFiles host;
  FaultyHostFiles faulty(host);
  MemoryMachine machine(dir.path(), &faulty);
  flow.keys(machine.script);
  faulty.fail_call(n, error, from_then_on);
  const RunOutcome outcome = run_watched(machine, flow.tail);
  const int failures = faulty.failures();
  faulty.heal();
  Expectation expected{kMaster, {flow.after.begin(), flow.after.end()}, flow.files, flow.may_be_plain, from_then_on};
  expected.acceptable.push_back(flow.before);
  if (!from_then_on || !flow.before) return {failures > 0, check_invariant(dir, expected, outcome)};
  // A host that refuses everything leaves the job unfinished; the next start,
  // on a host that works again, must finish it from the recovery record.
  MemoryMachine next(dir.path());
  next.script.type(std::string(kMaster) + "\r");
  for (int i = 0; i < 3; ++i) next.script.key(kEsc);
  const RunOutcome recovered = run_watched(next, flow.tail);
  expected.may_be_plain.clear();
  return {failures > 0, check_invariant(dir, expected, recovered)};
}

class FaultLoop : public ::testing::TestWithParam<Flow> {};

TEST_P(FaultLoop, EveryFailedHostCallLeavesStoreAndFilesWhole) {
  const Flow& flow = GetParam();
  const RunResult clean = run_with_fault(flow, 0, 0, false);
  ASSERT_TRUE(clean.wrong.empty()) << flow.name << " without a fault: " << clean.wrong.front();

  int runs = 0;
  int longest = 0;
  int violations = 0;
  // Each kind of damage once, with every fault that caused it.
  std::map<std::string, std::string> damage;
  for (const int error : {ENOSPC, EIO, EACCES, EROFS}) {
    for (const bool from_then_on : {false, true}) {
      int n = 1;
      for (; n <= kMostCalls; ++n) {
        const RunResult result = run_with_fault(flow, n, error, from_then_on);
        ++runs;
        if (!result.fault_reached) break;
        for (const std::string& what : result.wrong) {
          ++violations;
          damage[what].append(" ").append(std::to_string(n)).append("/").append(strerrorname_np(error));
          if (from_then_on) damage[what] += "+";
        }
      }
      ASSERT_LE(n, kMostCalls) << flow.name << " never got past its faults";
      longest = std::max(longest, n - 1);
    }
  }
  for (const auto& [what, faults] : damage) {
    ADD_FAILURE() << flow.name << ": " << what
                  << "\n  after host call/errno (+: every later call fails too):" << faults;
  }
  std::cout << "fault loop " << flow.name << ": 4 errors x 2 modes, up to " << longest << " host calls, " << runs
            << " runs, " << violations << " violations\n";
}

std::string flow_name(const ::testing::TestParamInfo<Flow>& flow) { return flow.param.name; }

INSTANTIATE_TEST_SUITE_P(Flows, FaultLoop, ::testing::ValuesIn(flows()), flow_name);

}  // namespace
}  // namespace korvanix::testing
