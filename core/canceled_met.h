// aMule's list of cancelled downloads, "canceled.met" in its configuration folder: a version byte
// (0x21), a little-endian uint32 count, then that many 16-byte ed2k file hashes. aMule rewrites it
// whole on every change; it is another program's file, read as untrusted bytes.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <optional>
#include <span>
#include <vector>

namespace hx {

inline constexpr std::uint8_t kCanceledMetVersion = 0x21;
// Beyond this the file counts as unreadable (a quarter of a million hashes).
inline constexpr std::size_t kCanceledMetMaxBytes = 4 * 1024 * 1024;

using FileHash = std::array<std::uint8_t, 16>;

// The hashes of a canceled.met, in the file's order, without the all-zero hash (which aMule skips
// too). nullopt when the file is larger than kCanceledMetMaxBytes, of another version, or shorter
// than its count says (as while aMule rewrites it); bytes after the last hash are ignored, as aMule
// ignores them.
std::optional<std::vector<FileHash>> ParseCanceledMet(std::span<const std::uint8_t> bytes);

}  // namespace hx
