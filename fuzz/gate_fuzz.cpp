// The first byte gives the password's length, the bytes after it the
// password, the rest is the store file. Both gates run on it; neither may
// crash, and neither may change the store, whether it lets the user in
// (who then leaves at once) or refuses.
#include <cstdint>
#include <cstdlib>
#include <string>

#include "driver/program.h"
#include "fuzz_directory.h"
#include "platform/memory/memory_machine.h"
#include "store/store_channel.h"

using namespace korvanix;

namespace {

void run_gate(const std::string& dir, const std::string& password, const std::string& tail) {
  MemoryMachine machine(dir);
  for (const char c : password) machine.script.key(KeyString(1, c));
  machine.script.key("\r");
  machine.script.key("\x1b");
  try {
    (void)run_program(machine.machine(), tail);
  } catch (const StoreFailure&) {
  } catch (const ScriptExhausted&) {
  }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  if (size == 0) return 0;
  const std::size_t length = std::min<std::size_t>(data[0] % 11, size - 1);
  const std::string password(reinterpret_cast<const char*>(data + 1), length);
  const std::string store(reinterpret_cast<const char*>(data + 1 + length), size - 1 - length);

  const std::string& dir = fuzz::scratch_directory();
  const std::string path = dir + "/" + kStoreFileName;
  for (const char* tail : {"", "/S"}) {
    fuzz::write_file(path, store);
    run_gate(dir, password, tail);
    if (fuzz::read_file(path) != store) std::abort();
  }
  return 0;
}
