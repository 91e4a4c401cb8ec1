/*
 * Hashes the bytes with nettle in one pass; no step reports failure, so a digest always comes
 * back.
 */
#include "platform/md5.h"

#include <nettle/md5.h>

namespace hx {

std::optional<ec::Md5Digest> PlatformMd5(std::span<const std::uint8_t> bytes) {
  md5_ctx context;
  md5_init(&context);
  md5_update(&context, bytes.size(), bytes.data());
  ec::Md5Digest digest{};
  md5_digest(&context, digest.size(), digest.data());
  return digest;
}

}  // namespace hx
