#pragma once

#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <vector>

#include "store/bytes.h"

namespace korvanix {

// The byte layout of KORVANIX.JNL; the whole picture is at the top of
// store/recovery_journal.h.

inline constexpr std::int64_t kSectorLength = 512;
inline constexpr std::int64_t kHeaderSlotLength = 8192;
inline constexpr std::int64_t kWindowRecordsStart = 2 * kHeaderSlotLength;

enum class JournalState : std::uint32_t { idle = 0, pass_active = 1, application_running = 2 };
enum class TargetForm : std::uint32_t { scrambled = 0, plain = 1 };

struct JournalHeader {
  JournalState state = JournalState::idle;
  std::uint64_t sequence = 0;    // the slot with the higher one is in force
  std::uint64_t generation = 0;  // the sequence that started the pass; its window records carry it
  std::int64_t length = 0;       // of the target
  std::int64_t block = 0;
  std::int64_t window = 0;  // bytes per window, a multiple of the sector length
  TargetForm direction = TargetForm::scrambled;
  std::string path;  // the target's absolute host path

  [[nodiscard]] std::int64_t window_count() const { return window == 0 ? 0 : (length + window - 1) / window; }
};

// Empty when the path does not fit in a slot.
Bytes encode_header(const JournalHeader& header);

enum class SlotContent { valid, blank, damaged };
// A slot's bytes, shorter than a slot where the file ends.
SlotContent decode_header(std::span<const std::uint8_t> slot, JournalHeader& out);

// Where window `index`'s record lies, and how long a full window's is.
std::int64_t window_record_offset(std::int64_t window, std::int64_t index);
std::int64_t window_record_length(std::int64_t window);

Bytes encode_window(std::uint64_t generation, std::int64_t index, const std::vector<std::uint64_t>& digests);
// The digests, when the bytes hold window `index`'s record of this
// generation with `sectors` digests, intact.
std::optional<std::vector<std::uint64_t>> decode_window(std::span<const std::uint8_t> bytes, std::uint64_t generation,
                                                        std::int64_t index, std::int64_t sectors);

}  // namespace korvanix
