#include "core/part_met.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <exception>
#include <iterator>
#include <map>
#include <utility>

#include "core/utf8.h"

namespace hx {
namespace {

// Version bytes of the file.
constexpr std::uint8_t kVersionNormal = 0xE0;
constexpr std::uint8_t kVersionLargeFile = 0xE2;  // sizes may need 64 bits

// Tag value types.
enum TagType : std::uint8_t {
  kHash16 = 0x01,
  kString = 0x02,
  kUint32 = 0x03,
  kFloat32 = 0x04,
  kBool = 0x05,
  kBoolArray = 0x06,
  kBlob = 0x07,
  kUint16 = 0x08,
  kUint8 = 0x09,
  kBsob = 0x0A,
  kUint64 = 0x0B,
  kShortString1 = 0x11,   // 0x11..0x20: a string of (type - 0x10) bytes
  kShortString16 = 0x20,
};
constexpr std::uint8_t kNamedById = 0x80;  // the tag's name is one ID byte

// Tag IDs this reader uses.
constexpr std::uint8_t kTagFileName = 0x01;
constexpr std::uint8_t kTagFileSize = 0x02;
// (The "transferred" tag, 0x08, counts every byte received, also those thrown away after a failed
// part check; the client's own progress comes from the gaps, and so does this one.)
constexpr std::uint8_t kTagGapStart = 0x09;
constexpr std::uint8_t kTagGapEnd = 0x0A;  // the first byte after the gap
constexpr std::uint8_t kTagPartFileName = 0x12;
constexpr std::uint8_t kTagStatus = 0x14;  // 1 when paused (or stopped)

// Little-endian reads that never go past the end: each returns false and leaves the value alone
// when the bytes left are too few.
class Cursor {
 public:
  explicit Cursor(std::span<const std::uint8_t> bytes) : bytes_(bytes) {}

  std::size_t Left() const noexcept { return bytes_.size() - pos_; }

  bool Skip(std::size_t count) {
    if (count > Left()) return false;
    pos_ += count;
    return true;
  }
  bool Take(std::size_t count, std::string_view& out) {
    if (count > Left()) return false;
    out = std::string_view(reinterpret_cast<const char*>(bytes_.data() + pos_), count);
    pos_ += count;
    return true;
  }
  template <typename T>
  bool Read(T& value) {
    if (sizeof(T) > Left()) return false;
    std::uint64_t v = 0;
    for (std::size_t i = 0; i < sizeof(T); ++i) v |= std::uint64_t{bytes_[pos_ + i]} << (8 * i);
    pos_ += sizeof(T);
    value = static_cast<T>(v);
    return true;
  }

