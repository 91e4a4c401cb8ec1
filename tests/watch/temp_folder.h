// A folder of the test's own under /tmp, removed with all it holds when the test is done.
#pragma once

#include <stdlib.h>

#include <filesystem>
#include <string>
#include <system_error>

namespace hx::testing {

struct TempFolder {
  TempFolder() {
    char pattern[] = "/tmp/hx-watch-XXXXXX";
    if (::mkdtemp(pattern) != nullptr) path = pattern;
  }
  ~TempFolder() {
    std::error_code ignored;
    if (!path.empty()) std::filesystem::remove_all(path, ignored);
  }
  TempFolder(const TempFolder&) = delete;
  TempFolder& operator=(const TempFolder&) = delete;

  std::string path;  // empty when none could be made
};

}  // namespace hx::testing
