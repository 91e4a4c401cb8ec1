// What first use proposes as the directory to watch: the client's own temporary folder.
#pragma once

#include <string>
#include <utility>

namespace hx {

struct DirectoryProposal {
  DirectoryProposal() = default;
  // Not explicit: a source that knows only the folder returns it as it is.
  DirectoryProposal(std::wstring directory) : directory(std::move(directory)) {}

  std::wstring directory;  // empty: nothing to propose
};

}  // namespace hx
