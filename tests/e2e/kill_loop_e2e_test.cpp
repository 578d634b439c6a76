// The real program killed with SIGKILL at seeded moments of a save, a delete
// and a launch of a large protected file, then started again: the store must
// be the old one or the new one, and the file scrambled exactly when the
// store names it (plain while its application still runs), never a mix.

#include <fcntl.h>
#include <gmock/gmock.h>
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <csignal>
#include <cstdint>
#include <cstring>
#include <functional>
#include <iostream>
#include <memory>
#include <optional>
#include <random>
#include <span>
#include <string>
#include <thread>
#include <vector>

#include "e2e/password_prompt.h"
#include "e2e/process_probe.h"
#include "e2e/pty_session.h"
#include "store/journal_layout.h"
#include "store/scrambler.h"
#include "support/temp_dir.h"

namespace korvanix::testing {
namespace {

using namespace std::chrono_literals;

constexpr std::size_t kFileLength = std::size_t{64} << 20;
constexpr int kKillsPerFlow = 20;
constexpr std::uint32_t kSeed = 0x4b4f5256;
constexpr std::string_view kDriveHelp = "Enter the Drive that the program you are password protecting is on.";
const std::string kMaster = "boss";
const std::string kFileName = "BIG.DAT";

std::string scrambled(std::string plain, const std::string& password) {
  scramble_image(plain, password);
  return plain;
}

std::string store_with(const std::string& lines) { return scrambled("\"" + kMaster + "\"\r\n" + lines, kMaster); }

std::string entry_line(const std::string& run_spec) {
  return "\"C:\",\"\",\"" + run_spec + "\",\"" + kFileName + "\",\"Big\",\"pw\"\r\n";
}

// Whole-file reads and writes by plain system calls: 64 MiB through a
// stream iterator would take longer than the pass under test.
std::string read_whole(const std::string& path) {
  std::string bytes;
  const int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
  if (fd < 0) return bytes;
  struct stat info {};
  if (::fstat(fd, &info) == 0) bytes.resize(static_cast<std::size_t>(info.st_size));
  std::size_t at = 0;
  while (at < bytes.size()) {
    const ssize_t got = ::read(fd, bytes.data() + at, bytes.size() - at);
    if (got <= 0) break;
    at += static_cast<std::size_t>(got);
  }
  bytes.resize(at);
  ::close(fd);
  return bytes;
}

void write_whole(const std::string& path, const std::string& bytes) {
  const int fd = ::open(path.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0600);
  ASSERT_GE(fd, 0) << path;
  std::size_t at = 0;
  while (at < bytes.size()) {
    const ssize_t put = ::write(fd, bytes.data() + at, bytes.size() - at);
    ASSERT_GT(put, 0) << path;
    at += static_cast<std::size_t>(put);
  }
  ::close(fd);
}

// The state in the header slot in force, as the program left it on disk.
std::optional<JournalState> journal_state(const std::string& path) {
  const std::string record = read_whole(path);
  std::optional<JournalHeader> in_force;
  for (std::size_t slot = 0; slot < 2; ++slot) {
    const std::size_t from = std::min(record.size(), slot * static_cast<std::size_t>(kHeaderSlotLength));
    const std::size_t length = std::min(record.size() - from, static_cast<std::size_t>(kHeaderSlotLength));
    JournalHeader header;
    const std::span<const std::uint8_t> bytes(reinterpret_cast<const std::uint8_t*>(record.data()) + from, length);
    if (decode_header(bytes, header) != SlotContent::valid) continue;
    if (!in_force || header.sequence > in_force->sequence) in_force = header;
  }
  if (!in_force) return std::nullopt;
  return in_force->state;
}

enum class FileForm { plain, scrambled, neither };

// The large file's two forms, made once: random bytes, so that no window
// of one form matches the other.
struct BigFile {
  std::string plain;
  std::string scrambled;

