/*
 * Toggles a file between its plain and scrambled forms so that a pass cut short can be completed
 * or turned back later. A header describing the pass reaches the disk first; then, window by
 * window, the digests of the scrambled form are written and flushed before the window itself is
 * overwritten. Comparing a sector with its digest later tells which form it is in. Passes, their
 * rollback and recovery share one window routine and differ in the target form and in whether
 * records are looked up. All of them work on the locked descriptor and the header that acquire
 * sets up and release drops.
 */
#include "store/recovery_journal.h"

#include <algorithm>
#include <cerrno>
#include <optional>
#include <span>

#include "platform/dos_errors.h"
#include "store/scrambler.h"
#include "store/sector_digest.h"

namespace korvanix {
namespace {

// Windows grow with the file so that a pass makes at most this many record
// flushes, up to kMaxWindowGrowth times the base length (which bounds the
// memory a pass holds).
constexpr std::int64_t kMaxWindowsPerPass = 128;
constexpr std::int64_t kMaxWindowGrowth = 64;
// Reads come in pieces of this size, a whole number of sectors, each
// transformed and digested at once while it is still in the cache.
constexpr std::size_t kPieceLength = std::size_t{256} * 1024;
// Within a piece, the digests and the transform meet each byte while it is
// in the first-level cache.
constexpr std::size_t kDigestChunk = std::size_t{16} * 1024;
// Digests are taken chunk by chunk, so a chunk that ended inside a sector would give digests that
// match no sector of the file.
static_assert(kSectorLength == kDigestSectorLength && kDigestChunk % kDigestSectorLength == 0);

TargetForm other(TargetForm form) { return form == TargetForm::plain ? TargetForm::scrambled : TargetForm::plain; }

std::span<std::uint8_t> span_of(Bytes& bytes, std::size_t at, std::size_t count) {
  return {reinterpret_cast<std::uint8_t*>(bytes.data()) + at, count};
}

std::span<const std::uint8_t> span_of(const Bytes& bytes) {
  return {reinterpret_cast<const std::uint8_t*>(bytes.data()), bytes.size()};
}

// Rounds up, as a file may end inside a sector: 1000 bytes count as 2 sectors, 0 bytes as none.
std::size_t sectors_in(std::int64_t length) {
  return static_cast<std::size_t>((length + kSectorLength - 1) / kSectorLength);
}

// The last sector may be short. The sector must begin inside the bytes, since the subtraction is
// unsigned and would wrap.
std::span<std::uint8_t> sector_of(std::span<std::uint8_t> bytes, std::size_t sector) {
  const std::size_t at = sector * static_cast<std::size_t>(kSectorLength);
  return bytes.subspan(at, std::min(static_cast<std::size_t>(kSectorLength), bytes.size() - at));
}

// Fills as much of the buffer as the file holds; the count read, or minus errno.
std::int64_t read_at(HostFiles& host, int fd, Bytes& buffer, std::int64_t offset) {
  std::size_t done = 0;
  while (done < buffer.size()) {
    const auto rc =
        host.pread(fd, buffer.data() + done, buffer.size() - done, offset + static_cast<std::int64_t>(done));
    if (rc == -EINTR) continue;
    if (rc < 0) return rc;
    // The end of the file is not an error here; callers see it from the count and shorten their
    // buffer or compare the length.
    if (rc == 0) break;
    done += static_cast<std::size_t>(rc);
  }
  return static_cast<std::int64_t>(done);
}

std::int64_t write_at(HostFiles& host, int fd, const Bytes& buffer, std::int64_t offset) {
  std::size_t done = 0;
  while (done < buffer.size()) {
    const auto rc =
        host.pwrite(fd, buffer.data() + done, buffer.size() - done, offset + static_cast<std::int64_t>(done));
    if (rc == -EINTR) continue;
    // A write that takes nothing is turned into an error, as the loop would otherwise go round for
    // ever.
    if (rc <= 0) return rc < 0 ? rc : -EIO;
    done += static_cast<std::size_t>(rc);
  }
  return 0;
}

// The record's own failures go where the pass's would, as the file services record them.
std::int16_t error_number_for_host(std::int64_t rc) {
  const DosError error = dos_error_for_errno(static_cast<int>(-rc));
  if (error.critical_error_number != 0) return static_cast<std::int16_t>(error.critical_error_number);
  return FileErrorState::error_number_for(error.reason);
}

// The transform of a piece of a window in place, with the digests of its
// scrambled form taken from the same bytes (before the transform when they
// arrive scrambled, after it when they leave scrambled), appended to digests.
void transform_and_digest(std::span<std::uint8_t> data, std::int64_t offset, const RegionScrambler& scrambler,
                          bool arrives_scrambled, std::vector<std::uint64_t>& digests) {
  // Relies on data beginning at a sector boundary of the file. Windows and pieces are whole
  // numbers of sectors, so only the last chunk of a file can end in a short one.
  for (std::size_t at = 0; at < data.size(); at += kDigestChunk) {
    const auto chunk = data.subspan(at, std::min(kDigestChunk, data.size() - at));
    if (arrives_scrambled) append_sector_digests(chunk, digests);
    // The scrambler gets the position in the file, not in the chunk, so the split into chunks does
    // not change the result.
    scrambler.apply(chunk, offset + static_cast<std::int64_t>(at));
    if (!arrives_scrambled) append_sector_digests(chunk, digests);
  }
}

}  // namespace

// Only works out where the record lies; nothing is opened or locked before acquire.
RecoveryJournal::RecoveryJournal(HostFiles& host, const DriveMap& drives, std::int64_t window_length)
    : host_(host), path_(drives.resolve(kJournalFileName).host_path), base_window_(window_length) {}

RecoveryJournal::~RecoveryJournal() { release(); }

// Opens and locks the record, then picks the header in force. When the record is already held it
// returns at once and keeps the header and the pass flags, which lets recovery call start_pass
// again under the same lock.
RecoveryJournal::Acquired RecoveryJournal::acquire(bool create) {
  if (fd_ >= 0) return Acquired::yes;
  if (path_.empty()) return Acquired::failed;
  unsigned flags = HostFiles::read_write | HostFiles::inheritable;
  if (create) flags |= HostFiles::create;
  const auto rc = host_.open(path_, flags, 0600);
  if (rc < 0) return rc == -ENOENT ? Acquired::missing : Acquired::failed;
  const int fd = static_cast<int>(rc);
  // The lock comes before the read, so that the slots are not read while another holder of the
  // lock is rewriting them.
  if (const auto lock = host_.try_lock(fd); lock < 0) {
    (void)host_.close(fd);
    return lock == -EWOULDBLOCK ? Acquired::in_use : Acquired::failed;
  }
  Bytes slots(static_cast<std::size_t>(kWindowRecordsStart), '\0');
  const auto got = read_at(host_, fd, slots, 0);
  if (got < 0) {
    (void)host_.close(fd);
    return Acquired::failed;
  }
  fd_ = fd;
  slots.resize(static_cast<std::size_t>(got));
  SlotContent content[2];
  JournalHeader headers[2];
  for (int i = 0; i < 2; ++i) {
    // Clamped for a file that ends early: with 5000 bytes read, slot 1 gets position 5000 and
    // count 0, and decodes as blank.
    const std::size_t at = std::min(slots.size(), static_cast<std::size_t>(i * kHeaderSlotLength));
    const std::size_t count = std::min(slots.size() - at, static_cast<std::size_t>(kHeaderSlotLength));
    content[i] = decode_header(span_of(slots, at, count), headers[i]);
  }
  header_ = {};
  slot_ = -1;
  for (int i = 0; i < 2; ++i) {
    // Header writes alternate between the slots, so the other valid one is merely older. With
    // sequences 7 and 8, the slot with 8 wins.
    if (content[i] == SlotContent::valid && (slot_ < 0 || headers[i].sequence > header_.sequence)) {
      header_ = headers[i];
      slot_ = i;
    }
  }
  // A torn first header beside a blank slot only ever preceded a pass that
  // had not touched its file; writing over the torn one keeps it that way.
  damaged_ = content[0] == SlotContent::damaged && content[1] == SlotContent::damaged;
  // The next header goes to the slot not in force, so a torn write leaves the current header
  // readable. With none in force it goes to slot 0, unless slot 1 alone is damaged.
  write_slot_ = slot_ >= 0 ? 1 - slot_ : (content[1] == SlotContent::damaged && !damaged_ ? 1 : 0);
  return Acquired::yes;
}

// Closes the descriptor and forgets the header and the pass flags together, since they mean
// nothing once another process can change the record. write_slot_ can stay, as acquire sets it
// anew.
void RecoveryJournal::release() {
  if (fd_ >= 0) (void)host_.close(fd_);
  fd_ = -1;
  header_ = {};
  slot_ = -1;
  damaged_ = false;
  pass_done_ = false;
  pass_begun_ = false;
}

std::uint64_t RecoveryJournal::next_sequence() const { return (slot_ >= 0 ? header_.sequence : 0) + 1; }

// Memory follows the disk: header_ and the slot numbers change only after the flush has succeeded.
// After a failure the old header stays in force here and a retry writes to the same slot.
std::int64_t RecoveryJournal::write_header(const JournalHeader& header) {
  const Bytes encoded = encode_header(header);
  if (encoded.empty()) return -ENAMETOOLONG;
  if (const auto rc = write_at(host_, fd_, encoded, write_slot_ * kHeaderSlotLength); rc < 0) return rc;
  if (const auto rc = host_.fsync(fd_); rc < 0) return rc;
  header_ = header;
  slot_ = write_slot_;
  write_slot_ = 1 - slot_;
  damaged_ = false;
  return 0;
}

// Keeps the generation and raises only the sequence, so the window records of the pass still
// belong to the header.
bool RecoveryJournal::mark_state(JournalState state) {
  JournalHeader header = header_;
  header.state = state;
  header.sequence = next_sequence();
  return write_header(header) == 0;
}

// Rounds a 128th of the file up to whole sectors and keeps it between the base and 64 times the
// base. With a base of 65536, a file of 150000 bytes gives 1536 and so gets 65536, while one of 64
// MiB gets 524288.
std::int64_t RecoveryJournal::window_for(std::int64_t file_length) const {
  const std::int64_t spread = (file_length / kMaxWindowsPerPass + kSectorLength - 1) / kSectorLength * kSectorLength;
  return std::clamp(spread, base_window_, kMaxWindowGrowth * base_window_);
}

// The last window takes what is left: for 150000 bytes in windows of 65536, window 2 begins at
// 131072 and has 18928 bytes. The index must be below window_count.
RecoveryJournal::Window RecoveryJournal::window_at(std::int64_t index) const {
  const std::int64_t offset = index * header_.window;
  return {index, offset, std::min(header_.window, header_.length - offset)};
}

// Looks for the table entry that names the target, those kept beyond the table's slots included.
// The host path is compared first, then device and inode, so that another name for the same file
// is found as well.
std::optional<ApplicationEntry> RecoveryJournal::entry_for_target(FileServices& files, const ApplicationTable& table) {
  std::vector<ApplicationEntry> entries;
  for (int k = 1; k <= table.count(); ++k) entries.push_back(table.entry(k));
  entries.insert(entries.end(), table.beyond.begin(), table.beyond.end());
  HostStat target;
  const bool target_known = host_.stat(header_.path, target) == 0;
  for (const ApplicationEntry& entry : entries) {
    const auto resolved = files.drives().resolve(entry.path());
    if (resolved.reason != 0) continue;
    if (resolved.host_path == header_.path) return entry;
    HostStat named;
    if (target_known && host_.stat(resolved.host_path, named) == 0 && named.device == target.device &&
        named.inode == target.inode) {
      return entry;
    }
  }
  return std::nullopt;
}

PassOutcome RecoveryJournal::journaled_scramble(FileServices& files, const Bytes& dos_file_name, const Bytes& password,
                                                TargetForm to) {
  return start_pass(files, dos_file_name, password, to, true);
}

// Writes the header but toggles nothing. A later journaled_scramble for the same file and
// direction then carries on under this header instead of being refused.
PassOutcome RecoveryJournal::begin_pass(FileServices& files, const Bytes& dos_file_name, const Bytes& password,
                                        TargetForm to) {
  return start_pass(files, dos_file_name, password, to, false);
}

// Shared by both entry points; run tells whether the windows are toggled now. A pass may start
// when the record is free, when it continues one from begin_pass, or when it scrambles again the
// file that was made plain for a launch. Anything else is refused, as a new header would replace
// the one that unfinished work depends on.
PassOutcome RecoveryJournal::start_pass(FileServices& files, const Bytes& name, const Bytes& password, TargetForm to,
                                        bool run) {
  const Bytes key = working_key(password);
  files.errors().clear();
  if (acquire(true) != Acquired::yes) {
    files.errors().record(5);  // access denied: another process holds the record
    return PassOutcome::refused;
  }
  const std::string target = files.drives().resolve(name).host_path;
  const bool same_target = slot_ >= 0 && header_.path == target;
  const bool free = slot_ < 0 || header_.state == JournalState::idle;
  const bool continuing =
      same_target && pass_begun_ && header_.state == JournalState::pass_active && header_.direction == to;
  // Plain throughout: either the application was marked as running, or this object completed the
  // pass to plain and the mark has not been made.
  const bool plain_for_launch =
      header_.state == JournalState::application_running ||
      (header_.state == JournalState::pass_active && pass_done_ && header_.direction == TargetForm::plain);
  const bool returning = same_target && plain_for_launch && to == TargetForm::scrambled;
  if (!free && !continuing && !returning) {
    files.errors().record(5);
    return PassOutcome::refused;
  }
  FileHandle handle = -1;
  files.open_file(name, handle);
  if (files.file_error_flag() != 0) {
    // When the record was not free it describes a file that still needs care, so the lock and the
    // header are kept.
    if (free) release();
    return PassOutcome::untouched;
  }
  const std::int64_t length = key.empty() ? 0 : files.file_length(handle);
  if (key.empty() || length < 0) {
    // Taken before the close, which may set the error state anew, and put back afterwards.
    const std::int16_t failure = files.errors().error_number();
    files.close_file(handle);
    if (free) release();
    if (failure != 0) files.errors().record_error_number(failure);
    return key.empty() ? PassOutcome::untouched : PassOutcome::failed;
  }
  if (continuing) {
    // The header from begin_pass fixed the windows and the block length. If the file or the key no
    // longer agrees with them, the pass cannot go on under it.
    if (length != header_.length || scrambler_block_length(length, key.size()) != header_.block) {
      files.close_file(handle);
      files.errors().record(5);
      return PassOutcome::failed;
    }
  } else {
    JournalHeader header;
    header.state = JournalState::pass_active;
    header.sequence = next_sequence();
    // A new generation for each pass makes window records left by earlier ones count as absent, so
    // they need not be erased.
    header.generation = header.sequence;
    header.length = length;
    header.block = scrambler_block_length(length, key.size());
    header.window = window_for(length);
    header.direction = to;
    header.path = target;
    // On disk before the first window is touched; otherwise an interrupted pass would leave no
    // trace of which file it was changing.
    if (const auto rc = write_header(header); rc < 0) {
      files.close_file(handle);
      if (free) release();
      files.errors().record_error_number(error_number_for_host(rc));
      return PassOutcome::failed;
    }
  }
  pass_done_ = false;
  pass_begun_ = !run;
  PassOutcome outcome = PassOutcome::done;
  std::int16_t failure = 0;
  if (run) {
    outcome = run_pass(files, handle, key);
    failure = files.errors().error_number();
  }
  files.close_file(handle);
  // The caller may ask what went wrong: the pass's failure, not the close's success.
  if (failure != 0 && files.file_error_flag() == 0) files.errors().record_error_number(failure);
  return outcome;
}

// Runs the windows in the header's direction and, on failure, tries to take them back. Records are
// not looked up on the way out, since this generation has none yet.
PassOutcome RecoveryJournal::run_pass(FileServices& files, FileHandle handle, const Bytes& key) {
  const Progress progress = bring_to(files, handle, key, header_.direction, header_.window_count(), true);
  // The rollback stops after the failed window but includes it, as its write may have got part of
  // the way: a failure in window 4 takes back windows 0 to 4.
  if (progress.error_number != 0) {
    // A file half toggled is for recovery to sort out, sector by sector; the
    // windows already written go back at once, as far as they can.
    (void)bring_to(files, handle, key, other(header_.direction), progress.failed_window + 1, false);
    files.flush_file(handle);
    // The rollback and the flush may have changed the error state, so the first failure is
    // recorded again for the caller.
    files.errors().record_error_number(progress.error_number);
    return PassOutcome::failed;
  }
  files.flush_file(handle);
  if (files.file_error_flag() != 0) return PassOutcome::failed;
  // Set only after a flush without error, because settle takes it as proof that the whole file is
  // in its new form.
  pass_done_ = true;
  return PassOutcome::done;
}

// Goes through the windows in order and stops at the first that fails, leaving its index for the
// rollback. The buffers are shared by the windows, so they are not allocated again for each.
RecoveryJournal::Progress RecoveryJournal::bring_to(FileServices& files, FileHandle handle, const Bytes& key,
                                                    TargetForm target, std::int64_t window_end, bool records_absent) {
  Progress progress;
  Buffers buffers;
  const RegionScrambler scrambler(header_.length, key);
  for (std::int64_t i = 0; i < window_end; ++i) {
    if (!bring_window_to(files, handle, scrambler, target, window_at(i), records_absent, buffers, progress)) {
      progress.failed_window = i;
      break;
    }
  }
  return progress;
}

// An empty result has two meanings: with error_number set the read failed, otherwise there is no
// intact record of this pass. Callers must look at the number first, or a read error would pass
// for an untouched window.
std::optional<std::vector<std::uint64_t>> RecoveryJournal::read_window_record(const Window& window,
                                                                              std::int16_t& error_number) {
  const auto sectors = static_cast<std::int64_t>(sectors_in(window.length));
  // Sized by the sectors this window really has, while its place is worked out from the full
  // window. A last window of 18928 bytes has 37 sectors and a record of 40 + 296 = 336 bytes.
  Bytes record(static_cast<std::size_t>(window_record_length(sectors * kSectorLength)), '\0');
  const auto got = read_at(host_, fd_, record, window_record_offset(header_.window, window.index));
  if (got < 0) {
    error_number = error_number_for_host(got);
    return std::nullopt;
  }
  record.resize(static_cast<std::size_t>(got));
  return decode_window(span_of(record), header_.generation, window.index, sectors);
}

// Brings one window to the target form. Without a record the window is still in its starting form
// and is either left alone or toggled whole, record first. With a record each sector is judged by
// its digest and only those in the wrong form are turned, so running it again after an
// interruption does no harm.
bool RecoveryJournal::bring_window_to(FileServices& files, FileHandle handle, const RegionScrambler& scrambler,
                                      TargetForm target, const Window& window, bool record_absent, Buffers& buffers,
                                      Progress& progress) {
  std::optional<std::vector<std::uint64_t>> digests;
  if (!record_absent) {
    digests = read_window_record(window, progress.error_number);
    if (progress.error_number != 0) return false;
  }
  const TargetForm start = other(header_.direction);
  // A window without a record was never written: it is in the starting form.
  if (!digests && start == target) return true;

  // The whole window is held in memory, because none of it may be written back before the digests
  // of all its sectors are on disk.
  TransferBuffer& data = buffers.window;
  data.resize(static_cast<std::size_t>(window.length));
  std::vector<std::uint64_t>& fresh = buffers.digests;
  fresh.clear();
  for (std::size_t at = 0; at < data.size(); at += kPieceLength) {
    const std::size_t count = std::min(kPieceLength, data.size() - at);
    const auto piece_offset = window.offset + static_cast<std::int64_t>(at);
    files.seek_file(handle, piece_offset);
    files.read_into(handle, data.chars(at, count));
    if (files.file_error_flag() != 0) {
      progress.error_number = files.errors().error_number();
      return false;
    }
    if (!digests) {
      transform_and_digest(data.octets(at, count), piece_offset, scrambler, start == TargetForm::scrambled, fresh);
    }
  }
  if (!digests) {
    const Bytes record = encode_window(header_.generation, window.index, fresh);
    std::int64_t rc = write_at(host_, fd_, record, window_record_offset(header_.window, window.index));
    // This flush must come before the window is written. Were the file changed first, a crash
    // could leave sectors in mixed forms with no digests to tell them apart.
    if (rc == 0) rc = host_.fsync(fd_);
    if (rc < 0) {
      progress.error_number = error_number_for_host(rc);
      files.errors().record_error_number(progress.error_number);
      return false;
    }
    // The reads have moved the file position to the end of the window.
    files.seek_file(handle, window.offset);
    files.write_from(handle, data.chars());
    if (files.file_error_flag() != 0) {
      progress.error_number = files.errors().error_number();
      return false;
    }
    progress.toggled += static_cast<std::int64_t>(fresh.size());
    return true;
  }

  // The same transform leads from either form to the other, so one copy holds the opposite form of
  // each sector, whichever it is in now.
  std::vector<std::uint8_t> flipped(data.octets().begin(), data.octets().end());
  scrambler.apply(flipped, window.offset);
  std::optional<std::size_t> first_changed;
  std::size_t last_changed = 0;
  for (std::size_t s = 0; s < digests->size(); ++s) {
    const auto current = sector_of(data.octets(), s);
    const auto turned = sector_of(flipped, s);
    TargetForm form = TargetForm::scrambled;
    // The digests describe the scrambled form. If the sector matches as read it is scrambled; if
    // it matches after the transform it was plain.
    if (sector_digest(current) != (*digests)[s]) {
      if (sector_digest(turned) != (*digests)[s]) {
        // Neither form matches, so the sector is reported by its number in the file and left as it
        // is. For sector 5 of a window at 65536 that is 128 + 5 = 133.
        progress.unmatched.push_back(window.offset / kSectorLength + static_cast<std::int64_t>(s));
        continue;
      }
      form = TargetForm::plain;
    }
    if (form == target) continue;
    std::copy(turned.begin(), turned.end(), current.begin());
    if (!first_changed) first_changed = s;
    last_changed = s;
    ++progress.toggled;
  }
  if (!first_changed) return true;
  // Sectors in between are written back as they were read.
  const std::size_t from = *first_changed * static_cast<std::size_t>(kSectorLength);
  // One write covers the span from the first to the last changed sector. With sectors 2 and 5
  // changed it runs from byte 1024 to 3072, cut off at the window's end.
  const std::size_t to = std::min(data.size(), (last_changed + 1) * static_cast<std::size_t>(kSectorLength));
  files.seek_file(handle, window.offset + static_cast<std::int64_t>(from));
  files.write_from(handle, data.chars(from, to - from));
  if (files.file_error_flag() != 0) {
    progress.error_number = files.errors().error_number();
    return false;
  }
  return true;
}

// Only a completed pass to plain may be marked. Afterwards recovery scrambles the whole file
// afresh instead of comparing digests, since the application may have changed the contents.
void RecoveryJournal::mark_application_running() {
  if (fd_ < 0 || !pass_done_ || header_.state != JournalState::pass_active || header_.direction != TargetForm::plain) {
    return;
  }
  (void)mark_state(JournalState::application_running);
}

// Closes a pass this object still holds. If the file already has the form the table asks for,
// scrambled with an entry or plain without one, marking the header idle is enough; otherwise the
// recovery path decides.
RecoveryReport RecoveryJournal::settle(FileServices& files, const ApplicationTable& table) {
  if (fd_ < 0) return {};
  if (header_.state == JournalState::pass_active && pass_done_ && !pass_begun_) {
    const bool stored = entry_for_target(files, table).has_value();
    if (stored == (header_.direction == TargetForm::scrambled) && mark_state(JournalState::idle)) {
      release();
      return {};
    }
  }
  return recover_held(files, table);
}

// Takes up what an earlier run left behind. It does not create the record: a missing one means
// there is nothing to recover.
RecoveryReport RecoveryJournal::recover(FileServices& files, const ApplicationTable& table) {
  RecoveryReport report;
  switch (acquire(false)) {
    case Acquired::yes:
      break;
    case Acquired::missing:
      return report;
    case Acquired::in_use:
      report.status = RecoveryReport::Status::in_use;
      return report;
    case Acquired::failed:
      report.status = RecoveryReport::Status::unfinished;
      return report;
  }
  // Without a readable header neither the file nor the pass is known, so only the state can be
  // reported.
  if (damaged_) {
    report.status = RecoveryReport::Status::corrupt_record;
    release();
    return report;
  }
  if (slot_ < 0 || header_.state == JournalState::idle) {
    release();
    return report;
  }
  return recover_held(files, table);
}

// Ends the work on a record. If the idle mark cannot be written, the status becomes unfinished and
// the lock stays held, as the header on disk still asks for recovery.
RecoveryReport RecoveryJournal::finish(RecoveryReport report) {
  if (mark_state(JournalState::idle)) {
    release();
  } else {
    report.status = RecoveryReport::Status::unfinished;
  }
  return report;
}

// Picks the repair from the header's state and the table. The record must be held and not idle. An
// entry means the file should end up scrambled, no entry that it should be plain.
RecoveryReport RecoveryJournal::recover_held(FileServices& files, const ApplicationTable& table) {
  RecoveryReport report;
  report.target = header_.path;
  report.status = RecoveryReport::Status::repaired;
  const auto entry = entry_for_target(files, table);
  if (header_.state == JournalState::application_running) {
    // The application has ended (nobody holds the lock): the whole file is plain.
    if (!entry) return finish(report);
    // The record is already held and start_pass accepts this as the way back from a launch. It
    // writes a header with a new generation, so the digests from before the application ran are
    // not used.
    switch (journaled_scramble(files, entry->path(), entry->password, TargetForm::scrambled)) {
      case PassOutcome::done:
        report.sectors_toggled = static_cast<std::int64_t>(sectors_in(header_.length));
        return finish(report);
      case PassOutcome::untouched:
        report.status = RecoveryReport::Status::target_changed;
        return finish(report);
      case PassOutcome::refused:
      case PassOutcome::failed:
        report.status = RecoveryReport::Status::unfinished;
        return report;
    }
  }
  if (!entry) return check_without_entry(report);
  return recover_pass(files, *entry, report);
}

// Finishes a pass to scrambled or undoes one to plain; both end with the scrambled form that an
// entry calls for. The password comes from the entry, as the record does not hold it.
RecoveryReport RecoveryJournal::recover_pass(FileServices& files, const ApplicationEntry& entry,
                                             RecoveryReport report) {
  const Bytes key = working_key(entry.password);
  FileHandle handle = -1;
  files.open_file(entry.path(), handle);
  if (files.file_error_flag() != 0) {
    report.status = RecoveryReport::Status::unfinished;
    return report;
  }
  const std::int64_t length = files.file_length(handle);
  // Another length or block length means the digests and the transform no longer fit this file, so
  // it is left untouched and the record is closed.
  if (length != header_.length || scrambler_block_length(length, key.size()) != header_.block) {
    files.close_file(handle);
    report.status = RecoveryReport::Status::target_changed;
    return finish(report);
  }
  // Records are looked up here. After a pass to plain, a window without one is still scrambled and
  // is skipped; after a pass to scrambled it is still plain and is toggled now.
  const Progress progress = bring_to(files, handle, key, TargetForm::scrambled, header_.window_count(), false);
  files.flush_file(handle);
  const bool flushed = files.file_error_flag() == 0;
  files.close_file(handle);
  report.sectors_toggled = progress.toggled;
  report.unmatched_sectors = progress.unmatched;
  // The header stays active, so a later recovery can go through the same windows again.
  if (progress.error_number != 0 || !flushed) {
    report.status = RecoveryReport::Status::unfinished;
    return report;
  }
  return finish(report);
}

RecoveryReport RecoveryJournal::check_without_entry(RecoveryReport report) {
  // No entry: the file is to be plain, and without a password all that can
  // be done is to find sectors still scrambled.
  const auto rc = host_.open(header_.path, HostFiles::read_only | HostFiles::non_blocking, 0);
  if (rc < 0) return finish(report);
  const int fd = static_cast<int>(rc);
  HostStat st;
  if (host_.fstat(fd, st) < 0 || st.kind != HostStat::Kind::regular || st.size != header_.length) {
    (void)host_.close(fd);
    report.status = RecoveryReport::Status::target_changed;
    return finish(report);
  }
  for (std::int64_t i = 0; i < header_.window_count(); ++i) {
    const Window window = window_at(i);
    std::int16_t error_number = 0;
    const auto digests = read_window_record(window, error_number);
    Bytes data(static_cast<std::size_t>(window.length), '\0');
    // A short read is treated like an error, since the missing sectors would be compared as zero
    // bytes.
    if (error_number != 0 || (digests && read_at(host_, fd, data, window.offset) != window.length)) {
      (void)host_.close(fd);
      report.status = RecoveryReport::Status::unfinished;
      return report;
    }
    if (!digests) {
      // The pass to plain never reached this window, so all its sectors are still scrambled. In
      // the other direction a window without a record is still plain and adds nothing.
      if (header_.direction == TargetForm::plain) {
        report.scrambled_without_entry += static_cast<std::int64_t>(sectors_in(window.length));
      }
      continue;
    }
    for (std::size_t s = 0; s < digests->size(); ++s) {
      if (sector_digest(sector_of(span_of(data, 0, data.size()), s)) == (*digests)[s]) {
        ++report.scrambled_without_entry;
      }
    }
  }
  (void)host_.close(fd);
  return finish(report);
}

}  // namespace korvanix
