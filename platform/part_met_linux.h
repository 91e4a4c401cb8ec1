// The download client's .part.met files read on Linux.
#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "core/part_met.h"

namespace hx::lnx {

// Reads a download's .part.met whole; nullopt when it is missing, not a regular file, unreadable or
// larger than `maxBytes` (checked before anything is read).
class LinuxPartMetSource final : public PartMetSource {
 public:
  std::optional<std::vector<std::uint8_t>> Read(const std::wstring& path, std::size_t maxBytes) override;
};

}  // namespace hx::lnx
