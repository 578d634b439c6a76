#include "driver/setup_mode.h"

#include <string>

#include "driver/gates.h"
#include "driver/settle_protected_files.h"
#include "driver/setup_form.h"
#include "driver/status_row.h"
#include "screens/entry_list.h"
#include "store/recovery_journal.h"
#include "store/secret.h"
#include "store/store_channel.h"

namespace korvanix {
namespace {

constexpr std::int16_t kFormAttribute = 0x70;
constexpr std::int16_t kEscape = 27;
// The editor ends on an extended key with its negated scan code.
constexpr std::int16_t kF1 = -scan_code::kF1;
constexpr std::int16_t kF2 = -scan_code::kF2;
constexpr std::int16_t kUp = -scan_code::kUp;
constexpr int kMessageWidth = 78;  // columns 2 to 79

Bytes trimmed(const Bytes& value) {
  const auto first = value.find_first_not_of(' ');
  if (first == Bytes::npos) return {};
  return value.substr(first, value.find_last_not_of(' ') - first + 1);
}

// The entry's password is typed on a shared screen: it shows as stars.
void conceal_password(TextScreen& screen) {
  const FormField& password = form_fields().back();
  screen.conceal(password.row, password.column, password.column + password.width - 1);
}

void draw_form(ProgramContext& program) {
  TextScreen& screen = program.screen();
  screen.set_colours(7, 0);
  screen.clear();
  program.video.clear_rect(7, 6, 19, 75, 0);
  program.video.draw_frame(7, 6, 19, 75, 3, 7);
  screen.locate(8, 31);
  screen.print_line(" (Esc)= Exit  <F1>= Save  <F2>= List");
  screen.locate(1, 19);
  screen.print_line("<< KORVAnix   Ver.1.0 >>    Setup Utility");

  ApplicationEntry& form = program.state.form;
  wipe_secret(form.password);
  form = ApplicationEntry{};
  for (const FormField& field : form_fields()) form.*field.value = Bytes(static_cast<std::size_t>(field.width), ' ');
  form.drive = Bytes(1, static_cast<char>(program.drives.current_drive()));

  for (const FormField& field : form_fields()) {
    screen.locate(field.row, 8);
    screen.set_colours(7, 0);
    screen.print(field.label);
    screen.set_colours(0, 7);
    const bool is_directory = field.value == &ApplicationEntry::directory;
    screen.print_line(std::string(is_directory ? 1 : 0, '\\').append(static_cast<std::size_t>(field.width), ' '));
  }
  conceal_password(screen);
}

std::int16_t field_step(ProgramContext& program, const FormField& field) {
  TextScreen& screen = program.screen();
  clear_status_row(screen);
  screen.locate(25, field.help_column);
  screen.print(field.help);
  std::int16_t used = 0;
  std::int16_t exit_code = 0;
  std::int16_t row = field.row;
  std::int16_t column = field.column;
  std::int16_t cursor_column = 1;
  program.editor.edit_field(program.state.form.*field.value, used, exit_code, 0, 0, kFormAttribute, kFormAttribute, row,
                            column, cursor_column);
  return exit_code;
}

// Whether the new entry names a file that a stored entry protects already:
// by the same letters, or as the same file on disk under another name, which
// would be scrambled twice.
bool already_protected(ProgramContext& program, const ApplicationEntry& entry) {
  const ApplicationTable& table = program.state.table;
  const Bytes joined = entry.drive + entry.directory + entry.file_spec;
  const auto identity = program.files.identity(entry.path());
  for (int k = 1; k < table.next_slot; ++k) {
    const ApplicationEntry stored = table.entry(k);
    if (joined == stored.drive + stored.directory + stored.file_spec) return true;
    if (identity && identity == program.files.identity(stored.path())) return true;
  }
  return false;
}

Bytes missing_file_message(const Bytes& path) {
  const Bytes tail = " --> Does Not exist.  <enter>";
  const std::size_t room = kMessageWidth - tail.size();
  // The row must not wrap, so a long path keeps its end, which names the file.
  if (path.size() <= room) return path + tail;
  return "..." + path.substr(path.size() - (room - 3)) + tail;
}

// Returns whether the entry was stored; otherwise the form goes back to Drive.
bool save(ProgramContext& program) {
  ProgramState& state = program.state;
  ApplicationEntry entry;
  for (const FormField& field : form_fields()) entry.*field.value = trimmed(state.form.*field.value);
  entry.drive += ":";
  if (entry.drive == ":" || entry.run_spec.empty() || entry.file_spec.empty() || entry.title.empty() ||
      entry.password.empty()) {
    return false;
  }
  for (const FormField& field : form_fields()) {
    if (!StoreChannel::can_carry(entry.*field.value)) {
      status_message(program, "A field holds a double quote (\"), which cannot be stored.  <enter>");
      return false;
    }
  }
  const Bytes path = entry.path();
  if (program.files.file_exists(path) != -1) {
    status_message(program, missing_file_message(path));
    return false;
  }
  if (already_protected(program, entry)) {
    status_message(program, "This Path and File Spec already exists.  <enter>");
    return false;
  }
  TextScreen& screen = program.screen();
  clear_status_row(screen);
  screen.locate(25, 30);
  screen.print("Working.    Please Wait !!");

  if (state.table.next_slot - 1 >= ApplicationTable::kCapacity) RefusalEnding(program, true);
  // The recovery record notes the file before the store names it, so that
  // whatever stops the save, the next settling finds the file and scrambles
  // it for the stored entry, or leaves it plain when the store never took it.
  RecoveryJournal& journal = program.journal;
  // A file that cannot be opened for writing (read-only, say) would be
  // stored as protected while it stays plain: it is refused instead.
  const PassOutcome begun = journal.begin_pass(program.files, path, entry.password, TargetForm::scrambled);
  if (begun != PassOutcome::done) {
    status_message(program, begun == PassOutcome::refused
                                ? "This file is in use by a running application, so nothing was saved.  <enter>"
                                : "This file cannot be changed (read-only?), so nothing was saved.  <enter>");
    return false;
  }
  try {
    program.store.store_open(StoreChannel::Mode::append, state.master_password);
    program.store.store_write_line(
        {entry.drive, entry.directory, entry.run_spec, entry.file_spec, entry.title, entry.password});
    program.store.store_close();
  } catch (const StoreFailure&) {
    (void)journal.settle(program.files, state.table);
    throw;
  }
  // Settled by the gate that follows, against the store that now names the file.
  (void)journal.journaled_scramble(program.files, path, entry.password, TargetForm::scrambled);
  return true;
}

[[noreturn]] void say_goodbye(ProgramContext& program) {
  TextScreen& screen = program.screen();
  screen.set_colours(7, 0);
  screen.clear();
  screen.print_line();
  screen.print_line("  Thank you for using KORVanix");
  screen.print_line();
  end_program();
}

// The form until an entry has been saved.
void run_form(ProgramContext& program) {
  draw_form(program);
  const auto& fields = form_fields();
  const int count = static_cast<int>(fields.size());
  int current = 0;
  for (;;) {
    const std::int16_t code = field_step(program, fields[static_cast<std::size_t>(current)]);
    if (code == kEscape) say_goodbye(program);
    if (code == kF2) {
      EntryListContext context{program.dialog, program.store, program.files, program.journal};
      EntryList(context, program.state.table, program.state.form, program.state.master_password);
      conceal_password(program.screen());
    } else if (code == kF1) {
      if (save(program)) return;
      current = 0;
    } else if (code == kUp) {
      current = (current + count - 1) % count;
    } else {
      current = (current + 1) % count;
    }
  }
}

}  // namespace

void SetupMode(ProgramContext& program) {
  for (;;) {
    SetupGate(program);
    settle_protected_files(program);
    run_form(program);
  }
}

}  // namespace korvanix
