// Writes the aMule fuzzer's starting corpus: External Connections packets as amuled sends them and
// canceled.met files, each behind the selector byte that amule_fuzz.cpp reads.
//   make_amule_corpus DIR
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <string>
#include <utility>
#include <vector>

#include "tests/native/ec_packets.h"

using namespace hx::testing;

namespace {

EcBytes With(std::uint8_t selector, const EcBytes& bytes) {
  // Braces make the selector the first element; in parentheses it would be taken as a length.
  EcBytes out{selector};
  out.insert(out.end(), bytes.begin(), bytes.end());
  return out;
}

std::vector<EcTag> Queue() {
  // The number 6114656256 does not fit in 32 bits, so the corpus has a wide value from the start.
  return {EcDownloadTag(0x1234, "\xE7\x94\xB5\xE5\xBD\xB1.mkv", "001.part", 1, 10485760, 4096, 2048, 0, false, 0xAB),
          EcDownloadTag(7, "big.iso", "002.part", 2, 6114656256ULL, 0, 0, 7, true, 0x01)};
}

}  // namespace

int main(int argc, char** argv) {
  if (argc != 2) {
    std::fprintf(stderr, "usage: %s DIR\n", argv[0]);
    return 2;
  }
  const std::filesystem::path dir = argv[1];
  std::filesystem::create_directories(dir);
  const EcBytes salt = EcPacket(0x4F, {EcTag::Number(0x0B, 0x1A2B3C4D5E6F7081ULL)});
  const EcBytes ok = EcPacket(0x04, {EcTag::String(0x050B, "2.3.3")});
  // The fuzzer's stream hands out its bytes in order, whatever the client sends, so the answers
  // must stand back to back in the order the client reads them: salt, acceptance, queue.
  EcBytes session = salt;
  session.insert(session.end(), ok.begin(), ok.end());
  const EcBytes queue = EcPacket(0x1F, Queue());
  session.insert(session.end(), queue.begin(), queue.end());
  EcBytes canceled = {0x21, 2, 0, 0, 0};
  // The largest value is 31 * 7 = 217, so the cast loses nothing and the 32 bytes all differ.
  for (int i = 0; i < 32; ++i) canceled.push_back(static_cast<std::uint8_t>(i * 7));
  // Selectors 0 and 1 go straight to ParseBody and so get EcBody output, while selector 2 is read
  // as a stream and gets whole EcPacket output.
  const std::vector<std::pair<const char*, EcBytes>> files = {
      {"queue", With(0, EcBody(0x1F, Queue()))},
      {"queue-utf8", With(1, EcBody(0x1F, Queue(), true))},
      {"salt", With(0, EcBody(0x4F, {EcTag::Number(0x0B, 5)}))},
      {"auth-fail", With(0, EcBody(0x03, {EcTag::String(0x0000, "Authentication failed: wrong password.")}))},
      {"session", With(2, session)},
      {"session-denied", With(2, EcPacket(0x03, {EcTag::String(0x0000, "Invalid protocol version.")}))},
      {"canceled", With(3, canceled)},
      {"canceled-empty", With(3, {0x21, 0, 0, 0, 0})},
  };
  for (const auto& [name, bytes] : files) {
    std::ofstream out(dir / name, std::ios::binary);
    out.write(reinterpret_cast<const char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
    // A failed open also leaves the stream in a failed state, so this test catches it along with a
    // failed write.
    if (!out) return 1;
  }
  return 0;
}
