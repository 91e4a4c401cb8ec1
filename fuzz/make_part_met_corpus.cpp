// Writes the fuzzer's starting corpus: small .part.met files of every shape the tests use.
//   make_part_met_corpus DIR
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <string>
#include <utility>
#include <vector>

#include "tests/native/part_met_files.h"

using namespace hx::testing;

int main(int argc, char** argv) {
  if (argc != 2) {
    std::fprintf(stderr, "usage: %s DIR\n", argv[0]);
    return 2;
  }
  const std::filesystem::path dir = argv[1];
  // Missing parents are created too and an existing directory is accepted; a failure throws.
  std::filesystem::create_directories(dir);
  // These bytes are not valid UTF-8, as 0xB5 cannot begin a character.
  const std::string gbk = "\xB5\xE7\xD3\xB0 \xBA\xCF\xBC\xAF.mkv";
  // No selector byte goes in front, because part_met_fuzz.cpp passes its whole input to
  // ParsePartMet. In the large-file entry the ULL suffix matters: shifting a plain 32-bit int by
  // 32 is undefined. The duplicate-names entry gives the name as a number, an empty string and two
  // different texts.
  const std::vector<std::pair<const char*, Bytes>> files = {
      {"emule-bom", EmuleStyle("ubuntu-24.04-desktop-amd64.iso", 6114656256ULL, 3).Build()},
      {"emule-many-gaps", EmuleStyle("\xE7\x94\xB5\xE5\xBD\xB1.mkv", 734003200, 40).Build()},
      {"amule-utf8", MetFile().String(kName, "\xE7\x94\xB5\xE5\xBD\xB1.mkv").Number(kSize, 1000).Gap(0, 0, 570).Build()},
      {"old-cp936", MetFile().OldString(kName, gbk).OldString(kPartName, "001.part").Number(kSize, 4096).Build()},
      {"large-file", MetFile(0xE2).String(kName, "big.iso").Number(kSize, 6114656256ULL, 0x0B)
                         .Gap(0, 0, 1ULL << 32, 0x0B).Build()},
      {"short-strings", MetFile().ShortString(kName, "a.iso").ShortString(kPartName, "002.part").Build()},
      {"small-numbers", MetFile().Number(kSize, 700, 0x08).Number(kTransferred, 7, 0x09).Gap(1, 5, 9, 0x09).Build()},
      {"duplicate-names", MetFile().Number(kName, 5).String(kName, "").String(kName, "first").String(kName, "x").Build()},
      {"unknown-type", MetFile().String(kName, "kept").Raw({0x8C, 0x30, 1, 2, 3}).Build()},
      {"split-format", MetFile(0xE1).String(kName, "a").Build()},
      {"empty-header", MetFile(0xE0, 0).Build()},
  };
  for (const auto& [name, bytes] : files) {
    // Binary mode keeps the bytes as they are; in text mode Windows would write each 0x0A as 0D 0A
    // and shift everything behind it.
    std::ofstream out(dir / name, std::ios::binary);
    out.write(reinterpret_cast<const char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
    if (!out) return 1;
  }
  return 0;
}
