// Where eMule keeps its configuration on Windows, what it says of its folders, and what became of a
// vanished download there: a file in its incoming folder or a category's. (eMule's own list of
// cancelled downloads stores salted hashes and is written late, so it tells nothing.) Also where
// aMule keeps amule.conf there, for the live link.
#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "core/directory_proposal.h"
#include "core/ec_client.h"
#include "core/temp_folders.h"
#include "core/vanished_evidence.h"

namespace hx::win {

// The folders eMule may keep preferences.ini in, most likely first, each ending in "\": under the
// user's local application data (a per-user installation), under ProgramData (shared by every
// user), and "config\" beside the program where its installer recorded the program's folder.
std::vector<std::wstring> EmuleConfigFolders();

// The first of `configFolders` that holds a preferences.ini, read with its Category.ini.
class EmuleEvidence final : public EvidenceSource {
 public:
  explicit EmuleEvidence(std::vector<std::wstring> configFolders) : configFolders_(std::move(configFolders)) {}

  std::optional<EvidencePlaces> Places() override;
  std::optional<std::vector<IncomingFile>> List(const std::wstring& directory) override;
  std::optional<std::vector<std::uint8_t>> Read(const std::wstring& path, std::size_t maxBytes) override;

 private:
  std::vector<std::wstring> configFolders_;
};

// The temporary folder eMule names in the first of `configFolders` that holds a preferences.ini,
// ending in "\"; empty when none names one.
DirectoryProposal ProposedEmuleDirectory(const std::vector<std::wstring>& configFolders);

// Every temporary folder eMule names there (TempDir, then TempDirs), each ending in "\", read anew at
// each call; none without a preferences.ini (an empty list when it names none).
class EmuleTempFolders final : public TempFolderSource {
 public:
  explicit EmuleTempFolders(std::vector<std::wstring> configFolders) : configFolders_(std::move(configFolders)) {}
  std::optional<std::vector<std::wstring>> TempFolders() override;

 private:
  std::vector<std::wstring> configFolders_;
};

// The folder aMule keeps amule.conf in on Windows, ending in "\": its user data folder in the roaming
// application data, normally %APPDATA%\aMule\; empty when the system names no such folder. (An aMule
// started from a folder holding config\amule.conf keeps it there instead, which cannot be known here.)
std::wstring AmuleConfigFolder();

// The link to aMule's External Connections as `configFolder`'s amule.conf (UTF-8) sets it, read anew
// at each call; nullopt when they are off, or the file is missing, unreadable or implausibly large.
std::optional<ec::LinkSettings> AmuleLinkSettings(const std::wstring& configFolder);

}  // namespace hx::win
