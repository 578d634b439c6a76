#include <gtest/gtest.h>
#include <sys/stat.h>

#include "reliability/reliability_harness.h"
#include "store/store_channel.h"

namespace korvanix::testing {
namespace {

const std::string kMaster = "Zq7#kX9";
const std::string kEntryPassword = "Vb9!mTw";

// The setup form shows its Password field as typed, as the administrator
// enters it; everywhere else an entry's password must not show.
TextScreen outside_password_field(const TextScreen& screen) {
  TextScreen rest = screen;
  const int label_row = 18;
  std::string label;
  for (int c = 8; c < 19; ++c) label += static_cast<char>(cell_character(screen.cell(label_row, c)));
  if (label == " Password: ") {
    for (int c = 19; c <= 71; ++c) rest.set_cell(label_row, c, make_cell(' ', 0x70));
  }
  return rest;
}

class Hygiene : public ::testing::Test {
 protected:
  TempDir dir;
  MemoryMachine machine{dir.path()};
  int screens_with_secret = 0;
  int screens = 0;

  // Looks at every screen before every key, and at the last one.
  RunOutcome run(const std::string& tail) {
    const auto look = [&](const TextScreen& screen) {
      ++screens;
      if (screen_shows(screen, kMaster) || screen_shows(outside_password_field(screen), kEntryPassword)) {
        ++screens_with_secret;
      }
    };
    RunOutcome outcome = run_watched(machine, tail, look);
    look(machine.screen);
    return outcome;
  }

  [[nodiscard]] std::uint32_t store_mode() const {
    struct stat st {};
    EXPECT_EQ(::stat(dir.file(kStoreFileName).c_str(), &st), 0);
    return st.st_mode & 07777;
  }
};

TEST_F(Hygiene, FirstUseCreatesAStoreOnlyTheOwnerMayRead) {
  machine.script.type(kMaster + "\r");
  machine.script.key("\x1b");
  EXPECT_EQ(run("/S").status, 0);
  EXPECT_EQ(store_mode(), 0600U);
  EXPECT_EQ(screens_with_secret, 0);
}

TEST_F(Hygiene, NoPasswordShowsWhileSavingListingDeletingAndLaunching) {
  dir.write("NEW.DAT", "plain bytes");
  machine.script.type(kMaster + "\r");
  machine.script.type("C\r");
  machine.script.type("run\rNEW.DAT\rNew\r" + kEntryPassword);
  machine.script.key(extended_key(scan_code::kF1));  // save
  machine.script.key(extended_key(scan_code::kF2));  // the list, with the entry
  machine.script.type("x");
  machine.script.key("\x1b");
  EXPECT_EQ(run("/S").status, 0);
  EXPECT_EQ(store_mode(), 0600U);

  machine.script.type(kMaster + "\r\r\x1b");  // launch it from the menu
  EXPECT_EQ(run("").status, 0);
  EXPECT_EQ(machine.interpreter().runs.size(), 1U);

  machine.script.type(kMaster + "\r");
  machine.script.key(extended_key(scan_code::kF2));
  machine.script.type("D1Yx\x1b");  // delete it
  EXPECT_EQ(run("/S").status, 0);
  EXPECT_EQ(store_mode(), 0600U);
  EXPECT_EQ(dir.read("NEW.DAT"), "plain bytes");
  EXPECT_GT(screens, 40);
  EXPECT_EQ(screens_with_secret, 0);
}

}  // namespace
}  // namespace korvanix::testing
