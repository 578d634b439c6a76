// scramble_file FILE SIZE_MIB PASSWORD: one FileScrambler pass over FILE
// (made SIZE_MIB mebibytes long first when it is not), then a plain copy pass
// over the same file with the same transfers and the same fsync, so that
// their ratio is the cost of the transform itself.
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <string>

#include "platform/drive_map.h"
#include "platform/host_files.h"
#include "store/file_error_state.h"
#include "store/file_services.h"
#include "store/scrambler.h"

namespace {

using korvanix::HostFiles;
using Clock = std::chrono::steady_clock;

[[noreturn]] void fail(const std::string& what) {
  std::fprintf(stderr, "scramble_file: %s\n", what.c_str());
  std::exit(1);
}

void ensure_size(HostFiles& host, const std::string& path, std::int64_t size) {
  korvanix::HostStat st;
  if (host.stat(path, st) == 0 && st.kind == korvanix::HostStat::Kind::regular && st.size == size) return;
  const auto fd = host.open(path, HostFiles::write_only | HostFiles::create | HostFiles::truncate, 0644);
  if (fd < 0) fail("cannot create " + path);
  std::string chunk(std::size_t{1} << 20, '\0');
  for (std::size_t i = 0; i < chunk.size(); ++i) chunk[i] = static_cast<char>(i * 2654435761U >> 24);
  for (std::int64_t at = 0; at < size; at += static_cast<std::int64_t>(chunk.size())) {
    const auto n = static_cast<std::size_t>(std::min<std::int64_t>(size - at, static_cast<std::int64_t>(chunk.size())));
    if (host.pwrite(static_cast<int>(fd), chunk.data(), n, at) != static_cast<std::int64_t>(n)) fail("cannot write");
  }
  (void)host.fsync(static_cast<int>(fd));
  (void)host.close(static_cast<int>(fd));
}

// The same reads, writes and fsync as a scrambler pass, without the XOR.
void copy_pass(HostFiles& host, const std::string& path, std::int64_t size, std::int64_t transfer) {
  const auto fd = host.open(path, HostFiles::read_write, 0);
  if (fd < 0) fail("cannot open " + path);
  std::string buffer(static_cast<std::size_t>(transfer), '\0');
  for (std::int64_t at = 0; at < size; at += transfer) {
    const auto n = static_cast<std::size_t>(std::min(transfer, size - at));
    if (host.pread(static_cast<int>(fd), buffer.data(), n, at) != static_cast<std::int64_t>(n)) fail("read");
    if (host.pwrite(static_cast<int>(fd), buffer.data(), n, at) != static_cast<std::int64_t>(n)) fail("write");
  }
  if (host.fsync(static_cast<int>(fd)) < 0) fail("fsync");
  (void)host.close(static_cast<int>(fd));
}

double seconds_of(const auto& action) {
  const auto start = Clock::now();
  action();
  return std::chrono::duration<double>(Clock::now() - start).count();
}

}  // namespace

int main(int argc, char** argv) {
  if (argc != 4) fail("usage: scramble_file FILE SIZE_MIB PASSWORD");
  std::string path = argv[1];
  if (path.empty() || path.front() != '/') {
    char cwd[4096];
    if (::getcwd(cwd, sizeof cwd) == nullptr) fail("getcwd");
    path = std::string(cwd) + "/" + path;
  }
  const std::int64_t size = std::atoll(argv[2]) << 20;
  const korvanix::Bytes password = argv[3];
  if (size <= 0 || password.empty()) fail("SIZE_MIB and PASSWORD must not be empty");

  korvanix::PosixHostFiles host;
  ensure_size(host, path, size);
  // Drive C: is the host's root, so the DOS name is the path with backslashes.
  const korvanix::DriveMap drives(host, "", "/");
  korvanix::FileErrorState errors;
  korvanix::FileServices files(host, drives, errors);
  std::string dos_name = "C:" + path;
  std::replace(dos_name.begin(), dos_name.end(), '/', '\\');
  if (dos_name.size() > 64) fail("the path must be at most 62 bytes long");

  const std::int64_t transfer = korvanix::scrambler_transfer_length(size, password.size());
  copy_pass(host, path, size, transfer);  // brings the file into the page cache
  const double scramble = seconds_of([&] { korvanix::FileScrambler(files, dos_name, password); });
  if (errors.file_error_flag() != 0) fail("the scrambler failed with error " + std::to_string(errors.error_number()));
  const double copy = seconds_of([&] { copy_pass(host, path, size, transfer); });
  korvanix::FileScrambler(files, dos_name, password);  // back as it was

  const double mib = static_cast<double>(size) / (1 << 20);
  std::printf("file %s, %.0f MiB, transfers of %lld bytes\n", path.c_str(), mib, static_cast<long long>(transfer));
  std::printf("scrambler pass: %.3f s (%.0f MiB/s)\n", scramble, mib / scramble);
  std::printf("copy pass:      %.3f s (%.0f MiB/s)\n", copy, mib / copy);
  std::printf("ratio scrambler/copy: %.3f\n", scramble / copy);
  return 0;
}
