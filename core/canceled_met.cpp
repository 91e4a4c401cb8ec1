#include "core/canceled_met.h"

#include <algorithm>

namespace hx {

std::optional<std::vector<FileHash>> ParseCanceledMet(std::span<const std::uint8_t> bytes) {
  constexpr std::size_t kHeader = 1 + 4;
  if (bytes.size() > kCanceledMetMaxBytes || bytes.size() < kHeader || bytes[0] != kCanceledMetVersion) {
    return std::nullopt;
  }
  std::uint32_t count = 0;
  for (std::size_t i = 0; i < 4; ++i) count |= std::uint32_t{bytes[1 + i]} << (8 * i);
  // Checked before anything is kept: the count cannot ask for more than the bytes there are.
  if (count > (bytes.size() - kHeader) / 16) return std::nullopt;
  std::vector<FileHash> hashes;
  hashes.reserve(count);
  for (std::uint32_t i = 0; i < count; ++i) {
    FileHash hash;
    std::copy_n(bytes.begin() + static_cast<std::ptrdiff_t>(kHeader + std::size_t{i} * 16), 16, hash.begin());
    if (std::any_of(hash.begin(), hash.end(), [](std::uint8_t b) { return b != 0; })) hashes.push_back(hash);
  }
  return hashes;
}

}  // namespace hx
