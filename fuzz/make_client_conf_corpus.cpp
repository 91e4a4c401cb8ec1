// Writes the client configuration fuzzer's starting corpus: amule.conf, preferences.ini and
// Category.ini as the clients write them, download names against incoming folders, and setting.ini's
// values the program reads, each behind
// the selector byte that client_conf_fuzz.cpp reads.
//   make_client_conf_corpus DIR
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <string>
#include <utility>
#include <vector>

int main(int argc, char** argv) {
  if (argc != 2) {
    std::fprintf(stderr, "usage: %s DIR\n", argv[0]);
    return 2;
  }
  const std::string utf16Prefs = [] {
    const std::u16string text = u"[eMule]\r\nIncomingDir=D:\\下载\\Incoming\r\nTempDir=D:\\下载\\Temp\r\nTempDirs=E:\\T|F:\\T\r\n";
    std::string bytes = "\xFF\xFE";
    // Each unit is written low byte first whatever the host's byte order, to match the FF FE mark
    // before it: '[' is 0x5B and becomes 5B 00. The braces append exactly two chars, zero bytes
    // included.
    for (const char16_t unit : text) bytes += {static_cast<char>(unit & 0xFF), static_cast<char>(unit >> 8)};
    return bytes;
  }();
  // The selector is built as a std::string of one char because a literal starting with '\0' would
  // convert to an empty string. Behind selector 3 the first line is the download's name and the
  // others are incoming files; behind selector 4 the lines are Latest, CloseClient,
  // CloseClientSeconds and Action, in that order.
  const std::vector<std::pair<std::string, std::string>> inputs = {
      {"amule-conf", std::string(1, '\0') +
                         "[eMule]\nTempDir=/home/u/.aMule/Temp\nIncomingDir=/home/u/.aMule/Incoming\n"
                         "[ExternalConnect]\nAcceptExternalConnections=1\nECPort=4712\n"
                         "ECPassword=0a9ffc99815699167009ee0775326266\n[General]\nCount=1\n"
                         "[Cat#1]\nTitle=Films\nIncoming=\"/srv/\\\"films\\\"\"\n"},
      {"prefs-utf16", std::string(1, '\1') + utf16Prefs},
      {"prefs-ansi", std::string(1, '\1') + "[eMule]\r\nTempDir=C:\\\xD6\xD0\\Temp\r\nIncomingDir=C:\\In\r\n"},
      {"categories", std::string(1, '\2') +
                         "[General]\r\nCount=2\r\n[Cat#0]\r\nTitle=All\r\n[Cat#1]\r\nIncoming=D:\\\xE7\x94\xB5\xE5\xBD\xB1\r\n"
                         "[Cat#2]\r\nIncoming=E:\\Music\r\n"},
      {"evidence", std::string(1, '\3') + "a(2).avi\na(2).avi\na(3).avi\na(2)(0).avi\nCON_txt\nREADME(1)"},
      {"settings", std::string(1, '\4') + "7:30\n0\n120\nreboot"},
      {"settings-bad", std::string(1, '\4') + "24:00\nno\n99999\nsleep "},
  };
  for (const auto& [name, bytes] : inputs) {
    // DIR must already exist, since opening a file creates no directories; without it the run
    // stops at the first entry with exit code 1.
    std::ofstream out(std::filesystem::path(argv[1]) / name, std::ios::binary);
    out.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
    if (!out) {
      std::fprintf(stderr, "cannot write %s\n", name.c_str());
      return 1;
    }
  }
  return 0;
}
