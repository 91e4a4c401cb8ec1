// The download client's .part.met files read on Windows, and the system's ANSI code page.
#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "core/part_met.h"

namespace hx::win {

// Reads a .part.met whole (CreateFileW shared for read, write and delete, so the client can go on
// rewriting it); nullopt when it is missing, unreadable or larger than `maxBytes`.
class WinPartMetSource final : public PartMetSource {
 public:
  std::optional<std::vector<std::uint8_t>> Read(const std::wstring& path, std::size_t maxBytes) override;
};

// The system's ANSI code page (MultiByteToWideChar with CP_ACP).
std::optional<std::wstring> AnsiToWide(std::string_view bytes);

}  // namespace hx::win
