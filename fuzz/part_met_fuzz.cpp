// libFuzzer target: the .part.met reader and everything the list does with what it reads, on
// arbitrary bytes. A crash, a sanitizer report or a broken promise below fails the run.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <optional>
#include <span>
#include <string>
#include <string_view>

#include "core/part_met.h"

namespace {

// Stands in for the system's ANSI code page: one character per byte.
std::optional<std::wstring> Latin1(std::string_view bytes) {
  std::wstring text;
  for (const char c : bytes) text += static_cast<wchar_t>(static_cast<unsigned char>(c));
  return text;
}

void Require(bool promise) {
  if (!promise) std::abort();
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const std::span<const std::uint8_t> bytes(data, size);
  const std::optional<hx::PartMetInfo> info = hx::ParsePartMet(bytes);
  if (!info) return 0;
  Require(info->nameBytes.size() <= hx::kPartMetMaxNameBytes);
  Require(info->partFileName.size() <= hx::kPartMetMaxNameBytes);
  if (info->doneBytes) Require(info->size && *info->doneBytes <= *info->size);

  if (const std::optional<std::wstring> name = hx::DecodeName(info->nameBytes, Latin1)) {
    const std::wstring shown = hx::SafeDisplayName(*name);
    Require(shown.size() <= 2 * hx::kDisplayNameMaxChars);
    for (const wchar_t c : shown) Require(c >= 0x20 && !(c >= 0x7F && c <= 0x9F) && c != 0x202E);
  }
  if (info->size) {
    Require(!hx::SizeText(*info->size).empty());
    if (info->doneBytes) {
      const std::optional<int> percent = hx::PercentDone(*info->doneBytes, *info->size);
      Require(!percent || (*percent >= 0 && *percent <= 100));
      Require(!percent || (*percent == 100) == (*info->doneBytes == *info->size));
    }
  }
  return 0;
}
