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
  explicit AmuleEvidence(std::string home) : home_(std::move(home)) {}

  std::optional<EvidencePlaces> Places() override;
  std::optional<std::vector<IncomingFile>> List(const std::wstring& directory) override;
  std::optional<std::vector<std::uint8_t>> Read(const std::wstring& path, std::size_t maxBytes) override;

 private:
  std::string home_;
};

}  // namespace hx::lnx