  BigFile() : plain(kFileLength, '\0') {
    std::mt19937_64 random(kSeed);
    for (std::size_t at = 0; at < plain.size(); at += sizeof(std::uint64_t)) {
      const std::uint64_t word = random();
      std::memcpy(plain.data() + at, &word, sizeof word);
    }
    scrambled = korvanix::testing::scrambled(plain, "pw");
  }

  [[nodiscard]] FileForm form_of(const std::string& bytes) const {
    if (bytes == plain) return FileForm::plain;
    if (bytes == scrambled) return FileForm::scrambled;
    return FileForm::neither;
  }
};

// One action on the real program: how to reach the moment before its key,
// the key, and how its end shows.
struct Flow {
  const char* name;
  std::vector<std::string> arguments;
  std::string store_before;
  std::string store_after;
  bool scrambled_before;
  std::function<void(PtySession&)> reach;
  std::string action_key;
  std::function<bool(PtySession&, const std::string& output_since_key)> finished;
  // From the action's end to the program's end.
  std::function<void(PtySession&)> leave;
  // The screen the next start waits at, once any recovery message is answered.
  std::function<bool(PtySession&)> ready;
};

bool row_empty(PtySession& session, int row) {
  return session.row_text(row).find_first_not_of(' ') == std::string::npos;
}

bool form_ready(PtySession& session) {
  return session.text_at(25, 8, static_cast<int>(kDriveHelp.size())) == kDriveHelp;
}

bool menu_ready(PtySession& session) {
  return session.screen_text().find("Applications  MENU") != std::string::npos && session.text_at(23, 78, 3) == "░░░" &&
         row_empty(session, 25);
}

void enter_password(PtySession& session) {
  ASSERT_TRUE(wait_for_password_prompt(session)) << session.screen_text();
  session.send(kMaster + "\r");
}

void leave_form(PtySession& session) {
  session.send(keys::kEsc);
  EXPECT_EQ(session.wait_for_exit(), 0) << session.screen_text();
}

Flow save_flow() {
  return {.name = "save",
          .arguments = {"/S"},
          .store_before = store_with(""),
          .store_after = store_with(entry_line("true")),
          .scrambled_before = false,
          .reach =
              [](PtySession& session) {
                enter_password(session);
                ASSERT_TRUE(session.wait_until([&] { return form_ready(session); })) << session.screen_text();
                session.send("C\rtrue\r" + kFileName + "\rBig\rpw");
                ASSERT_TRUE(session.wait_for_text(18, 19, "**")) << session.screen_text();
              },
          .action_key = std::string(keys::kF1),
          // The form cleared: "Working" is never drawn, since the screen reaches the
          // terminal only at the next wait for a key.
          .finished = [](PtySession& session,
                         const std::string&) { return session.text_at(18, 19, 2) == "  " && form_ready(session); },
          .leave = leave_form,
          .ready = form_ready};
}

Flow delete_flow() {
  return {.name = "delete",
          .arguments = {"/S"},
          .store_before = store_with(entry_line("true")),
          .store_after = store_with(""),
          .scrambled_before = true,
          .reach =
              [](PtySession& session) {
                enter_password(session);
                ASSERT_TRUE(session.wait_until([&] { return form_ready(session); })) << session.screen_text();
                session.send(keys::kF2);
                ASSERT_TRUE(session.wait_for_screen_text("Press <ANY-KEY>")) << session.screen_text();
                session.send("D");
                ASSERT_TRUE(session.wait_for_screen_text("Enter the line number")) << session.screen_text();
                session.send("1");
                ASSERT_TRUE(session.wait_for_screen_text("(Y/N)")) << session.screen_text();
              },
          .action_key = "Y",
          .finished =
              [](PtySession& session, const std::string&) {
                const std::string screen = session.screen_text();
                return screen.find("Press <ANY-KEY>") != std::string::npos &&
                       screen.find("(Y/N)") == std::string::npos && screen.find(kFileName) == std::string::npos;
              },
          .leave =
              [](PtySession& session) {
                session.send("x");
                ASSERT_TRUE(session.wait_until([&] { return form_ready(session); })) << session.screen_text();
                leave_form(session);
              },
          .ready = form_ready};
}

Flow launch_flow() {
  return {.name = "launch",
          .arguments = {},
          .store_before = store_with(entry_line("true")),
          .store_after = store_with(entry_line("true")),
          .scrambled_before = true,
          .reach =
              [](PtySession& session) {
                enter_password(session);
                ASSERT_TRUE(session.wait_until([&] { return menu_ready(session); })) << session.screen_text();
              },
          .action_key = std::string(keys::kEnter),
          .finished =
              [](PtySession& session, const std::string& output) {
                return output.find("Loading") != std::string::npos && menu_ready(session);
              },
          .leave = leave_form,
          .ready = menu_ready};
}

class KillLoop : public ::testing::TestWithParam<Flow (*)()> {
 protected:
  static void SetUpTestSuite() { big_ = std::make_unique<BigFile>(); }
  static void TearDownTestSuite() { big_.reset(); }

