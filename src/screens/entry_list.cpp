#include "screens/entry_list.h"

#include <algorithm>
#include <string>
#include <string_view>
#include <vector>

#include "platform/screen_cell.h"

namespace korvanix {
namespace {

// The whole screen takes 2000 words; the buffer has always had two to spare.
constexpr std::size_t kScreenSaveWords = 2002;
constexpr char kEsc = 27;

const std::string kBar(79, ' ');
const std::string kDashes(78, '-');

Bytes without_trailing_blanks(const Bytes& value) {
  const auto end = value.find_last_not_of(' ');
  return end == Bytes::npos ? Bytes{} : value.substr(0, end + 1);
}

void print_row(TextScreen& screen, long number, const ApplicationEntry& entry) {
  screen.print_number(number);
  screen.print(entry.drive);
  screen.move_to_column(7);
  screen.print(entry.directory);
  screen.move_to_column(24);
  screen.print(entry.run_spec);
  screen.move_to_column(44);
  screen.print(entry.file_spec);
  screen.move_to_column(58);
  screen.print(std::string(entry.password.size(), '*'));
  screen.print_line();
}

void print_bar(TextScreen& screen) {
  screen.locate(TextScreen::kRows, 1);
  screen.set_colours(0, 7);
  screen.print(kBar);
}

// Returns the number of entries listed.
int draw_list(TextScreen& screen, const ApplicationTable& table, const ApplicationEntry& form) {
  screen.set_colours(7, 0);
  screen.clear();
  print_bar(screen);
  screen.set_colours(7, 0);
  screen.locate(1, 1);
  screen.print_line();
  screen.print_line(kDashes);

  int listed = 0;
  while (listed < ApplicationTable::kCapacity && !table.drive[static_cast<std::size_t>(listed) + 1].empty()) {
    ++listed;
    print_row(screen, listed, table.entry(listed));
  }
  screen.print_line(kDashes);

  const ApplicationEntry typed{without_trailing_blanks(form.drive),    without_trailing_blanks(form.directory),
                               without_trailing_blanks(form.run_spec), without_trailing_blanks(form.file_spec),
                               without_trailing_blanks(form.title),    without_trailing_blanks(form.password)};
  print_row(screen, listed + 1, typed);
  screen.print_line();
  screen.print_line("Press <ANY-KEY> to Continue or (D)elete one entry.");
  return listed;
}

bool is_letter_key(const KeyString& key, char upper) {
  return key.size() == 1 && (key[0] == upper || key[0] == upper - 'A' + 'a');
}

// The digit keys give their value; 0 stands for line 10 when there is one.
int line_of_key(const KeyString& key, int listed) {
  if (key.size() != 1) return 0;
  if (key[0] >= '1' && key[0] <= '9') return key[0] - '0';
  if (key[0] == '0' && listed == ApplicationTable::kCapacity) return ApplicationTable::kCapacity;
  return 0;
}

// 0 when the user backs out with Esc.
int choose_line(DialogContext& dialog, int listed) {
  dialog.screen.print_line();
  dialog.screen.print_line("  Enter the line number of the entry you want to delete: ");
  for (;;) {
    const KeyString key = dialog.keyboard.read_key();
    if (key == KeyString(1, kEsc)) return 0;
    const int line = line_of_key(key, listed);
    if (line >= 1 && line <= listed) return line;
  }
}

bool confirm_deletion(DialogContext& dialog, int line) {
  dialog.screen.print_line();
  dialog.screen.print("  Delete line number:");
  dialog.screen.print_number(line);
  dialog.screen.print_line("  (Y/N) ?");
  for (;;) {
    const KeyString key = dialog.keyboard.read_key();
    if (is_letter_key(key, 'Y')) return true;
    if (is_letter_key(key, 'N')) return false;
  }
}

void write_entry(StoreChannel& store, const ApplicationEntry& entry) {
  store.store_write_line({entry.drive, entry.directory, entry.run_spec, entry.file_spec, entry.title, entry.password});
}

void rewrite_without(StoreChannel& store, const ApplicationTable& table, const Bytes& master_password, int line,
                     int listed) {
  store.store_open(StoreChannel::Mode::output, master_password);
  store.store_write_line({master_password});
  // Entries the list could not show are kept as well.
  const int last = std::max(listed, table.count());
  for (int k = 1; k <= last; ++k) {
    if (k != line) write_entry(store, table.entry(k));
  }
  for (const ApplicationEntry& entry : table.beyond) write_entry(store, entry);
  store.store_close();
}

// A missing file is no reason to keep its entry; any other failure is, since
// the file would stay scrambled with a password that nobody keeps.
bool file_is_missing(FileServices& files) {
  const auto number = files.errors().error_number();
  return number == 53 || number == 76;
}

// The file is handed back plain before the store stops naming it, and the
// store is rewritten only when that worked: no scrambled file is ever left
// without the entry that holds its password.
void delete_entry(EntryListContext& context, ApplicationTable& table, Bytes& master_password, int line, int listed) {
  TextScreen& screen = context.dialog.screen;
  print_bar(screen);
  screen.locate(TextScreen::kRows, 30);
  screen.print("Working.    Please Wait !!");

  const ApplicationEntry doomed = table.entry(line);
  RecoveryJournal& journal = context.journal;
  const PassOutcome outcome =
      journal.journaled_scramble(context.files, doomed.path(), doomed.password, TargetForm::plain);
  if (outcome != PassOutcome::done && !(outcome == PassOutcome::untouched && file_is_missing(context.files))) {
    (void)journal.settle(context.files, table);
    print_bar(screen);
    screen.locate(TextScreen::kRows, 2);
    screen.print("This entry's file could not be unscrambled, so the entry is kept.  <enter>");
    (void)context.dialog.keyboard.read_key();
    return;
  }
  StoreChannel& store = context.store;
  try {
    rewrite_without(store, table, master_password, line, listed);
  } catch (const StoreFailure&) {
    // The old store still names the file, so settling scrambles it again.
    (void)journal.settle(context.files, table);
    throw;
  }

  table.clear();
  store.store_open(StoreChannel::Mode::input, master_password);
  master_password = store.store_read_value();
  load_entries(store, table);
  store.store_close();
  (void)journal.settle(context.files, table);
}

}  // namespace

void EntryList(EntryListContext& context, ApplicationTable& table, const ApplicationEntry& form,
               Bytes& master_password) {
  DialogContext& dialog = context.dialog;
  std::vector<ScreenCell> saved(kScreenSaveWords);
  dialog.video.save_rect(1, 1, TextScreen::kRows, TextScreen::kColumns, saved);

  for (;;) {
    const int listed = draw_list(dialog.screen, table, form);
    if (!is_letter_key(dialog.keyboard.read_key(), 'D')) break;
    const int line = choose_line(dialog, listed);
    if (line == 0 || !confirm_deletion(dialog, line)) continue;
    delete_entry(context, table, master_password, line, listed);
  }

  dialog.screen.set_colours(0, 7);
  dialog.video.restore_rect(1, 1, TextScreen::kRows, TextScreen::kColumns, saved);
}

}  // namespace korvanix
