#include "driver/gates.h"

#include "store/store_channel.h"

namespace korvanix {

namespace {

// file_exists answers 0 for a failed search as well; only "not found" means
// the store is truly absent, and anything else must not pass for first use.
void fail_unless_absent(ProgramContext& program) {
  if (program.files.file_error_flag() != 0) throw StoreFailure("Path/File access error");
}

}  // namespace

void PasswordPrompt(ProgramContext& program) {
  TextScreen& screen = program.screen();
  screen.locate(21, 17);
  screen.set_colours(7, 0);
  screen.print_line("Enter Password (ten characters or less):..........");
  Bytes& typed = program.state.typed_password;
  typed.clear();
  for (int key_count = 1; key_count <= 10; ++key_count) {
    KeyString key;
    while ((key = program.keyboard().poll_key()).empty()) program.keyboard().wait_for_input();
    if (key == "\r") return;
    typed += key;
    screen.locate(21, 56 + key_count);
    screen.print_line("*");
  }
}

void RefusalEnding(ProgramContext& program, bool too_many) {
  program.store.store_close();
  TextScreen& screen = program.screen();
  screen.clear();
  if (too_many) {
    screen.print_line("  Only 10 applications may be run through this menu.");
    screen.print_line();
  } else {
    screen.print_line("Denied access !!");
  }
  // The store was only ever unscrambled in memory, so the file on disk is
  // already exactly as it was found.
  end_program();
}

void MenuGate(ProgramContext& program) {
  TextScreen& screen = program.screen();
  if (program.files.file_exists(kStoreFileName) == 0) {
    fail_unless_absent(program);
    screen.clear();
    screen.print_line();
    screen.print_line("  You realiy should read the documentation on this application before");
    screen.print_line("  attempting to operate it.");
    end_program();
  }
  program.store.store_open(StoreChannel::Mode::input, program.state.typed_password);
  program.state.master_password = program.store.store_read_value();
  if (program.state.typed_password != program.state.master_password) RefusalEnding(program, false);
}

namespace {

// A password holding a byte that the store's layout cannot carry back (a
// function key's zero byte, Ctrl+Z, a double quote) could never match again.
[[noreturn]] void refuse_uncarryable_password(ProgramContext& program) {
  TextScreen& screen = program.screen();
  screen.set_colours(7, 0);
  screen.clear();
  screen.print_line("This password cannot be kept: it holds a function or cursor key, Ctrl+Z or \".");
  screen.print_line("No store was created. Start again with letters, digits and signs only.");
  end_program();
}

}  // namespace

void SetupGate(ProgramContext& program) {
  ProgramState& state = program.state;
  if (program.files.file_exists(kStoreFileName) != 0) {
    program.store.store_open(StoreChannel::Mode::input, state.typed_password);
    state.master_password = program.store.store_read_value();
    if (state.typed_password != state.master_password) RefusalEnding(program, false);
    load_entries(program.store, state.table);
    program.store.store_close();
    return;
  }
  fail_unless_absent(program);
  if (!StoreChannel::can_carry(state.typed_password)) refuse_uncarryable_password(program);
  program.store.store_open(StoreChannel::Mode::output, state.typed_password);
  program.store.store_write_line({state.typed_password});
  program.store.store_close();
  state.master_password = state.typed_password;
  state.table.next_slot = 1;
}

}  // namespace korvanix
