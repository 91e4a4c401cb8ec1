// What became of a vanished download: its file in an incoming folder under the name each client
// gives it, its hash in canceled.met, or nothing.
#include "core/vanished_evidence.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace hx {
namespace {

// Each byte is the first value plus its index, so hashes with different first values differ at
// every position: Hash(1) begins 1, 2, 3 and Hash(2) begins 2, 3, 4.
FileHash Hash(std::uint8_t first) {
  FileHash hash{};
  for (std::size_t i = 0; i < hash.size(); ++i) hash[i] = static_cast<std::uint8_t>(first + i);
  return hash;
}

// Lets a failed comparison print a word instead of a number. The switch has no default, so a
// compiler can warn when an enumerator is added; the final return serves values outside the enum.
const char* FateName(DownloadFate fate) {
  switch (fate) {
    case DownloadFate::Finished: return "Finished";
    case DownloadFate::Cancelled: return "Cancelled";
    case DownloadFate::Unknown: return "Unknown";
  }
  return "?";
}

// A file counts only if both its name and its exact size fit. In several clash cases a 5-byte file
// holds the plain name, so the match has to come from the numbered one. README(3) is accepted with
// no lower number present, so the numbers need not be complete. The Amule rules accept a name with
// Windows' forbidden characters kept as well as one with them dropped.
TEST(VanishEvidence, FindsTheFinishedFileUnderTheNameEachClientGivesIt) {
  // The size of every download judged in this table; one case offers a file a single byte smaller
  // to show that near is not enough.
  constexpr std::uint64_t kSize = 734003200;
  const struct {
    const char* what;
    NameRules rules;
    // Case folding is set apart from the naming rules: Movie.AVI matches movie.avi only where this
    // is true.
    bool foldCase;
    std::wstring download;                // the name in the .part.met
    std::vector<IncomingFile> incoming;   // what the incoming folders hold
    DownloadFate expected;
  } cases[] = {
      {"the same name and size", NameRules::Amule, false, L"电影.avi", {{L"电影.avi", kSize}}, DownloadFate::Finished},
      {"the same name, another size", NameRules::Amule, false, L"电影.avi", {{L"电影.avi", kSize - 1}}, DownloadFate::Unknown},
      {"another name, the same size", NameRules::Amule, false, L"电影.avi", {{L"电视.avi", kSize}}, DownloadFate::Unknown},
      {"aMule's first clash number is 0", NameRules::Amule, false, L"a.avi",
       {{L"a.avi", 5}, {L"a(0).avi", kSize}}, DownloadFate::Finished},
      {"aMule numbers a name that ends in a number again", NameRules::Amule, false, L"a(2).avi",
       {{L"a(2).avi", 5}, {L"a(2)(0).avi", kSize}}, DownloadFate::Finished},
      {"aMule numbers at the end of a name without extension", NameRules::Amule, false, L"README",
       {{L"README(3)", kSize}}, DownloadFate::Finished},
      {"aMule drops '/' and control characters", NameRules::Amule, false, L"AC/DC\t- Live.mp3",
       {{L"ACDC- Live.mp3", kSize}}, DownloadFate::Finished},
      {"aMule on FAT also drops Windows' forbidden characters", NameRules::Amule, false, L"Why? Because: <yes>.txt",
       {{L"Why Because yes.txt", kSize}}, DownloadFate::Finished},
      {"aMule elsewhere keeps them", NameRules::Amule, false, L"Why? Because.txt",
       {{L"Why? Because.txt", kSize}}, DownloadFate::Finished},
      {"aMule names an empty name Unknown", NameRules::Amule, false, L"//", {{L"Unknown", kSize}}, DownloadFate::Finished},
      {"case counts on Linux", NameRules::Amule, false, L"Movie.AVI", {{L"movie.avi", kSize}}, DownloadFate::Unknown},
      {"eMule's first clash number is 1", NameRules::Emule, true, L"a.avi",
       {{L"a.avi", 5}, {L"a(1).avi", kSize}}, DownloadFate::Finished},
      {"eMule counts on from a number the name ends in", NameRules::Emule, true, L"a(2).avi",
       {{L"a(2).avi", 5}, {L"a(3).avi", kSize}}, DownloadFate::Finished},
      {"eMule's number on a name without extension loses its dot", NameRules::Emule, true, L"README",
       {{L"README", 5}, {L"README(1)", kSize}}, DownloadFate::Finished},
      {"eMule drops Windows' forbidden characters", NameRules::Emule, true, L"Why? A|B: \"c\".txt",
       {{L"Why AB c.txt", kSize}}, DownloadFate::Finished},
      {"eMule mends a reserved name", NameRules::Emule, true, L"con.txt", {{L"con_txt", kSize}}, DownloadFate::Finished},
      {"eMule mends a bare reserved name", NameRules::Emule, true, L"LPT1", {{L"LPT1_", kSize}}, DownloadFate::Finished},
      {"a name that merely starts like one stays", NameRules::Emule, true, L"console.txt",
       {{L"console.txt", kSize}}, DownloadFate::Finished},
      {"case does not count on Windows", NameRules::Emule, true, L"Movie.AVI", {{L"movie.avi", kSize}}, DownloadFate::Finished},
      {"brackets that hold no number are the name's own", NameRules::Emule, true, L"a.avi",
       {{L"a(x).avi", kSize}}, DownloadFate::Unknown},
      {"an empty folder", NameRules::Emule, true, L"a.avi", {}, DownloadFate::Unknown},
  };
  for (const auto& c : cases) {
    // Added files accumulate in the object, so each case needs its own or it would see the files
    // of earlier cases.
    VanishEvidence evidence(c.rules, c.foldCase);
    for (const IncomingFile& file : c.incoming) evidence.AddIncoming(file);
    // FateName returns C strings, so the text has to be compared, not the pointers.
    EXPECT_STREQ(FateName(evidence.Judge({c.download, kSize, Hash(1)})), FateName(c.expected)) << c.what;
  }
}

TEST(VanishEvidence, AFileFoundFinishedWinsOverTheCancelledList) {
  VanishEvidence evidence(NameRules::Amule, false);
  evidence.AddIncoming({L"done.iso", 100});
  evidence.AddIncoming({L"other.iso", 300});  // from another category's folder
  const std::vector<FileHash> cancelled = {Hash(1), Hash(2)};
  evidence.AddCancelled(cancelled);

  // Hash(1) is on the cancelled list too, but the matching name and size are decisive.
  EXPECT_EQ(evidence.Judge({L"done.iso", 100, Hash(1)}), DownloadFate::Finished);
  // Found through the second AddIncoming call, which adds to the first file instead of replacing
  // it.
  EXPECT_EQ(evidence.Judge({L"other.iso", 300, Hash(9)}), DownloadFate::Finished);
  // No incoming file is called gone.iso, so the hash decides: Hash(2) is listed, while Hash(3) in
  // the next check is not.
  EXPECT_EQ(evidence.Judge({L"gone.iso", 200, Hash(2)}), DownloadFate::Cancelled);
  EXPECT_EQ(evidence.Judge({L"gone.iso", 200, Hash(3)}), DownloadFate::Unknown);
  // What an unreadable .part.met leaves: no size, no hash.
  EXPECT_EQ(evidence.Judge({L"done.iso", std::nullopt, std::nullopt}), DownloadFate::Unknown);
  // The size equals that of done.iso, but without a fitting name it proves nothing, and with no
  // hash the cancelled list cannot settle it either.
  EXPECT_EQ(evidence.Judge({L"", 100, std::nullopt}), DownloadFate::Unknown);
}

}  // namespace
}  // namespace hx
