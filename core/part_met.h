// What a download really is: its name, size and progress, read from the client's "NNN.part.met".
//
// The client keeps one such file beside every "NNN.part". It is another program's file, rewritten
// while the client runs, so it is read as untrusted bytes: every length is checked against the bytes
// left and against sane limits, and anything that does not add up makes the file unreadable. These
// details are only shown; nothing decides on them (the monitor probes the ".part" files alone).
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <functional>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "core/task_list.h"

namespace hx {

// Limits beyond which a .part.met counts as unreadable.
inline constexpr std::size_t kPartMetMaxBytes = 10 * 1024 * 1024;
inline constexpr std::size_t kPartMetMaxNameBytes = 4096;
inline constexpr std::uint32_t kPartMetMaxTags = 10000;

// What a .part.met says of a download being paused. Both clients save a paused download with the
// status tag at 1 and a running one with it at 0 (aMule) or without it (eMule); a stopped download
// is saved as paused, so the file cannot tell the two apart.
enum class PauseHint {
  Downloading,  // the tag is 0, or absent from a file read to its end
  Paused,       // the tag is 1: paused or stopped
  Unknown,      // another value, another type, or the reading stopped before the tag could be seen
};

// What the list shows for a hint: the file cannot tell paused from stopped, so both read as paused.
TaskState StateOf(PauseHint hint) noexcept;

// The facts a .part.met holds that the task list shows.
struct PartMetInfo {
  std::string nameBytes;                 // the download's name as stored (first non-empty name tag)
  std::string partFileName;              // the ".part" file's own name as stored; empty when absent
  std::optional<std::uint64_t> size;     // the file's size in bytes
  std::optional<std::uint64_t> doneBytes;  // bytes already downloaded (size minus the gaps)
  std::array<std::uint8_t, 16> fileHash{};  // the ed2k file hash, from the header (what canceled.met lists)
  std::optional<std::uint32_t> status;      // the status tag's value (0x14, written as a uint32) when a number
  PauseHint pause = PauseHint::Unknown;
};

// Reads a whole .part.met. nullopt when the file is unreadable: an unknown version (the old split
// format 0xE1 included), a length or count running past the end or past the limits above, or a file
// cut short (as while the client rewrites it). A tag of a type this reader does not know ends the
// reading there: what came before it is kept, but the progress is left unknown, since gaps may
// follow.
std::optional<PartMetInfo> ParsePartMet(std::span<const std::uint8_t> bytes);

// The system's ANSI code page (code page 936 on Simplified Chinese Windows): bytes to text, or
// nullopt when it cannot decode them.
using AnsiDecoder = std::function<std::optional<std::wstring>(std::string_view)>;

// Decodes a stored name by the order of evidence: a UTF-8 byte-order mark, then valid UTF-8 (strict:
// no overlong forms, no surrogates, nothing past U+10FFFF), then the ANSI code page. nullopt when
// none of them fits.
std::optional<std::wstring> DecodeName(std::string_view bytes, const AnsiDecoder& ansi);

// A name made safe for one line of a list: control characters, line and paragraph separators and
// the invisible direction and format marks are dropped; a name longer than `maxChars` characters is
// cut and ends in "…" (a surrogate pair is never split).
inline constexpr std::size_t kDisplayNameMaxChars = 200;
std::wstring SafeDisplayName(std::wstring_view name, std::size_t maxChars = kDisplayNameMaxChars);

// "0 B", "512 B", "1.0 KB", "5.7 GB", "120 MB": binary units, one decimal below 100.
std::wstring SizeText(std::uint64_t bytes);

// Whole percent done, rounded down, so that "100%" means every byte is there. nullopt for a size of
// zero or a done count past the size.
std::optional<int> PercentDone(std::uint64_t doneBytes, std::uint64_t size);

// "43%".
std::wstring PercentText(int percent);

// The tip shown over a row, one line each: the download's name (the file name when it is unknown),
// its size and progress when known, and the full path.
std::wstring RowTip(const TaskRow& row);

// Reads a companion file's bytes. nullopt when it is missing, unreadable or larger than `maxBytes`.
class PartMetSource {
 public:
  virtual ~PartMetSource() = default;
  virtual std::optional<std::vector<std::uint8_t>> Read(const std::wstring& path, std::size_t maxBytes) = 0;
};

// What a row shows, from its .part.met (or, when the .part.met is missing, cut short or corrupt,
// from the ".part.met.bak", then the ".part.met.backup", the clients leave beside it). Only the
// files in the row's Companions (those the listing saw) are read. Empty details when none of them
// can be read, or when the file names another ".part" than the row's.
TaskDetails DescribePart(const TaskRow& row, PartMetSource& source, const AnsiDecoder& ansi);

// Fills every row's details, in order. `keepResponsive` is called before every row after the first so the window can
// answer its messages; it returns false to stop (the rows not reached keep empty details).
void DescribeRows(std::vector<TaskRow>& rows, PartMetSource& source, const AnsiDecoder& ansi,
                  const std::function<bool()>& keepResponsive = {});

}  // namespace hx
