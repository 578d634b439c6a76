// scramble_file FILE SIZE_MIB PASSWORD: one FileScrambler pass over FILE
// (made SIZE_MIB mebibytes long first when it is not), then a plain copy pass
// over the same file with the same transfers and the same fsync, so that
// their ratio is the cost of the transform itself. Then the journaled passes
// that launches, saves and deletions make (to scrambled and back to plain),
// each against the same copy pass: the transform plus the recovery record.
// The record lies in a fresh directory beside FILE, removed at the end.
// Beside each pass's time stands the processor time it took; the rest is
// spent waiting for the disk.
#include <sys/resource.h>
#include <unistd.h>

#include <algorithm>
#include <array>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

#include "platform/drive_map.h"
#include "platform/host_files.h"
#include "store/file_error_state.h"
#include "store/file_services.h"
#include "store/recovery_journal.h"
#include "store/scrambler.h"
#include "store/transfer_buffer.h"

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
constexpr int kRounds = 3;

double median(std::vector<double> values) {
  std::sort(values.begin(), values.end());
  return values[values.size() / 2];
}

void copy_pass(HostFiles& host, const std::string& path, std::int64_t size, std::int64_t transfer) {
  const auto fd = host.open(path, HostFiles::read_write, 0);
  if (fd < 0) fail("cannot open " + path);
  // On a page, as dd's buffer is.
  korvanix::TransferBuffer buffer;
  buffer.resize(static_cast<std::size_t>(transfer));
  for (std::int64_t at = 0; at < size; at += transfer) {
    const auto n = static_cast<std::size_t>(std::min(transfer, size - at));
    if (host.pread(static_cast<int>(fd), buffer.chars().data(), n, at) != static_cast<std::int64_t>(n)) fail("read");
    if (host.pwrite(static_cast<int>(fd), buffer.chars().data(), n, at) != static_cast<std::int64_t>(n)) fail("write");
  }
  if (host.fsync(static_cast<int>(fd)) < 0) fail("fsync");
  (void)host.close(static_cast<int>(fd));
}

std::string dos_name_of(const std::string& host_path) {
  // Drive C: is the host's root, so the DOS name is the path with backslashes.
  std::string name = "C:" + host_path;
  std::replace(name.begin(), name.end(), '/', '\\');
  if (name.size() > 64) fail("the paths must be at most 62 bytes long");
  return name;
}

// The store's table naming the file, for the record to settle against.
korvanix::ApplicationTable table_naming(const std::string& dos_name, const korvanix::Bytes& password) {
  const auto slash = dos_name.rfind('\\');
  korvanix::ApplicationTable table;
  table.set_entry(
      1, {"C:", slash > 3 ? dos_name.substr(3, slash - 3) : "", "RUN", dos_name.substr(slash + 1), "Bench", password});
  table.next_slot = 2;
  return table;
}

// A pass's wall time and the processor time it took (user and system), so
// that what it spends working can be told from what it spends waiting for
// the disk.
struct Took {
  double wall = 0;
  double processor = 0;
};

double processor_seconds() {
  rusage usage{};
  ::getrusage(RUSAGE_SELF, &usage);
  const auto seconds = [](const timeval& t) {
    return static_cast<double>(t.tv_sec) + static_cast<double>(t.tv_usec) / 1e6;
  };
  return seconds(usage.ru_utime) + seconds(usage.ru_stime);
}

Took time_of(const auto& action) {
  const auto start = Clock::now();
  const double processor = processor_seconds();
  action();
  return {std::chrono::duration<double>(Clock::now() - start).count(), processor_seconds() - processor};
}

// The medians of the wall and of the processor times, each on its own.
Took median(const std::vector<Took>& runs) {
  std::vector<double> wall, processor;
  for (const Took& took : runs) {
    wall.push_back(took.wall);
    processor.push_back(took.processor);
  }
  return {median(wall), median(processor)};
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
  std::string record_dir = path.substr(0, path.rfind('/') + 1) + "korvanix-bench-XXXXXX";
  if (::mkdtemp(record_dir.data()) == nullptr) fail("cannot make a directory beside " + path);
  const korvanix::DriveMap drives(host, "", record_dir);
  korvanix::FileErrorState errors;
  korvanix::FileServices files(host, drives, errors);
  const std::string dos_name = dos_name_of(path);

  const std::int64_t transfer = korvanix::scrambler_transfer_length(size, password.size());
  korvanix::RecoveryJournal journal(host, drives);
  const std::array<korvanix::ApplicationTable, 2> tables{table_naming(dos_name, password), {}};
  // A save's pass, then a deletion's; each settled as the store would.
  const auto journaled_pass = [&](std::size_t i) {
    const auto to = i == 0 ? korvanix::TargetForm::scrambled : korvanix::TargetForm::plain;
    const Took took = time_of([&] {
      if (journal.journaled_scramble(files, dos_name, password, to) != korvanix::PassOutcome::done) {
        fail("the journaled pass failed with error " + std::to_string(errors.error_number()));
      }
    });
    if (journal.settle(files, tables[i]).status != korvanix::RecoveryReport::Status::nothing_to_do) fail("settle");
    return took;
  };

  // The file in the page cache, and the record made as a user's program
  // finds it once any file has been toggled.
  copy_pass(host, path, size, transfer);
  journaled_pass(0);
  journaled_pass(1);

  // The disk's flushes vary from one moment to the next: the passes take
  // turns, and each figure is the median of its rounds.
  std::vector<Took> scramble, copy, to_scrambled, to_plain;
  for (int round = 0; round < kRounds; ++round) {
    scramble.push_back(time_of([&] { korvanix::FileScrambler(files, dos_name, password); }));
    if (errors.file_error_flag() != 0) fail("the scrambler failed with error " + std::to_string(errors.error_number()));
    copy.push_back(time_of([&] { copy_pass(host, path, size, transfer); }));
    korvanix::FileScrambler(files, dos_name, password);  // back as it was
    to_scrambled.push_back(journaled_pass(0));
    to_plain.push_back(journaled_pass(1));
  }
  (void)::unlink(journal.path().c_str());
  (void)::rmdir(record_dir.c_str());

  const double mib = static_cast<double>(size) / (1 << 20);
  const Took s_scramble = median(scramble);
  const Took s_copy = median(copy);
  const Took s_scrambled = median(to_scrambled);
  const Took s_plain = median(to_plain);
  std::printf("file %s, %.0f MiB, transfers of %lld bytes, medians of %d rounds\n", path.c_str(), mib,
              static_cast<long long>(transfer), kRounds);
  const auto report = [mib](const char* what, const Took& took) {
    std::printf("%-28s %.3f s (%.0f MiB/s), %.3f s of it on the processor\n", what, took.wall, mib / took.wall,
                took.processor);
  };
  report("scrambler pass:", s_scramble);
  report("copy pass:", s_copy);
  report("journaled pass to scrambled:", s_scrambled);
  report("journaled pass to plain:", s_plain);
  std::printf("ratio scrambler/copy: %.3f\n", s_scramble.wall / s_copy.wall);
  // The slower direction, since a launch makes both.
  std::printf("journaled ratio journaled/copy: %.3f\n", std::max(s_scrambled.wall, s_plain.wall) / s_copy.wall);
  return 0;
}
