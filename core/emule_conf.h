// What eMule's own configuration says of its folders: "preferences.ini" (its temporary and incoming
// folders) and "Category.ini" (each category's incoming folder), both in eMule's configuration
// folder. They are another program's files, read as untrusted bytes.
#pragma once

#include <cstddef>
#include <cstdint>
#include <span>
#include <string>
#include <vector>

#include "core/part_met.h"

namespace hx {

// Beyond this a file counts as unreadable (eMule's own files are a few kilobytes).
inline constexpr std::size_t kEmuleConfMaxBytes = 1024 * 1024;

struct EmuleFolders {
  std::wstring tempDir;                  // [eMule] TempDir: the first temporary folder; empty when not set
  std::vector<std::wstring> moreTempDirs;  // [eMule] TempDirs: the others ("|"-separated), without tempDir
  std::wstring incomingDir;              // [eMule] IncomingDir; empty when not set
};

// Reads a preferences.ini: UTF-16LE after its byte-order mark (as eMule writes it), otherwise text
// in the system's ANSI code page (older versions), decoded by `ansi`. Section and key names are
// matched without regard to case, as Windows' own ini reader does; the first of a repeated key
// counts, as there. Never fails: what is missing or cannot be decoded stays empty.
EmuleFolders ParseEmulePreferences(std::span<const std::uint8_t> bytes, const AnsiDecoder& ansi);

// The incoming folders of a Category.ini's categories [Cat#1] … [Cat#N] for N of [General] Count,
// in order, without the empty ones. eMule stores each folder as UTF-8 in an ANSI file; a value that
// is not valid UTF-8 is read in the ANSI code page, as eMule reads it.
std::vector<std::wstring> ParseEmuleCategories(std::span<const std::uint8_t> bytes, const AnsiDecoder& ansi);

}  // namespace hx
