// Where aMule leaves what became of a download on Linux: its incoming folders (amule.conf's
// IncomingDir and each category's) and its canceled.met, all under the user's ~/.aMule.
#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "core/vanished_evidence.h"

namespace hx::lnx {

class AmuleEvidence final : public EvidenceSource {
 public:
  // `home`: the home folder whose .aMule holds the configuration; empty for none.
  explicit AmuleEvidence(std::string home) : config_(home.empty() ? std::string() : home + "/.aMule") {}
  // aMule's configuration folder itself (where its Temp is by default). Without an amule.conf in
  // it, aMule's defaults: its Incoming and canceled.met there.
  static AmuleEvidence InConfigFolder(std::string folder) {
    AmuleEvidence evidence{std::string()};
    evidence.config_ = std::move(folder);
    evidence.defaults_ = true;
    return evidence;
  }

  std::optional<EvidencePlaces> Places() override;
  std::optional<std::vector<IncomingFile>> List(const std::wstring& directory) override;
  std::optional<std::vector<std::uint8_t>> Read(const std::wstring& path, std::size_t maxBytes) override;

 private:
  std::string config_;
  bool defaults_ = false;  // a missing amule.conf means aMule's defaults
};

}  // namespace hx::lnx
