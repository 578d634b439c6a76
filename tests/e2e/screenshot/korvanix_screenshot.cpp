// Runs the real program in a pseudo-terminal through two short stories and
// writes what the terminal shows as pictures for the documentation:
// setup.svg (the form, one entry being typed) and menu.svg (the menu).
//
//   korvanix_screenshot <output-directory>

#include <array>
#include <fstream>
#include <iostream>
#include <stdexcept>
#include <string>
#include <vector>

#include "e2e/pty_session.h"
#include "e2e/screenshot/terminal_svg.h"
#include "support/temp_dir.h"

namespace korvanix::testing {
namespace {

// Typed in both stories, so the menu run opens the same store with the password that the setup run
// gave on first use.
constexpr std::string_view kMasterPassword = "demo";

// The fields stand in the order in which fill_entry types them. The drive and the directory are
// the same for each entry and have no field here.
struct DemoEntry {
  std::string run_spec;
  std::string file_spec;
  std::string title;
  std::string password;
};

// The last entry has two extra parts: the setup picture shows it half typed, and the menu story
// waits for its title before taking the other picture.
const std::array<DemoEntry, 3> kEntries{{
    {"less notes.txt", "notes.txt", "Notes", "n0tes"},
    {"less todo.txt", "todo.txt", "To-do list", "t0do"},
    {"cat ledger.csv; read x", "ledger.csv", "Household ledger", "ledg3r"},
}};

// Drive D: is a scratch directory, so that the pictures show the same short
// paths on every machine.
class Demo {
 public:
  // The files exist before any session starts, so every file name typed into the form leads to a
  // real file.
  Demo() {
    root_.make_directory("kx-demo");
    for (const auto& entry : kEntries) root_.write("kx-demo/" + entry.file_spec, "plain text\n");
  }

  // The drive map points at the root and the working directory one level below it, so drive D with
  // directory kx-demo leads back to where the program runs. Both stories get the same pair, which
  // is how the menu finds what the setup saved.
  [[nodiscard]] PtyOptions options(std::vector<std::string> arguments) const {
    return {.arguments = std::move(arguments),
            .working_directory = root_.file("kx-demo"),
            .environment = {{"KORVANIX_DRIVES", "D=" + root_.path()}}};
  }

 private:
  TempDir root_;
};

// The exception unwinds through the story, so the session is destroyed before main prints the
// message.
void require(bool condition, const std::string& what, const PtySession& session) {
  if (!condition) throw std::runtime_error(what + "; the screen shows:\n" + session.screen_text());
}

// A file that could not be opened is caught by the same check, since the stream keeps its failure
// through the write.
void save_picture(const PtySession& session, const std::string& path) {
  std::ofstream out(path, std::ios::binary);
  out << terminal_svg(session);
  if (!out) throw std::runtime_error("cannot write " + path);
}

void enter_password(PtySession& session) {
  require(session.wait_for_text(21, 17, "Enter Password"), "no password prompt", session);
  session.send(kMasterPassword);
  session.send(keys::kEnter);
}

// Waits for a field's help text on row 25, that is for the field's step.
void await_field(PtySession& session, int help_column, std::string_view help) {
  // The help texts start in different columns, 1, 5 or 8 here, so the caller gives the column with
  // the text.
  require(session.wait_for_text(25, help_column, help), "no field step for: " + std::string(help), session);
}

void fill_entry(PtySession& session, const DemoEntry& entry, const std::string& picture) {
  const std::string blank_directory(52, ' ');
  // After F1 the old entry is still on the form for a moment, and typing then would mix two
  // entries. Blank cells alone could also be a screen not yet drawn, so the wait for the drive
  // help follows.
  require(session.wait_until([&] { return session.text_at(10, 20, 52) == blank_directory; }), "no blank form", session);
  await_field(session, 8, "Enter the Drive");
  session.send(keys::kEnter);
  await_field(session, 5, "Enter the Directory");
  // Has to be the directory that Demo made below the root.
  session.send("kx-demo");
  session.send(keys::kEnter);
  await_field(session, 1, "Enter the file name");
  session.send(entry.run_spec);
  session.send(keys::kEnter);
  await_field(session, 1, "Enter the name of the file");
  session.send(entry.file_spec);
  session.send(keys::kEnter);
  await_field(session, 8, "Enter the menu title");
  session.send(entry.title);
  session.send(keys::kEnter);
  await_field(session, 8, "Enter the password");
  // Taken before the password is typed, when all the other fields are filled.
  if (!picture.empty()) save_picture(session, picture);
  session.send(entry.password);
  session.send(keys::kF1);
}

void setup_story(const Demo& demo, const std::string& picture) {
  PtySession session(demo.options({"/S"}));
  enter_password(session);
  for (std::size_t i = 0; i < kEntries.size(); ++i) {
    // With three entries only i = 2 gets the path; the empty string tells fill_entry to take no
    // picture.
    fill_entry(session, kEntries[i], i + 1 == kEntries.size() ? picture : "");
  }
  // The drive step comes back once the last entry is dealt with, so Esc is not sent into a save
  // still under way.
  await_field(session, 8, "Enter the Drive");
  session.send(keys::kEsc);
  // On a timeout the result is nullopt, which is not equal to 0, so a hung program fails here too.
  require(session.wait_for_exit() == 0, "setup did not end with status 0", session);
}

void menu_story(const Demo& demo, const std::string& picture) {
  PtySession session(demo.options({}));
  enter_password(session);
  // The backdrop comes first and the highlight last: with both there, the
  // menu is whole.
  std::string shade;
  // Each shade is three bytes in UTF-8, so the 80 cells of row 21 make a string of 240 bytes.
  for (int i = 0; i < 80; ++i) shade += "\u2591";
  require(session.wait_for_text(21, 1, shade), "no backdrop", session);
  require(session.wait_for_text(7, 28, "\u25BA"), "no highlight", session);
  require(session.wait_for_screen_text(kEntries.back().title), "no menu", session);
  save_picture(session, picture);
  session.send(keys::kEsc);
  require(session.wait_for_exit() == 0, "the menu did not end with status 0", session);
}

}  // namespace
}  // namespace korvanix::testing

int main(int argc, char** argv) {
  if (argc != 2) {
    std::cerr << "usage: korvanix_screenshot <output-directory>\n";
    return 2;
  }
  const std::string directory = argv[1];
  try {
    // One Demo serves both stories, and setup has to run first because the menu shows the entries
    // it saved.
    const korvanix::testing::Demo demo;
    korvanix::testing::setup_story(demo, directory + "/setup.svg");
    korvanix::testing::menu_story(demo, directory + "/menu.svg");
  } catch (const std::exception& failure) {
    std::cerr << "korvanix_screenshot: " << failure.what() << "\n";
    return 1;
  }
  return 0;
}
