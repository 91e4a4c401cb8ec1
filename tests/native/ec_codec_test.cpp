// amuled's External Connections packets: what we send, byte for byte, and what we make of its
// answers, well-formed, cut short or hostile.
#include "core/ec_codec.h"

#include <gtest/gtest.h>

#include <array>
#include <cstdint>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <optional>
#include <span>
#include <string>
#include <utility>
#include <vector>

#include "core/canceled_met.h"
#include "platform/md5.h"
#include "tests/native/ec_packets.h"

namespace hx::ec {
namespace {

using testing::EcBody;
using testing::EcBytes;
using testing::EcDownloadTag;
using testing::EcPacket;
using testing::EcTag;

std::optional<Packet> ParseWhole(const EcBytes& packet) {
  if (packet.size() < kHeaderBytes) return std::nullopt;
  const std::optional<Header> header = ParseHeader(std::span<const std::uint8_t, kHeaderBytes>(packet.data(), kHeaderBytes));
  if (!header || header->length != packet.size() - kHeaderBytes) return std::nullopt;
  return ParseBody(header->flags, std::span(packet).subspan(kHeaderBytes));
}

// A packet's bytes and what they parse to (whose tags point into the bytes).
struct Answer {
  explicit Answer(EcBytes b) : bytes(std::move(b)), packet(ParseWhole(bytes)) {}
  EcBytes bytes;
  std::optional<Packet> packet;
};

std::vector<EcTag> TwoDownloads() {
  return {EcDownloadTag(0x1234, "电影.mkv", "001.part", 1, 10485760, 4096, 2048, 0, false, 0xAB),
          EcDownloadTag(7, "big.iso", "002.part", 2, 6114656256ULL, 0, 0, 7, true, 0x01)};
}

// ---- what we send ----

TEST(EcRequests, AreWrittenAsAmuledReadsThem) {
  // The login request: flags 0x20, the body's length, opcode 0x02, three tags (name, version,
  // protocol version 0x0204 as a uint16).
  const EcBytes expected = {
      0x00, 0x00, 0x00, 0x20, 0x00, 0x00, 0x00, 0x1F,       // header: 31 bytes follow
      0x02, 0x00, 0x03,                                     // EC_OP_AUTH_REQ, 3 tags
      0x02, 0x00, 0x06, 0x00, 0x00, 0x00, 0x03, 'h', 'x', 0,  // client name (0x0100 << 1), string
      0x02, 0x02, 0x06, 0x00, 0x00, 0x00, 0x02, '1', 0,       // client version (0x0101 << 1)
      0x00, 0x04, 0x03, 0x00, 0x00, 0x00, 0x02, 0x02, 0x04,   // protocol version (0x0002 << 1), uint16
  };
  EXPECT_EQ(AuthRequest("hx", "1"), expected);

  std::array<std::uint8_t, 16> hash{};
  for (std::size_t i = 0; i < hash.size(); ++i) hash[i] = static_cast<std::uint8_t>(i);
  EcBytes password = {0x00, 0x00, 0x00, 0x20, 0x00, 0x00, 0x00, 0x1A, 0x50, 0x00, 0x01,
                      0x00, 0x02, 0x09, 0x00, 0x00, 0x00, 0x10};  // EC_TAG_PASSWD_HASH, hash16
  password.insert(password.end(), hash.begin(), hash.end());
  EXPECT_EQ(AuthPassword(hash), password);

  EXPECT_EQ(DownloadQueueRequest(), (EcBytes{0x00, 0x00, 0x00, 0x20, 0x00, 0x00, 0x00, 0x03, 0x0D, 0x00, 0x00}));
  // EC_OP_SHUTDOWN, no tags.
  EXPECT_EQ(ShutdownRequest(), (EcBytes{0x00, 0x00, 0x00, 0x20, 0x00, 0x00, 0x00, 0x03, 0x08, 0x00, 0x00}));
}

TEST(EcRequests, NumbersTakeTheFewestBytes) {
  struct Case {
    std::uint64_t value;
    std::uint8_t type;
    std::size_t bytes;
  } cases[] = {{0, kTypeUint8, 1}, {0xFF, kTypeUint8, 1}, {0x100, kTypeUint16, 2}, {0xFFFF, kTypeUint16, 2},
               {0x10000, kTypeUint32, 4}, {0xFFFFFFFF, kTypeUint32, 4}, {0x100000000ULL, kTypeUint64, 8}};
  for (const Case& c : cases) {
    const OutTag tag = OutTag::Number(1, c.value);
    EXPECT_EQ(tag.type, c.type) << c.value;
    EXPECT_EQ(tag.data.size(), c.bytes) << c.value;
  }
}

// ---- the login's hash ----

TEST(EcLogin, HashesThePasswordHashWithTheSaltAsAmuledDoes) {
  EXPECT_EQ(SaltText(0), "0");
  EXPECT_EQ(SaltText(0xABC), "ABC");
  EXPECT_EQ(SaltText(0x1A2B3C4D5E6F7081ULL), "1A2B3C4D5E6F7081");
  EXPECT_EQ(SaltText(0xFFFFFFFFFFFFFFFFULL), "FFFFFFFFFFFFFFFF");

  // md5("hx-ec") = 0a96…e417; md5("1A2B3C4D5E6F7081") = 3e64…0a32; the login hash is the MD5 of the
  // first in lowercase followed by the second (worked out apart with Python's hashlib).
  const std::string saltText = SaltText(0x1A2B3C4D5E6F7081ULL);
  const auto saltDigest = PlatformMd5(std::span(reinterpret_cast<const std::uint8_t*>(saltText.data()), saltText.size()));
  ASSERT_TRUE(saltDigest);
  EXPECT_EQ(HexLower(*saltDigest), "3e643e914fc45c38a57e3943f8570a32");
  for (const char* password : {"0a96069a45075563f78d6301f726e417", "0A96069A45075563F78D6301F726E417"}) {
    const std::optional<std::string> input = LoginHashInput(password, *saltDigest);
    ASSERT_TRUE(input) << password;
    EXPECT_EQ(*input, "0a96069a45075563f78d6301f726e4173e643e914fc45c38a57e3943f8570a32");
    const auto login = PlatformMd5(std::span(reinterpret_cast<const std::uint8_t*>(input->data()), input->size()));
    ASSERT_TRUE(login);
    EXPECT_EQ(HexLower(*login), "9f9ee58e746e5ed96082fbc3ae58b38e");
  }
  for (const char* bad : {"", "0a96069a45075563f78d6301f726e41", "0a96069a45075563f78d6301f726e4177",
                          "0a96069a45075563f78d6301f726e41g", "hx-ec"}) {
    EXPECT_FALSE(LoginHashInput(bad, *saltDigest)) << bad;
  }
}

TEST(EcLogin, PlatformMd5MatchesTheKnownDigests) {
  const auto empty = PlatformMd5({});
  ASSERT_TRUE(empty);
  EXPECT_EQ(HexLower(*empty), "d41d8cd98f00b204e9800998ecf8427e");
  const std::string fox = "The quick brown fox jumps over the lazy dog";
  const auto digest = PlatformMd5(std::span(reinterpret_cast<const std::uint8_t*>(fox.data()), fox.size()));
  ASSERT_TRUE(digest);
  EXPECT_EQ(HexLower(*digest), "9e107d9d372bb6826bd81d3542a419d6");
}

// ---- amuled's answers ----

TEST(EcAnswers, ReadTheSaltAndTheQueuePlainOrWithUtf8Numbers) {
  for (const bool utf8 : {false, true}) {
    SCOPED_TRACE(utf8 ? "UTF-8 numbers" : "plain numbers");
    const Answer salt(EcPacket(kOpAuthSalt, {EcTag::Number(kTagPasswordSalt, 0x1A2B3C4D5E6F7081ULL)}, utf8));
    ASSERT_TRUE(salt.packet);
    EXPECT_EQ(SaltOf(*salt.packet), 0x1A2B3C4D5E6F7081ULL);
    const Answer smallSalt(EcPacket(kOpAuthSalt, {EcTag::Number(kTagPasswordSalt, 5)}, utf8));
    ASSERT_TRUE(smallSalt.packet);
    EXPECT_EQ(SaltOf(*smallSalt.packet), 5u);

    const EcBytes bytes = EcPacket(kOpDownloadQueue, TwoDownloads(), utf8);
    const Answer queue(bytes);
    ASSERT_TRUE(queue.packet);
    const std::optional<std::vector<Download>> downloads = DownloadsOf(*queue.packet);
    ASSERT_TRUE(downloads);
    ASSERT_EQ(downloads->size(), 2u);
    const Download& first = (*downloads)[0];
    EXPECT_EQ(first.id, 0x1234u);
    EXPECT_EQ(first.name, "电影.mkv");
    EXPECT_EQ(first.partFileName, "001.part");
    EXPECT_EQ(first.partMetNumber, 1u);
    EXPECT_EQ(first.size, 10485760u);
    EXPECT_EQ(first.doneBytes, 4096u);
    EXPECT_EQ(first.speed, 2048u);
    EXPECT_EQ(first.status, static_cast<std::uint8_t>(FileStatus::Ready));
    EXPECT_EQ(first.stopped, false);
    EXPECT_EQ(first.category, 0u);
    ASSERT_TRUE(first.hash);
    EXPECT_EQ((*first.hash)[15], 0xAB);
    const Download& second = (*downloads)[1];
    EXPECT_EQ(second.name, "big.iso");
    EXPECT_EQ(second.partMetNumber, 2u);
    EXPECT_EQ(second.size, 6114656256ULL);
    EXPECT_EQ(second.status, static_cast<std::uint8_t>(FileStatus::Paused));
    EXPECT_EQ(second.stopped, true);
  }
}

TEST(EcAnswers, MissingFieldsStayUnknownAndAnEmptyQueueIsEmpty) {
  const Answer bare(EcPacket(kOpDownloadQueue, {EcTag::Number(kTagPartFile, 3)}));
  ASSERT_TRUE(bare.packet);
  const auto downloads = DownloadsOf(*bare.packet);
  ASSERT_TRUE(downloads);
  ASSERT_EQ(downloads->size(), 1u);
  EXPECT_EQ((*downloads)[0].id, 3u);
  EXPECT_TRUE((*downloads)[0].name.empty());
  EXPECT_FALSE((*downloads)[0].size || (*downloads)[0].status || (*downloads)[0].hash || (*downloads)[0].partMetNumber);

  const Answer empty(EcPacket(kOpDownloadQueue, {}));
  ASSERT_TRUE(empty.packet);
  const auto none = DownloadsOf(*empty.packet);
  ASSERT_TRUE(none);
  EXPECT_TRUE(none->empty());
}

TEST(EcAnswers, FailuresCarryTheirMessage) {
  const Answer fail(EcPacket(kOpAuthFail, {EcTag::String(kTagString, "Authentication failed: wrong password.")}));
  ASSERT_TRUE(fail.packet);
  EXPECT_EQ(MessageOf(*fail.packet), "Authentication failed: wrong password.");
  EXPECT_FALSE(SaltOf(*fail.packet));
  EXPECT_FALSE(DownloadsOf(*fail.packet));
  const Answer silent(EcPacket(kOpAuthFail, {}));
  ASSERT_TRUE(silent.packet);
  EXPECT_EQ(MessageOf(*silent.packet), "");
}

// Answers that parse as packets but are not what amuled sends for the queue or the salt.
TEST(EcAnswers, RefuseFieldsOfTheWrongKind) {
  std::array<std::uint8_t, 16> hash{};
  const struct {
    const char* what;
    std::vector<EcTag> tags;
  } cases[] = {
      {"a download's ID as a string", {EcTag::String(kTagPartFile, "1")}},
      {"a download's ID past 32 bits", {EcTag::Number(kTagPartFile, 0x100000000ULL)}},
      {"a name that is a number", {EcTag::Parent(kTagPartFile, 1, {EcTag::Number(kTagPartFileName, 5)})}},
      {"a name past the limit",
       {EcTag::Parent(kTagPartFile, 1, {EcTag::String(kTagPartFileName, std::string(kMaxTextBytes + 1, 'a'))})}},
      {"a hash that is a string", {EcTag::Parent(kTagPartFile, 1, {EcTag::String(kTagPartFileHash, "abc")})}},
  };
  for (const auto& c : cases) {
    const Answer packet(EcPacket(kOpDownloadQueue, c.tags));
    ASSERT_TRUE(packet.packet) << c.what;
    EXPECT_FALSE(DownloadsOf(*packet.packet)) << c.what;
  }
  // A name at the limit is fine; the salt must be a number.
  const Answer atLimit(EcPacket(
      kOpDownloadQueue, {EcTag::Parent(kTagPartFile, 1, {EcTag::String(kTagPartFileName, std::string(kMaxTextBytes, 'a'))})}));
  ASSERT_TRUE(atLimit.packet);
  EXPECT_TRUE(DownloadsOf(*atLimit.packet));
  const Answer textSalt(EcPacket(kOpAuthSalt, {EcTag::String(kTagPasswordSalt, "12")}));
  ASSERT_TRUE(textSalt.packet);
  EXPECT_FALSE(SaltOf(*textSalt.packet));
  const Answer hashSalt(EcPacket(kOpAuthSalt, {EcTag::Hash(kTagPasswordSalt, hash)}));
  ASSERT_TRUE(hashSalt.packet);
  EXPECT_FALSE(SaltOf(*hashSalt.packet));
}

TEST(EcHeader, RefusesFlagsNotAgreedAndBodiesPastTheLimit) {
  const struct {
    const char* what;
    EcBytes header;
    bool ok;
  } cases[] = {
      {"plain", {0, 0, 0, 0x20, 0, 0, 0, 3}, true},
      {"UTF-8 numbers", {0, 0, 0, 0x22, 0, 0, 0, 3}, true},
      {"at the limit", {0, 0, 0, 0x20, 0x01, 0x00, 0x00, 0x00}, true},
      {"one byte past the limit", {0, 0, 0, 0x20, 0x01, 0x00, 0x00, 0x01}, false},
      {"4 GiB announced", {0, 0, 0, 0x20, 0xFF, 0xFF, 0xFF, 0xFF}, false},
      {"an empty body", {0, 0, 0, 0x20, 0, 0, 0, 0}, false},
      {"zlib, never asked for", {0, 0, 0, 0x21, 0, 0, 0, 3}, false},
      {"large tag counts, never asked for", {0, 0, 0, 0x30, 0, 0, 0, 3}, false},
      {"no base bit", {0, 0, 0, 0x00, 0, 0, 0, 3}, false},
      {"bit 0x40", {0, 0, 0, 0x60, 0, 0, 0, 3}, false},
      {"a high bit", {0x80, 0, 0, 0x20, 0, 0, 0, 3}, false},
  };
  for (const auto& c : cases) {
    const auto header = ParseHeader(std::span<const std::uint8_t, kHeaderBytes>(c.header.data(), kHeaderBytes));
    EXPECT_EQ(header.has_value(), c.ok) << c.what;
  }
}

// Bytes changed by hand from good bodies.
TEST(EcBody, RefusesMalformedBodies) {
  const EcBytes good = EcBody(kOpDownloadQueue, TwoDownloads());
  ASSERT_TRUE(ParseBody(0x20, good));
  ASSERT_TRUE(ParseBody(0x22, EcBody(kOpDownloadQueue, TwoDownloads(), true)));

  // Every body cut short fails, in both number forms.
  for (const bool utf8 : {false, true}) {
    const EcBytes body = EcBody(kOpDownloadQueue, TwoDownloads(), utf8);
    for (std::size_t n = 0; n < body.size(); ++n) {
      ASSERT_FALSE(ParseBody(utf8 ? 0x22 : 0x20, std::span(body).first(n))) << n << " of " << body.size();
    }
  }

  EcBytes trailing = good;
  trailing.push_back(0);
  EXPECT_FALSE(ParseBody(0x20, trailing)) << "a byte left over";
  EXPECT_FALSE(ParseBody(0x21, good)) << "zlib flags";

  // One tag: name 0x0301 (0x0602 on the wire), type, length, data.
  const auto oneTag = [](std::uint8_t type, std::uint32_t length, const EcBytes& data) {
    EcBytes body = data;  // the header goes in front of the data (GCC 12 warns falsely on an insert at the end)
    const EcBytes header = {0x1F, 0x00, 0x01, 0x06, 0x02, type, static_cast<std::uint8_t>(length >> 24),
                            static_cast<std::uint8_t>(length >> 16), static_cast<std::uint8_t>(length >> 8),
                            static_cast<std::uint8_t>(length)};
    body.insert(body.begin(), header.begin(), header.end());
    return body;
  };
  EXPECT_TRUE(ParseBody(0x20, oneTag(kTypeUint32, 4, {0, 0, 1, 0})));
  const struct {
    const char* what;
    EcBytes body;
  } bad[] = {
      {"a uint32 of 3 bytes", oneTag(kTypeUint32, 3, {0, 0, 1})},
      {"a uint8 of 2 bytes", oneTag(kTypeUint8, 2, {0, 1})},
      {"a uint64 of 4 bytes", oneTag(kTypeUint64, 4, {0, 0, 0, 1})},
      {"a hash of 15 bytes", oneTag(kTypeHash16, 15, EcBytes(15, 1))},
      {"a string without its NUL", oneTag(kTypeString, 2, {'a', 'b'})},
      {"an empty string", oneTag(kTypeString, 0, {})},
      {"a length past the end", oneTag(kTypeCustom, 0xFFFFFFFF, {1, 2, 3})},
      {"a tag count past the end", {0x1F, 0xFF, 0xFF, 0x00}},
      {"no tag count", {0x1F}},
      // A tag with one child of 7 + 1 bytes, but a length of 5: shorter than its children.
      {"a length shorter than the children",
       {0x1F, 0x00, 0x01, 0x06, 0x01, 0x01, 0x00, 0x00, 0x00, 0x05, 0x00, 0x01, 0x06, 0x04, 0x02, 0x00, 0x00, 0x00,
        0x01, 0x07}},
  };
  for (const auto& c : bad) EXPECT_FALSE(ParseBody(0x20, c.body)) << c.what;

  // UTF-8 numbers: an overlong form and a value too wide for a uint16 count.
  EXPECT_TRUE(ParseBody(0x22, EcBytes{0x1F, 0x00}));
  EXPECT_FALSE(ParseBody(0x22, EcBytes{0x1F, 0xC0, 0x80})) << "overlong zero";
  EXPECT_FALSE(ParseBody(0x22, EcBytes{0x1F, 0xF0, 0x90, 0x80, 0x80})) << "0x10000 as a tag count";
  EXPECT_FALSE(ParseBody(0x22, EcBytes{0x1F, 0x80})) << "a continuation byte first";
  EXPECT_FALSE(ParseBody(0x22, EcBytes{0xFF, 0x00})) << "0xFF starts no sequence";
}

TEST(EcBody, LimitsNestingAndTagCount) {
  // Nesting: a chain of parents, kMaxDepth deep, is read; one deeper is not.
  const auto chain = [](int depth) {
    EcTag tag = EcTag::Number(1, 1);
    for (int i = 1; i < depth; ++i) tag = EcTag::Parent(1, 1, {tag});
    return EcBody(kOpDownloadQueue, {tag});
  };
  EXPECT_TRUE(ParseBody(0x20, chain(kMaxDepth)));
  EXPECT_FALSE(ParseBody(0x20, chain(kMaxDepth + 1)));
  // A hostile chain far deeper than any stack would hold, each level announcing one child.
  EcBytes deep = {0x1F, 0x00, 0x01};
  for (int i = 0; i < 100000; ++i) deep.insert(deep.end(), {0x00, 0x03, 0x01, 0x00, 0x00, 0x00, 0x00, 0x00, 0x01});
  EXPECT_FALSE(ParseBody(0x20, deep));

  // Tag count: empty tags of 7 bytes, in parents of 60000 each, one past the limit at every depth.
  const auto many = [](std::size_t count) {
    std::vector<EcTag> parents;
    while (count > 0) {
      const std::size_t n = std::min<std::size_t>(count, 60000);
      parents.push_back(EcTag::Parent(1, 1, std::vector<EcTag>(n - 1, EcTag::Empty(2))));
      count -= n;
    }
    return EcBody(kOpDownloadQueue, parents);
  };
  EXPECT_TRUE(ParseBody(0x20, many(kMaxTags)));
  EXPECT_FALSE(ParseBody(0x20, many(kMaxTags + 1)));
}

// Inputs that once went wrong under the aMule fuzzer are kept in tests/native/amule_regressions/
// (the first byte chooses the reader, as in fuzz/amule_fuzz.cpp) and must still be read or refused
// without harm.
TEST(EcBody, KeptFuzzingInputsAreHandled) {
  const std::filesystem::path dir = std::filesystem::path(HX_SOURCE_DIR) / "tests/native/amule_regressions";
  if (!std::filesystem::exists(dir)) GTEST_SKIP() << "no kept inputs";
  for (const auto& entry : std::filesystem::directory_iterator(dir)) {
    std::ifstream in(entry.path(), std::ios::binary);
    const EcBytes input((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    SCOPED_TRACE(entry.path().filename().string());
    if (input.empty()) continue;
    const std::span<const std::uint8_t> rest = std::span(input).subspan(1);
    const int selector = input[0] % 4;
    if (selector == 3) {
      if (const auto hashes = ParseCanceledMet(rest)) {
        EXPECT_LE(hashes->size(), rest.size() / 16);
      }
      continue;
    }
    std::optional<Packet> packet;
    if (selector == 2) {  // a whole exchange: its first answer
      if (rest.size() < kHeaderBytes) continue;
      const auto header = ParseHeader(rest.first<kHeaderBytes>());
      if (!header || rest.size() - kHeaderBytes < header->length) continue;
      packet = ParseBody(header->flags, rest.subspan(kHeaderBytes, header->length));
    } else {
      packet = ParseBody(selector == 1 ? 0x22 : 0x20, rest);
    }
    if (!packet) continue;
    if (const auto downloads = DownloadsOf(*packet)) {
      for (const Download& d : *downloads) EXPECT_LE(d.name.size(), kMaxTextBytes);
    }
    EXPECT_LE(MessageOf(*packet).size(), kMaxTextBytes);
  }
}

}  // namespace
}  // namespace hx::ec
