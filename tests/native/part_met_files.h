// Writes .part.met files as the download clients do, for the tests and the fuzzing corpus.
#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

// GCC 12 reports writes past the end of the small byte vectors built here when they are inlined at
// -O2 (a known false alarm of its -Wstringop-overflow and -Wfree-nonheap-object).
#if defined(__GNUC__) && !defined(__clang__)
#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Wstringop-overflow"
#pragma GCC diagnostic ignored "-Wfree-nonheap-object"
#pragma GCC diagnostic ignored "-Wrestrict"
#endif

namespace hx::testing {

using Bytes = std::vector<std::uint8_t>;

inline void PutLe(Bytes& out, std::uint64_t value, std::size_t width) {
  for (std::size_t i = 0; i < width; ++i) out.push_back(static_cast<std::uint8_t>(value >> (8 * i)));
}

inline void PutText(Bytes& out, std::string_view text) { out.insert(out.end(), text.begin(), text.end()); }

// A .part.met: header, then tags added one by one; the tag count is written from the tags added
// unless told otherwise.
class MetFile {
 public:
  explicit MetFile(std::uint8_t version = 0xE0, std::uint16_t partHashes = 2) : version_(version), hashes_(partHashes) {}

  // A string tag named by its ID byte (as aMule and newer eMule write them).
  MetFile& String(std::uint8_t id, std::string_view value) {
    Bytes tag{0x82, id};
    PutLe(tag, value.size(), 2);
    PutText(tag, value);
    return Add(tag);
  }
  // A string tag of the old form: a two-byte name length and the one-byte name.
  MetFile& OldString(std::uint8_t id, std::string_view value) {
    Bytes tag{0x02};
    PutLe(tag, 1, 2);
    tag.push_back(id);
    PutLe(tag, value.size(), 2);
    PutText(tag, value);
    return Add(tag);
  }
  // A short string (type 0x11..0x20) named by its ID byte.
  MetFile& ShortString(std::uint8_t id, std::string_view value) {
    Bytes tag{static_cast<std::uint8_t>(0x80 | (0x10 + value.size())), id};
    PutText(tag, value);
    return Add(tag);
  }
  // 0x03 uint32, 0x08 uint16, 0x09 uint8, 0x0B uint64, named by ID.
  MetFile& Number(std::uint8_t id, std::uint64_t value, std::uint8_t type = 0x03) {
    Bytes tag{static_cast<std::uint8_t>(0x80 | type), id};
    PutLe(tag, value, Width(type));
    return Add(tag);
  }
  // A gap as the clients write it: two tags named "\x09<n>" and "\x0A<n>", the end exclusive.
  MetFile& Gap(int n, std::uint64_t start, std::uint64_t end, std::uint8_t type = 0x03) {
    for (const auto& [id, value] : {std::pair<std::uint8_t, std::uint64_t>{0x09, start}, {0x0A, end}}) {
      std::string name(1, static_cast<char>(id));
      name += std::to_string(n);
      Bytes tag{type};
      PutLe(tag, name.size(), 2);
      PutText(tag, name);
      PutLe(tag, value, Width(type));
      Add(tag);
    }
    return *this;
  }
  // Any tag bytes (for types the clients write but this reader skips, or broken ones).
  MetFile& Raw(Bytes tag, std::uint32_t countsAs = 1) {
    for (const std::uint8_t b : tag) tags_.push_back(b);
    count_ += countsAs;
    return *this;
  }
  MetFile& DeclaredPartHashes(std::uint16_t count) {
    declaredHashes_ = count;
    return *this;
  }
  MetFile& DeclaredTagCount(std::uint32_t count) {
    declared_ = count;
    return *this;
  }

  Bytes Build() const {
    Bytes out{version_};
    PutLe(out, 0x65000000, 4);  // date
    for (int i = 0; i < 16; ++i) out.push_back(static_cast<std::uint8_t>(0xA0 + i));  // file hash
    PutLe(out, declaredHashes_ ? *declaredHashes_ : hashes_, 2);
    for (int h = 0; h < hashes_; ++h) {
      for (int i = 0; i < 16; ++i) out.push_back(static_cast<std::uint8_t>(h + i));
    }
    PutLe(out, declared_ ? *declared_ : count_, 4);
    out.insert(out.end(), tags_.begin(), tags_.end());
    return out;
  }

 private:
  static std::size_t Width(std::uint8_t type) {
    switch (type) {
      case 0x09: return 1;
      case 0x08: return 2;
      case 0x0B: return 8;
      default: return 4;
    }
  }
  MetFile& Add(const Bytes& tag) { return Raw(tag); }

  std::uint8_t version_;
  std::uint16_t hashes_;
  Bytes tags_;
  std::uint32_t count_ = 0;
  std::optional<std::uint32_t> declared_;
  std::optional<std::uint16_t> declaredHashes_;
};

// Tag IDs.
inline constexpr std::uint8_t kName = 0x01, kSize = 0x02, kTransferred = 0x08, kPartName = 0x12;

inline const std::string kBom = "\xEF\xBB\xBF";

// A real-looking eMule file: the name in UTF-8 after a BOM, then again as the old clients read it,
// the part file's own name, size, transferred bytes, a few other tags and `gaps` gaps.
inline MetFile EmuleStyle(std::string_view utf8Name, std::uint64_t size, int gaps,
                          std::string_view partName = "001.part") {
  // Sizes past 4 GB take the large-file version and 64-bit numbers.
  const bool large = size > 0xFFFFFFFFULL;
  const std::uint8_t number = large ? 0x0B : 0x03;
  MetFile met(large ? 0xE2 : 0xE0, static_cast<std::uint16_t>(size / 9728000 + 1));
  met.String(kName, kBom + std::string(utf8Name)).String(kName, "?").String(kPartName, partName);
  met.Number(kSize, size, number).Number(kTransferred, size / 2, number);
  met.Raw({0x89, 0x13, 3});                              // priority (uint8)
  met.Raw({0x85, 0x14, 1});                              // a bool
  met.Raw({0x81, 0x27, 1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12, 13, 14, 15, 16});  // a hash
  met.Raw({0x84, 0x15, 0, 0, 0x80, 0x3F});               // a float
  met.Raw({0x87, 0x16, 3, 0, 0, 0, 'a', 'b', 'c'});      // a blob
  met.Raw({0x86, 0x17, 10, 0, 0xFF, 0x03});              // a bool array of 10 bits
  met.Raw({0x8A, 0x18, 2, 'x', 'y'});                    // a bsob
  const std::uint64_t step = gaps > 0 ? size / static_cast<std::uint64_t>(2 * gaps) : 0;
  for (int g = 0; g < gaps; ++g) {
    const std::uint64_t start = static_cast<std::uint64_t>(2 * g + 1) * step;
    met.Gap(g, start, start + step, number);
  }
  return met;
}

}  // namespace hx::testing

#if defined(__GNUC__) && !defined(__clang__)
#pragma GCC diagnostic pop
#endif
