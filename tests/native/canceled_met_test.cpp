// aMule's canceled.met: the file seen after one cancel, longer lists, and broken or hostile files.
#include "core/canceled_met.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <optional>
#include <vector>

namespace hx {
namespace {

using Bytes = std::vector<std::uint8_t>;

// Fills the hash with consecutive byte values starting at `first`, so Hash(1) is 01 02 up to 10 in
// hex. Different starts give different hashes, which lets the order in a result be checked, and
// none of them equals the all-zero FileHash{}.
FileHash Hash(std::uint8_t first) {
  FileHash hash{};
  for (std::size_t i = 0; i < hash.size(); ++i) hash[i] = static_cast<std::uint8_t>(first + i);
  return hash;
}

// A canceled.met of `declared` count holding these hashes.
Bytes File(std::uint32_t declared, const std::vector<FileHash>& hashes, std::uint8_t version = 0x21) {
  // The layout is one version byte, four count bytes, then the hashes back to back. `declared` is
  // written as given and not checked against hashes.size(), so a case can state a false count.
  Bytes file{version};
  // Low byte first: a count of 3 becomes 03 00 00 00.
  for (int i = 0; i < 4; ++i) file.push_back(static_cast<std::uint8_t>(declared >> (8 * i)));
  for (const FileHash& hash : hashes) file.insert(file.end(), hash.begin(), hash.end());
  return file;
}

TEST(ParseCanceledMet, ReadsTheHashesOrRefusesTheFile) {
  // What amuled 2.3.3 wrote after one cancel of the ed2k hash 0123456789ABCDEF0123456789ABCDEF.
  const Bytes seen = {0x21, 0x01, 0x00, 0x00, 0x00, 0x01, 0x23, 0x45, 0x67, 0x89, 0xAB, 0xCD,
                      0xEF, 0x01, 0x23, 0x45, 0x67, 0x89, 0xAB, 0xCD, 0xEF};
  const FileHash seenHash = {0x01, 0x23, 0x45, 0x67, 0x89, 0xAB, 0xCD, 0xEF,
                             0x01, 0x23, 0x45, 0x67, 0x89, 0xAB, 0xCD, 0xEF};
  Bytes trailing = File(1, {Hash(1)});
  trailing.push_back(0x55);
  // One hash makes a file of 5 + 16 = 21 bytes; dropping the last leaves 15 bytes of hash under a
  // count of 1.
  Bytes cut = File(1, {Hash(1)});
  cut.pop_back();
  const struct {
    const char* what;
    Bytes file;
    // nullopt means the file was refused; an empty list means it was read and held no usable hash.
    std::optional<std::vector<FileHash>> hashes;
  } cases[] = {
      {"one cancel, as aMule 2.3.3 wrote it", seen, std::vector<FileHash>{seenHash}},
      {"nothing cancelled", File(0, {}), std::vector<FileHash>{}},
      {"three, in order", File(3, {Hash(9), Hash(1), Hash(5)}), std::vector<FileHash>{Hash(9), Hash(1), Hash(5)}},
      {"the empty hash is skipped", File(2, {FileHash{}, Hash(3)}), std::vector<FileHash>{Hash(3)}},
      {"bytes after the last hash are ignored", trailing, std::vector<FileHash>{Hash(1)}},
      {"empty", Bytes{}, std::nullopt},
      {"the version alone", Bytes{0x21}, std::nullopt},
      {"a count cut short", Bytes{0x21, 1, 0, 0}, std::nullopt},
      {"another version", File(1, {Hash(1)}, 0x20), std::nullopt},
      {"fewer hashes than counted", File(2, {Hash(1)}), std::nullopt},
      {"a hash cut short", cut, std::nullopt},
      {"a count of 4 billion", File(0xFFFFFFFF, {Hash(1)}), std::nullopt},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(ParseCanceledMet(c.file), c.hashes) << c.what;
  }
}

TEST(ParseCanceledMet, RefusesAFileOverTheLimitWithoutLookingInside) {
  // As many 16-byte hashes as fit behind the 5 header bytes; the division rounds down.
  const std::size_t fits = (kCanceledMetMaxBytes - 5) / 16;
  Bytes file = File(static_cast<std::uint32_t>(fits), std::vector<FileHash>(fits, Hash(1)));
  // Zeros fill the up to 15 bytes left over, so the file is exactly at the limit and still
  // accepted.
  file.resize(kCanceledMetMaxBytes, 0);
  const auto hashes = ParseCanceledMet(file);
  ASSERT_TRUE(hashes);
  EXPECT_EQ(hashes->size(), fits);
  // The count and the hashes still hold, and trailing bytes are otherwise ignored, so only the
  // size can cause this refusal.
  file.push_back(0);
  EXPECT_FALSE(ParseCanceledMet(file));
}

}  // namespace
}  // namespace hx
