/*
 * Drives the whole program with seeded random keys and clicks and checks that the directory it
 * leaves is consistent. Each run starts from a fresh directory with two scrambled files and a
 * store that has an entry for both. Fixed lead-in keys bring the program to the screen under test,
 * then the random events follow in the same script. The harness reports how the run ended, and
 * check_invariant compares files and store afterwards. A separate case covers a mouse button held
 * while keys arrive.
 */
#include <gtest/gtest.h>

#include <array>
#include <iostream>
#include <random>

#include "reliability/reliability_harness.h"
#include "store/store_channel.h"

namespace korvanix::testing {
namespace {

constexpr int kRunsPerScreen = 150;
constexpr int kMostEvents = 200;

// The two files differ in content and password, so the bytes of one cannot pass for those of the
// other.
const ProtectedFile kAlpha{"A.DAT", "alpha's plain bytes", "k1"};
const ProtectedFile kBeta{"B.DAT", "beta's plain bytes", "k2"};

// Scan codes of the keys a PC keyboard sends, and then some it never does.
constexpr std::array<int, 24> kScanCodes{59, 60, 61, 62, 63, 64, 65, 66, 67, 68, 133, 134,
                                         71, 72, 73, 75, 77, 79, 80, 81, 82, 83, 15,  115};

// Keys and clicks in bursts of one kind: printable, control, high bytes,
// extended keys, clicks anywhere with any buttons.
class RandomInput {
 public:
  // The same seed gives the same events with the same standard library, so a failure can be
  // repeated from the seed in its message.
  explicit RandomInput(unsigned seed) : random_(seed) {}

  // Returns the number of events added. Both loops test done, so the last burst is cut to fit:
  // with 7 events and bursts of 5 and 4, the second stops after 2.
  int fill(InputScript& script) {
    const int events = pick(1, kMostEvents);
    for (int done = 0; done < events;) {
      const int kind = pick(0, 4);
      for (int burst = pick(1, 5); burst > 0 && done < events; --burst, ++done) add(script, kind);
    }
    return events;
  }

 private:
  int pick(int low, int high) { return std::uniform_int_distribution<int>(low, high)(random_); }
  static KeyString byte(int value) { return KeyString(1, static_cast<char>(value)); }

  void add(InputScript& script, int kind) {
    switch (kind) {
      case 0:
        script.key(byte(pick(32, 126)));
        break;
      case 1:
        script.key(byte(pick(1, 31)));
        break;
      case 2:
        script.key(byte(pick(127, 255)));
        break;
      case 3:
        // One time in four any code from 1 to 255, otherwise one from the table. The upper index
        // 23 must follow the size of kScanCodes.
        script.key(pick(0, 3) == 0 ? extended_key(pick(1, 255))
                                   : extended_key(kScanCodes[static_cast<std::size_t>(pick(0, 23))]));
        break;
      default:
        // Positions are one-based on a 25 by 80 screen; 1 to 7 covers every non-empty combination
        // of three button bits.
        script.click(pick(1, 25), pick(1, 80), static_cast<std::int16_t>(pick(1, 7)));
        break;
    }
  }

  std::mt19937 random_;
};

struct Screen {
  const char* name;
  const char* tail;
  std::vector<KeyString> lead_in;  // keys that reach the screen
  bool mouse;
};

class RandomInputRuns : public ::testing::TestWithParam<Screen> {};

TEST_P(RandomInputRuns, NeitherCrashNorDamage) {
  const Screen& screen = GetParam();
  int events = 0;
  int exhausted = 0;
  for (unsigned seed = 1; seed <= kRunsPerScreen; ++seed) {
    TempDir dir;
    dir.write(kAlpha.name, kAlpha.scrambled());
    dir.write(kBeta.name, kBeta.scrambled());
    dir.write(kStoreFileName, scrambled_store("pw", {kAlpha.entry("Alpha"), kBeta.entry("Beta")}));
    MemoryMachine machine(dir.path());
    machine.mouse.installed = screen.mouse;
    // The lead-in must be queued before the random events, or they would be spent on the password
    // prompt.
    for (const KeyString& key : screen.lead_in) machine.script.key(key);
    RandomInput input(seed);
    events += input.fill(machine.script);
    const RunOutcome outcome = run_watched(machine, screen.tail);
    if (outcome.ending == RunOutcome::Ending::script_exhausted) ++exhausted;
    // With any_store set, no particular content is demanded, since random keys may delete entries.
    // The store must still exist and decode, and each file must be scrambled or plain to match its
    // entry.
    Expectation expected{"pw", {}, {kAlpha, kBeta}, {}, false, true};
    for (const std::string& what : check_invariant(dir, expected, outcome)) {
      ADD_FAILURE() << screen.name << ", seed " << seed << ": " << what;
    }
  }
  std::cout << "random input " << screen.name << ": " << kRunsPerScreen << " runs, " << events
            << " keys and mouse events, " << exhausted << " ran out of input, " << kRunsPerScreen - exhausted
            << " ended by themselves\n";
}

// A button held down while keys come: the menu must not spin on it.
TEST(RandomInputCase, AButtonHeldWhileKeysComeDoesNotHangTheMenu) {
  TempDir dir;
  dir.write(kAlpha.name, kAlpha.scrambled());
  dir.write(kStoreFileName, scrambled_store("pw", {kAlpha.entry("Alpha")}));
  MemoryMachine machine(dir.path());
  machine.mouse.installed = true;
  machine.script.type("pw\r");
  machine.script.mouse(3, 3, 1);  // pressed on the backdrop, held
  machine.script.key("x");
  machine.script.mouse(3, 3, 0);
  machine.script.key("\x1b");
  const RunOutcome outcome = run_watched(machine, "");
  // Only a hang fails here; the case makes no claim about how else the run ends.
  EXPECT_NE(outcome.ending, RunOutcome::Ending::stuck);
}

// GoogleTest accepts only letters, digits and underscores in these names, so Screen::name must
// keep to them.
std::string screen_name(const ::testing::TestParamInfo<Screen>& screen) { return screen.param.name; }

INSTANTIATE_TEST_SUITE_P(
    Screens, RandomInputRuns,
    ::testing::Values(Screen{"menu", "", {"p", "w", "\r"}, true}, Screen{"setup_form", "/S", {"p", "w", "\r"}, false},
                      Screen{"entry_list", "/S", {"p", "w", "\r", extended_key(scan_code::kF2)}, false}),
    screen_name);

}  // namespace
}  // namespace korvanix::testing
