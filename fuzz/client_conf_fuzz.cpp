// libFuzzer target: the download clients' own configuration, and the evidence drawn from the names
// in it, on arbitrary bytes. The first byte chooses the reader:
//   0  amule.conf (the bytes as UTF-8, as the Linux program reads it)
//   1  eMule's preferences.ini
//   2  eMule's Category.ini
//   3  evidence: a download's name against incoming files' names, both taken from the bytes
//   4  setting.ini's values read by the program: Latest, CloseClient, CloseClientSeconds, Action (one
//      a line), read and written back
// A crash, a sanitizer report or a broken promise below fails the run.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <optional>
#include <span>
#include <string>
#include <string_view>

#include <map>
#include <vector>

#include "core/deadline.h"
#include "core/emule_conf.h"
#include "core/folder_text.h"
#include "core/temp_folders.h"
#include "core/utf8.h"
#include "core/vanished_evidence.h"
#include "settings/settings.h"

namespace {

void Require(bool promise) {
  if (!promise) std::abort();
}

// Bytes as an 8-bit code page would give them: one character each.
std::optional<std::wstring> Latin1(std::string_view bytes) {
  std::wstring text;
  for (const char c : bytes) text += static_cast<wchar_t>(static_cast<unsigned char>(c));
  return text;
}

std::wstring Text(std::span<const std::uint8_t> bytes) {
  const std::string_view view(reinterpret_cast<const char*>(bytes.data()), bytes.size());
  return hx::utf8::Decode(view, {hx::utf8::Malformed::Replace, false}).value_or(std::wstring());
}

// setting.ini in memory: one section's keys.
class MemoryProfile final : public hx::ProfileStore {
 public:
  std::map<std::wstring, std::wstring> values;
  std::wstring Read(const std::wstring&, const wchar_t*, const wchar_t* key, const std::wstring& fallback) override {
    const auto found = values.find(key);
    return found == values.end() ? fallback : found->second;
  }
  bool Write(const std::wstring&, const wchar_t*, const wchar_t* key, const std::wstring& value) override {
    values[key] = value;
    return true;
  }
  bool AnsiCanHold(std::wstring_view) override { return true; }
};

void ReadAndWriteBack(const std::wstring& text) {
  MemoryProfile profile;
  const wchar_t* keys[] = {L"Latest", L"CloseClient", L"CloseClientSeconds", L"Action"};
  std::size_t start = 0;
  for (const wchar_t* key : keys) {
    if (start > text.size()) break;
    const std::size_t end = std::min(text.find(L'\n', start), text.size());
    profile.values[key] = text.substr(start, end - start);
    start = end + 1;
  }
  const hx::Settings read = hx::ReadSettings(profile, L"setting.ini");
  Require(read.closeClientSeconds >= 1 && read.closeClientSeconds <= hx::kMaxCloseClientSeconds);
  if (read.latest) {
    Require(read.latest->hour < 24 && read.latest->minute < 60 && read.latestRejected.empty());
    Require(hx::ClockTimeFromText(hx::ClockTimeText(*read.latest)) == read.latest);
  }
  // Written back, it reads the same: nothing the program took is changed by its own save.
  hx::WriteSettings(profile, L"setting.ini", read);
  const hx::Settings again = hx::ReadSettings(profile, L"setting.ini");
  Require(again.latest == read.latest && again.latestRejected == read.latestRejected);
  Require(again.closeClient == read.closeClient && again.closeClientSeconds == read.closeClientSeconds);
  Require(again.closeClientRejected == read.closeClientRejected &&
          again.closeClientSecondsRejected == read.closeClientSecondsRejected);
  Require(again.action == read.action);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  if (size == 0) return 0;
  const std::span<const std::uint8_t> rest(data + 1, size - 1);
  switch (data[0] % 5) {
    case 0: {
      const hx::AmuleConf conf = hx::ParseAmuleConf(Text(rest));
      Require(conf.ecPort >= 1);
      break;
    }
    case 1: {
      const hx::EmuleFolders folders = hx::ParseEmulePreferences(rest, Latin1);
      for (const std::wstring& more : folders.moreTempDirs) Require(!more.empty() && more != folders.tempDir);
      // The folders watched from what it names: the box's first, each other once, none the box's.
      std::vector<std::wstring> temp{folders.tempDir};
      temp.insert(temp.end(), folders.moreTempDirs.begin(), folders.moreTempDirs.end());
      for (const bool all : {true, false}) {
        const hx::WatchedFolders watched = hx::ChooseWatchedFolders({folders.tempDir, all}, temp);
        Require(!watched.folders.empty() && watched.folders.front() == folders.tempDir);
        Require(watched.others < temp.size() && watched.folders.size() <= (all ? watched.others + 1 : 1));
        for (std::size_t i = 1; i < watched.folders.size(); ++i) {
          Require(!hx::SameFolder(watched.folders[i], folders.tempDir, hx::PathStyle::Windows));
          for (std::size_t j = 1; j < i; ++j)
            Require(!hx::SameFolder(watched.folders[i], watched.folders[j], hx::PathStyle::Windows));
        }
      }
      break;
    }
    case 2:
      for (const std::wstring& folder : hx::ParseEmuleCategories(rest, Latin1)) Require(!folder.empty());
      break;
    case 4:
      ReadAndWriteBack(Text(rest));
      break;
    default: {
      // The first line is the download's name, every further line an incoming file of its size.
      const std::wstring text = Text(rest);
      const std::size_t end = text.find(L'\n');
      const std::wstring name = text.substr(0, end);
      for (const hx::NameRules rules : {hx::NameRules::Amule, hx::NameRules::Emule}) {
        hx::VanishEvidence evidence(rules, rules == hx::NameRules::Emule);
        std::size_t at = end;
        while (at != std::wstring::npos) {
          const std::size_t next = text.find(L'\n', at + 1);
          evidence.AddIncoming({text.substr(at + 1, next == std::wstring::npos ? std::wstring::npos : next - at - 1), 7});
          at = next;
        }
        const hx::DownloadFate fate = evidence.Judge({name, 7, std::nullopt});
        Require(fate != hx::DownloadFate::Cancelled);  // nothing was listed as cancelled
        // The download's own name, once cleaned, is always found.
        hx::VanishEvidence own(rules, false);
        for (const std::wstring& cleaned : hx::CleanedNames(name, rules)) own.AddIncoming({cleaned, 7});
        if (!name.empty() && !hx::CleanedNames(name, rules).empty())
          Require(own.Judge({name, 7, std::nullopt}) == hx::DownloadFate::Finished);
      }
      break;
    }
  }
  return 0;
}