  void put_initial_state(const Flow& flow) {
    write_whole(dir_.file("KORVANIX.IFO"), flow.store_before);
    write_whole(dir_.file(kFileName), flow.scrambled_before ? big_->scrambled : big_->plain);
    ::unlink(dir_.file("KORVANIX.JNL").c_str());
  }

  std::unique_ptr<PtySession> start(const Flow& flow) {
    return std::make_unique<PtySession>(PtyOptions{.arguments = flow.arguments,
                                                   .working_directory = dir_.path(),
                                                   .environment = {{"KORVANIX_DRIVES", "C=" + dir_.path()}}});
  }

  // Runs the flow up to its action key; returns the output logged before the key.
  std::size_t reach_action(const Flow& flow, PtySession& session) {
    flow.reach(session);
    const std::size_t mark = session.output_log().size();
    session.send(flow.action_key);
    return mark;
  }

  // The next start, answering a recovery message; returns that message (empty for none).
  std::string start_again(const Flow& flow) {
    const auto session = start(flow);
    enter_password(*session);
    const auto message_shown = [&] { return session->row_text(25).find("<enter>") != std::string::npos; };
    EXPECT_TRUE(session->wait_until([&] { return message_shown() || flow.ready(*session); })) << session->screen_text();
    std::string message;
    if (message_shown()) {
      message = session->row_text(25);
      session->send("\r");
      EXPECT_TRUE(session->wait_until([&] { return flow.ready(*session); })) << session->screen_text();
    }
    session->send(keys::kEsc);
    EXPECT_EQ(session->wait_for_exit(), 0) << session->screen_text();
    return message;
  }

  // The store and the file agree, whichever of the two stores is on disk.
  void expect_consistent(const Flow& flow, const std::string& message, const std::string& where) {
    const std::string store = read_whole(dir_.file("KORVANIX.IFO"));
    ASSERT_TRUE(store == flow.store_before || store == flow.store_after) << where << ": the store is a mix";
    const bool names_file = store == store_with(entry_line("true"));
    const FileForm form = big_->form_of(read_whole(dir_.file(kFileName)));
    const bool still_runs = message.find("still runs") != std::string::npos;
    const FileForm wanted = names_file && !still_runs ? FileForm::scrambled : FileForm::plain;
    EXPECT_EQ(form, wanted) << where << " (message: \"" << message << "\")";
    EXPECT_EQ(message.find("damaged"), std::string::npos) << where << ": " << message;
    EXPECT_EQ(message.find("parts of it"), std::string::npos) << where << ": " << message;
  }

