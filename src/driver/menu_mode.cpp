/*
 * Loads the entries from the store that the gate left open, settles any file an earlier run left
 * behind, then alternates between the pick list and one launch until the user picks 0. A launch
 * makes the entry's file plain through the recovery journal, moves to the entry's drive and
 * directory, runs it, and scrambles the file again. The drive and directory saved before the first
 * menu are restored after each launch. Every way out goes through end_program, which throws.
 */
#include "driver/menu_mode.h"

#include <string>

#include "driver/settle_protected_files.h"
#include "driver/status_row.h"
#include "screens/pick_list.h"
#include "store/recovery_journal.h"
#include "store/store_channel.h"

namespace korvanix {
namespace {

constexpr int kScreenWidth = TextScreen::kColumns;
// A run spec longer than this is not handed to the interpreter; the launch reports it like one
// that cannot start.
constexpr std::size_t kLongestRunSpec = 124;
constexpr char kLightShade = static_cast<char>(0xB0);

// Reads on from just after the master password, so the gate must have run first. next_slot is the
// slot after the last entry, so 1 means that the store lists none.
void load_menu_entries(ProgramContext& program) {
  load_entries(program.store, program.state.table);
  program.store.store_close();
  if (program.state.table.next_slot == 1) {
    TextScreen& screen = program.screen();
    screen.clear();
    screen.print_line();
    screen.print_line("  There are no applications listed in KORVanix at present !!");
    end_program();
  }
}

// Must run before the first launch, which returns to the drive and directory saved here.
void prepare(ProgramContext& program) {
  ProgramState& state = program.state;
  state.saved_drive = Bytes(1, static_cast<char>(program.drives.current_drive()));
  state.saved_directory = program.drives.current_directory(state.saved_drive);
  program.mouse.mouse_reset(state.mouse_present);
  program.mouse.mouse_text_cursor(COLOUR_INVERT, COLOUR_INVERT);
}

// Fills rows 1 to 24 with full 80-cell strings and no line ends, so each row flows into the next.
// The title comes last because it overwrites part of row 1, and it takes the 0 on 7 that
// clear_status_row leaves set, matching that bar.
void draw_backdrop(TextScreen& screen) {
  screen.clear();
  screen.set_colours(0, 7);
  screen.print(std::string(kScreenWidth, ' '));
  screen.set_colours(7, 0);
  screen.print(std::string(kScreenWidth, '-'));
  for (int row = 3; row <= 23; ++row) screen.print(std::string(kScreenWidth, kLightShade));
  screen.print(std::string(kScreenWidth, '-'));
  clear_status_row(screen, kMenuStatusWidth);
  screen.locate(1, 4);
  screen.print_line("<< KORVAnix   Ver.1.0 >>");
}

[[noreturn]] void say_goodbye(ProgramContext& program) {
  TextScreen& screen = program.screen();
  screen.set_colours(7, 0);
  screen.clear();
  program.store.store_close();
  screen.print_line();
  screen.print_line(" Thank you for using KORVAnix.");
  end_program();
}

Bytes not_protected_message(const Bytes& file_spec) {
  return file_spec + " could not be scrambled again: it is NOT protected.  <enter>";
}

}  // namespace

// k counts from 1 and must be below next_slot.
void LaunchApplication(ProgramContext& program, int k) {
  TextScreen& screen = program.screen();
  const ApplicationEntry entry = program.state.table.entry(k);
  const Bytes path = entry.path();

  clear_status_row(screen, kMenuStatusWidth);
  screen.locate(25, 20);
  screen.print("Loading Application.    Please Wait !!");

  // Only a file that this launch made plain is scrambled again afterwards,
  // so that a failed unscrambling can never turn into a second toggle.
  RecoveryJournal& journal = program.journal;
  const auto unscrambled = journal.journaled_scramble(program.files, path, entry.password, TargetForm::plain);
  // Without the record the file could not be made plain safely: the
  // application would be handed its scrambled file, so it is not started.
  if (unscrambled == PassOutcome::refused) {
    status_message(program, "The file is in use, or KORVANIX.JNL cannot be written: not started.  <enter>",
                   kMenuStatusWidth);
    return;
  }
  // Any outcome but done and refused still starts the application, with the file left as it is and
  // no scrambling afterwards.
  const bool made_plain = unscrambled == PassOutcome::done;
  if (made_plain) journal.mark_application_running();
  // The directory is given without a drive letter, so the drive has to be changed first.
  program.drives.change_drive(entry.drive);
  program.drives.change_directory("\\" + entry.directory);

  const auto outcome = entry.run_spec.size() > kLongestRunSpec ? CommandInterpreter::Outcome::cannot_start
                                                               : program.machine.interpreter.run(entry.run_spec);
  // Keys typed for the application must not choose a menu item.
  program.keyboard().flush();
  if (outcome == CommandInterpreter::Outcome::out_of_memory) status_message(program, "Out of memory", kMenuStatusWidth);
  if (outcome == CommandInterpreter::Outcome::cannot_start)
    status_message(program, "Illegal function call", kMenuStatusWidth);

  // When this pass does not finish, the user is told that the file is still plain, and the
  // settling below gets another try at it.
  if (made_plain &&
      journal.journaled_scramble(program.files, path, entry.password, TargetForm::scrambled) != PassOutcome::done) {
    status_message(program, not_protected_message(entry.file_spec), kMenuStatusWidth);
  }
  (void)journal.settle(program.files, program.state.table);
  // Leaves the application's directory while its drive is still current, then goes back to the
  // saved drive and, on it, the saved directory.
  program.drives.change_directory("\\");
  program.drives.change_drive(program.state.saved_drive);
  program.drives.change_directory(program.state.saved_directory);
}

void MenuMode(ProgramContext& program) {
  load_menu_entries(program);
  settle_protected_files(program);
  prepare(program);
  ProgramState& state = program.state;
  // With three entries next_slot is 4, so items is 3 and the valid choices are 0 to 3.
  const std::int16_t items = static_cast<std::int16_t>(state.table.next_slot - 1);
  for (;;) {
    draw_backdrop(program.screen());
    std::int16_t choice = 0;
    do {
      // choice takes the item count in and brings the pick out, so it is set again before each
      // retry; a result outside 0 to items shows the list once more.
      choice = items;
      std::int16_t row = 7;
      std::int16_t column = 28;
      pick_list(program.dialog, state.mouse_present, state.table.title, "  Applications  MENU", choice, row, column);
    } while (choice < 0 || choice > items);
    if (choice == 0) say_goodbye(program);
    LaunchApplication(program, choice);
  }
}

}  // namespace korvanix