 private:
  std::span<const std::uint8_t> bytes_;
  std::size_t pos_ = 0;
};

// One tag's value, as far as this reader cares.
struct TagValue {
  std::optional<std::uint64_t> number;
  std::optional<std::string_view> text;
};

enum class TagRead { Ok, Truncated, UnknownType };

TagRead ReadValue(Cursor& in, std::uint8_t type, TagValue& value) {
  switch (type) {
    case kHash16:
      return in.Skip(16) ? TagRead::Ok : TagRead::Truncated;
    case kString: {
      std::uint16_t length = 0;
      std::string_view text;
      if (!in.Read(length) || !in.Take(length, text)) return TagRead::Truncated;
      value.text = text;
      return TagRead::Ok;
    }
    case kUint32: {
      std::uint32_t v = 0;
      if (!in.Read(v)) return TagRead::Truncated;
      value.number = v;
      return TagRead::Ok;
    }
    case kFloat32:
      return in.Skip(4) ? TagRead::Ok : TagRead::Truncated;
    case kBool:
      return in.Skip(1) ? TagRead::Ok : TagRead::Truncated;
    case kBoolArray: {
      std::uint16_t bits = 0;
      if (!in.Read(bits) || !in.Skip((std::size_t{bits} + 7) / 8)) return TagRead::Truncated;
      return TagRead::Ok;
    }
    case kBlob: {
      std::uint32_t length = 0;
      if (!in.Read(length) || !in.Skip(length)) return TagRead::Truncated;
      return TagRead::Ok;
    }
    case kUint16: {
      std::uint16_t v = 0;
      if (!in.Read(v)) return TagRead::Truncated;
      value.number = v;
      return TagRead::Ok;
    }
    case kUint8: {
      std::uint8_t v = 0;
      if (!in.Read(v)) return TagRead::Truncated;
      value.number = v;
      return TagRead::Ok;
    }
    case kBsob: {
      std::uint8_t length = 0;
      if (!in.Read(length) || !in.Skip(length)) return TagRead::Truncated;
      return TagRead::Ok;
    }
    case kUint64: {
      std::uint64_t v = 0;
      if (!in.Read(v)) return TagRead::Truncated;
      value.number = v;
      return TagRead::Ok;
    }
    default:
      if (type >= kShortString1 && type <= kShortString16) {
        std::string_view text;
        if (!in.Take(type - 0x10u, text)) return TagRead::Truncated;
        value.text = text;
        return TagRead::Ok;
      }
      return TagRead::UnknownType;
  }
}

bool AllDigits(std::string_view text) {
  return std::all_of(text.begin(), text.end(), [](char c) { return c >= '0' && c <= '9'; });
}

struct Gap {
  std::optional<std::uint64_t> start;
  std::optional<std::uint64_t> end;  // exclusive
};

// Bytes of [0, size) that the gaps leave missing; nullopt when a gap lacks one of its ends or ends
// before it starts (the file is damaged, and no figure would be true).
std::optional<std::uint64_t> MissingBytes(const std::map<std::string_view, Gap>& gaps, std::uint64_t size) {
  std::vector<std::pair<std::uint64_t, std::uint64_t>> ranges;
  ranges.reserve(gaps.size());
  for (const auto& [key, gap] : gaps) {
    if (!gap.start || !gap.end || *gap.start > *gap.end) return std::nullopt;
    const std::uint64_t end = std::min(*gap.end, size);
    if (*gap.start < end) ranges.emplace_back(*gap.start, end);
  }
  // Overlapping gaps are counted once.
  std::sort(ranges.begin(), ranges.end());
  std::uint64_t missing = 0;
  std::uint64_t covered = 0;  // everything below this is counted
  for (const auto& [start, end] : ranges) {
    const std::uint64_t from = std::max(start, covered);
    if (end > from) {
      missing += end - from;
      covered = end;
    }
  }
  return missing;
}

bool Invisible(char32_t cp) {
  return cp < 0x20 || (cp >= 0x7F && cp <= 0x9F) ||   // C0 and C1 controls, DEL
         cp == 0x00AD || cp == 0x061C ||               // soft hyphen, Arabic letter mark
         (cp >= 0x200B && cp <= 0x200F) ||             // zero widths, left-to-right and right-to-left marks
         (cp >= 0x2028 && cp <= 0x202E) ||             // line and paragraph separators, embeddings, overrides
         (cp >= 0x2060 && cp <= 0x206F) ||             // word joiner, isolates, other format marks
         cp == 0xFEFF || (cp >= 0xFFF9 && cp <= 0xFFFB);  // byte-order mark, interlinear annotation
}

bool EqualsIgnoringAsciiCase(std::wstring_view a, std::wstring_view b) {
  if (a.size() != b.size()) return false;
  const auto lower = [](wchar_t c) { return c >= L'A' && c <= L'Z' ? static_cast<wchar_t>(c - L'A' + L'a') : c; };
  for (std::size_t i = 0; i < a.size(); ++i) {
    if (lower(a[i]) != lower(b[i])) return false;
  }
  return true;
}

}  // namespace

std::optional<PartMetInfo> ParsePartMet(std::span<const std::uint8_t> bytes) {
  if (bytes.size() > kPartMetMaxBytes) return std::nullopt;
  Cursor in(bytes);

  PartMetInfo info;
  std::uint8_t version = 0;
  if (!in.Read(version) || (version != kVersionNormal && version != kVersionLargeFile)) return std::nullopt;
  // The date of the .part, then the file's hash, then the part hashes.
  std::string_view fileHash;
  std::uint16_t partHashes = 0;
  if (!in.Skip(4) || !in.Take(16, fileHash) || !in.Read(partHashes) || !in.Skip(std::size_t{partHashes} * 16)) {
    return std::nullopt;
  }
  std::copy(fileHash.begin(), fileHash.end(), info.fileHash.begin());
  std::uint32_t tagCount = 0;
  if (!in.Read(tagCount) || tagCount > kPartMetMaxTags) return std::nullopt;

  std::map<std::string_view, Gap> gaps;  // by the digits in their names
  bool progressKnown = true;
  bool readToEnd = true;  // every tag was read
  bool statusOfAnotherType = false;

  for (std::uint32_t i = 0; i < tagCount; ++i) {
    std::uint8_t type = 0;
    if (!in.Read(type)) return std::nullopt;
    std::uint8_t id = 0;
    std::string_view gapKey;
    bool isGap = false;
    if ((type & kNamedById) != 0) {
      type &= static_cast<std::uint8_t>(~kNamedById);
      if (!in.Read(id)) return std::nullopt;
      isGap = id == kTagGapStart || id == kTagGapEnd;
    } else {
      std::uint16_t nameLength = 0;
      std::string_view name;
      if (!in.Read(nameLength) || !in.Take(nameLength, name)) return std::nullopt;
      if (name.size() == 1) {
        id = static_cast<std::uint8_t>(name[0]);
        isGap = id == kTagGapStart || id == kTagGapEnd;
      } else if (name.size() > 1) {
        // Gaps are named by their ID byte followed by the gap's number in decimal digits.
        const auto first = static_cast<std::uint8_t>(name[0]);
        if ((first == kTagGapStart || first == kTagGapEnd) && AllDigits(name.substr(1))) {
          id = first;
          gapKey = name.substr(1);
          isGap = true;
        }
      }
    }

    TagValue value;
    const TagRead read = ReadValue(in, type, value);
    if (read == TagRead::Truncated) return std::nullopt;
    if (read == TagRead::UnknownType) {
      // Its length cannot be known, so nothing after it can be read.
      progressKnown = false;
      readToEnd = false;
      break;
    }

    if (isGap) {
      if (!value.number) {
        progressKnown = false;
        continue;
      }
      Gap& gap = gaps[gapKey];
      (id == kTagGapStart ? gap.start : gap.end) = *value.number;
      continue;
    }
    switch (id) {
      case kTagFileName:
      case kTagPartFileName:
        if (value.text) {
          if (value.text->size() > kPartMetMaxNameBytes) return std::nullopt;
          std::string& target = id == kTagFileName ? info.nameBytes : info.partFileName;
          if (target.empty()) target = std::string(*value.text);  // the first non-empty one counts
        }
        break;
      case kTagFileSize:
        if (value.number && !info.size) info.size = value.number;
        break;
      case kTagStatus:
        if (value.number && *value.number <= 0xFFFFFFFF) {  // written as a uint32; any integer is read
          info.status = static_cast<std::uint32_t>(*value.number);
        } else {
          statusOfAnotherType = true;
        }
        break;
      default:
        break;
    }
  }

  if (statusOfAnotherType) {
    info.pause = PauseHint::Unknown;
  } else if (info.status) {
    info.pause = *info.status == 0 ? PauseHint::Downloading : *info.status == 1 ? PauseHint::Paused : PauseHint::Unknown;
  } else {
    info.pause = readToEnd ? PauseHint::Downloading : PauseHint::Unknown;
  }

  if (info.size && progressKnown) {
    if (!gaps.empty()) {
      if (const auto missing = MissingBytes(gaps, *info.size)) info.doneBytes = *info.size - *missing;
    } else {
      info.doneBytes = *info.size;  // the client lists every missing range, so none means none missing
    }
  }
  return info;
}

std::optional<std::wstring> DecodeName(std::string_view bytes, const AnsiDecoder& ansi) {
  constexpr std::string_view kBom = "\xEF\xBB\xBF";
  constexpr utf8::DecodeRules kStrict{utf8::Malformed::Reject, false};
  if (bytes.substr(0, kBom.size()) == kBom) {
    if (auto text = utf8::Decode(bytes.substr(kBom.size()), kStrict)) return text;
  }
  if (auto text = utf8::Decode(bytes, kStrict)) return text;
  if (ansi) return ansi(bytes);
  return std::nullopt;
}

std::wstring SafeDisplayName(std::wstring_view name, std::size_t maxChars) {
  // Code points of the name that are shown, each as its code units.
  std::vector<std::wstring_view> shown;
  for (std::size_t i = 0; i < name.size();) {
    const utf8::CodePoint point = utf8::CodePointAt(name, i);
    // Half a pair has nothing to show.
    if (!point.lone && point.value <= 0x10FFFF && !Invisible(point.value)) shown.push_back(name.substr(i, point.units));
    i += point.units;
  }
  std::wstring out;
  const bool cut = maxChars > 0 && shown.size() > maxChars;
  const std::size_t keep = cut ? maxChars - 1 : shown.size();
  for (std::size_t k = 0; k < keep; ++k) out += shown[k];
  if (cut) out += L'\u2026';
  return out;
}

std::wstring SizeText(std::uint64_t bytes) {
  if (bytes < 1024) return std::to_wstring(bytes) + L" B";
  static constexpr const wchar_t* kUnits[] = {L"KB", L"MB", L"GB", L"TB", L"PB", L"EB"};
  double value = static_cast<double>(bytes) / 1024.0;
  std::size_t unit = 0;
  for (;;) {
    // What the value shows as, once rounded: one decimal below 100, whole numbers above.
    const double shown = value < 99.95 ? std::round(value * 10.0) / 10.0 : std::round(value);
    if (shown < 1024.0 || unit + 1 == std::size(kUnits)) {
      char number[32];
      std::snprintf(number, sizeof number, shown < 100.0 ? "%.1f" : "%.0f", shown);
      std::wstring text(number, number + std::char_traits<char>::length(number));
      return text + L" " + kUnits[unit];
    }
    value /= 1024.0;
    ++unit;
  }
}

TaskState StateOf(PauseHint hint) noexcept {
  switch (hint) {
    case PauseHint::Downloading: return TaskState::Downloading;
    case PauseHint::Paused: return TaskState::Paused;
    case PauseHint::Unknown: break;
  }
  return TaskState::Unknown;
}

std::optional<int> PercentDone(std::uint64_t doneBytes, std::uint64_t size) {
  if (size == 0 || doneBytes > size) return std::nullopt;
  if (doneBytes == size) return 100;
  const long double ratio = static_cast<long double>(doneBytes) / static_cast<long double>(size);
  const int percent = static_cast<int>(std::floor(ratio * 100.0L));
  return std::clamp(percent, 0, 99);  // 100% only when every byte is there
}

std::wstring PercentText(int percent) { return std::to_wstring(percent) + L"%"; }

std::wstring RowTip(const TaskRow& row) {
  std::wstring tip = row.Details.Name.empty() ? SafeDisplayName(row.Caption) : row.Details.Name;
  std::wstring facts;
  if (row.Details.Size) facts = SizeText(*row.Details.Size);
  if (row.Details.Percent) facts += (facts.empty() ? L"" : L"  ") + PercentText(*row.Details.Percent);
  if (!facts.empty()) tip += L"\n" + facts;
  tip += L"\n" + SafeDisplayName(row.FullPath, 0);
  return tip;
}

TaskDetails DescribePart(const TaskRow& row, PartMetSource& source, const AnsiDecoder& ansi) {
  // eMule leaves ".part.met.bak" beside the file; aMule, which deletes and re-creates the file on
  // every save, also keeps the previous one as ".part.met.backup". Only those the listing saw are
  // opened: a failed open costs a round trip on a share, and under Wine a scan of the whole folder.
  for (const std::optional<CompanionFile>& file : row.Companions.files) {
    if (!file) continue;
    const std::optional<std::vector<std::uint8_t>> bytes = source.Read(file->path, kPartMetMaxBytes);
    if (!bytes) continue;
    const std::optional<PartMetInfo> info = ParsePartMet(*bytes);
    if (!info) continue;
    if (!info->partFileName.empty()) {
      // A file describing another download (left over, or copied by hand) describes nothing here.
      const std::optional<std::wstring> owner = DecodeName(info->partFileName, ansi);
      if (owner && !EqualsIgnoringAsciiCase(*owner, row.Caption)) continue;
    }
    TaskDetails details;
    if (const std::optional<std::wstring> name = DecodeName(info->nameBytes, ansi)) {
      details.Name = SafeDisplayName(*name);
      details.StoredName = *name;
    }
    if (std::any_of(info->fileHash.begin(), info->fileHash.end(), [](std::uint8_t b) { return b != 0; }))
      details.Hash = info->fileHash;
    details.Size = info->size;
    if (info->size && info->doneBytes) {
      details.Percent = PercentDone(*info->doneBytes, *info->size);
      if (details.Percent) details.Done = *info->doneBytes;
    }
    details.State = StateOf(info->pause);
    return details;
  }
  return {};
}

void DescribeRows(std::vector<TaskRow>& rows, PartMetSource& source, const AnsiDecoder& ansi,
                  const std::function<bool()>& keepResponsive) {
  for (std::size_t i = 0; i < rows.size(); ++i) {
    // Asked before every row: each one may be a round trip to a slow share.
    if (i > 0 && keepResponsive && !keepResponsive()) return;
    try {
      rows[i].Details = DescribePart(rows[i], source, ansi);
    } catch (const std::exception&) {
      rows[i].Details = {};  // (out of memory, say) the row still works without its details
    }
  }
}

}  // namespace hx