  static std::unique_ptr<BigFile> big_;
  TempDir dir_;
};

std::unique_ptr<BigFile> KillLoop::big_;

TEST_P(KillLoop, EveryKillLeavesTheStoreAndTheFileInAgreement) {
  const Flow flow = GetParam()();

  // Undisturbed runs show how long the action takes, so that the kills
  // spread over all of it, and that it does what it should. The median of
  // three, as the first write of a large file may be slowed by the host.
  std::vector<std::chrono::milliseconds> spans;
  for (int run = 0; run < 3; ++run) {
    put_initial_state(flow);
    {
      const auto session = start(flow);
      const std::size_t mark = reach_action(flow, *session);
      const auto sent = std::chrono::steady_clock::now();
      ASSERT_TRUE(session->wait_until([&] { return flow.finished(*session, session->output_log().substr(mark)); }, 60s))
          << session->screen_text();
      spans.push_back(std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::steady_clock::now() - sent));
      flow.leave(*session);
    }
    ASSERT_EQ(read_whole(dir_.file("KORVANIX.IFO")), flow.store_after);
    expect_consistent(flow, "", "undisturbed run");
  }
  std::sort(spans.begin(), spans.end());
  const std::chrono::milliseconds span = spans[1];

  std::mt19937 random(kSeed);
  int inside_pass = 0;
  int neither_form = 0;
  int recovery_messages = 0;
  for (int kill = 0; kill < kKillsPerFlow; ++kill) {
    // Up to a quarter past the undisturbed action's length.
    const auto moment = std::chrono::milliseconds(random() % static_cast<std::uint32_t>(span.count() * 5 / 4 + 1));
    const std::string where = std::string(flow.name) + " kill " + std::to_string(kill) + " at " +
                              std::to_string(moment.count()) + " ms of " + std::to_string(span.count());
    put_initial_state(flow);
    {
      const auto session = start(flow);
      reach_action(flow, *session);
      let_run(*session, moment);
      ::kill(session->pid(), SIGKILL);
      ASSERT_TRUE(session->wait_for_exit().has_value()) << where;
    }
    if (journal_state(dir_.file("KORVANIX.JNL")) == JournalState::pass_active) ++inside_pass;
    if (big_->form_of(read_whole(dir_.file(kFileName))) == FileForm::neither) ++neither_form;
    // The launched `true` may outlive its killed launcher for a moment and
    // hold the record: the next start must leave its file plain, and the
    // start after it, once it has gone, scramble it.
    std::string message;
    for (int start_count = 0; start_count < 50; ++start_count) {
      message = start_again(flow);
      expect_consistent(flow, message, where);
      if (message.find("still runs") == std::string::npos) break;
    }
    if (!message.empty()) ++recovery_messages;
  }
  std::cout << "[ kill loop ] " << flow.name << ": " << kKillsPerFlow << " kills over " << span.count() << " ms, "
            << inside_pass << " inside a pass (record active), " << neither_form << " with the file in neither form, "
            << recovery_messages << " recovery messages\n";
}

INSTANTIATE_TEST_SUITE_P(Flows, KillLoop, ::testing::Values(&save_flow, &delete_flow, &launch_flow),
                         [](const auto& flow_info) { return std::string(flow_info.param().name); });

// "Working.    Please Wait !!" must be on the terminal while a long pass runs,
// not only at the next wait for a key.
class LongPass : public KillLoop {};

TEST_F(LongPass, ThePleaseWaitMessageShowsWhileALargeFileIsScrambled) {
  const Flow flow = save_flow();
  put_initial_state(flow);
  const auto session = start(flow);
  const std::size_t mark = reach_action(flow, *session);
  ASSERT_TRUE(session->wait_until([&] { return flow.finished(*session, ""); }, 60s)) << session->screen_text();
  EXPECT_NE(session->output_log().find("Working", mark), std::string::npos);
  flow.leave(*session);
}

// A launcher killed while its application runs, the file plain.
class KilledLauncher : public ::testing::Test {
 protected:
  static constexpr const char* kNotes = "line one\r\nline two\r\n";

  std::unique_ptr<PtySession> start_menu(const std::string& run_spec) {
    dir_.write("NOTES.TXT", scrambled(kNotes, "pw"));
    dir_.write("KORVANIX.IFO", store_with("\"C:\",\"\",\"" + run_spec + "\",\"NOTES.TXT\",\"Notes\",\"pw\"\r\n"));
    return start_again();
  }

  std::unique_ptr<PtySession> start_again() {
    auto session = std::make_unique<PtySession>(
        PtyOptions{.working_directory = dir_.path(), .environment = {{"KORVANIX_DRIVES", "C=" + dir_.path()}}});
    enter_password(*session);
    return session;
  }

