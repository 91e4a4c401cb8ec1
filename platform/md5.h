// MD5 from the platform: nettle on Linux, CryptoAPI on Windows. Only amuled's login uses it.
#pragma once

#include <cstdint>
#include <optional>
#include <span>

#include "core/ec_client.h"

namespace hx {

// The MD5 digest of the bytes (an ec::Md5Function); nullopt when the system cannot compute it.
std::optional<ec::Md5Digest> PlatformMd5(std::span<const std::uint8_t> bytes);

}  // namespace hx
