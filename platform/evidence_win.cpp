/*
 * Locates the configuration that eMule and aMule keep on Windows and turns it into folder lists
 * and link settings. For eMule, a list of candidate folders is searched in order by
 * FindEmuleFiles, and its result feeds the evidence places, the proposed directory and the
 * temporary folders. Nothing is cached between calls, so a changed preferences.ini shows at the
 * next one. Folder strings are given a final separator on the way, because file names are appended
 * to them directly. A missing configuration is reported apart from one that is there but names no
 * folder, except in the proposal, which is empty for both.
 */
#include "platform/evidence_win.h"

#include <windows.h>
#include <shlobj.h>

#include <string_view>

#include "core/emule_conf.h"
#include "core/folder_text.h"
#include "core/utf8.h"
#include "platform/owners_win.h"
#include "platform/part_met_win.h"

namespace hx::win {

namespace {

// An empty folder stays empty, since a lone "\" would mean the root of the current drive. A final
// "/" counts as a separator too: "D:/Temp/" is left as it is, "D:\Temp" becomes "D:\Temp\".
std::wstring WithBackslash(std::wstring folder) {
  if (!folder.empty() && folder.back() != L'\\' && folder.back() != L'/') folder += L'\\';
  return folder;
}

std::optional<std::wstring> KnownFolder(REFKNOWNFOLDERID id) {
  PWSTR buffer = nullptr;
  const HRESULT result = ::SHGetKnownFolderPath(id, 0, nullptr, &buffer);
  const UniqueCoTaskMem<PWSTR> path(buffer);  // freed whether the call succeeded or not
  if (FAILED(result) || !path) return std::nullopt;
  return WithBackslash(path.get());
}

// A string value of the registry, or nullopt.
std::optional<std::wstring> RegistryText(HKEY root, const wchar_t* key, const wchar_t* name) {
  wchar_t value[MAX_PATH * 2] = {};
  // In bytes, not characters: with MAX_PATH at 260 the buffer is 1040 bytes and 1038 are offered,
  // so the last, zeroed character always ends the string. A longer value makes the call fail and
  // counts as none.
  DWORD bytes = sizeof value - sizeof(wchar_t);
  if (::RegGetValueW(root, key, name, RRF_RT_REG_SZ, nullptr, value, &bytes) != ERROR_SUCCESS) return std::nullopt;
  return std::wstring(value);
}

// preferences.ini and Category.ini of the first folder that has the former.
struct EmuleFiles {
  std::wstring folder;
  std::vector<std::uint8_t> preferences;
  std::vector<std::uint8_t> categories;  // empty when there is none
};

std::optional<EmuleFiles> FindEmuleFiles(const std::vector<std::wstring>& configFolders) {
  WinPartMetSource reader;
  for (const std::wstring& folder : configFolders) {
    auto preferences = reader.Read(folder + L"preferences.ini", kEmuleConfMaxBytes);
    if (!preferences) continue;
    auto categories = reader.Read(folder + L"Category.ini", kEmuleConfMaxBytes);
    return EmuleFiles{folder, std::move(*preferences), categories.value_or(std::vector<std::uint8_t>())};
  }
  return std::nullopt;
}

}  // namespace

// The order is a priority, because FindEmuleFiles stops at the first match. Nothing is checked for
// existence here, and a folder recorded under both registry roots is listed twice, which costs at
// most a second failed read.
std::vector<std::wstring> EmuleConfigFolders() {
  std::vector<std::wstring> folders;
  if (const auto local = KnownFolder(FOLDERID_LocalAppData)) folders.push_back(*local + L"eMule\\config\\");
  if (const auto shared = KnownFolder(FOLDERID_ProgramData)) folders.push_back(*shared + L"eMule\\config\\");
  // The installer's record of the program's folder, for an installation that keeps its
  // configuration beside the program.
  constexpr wchar_t kUninstall[] = L"Software\\Microsoft\\Windows\\CurrentVersion\\Uninstall\\eMule";
  for (const HKEY root : {HKEY_CURRENT_USER, HKEY_LOCAL_MACHINE}) {
    if (const auto installed = RegistryText(root, kUninstall, L"InstallLocation"); installed && !installed->empty()) {
      folders.push_back(WithBackslash(*installed) + L"config\\");
    }
  }
  return folders;
}

// nullopt means that no preferences.ini was found; an empty incomingDirs means that one was found
// but named no folder.
std::optional<EvidencePlaces> EmuleEvidence::Places() {
  const std::optional<EmuleFiles> files = FindEmuleFiles(configFolders_);
  if (!files) return std::nullopt;
  const EmuleFolders folders = ParseEmulePreferences(files->preferences, AnsiToWide);
  EvidencePlaces places;
  places.rules = NameRules::Emule;
  places.foldCase = true;
  if (!folders.incomingDir.empty()) places.incomingDirs.push_back(WithBackslash(folders.incomingDir));
  for (const std::wstring& folder : ParseEmuleCategories(files->categories, AnsiToWide)) {
    places.incomingDirs.push_back(WithBackslash(folder));
  }
  return places;
}

std::optional<std::vector<IncomingFile>> EmuleEvidence::List(const std::wstring& directory) {
  WIN32_FIND_DATAW found{};
  const std::wstring mask = WithBackslash(directory) + L"*";
  const UniqueFind search = OwnedFind(
      ::FindFirstFileExW(mask.c_str(), FindExInfoBasic, &found, FindExSearchNameMatch, nullptr, FIND_FIRST_EX_LARGE_FETCH));
  if (!search) return std::nullopt;
  std::vector<IncomingFile> files;
  do {
    // In a do-while, `continue` goes on to the loop's condition, so the search still advances past
    // a folder. "." and ".." are dropped here as well, and folders do not count towards
    // kIncomingMaxFiles.
    if ((found.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY) != 0) continue;
    // The high half is widened before the shift, as shifting a 32-bit value by 32 is undefined.
    // High 1 and low 5 give 4294967301 bytes.
    files.push_back({found.cFileName, (static_cast<std::uint64_t>(found.nFileSizeHigh) << 32) | found.nFileSizeLow});
  } while (files.size() < kIncomingMaxFiles && ::FindNextFileW(search.get(), &found));
  return files;
}

std::optional<std::vector<std::uint8_t>> EmuleEvidence::Read(const std::wstring& path, std::size_t maxBytes) {
  return WinPartMetSource().Read(path, maxBytes);
}

// Only the main temporary folder is proposed; moreTempDirs is left to EmuleTempFolders.
DirectoryProposal ProposedEmuleDirectory(const std::vector<std::wstring>& configFolders) {
  const std::optional<EmuleFiles> files = FindEmuleFiles(configFolders);
  if (!files) return {};
  const EmuleFolders folders = ParseEmulePreferences(files->preferences, AnsiToWide);
  if (folders.tempDir.empty()) return {};
  return {WithBackslash(folders.tempDir)};
}

std::optional<std::vector<std::wstring>> EmuleTempFolders::TempFolders() {
  const std::optional<EmuleFiles> files = FindEmuleFiles(configFolders_);
  if (!files) return std::nullopt;
  const EmuleFolders folders = ParseEmulePreferences(files->preferences, AnsiToWide);
  std::vector<std::wstring> temp;
  if (!folders.tempDir.empty()) temp.push_back(WithBackslash(folders.tempDir));
  for (const std::wstring& more : folders.moreTempDirs) temp.push_back(WithBackslash(more));
  return temp;
}

std::wstring AmuleConfigFolder() {
  // wxWidgets' user data folder, which aMule's configuration folder is: the roaming application
  // data and the program's name.
  const auto roaming = KnownFolder(FOLDERID_RoamingAppData);
  return roaming ? *roaming + L"aMule\\" : std::wstring();
}

std::optional<ec::LinkSettings> AmuleLinkSettings(const std::wstring& configFolder) {
  constexpr std::size_t kConfMaxBytes = 1024 * 1024;  // aMule writes a few kilobytes
  if (configFolder.empty()) return std::nullopt;
  const auto bytes = WinPartMetSource().Read(WithBackslash(configFolder) + L"amule.conf", kConfMaxBytes);
  if (!bytes) return std::nullopt;
  // A view into `bytes`, which must stay alive until the text is decoded.
  std::string_view text(reinterpret_cast<const char*>(bytes->data()), bytes->size());
  // aMule writes none, but an editor may have put one there.
  constexpr std::string_view kUtf8Bom = "\xEF\xBB\xBF";
  // Removed before decoding, or the mark would remain as a character in front of the first line.
  if (text.starts_with(kUtf8Bom)) text.remove_prefix(kUtf8Bom.size());
  const std::optional<std::wstring> conf = utf8::Decode(text, {utf8::Malformed::Replace, false});
  return conf ? ec::LinkSettingsFromConf(ParseAmuleConf(*conf)) : std::nullopt;
}

}  // namespace hx::win