  // The menu after any recovery message, which is returned (empty for none).
  std::string answer_recovery(PtySession& session) {
    const auto message_shown = [&] { return session.row_text(25).find("<enter>") != std::string::npos; };
    EXPECT_TRUE(session.wait_until([&] { return message_shown() || menu_ready(session); })) << session.screen_text();
    std::string message;
    if (message_shown()) {
      message = session.row_text(25);
      session.send("\r");
      EXPECT_TRUE(session.wait_until([&] { return menu_ready(session); })) << session.screen_text();
    }
    return message;
  }

  void kill_launcher(PtySession& session) {
    ASSERT_EQ(::kill(session.pid(), SIGKILL), 0);
    ASSERT_EQ(session.wait_for_exit(), 128 + SIGKILL);
  }

  TempDir dir_;
};

// For a process that is not the test's child: its state read until it holds.
bool ends_in_time(pid_t pid) {
  const auto deadline = std::chrono::steady_clock::now() + PtySession::kGuard;
  while (!process_ended(pid)) {
    if (std::chrono::steady_clock::now() > deadline) return false;
    std::this_thread::sleep_for(2ms);
  }
  return true;
}

TEST_F(KilledLauncher, TheNextStartScramblesTheFileOnceTheApplicationHasEnded) {
  auto session = start_menu("echo $$ > APP.PID; echo RUNNING; read x");
  ASSERT_TRUE(session->wait_until([&] { return menu_ready(*session); })) << session->screen_text();
  session->send(keys::kEnter);
  ASSERT_TRUE(session->wait_for_screen_text("RUNNING")) << session->screen_text();
  EXPECT_EQ(dir_.read("NOTES.TXT"), kNotes);
  const auto application = static_cast<pid_t>(std::stol(dir_.read("APP.PID")));
  kill_launcher(*session);
  // The terminal's controlling process is gone: the hangup ends the shell.
  ASSERT_TRUE(ends_in_time(application));
  EXPECT_EQ(dir_.read("NOTES.TXT"), kNotes);

  session = start_again();
  EXPECT_THAT(answer_recovery(*session), ::testing::HasSubstr("put right"));
  EXPECT_EQ(dir_.read("NOTES.TXT"), scrambled(kNotes, "pw"));
  leave_form(*session);
}

TEST_F(KilledLauncher, AnApplicationThatOutlivesItsLauncherKeepsItsFilePlainUntilItEnds) {
  ASSERT_EQ(::mkfifo(dir_.file("GO").c_str(), 0600), 0);
  auto session = start_menu("trap '' HUP; echo $$ > APP.PID; echo RUNNING; read x < GO");
  ASSERT_TRUE(session->wait_until([&] { return menu_ready(*session); })) << session->screen_text();
  session->send(keys::kEnter);
  ASSERT_TRUE(session->wait_for_screen_text("RUNNING")) << session->screen_text();
  const auto application = static_cast<pid_t>(std::stol(dir_.read("APP.PID")));
  kill_launcher(*session);

  // The application holds the record's lock: nothing may touch its file.
  session = start_again();
  EXPECT_THAT(answer_recovery(*session), ::testing::HasSubstr("still runs"));
  EXPECT_EQ(dir_.read("NOTES.TXT"), kNotes);
  leave_form(*session);
  EXPECT_EQ(dir_.read("NOTES.TXT"), kNotes);

  const int go = ::open(dir_.file("GO").c_str(), O_WRONLY | O_CLOEXEC);
  ASSERT_GE(go, 0);
  ASSERT_EQ(::write(go, "\n", 1), 1);
  ::close(go);
  ASSERT_TRUE(ends_in_time(application));

  session = start_again();
  EXPECT_THAT(answer_recovery(*session), ::testing::HasSubstr("put right"));
  EXPECT_EQ(dir_.read("NOTES.TXT"), scrambled(kNotes, "pw"));
  leave_form(*session);
}

}  // namespace
}  // namespace korvanix::testing
