/*
 * Computes the digest through a chain of CryptoAPI calls; a failure anywhere gives nullopt, and
 * the destructors release whatever was acquired by then.
 */
#include "platform/md5.h"

#include <windows.h>
#include <wincrypt.h>

#include <limits>

namespace hx {
namespace {

// The provider and the hash object, released in reverse order.
struct Provider {
  HCRYPTPROV handle = 0;
  ~Provider() {
    if (handle) CryptReleaseContext(handle, 0);
  }
};
struct Hash {
  HCRYPTHASH handle = 0;
  ~Hash() {
    if (handle) CryptDestroyHash(handle);
  }
};

}  // namespace

std::optional<ec::Md5Digest> PlatformMd5(std::span<const std::uint8_t> bytes) {
  Provider provider;
  Hash hash;
  ec::Md5Digest digest{};
  DWORD size = static_cast<DWORD>(digest.size());
  // The order matters: each call needs the handle filled by an earlier one. The length is tested
  // first because the DWORD cast would cut it, hashing 4 GiB + 5 bytes as 5.
  if (bytes.size() > std::numeric_limits<DWORD>::max() ||
      !CryptAcquireContextW(&provider.handle, nullptr, nullptr, PROV_RSA_FULL, CRYPT_VERIFYCONTEXT | CRYPT_SILENT) ||
      !CryptCreateHash(provider.handle, CALG_MD5, 0, 0, &hash.handle) ||
      !CryptHashData(hash.handle, bytes.data(), static_cast<DWORD>(bytes.size()), 0) ||
      !CryptGetHashParam(hash.handle, HP_HASHVAL, digest.data(), &size, 0) || size != digest.size()) {
    return std::nullopt;
  }
  return digest;
}

}  // namespace hx
