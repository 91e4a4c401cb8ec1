// aMule's External Connections (EC) protocol, as far as asking amuled for its download queue and
// asking it to shut down need: the packets we send, and the packets it answers, read as untrusted
// bytes.
//
// On the wire every packet is an 8-byte header (flags, then the length of what follows, both
// big-endian uint32) and a body: an opcode byte, a uint16 count of tags, and the tags. A tag is its
// name shifted left by one with the low bit telling whether children follow (uint16), its type
// (uint8), its length (uint32: its data plus its children with their headers, counted as if every
// number were written plainly), then the uint16 count of its children and the children when the bit
// is set, then its data. Numbers are big-endian unless the header's flags say they are written as
// UTF-8 sequences; we never ask for that nor for zlib, but read the former.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

namespace hx::ec {

// Header and flags.
inline constexpr std::size_t kHeaderBytes = 8;
inline constexpr std::uint32_t kFlagZlib = 0x01;
inline constexpr std::uint32_t kFlagUtf8Numbers = 0x02;
inline constexpr std::uint32_t kFlagBase = 0x20;  // set in every packet

// Limits beyond which an answer counts as malformed.
inline constexpr std::uint32_t kMaxAnswerBytes = 16 * 1024 * 1024;  // amuled's own limit before login
inline constexpr int kMaxDepth = 8;                                  // the queue needs 3
inline constexpr std::size_t kMaxTags = 500000;                      // in one packet, at every depth
inline constexpr std::size_t kMaxTextBytes = 4096;                   // a name or a message

// Opcodes used here.
enum Opcode : std::uint8_t {
  kOpNoop = 0x01,  // "done", with nothing to say (the answer to a shutdown)
  kOpAuthRequest = 0x02,
  kOpAuthFail = 0x03,
  kOpAuthOk = 0x04,
  kOpFailed = 0x05,
  kOpShutdown = 0x08,
  kOpGetDownloadQueue = 0x0D,
  kOpDownloadQueue = 0x1F,
  kOpAuthSalt = 0x4F,
  kOpAuthPassword = 0x50,
};

// Tag names used here.
enum TagName : std::uint16_t {
  kTagString = 0x0000,  // a message (why a login failed)
  kTagPasswordHash = 0x0001,
  kTagProtocolVersion = 0x0002,
  kTagPasswordSalt = 0x000B,
  kTagClientName = 0x0100,
  kTagClientVersion = 0x0101,
  kTagServerVersion = 0x050B,
  kTagPartFile = 0x0300,  // one download; its own value is amuled's ID for it
  kTagPartFileName = 0x0301,
  kTagPartFilePartMetId = 0x0302,  // the N of "N.part.met"
  kTagPartFileSizeFull = 0x0303,
  kTagPartFileSizeDone = 0x0306,
  kTagPartFileSpeed = 0x0307,  // bytes per second
  kTagPartFileStatus = 0x0308,
  kTagPartFileCategory = 0x030F,
  kTagPartFileStopped = 0x0317,
  kTagPartFileHash = 0x031E,
  kTagKnownFileFileName = 0x0408,  // for a download: its ".part" file's name, "001.part"
};

// Tag types.
enum TagType : std::uint8_t {
  kTypeUnknown = 0,  // an empty tag
  kTypeCustom = 1,
  kTypeUint8 = 2,
  kTypeUint16 = 3,
  kTypeUint32 = 4,
  kTypeUint64 = 5,
  kTypeString = 6,  // UTF-8 ending in one NUL
  kTypeDouble = 7,  // as text
  kTypeIpv4 = 8,
  kTypeHash16 = 9,
  kTypeUint128 = 10,
};

// The protocol version amuled 2.3.x and later speak.
inline constexpr std::uint16_t kProtocolVersion = 0x0204;

// A tag as read: its data points into the packet's bytes, which must outlive it.
struct Tag {
  std::uint16_t name = 0;
  std::uint8_t type = kTypeUnknown;
  std::span<const std::uint8_t> data;
  std::vector<Tag> children;

  // The value of an integer tag (any width); nullopt for another type.
  std::optional<std::uint64_t> Number() const;
  // The text of a string tag, without its NUL; nullopt for another type.
  std::optional<std::string_view> Text() const;
  // The first child of that name, or nullptr.
  const Tag* Child(std::uint16_t childName) const;
};

struct Packet {
  std::uint8_t opcode = 0;
  std::vector<Tag> tags;

  const Tag* Find(std::uint16_t tagName) const;
};

// What a header announces.
struct Header {
  std::uint32_t flags = 0;
  std::uint32_t length = 0;  // bytes of body that follow
};

// Reads a packet's header. nullopt when the flags are not a packet's (the base bit missing, or a bit
// this side never agreed to, zlib included) or the announced body is empty or longer than
// kMaxAnswerBytes: the caller must not read a body then.
std::optional<Header> ParseHeader(std::span<const std::uint8_t, kHeaderBytes> bytes);

// Reads a packet's body under the header's flags. nullopt for anything malformed: a length or count
// running past the end, bytes left over, nesting deeper than kMaxDepth, more than kMaxTags tags, an
// integer or hash whose length does not match its type, a string without its final NUL. The tags
// point into `body`.
std::optional<Packet> ParseBody(std::uint32_t flags, std::span<const std::uint8_t> body);

// A tag to send: a number (written in the fewest bytes that hold it, as amuled does), a string
// (with its NUL) or a 16-byte hash.
struct OutTag {
  std::uint16_t name = 0;
  std::uint8_t type = kTypeUnknown;
  std::vector<std::uint8_t> data;

  static OutTag Number(std::uint16_t name, std::uint64_t value);
  static OutTag String(std::uint16_t name, std::string_view text);
  static OutTag Hash(std::uint16_t name, const std::array<std::uint8_t, 16>& hash);
};

// A whole packet (header included) with plain big-endian numbers and no compression.
std::vector<std::uint8_t> Encode(std::uint8_t opcode, const std::vector<OutTag>& tags);

// The login request: our name and version, and the protocol version. It offers no capabilities
// (no zlib, no UTF-8 numbers, no notifications), so amuled answers in plain packets.
std::vector<std::uint8_t> AuthRequest(std::string_view clientName, std::string_view clientVersion);

// The password packet, carrying LoginHash's answer.
std::vector<std::uint8_t> AuthPassword(const std::array<std::uint8_t, 16>& loginHash);

// Asks for the download queue with every detail.
std::vector<std::uint8_t> DownloadQueueRequest();

// Asks aMule to save its downloads and end, as its own quit does. It answers EC_OP_NOOP (or
// EC_OP_FAILED when it is already ending) and then ends: the daemon leaves its loop, the desktop
// program closes without asking. The connection is dropped early in the shutdown, before the
// downloads' files are written; the process ends after them.
std::vector<std::uint8_t> ShutdownRequest();

// The salt of an EC_OP_AUTH_SALT answer; nullopt for another packet or a salt that is missing or
// not a number.
std::optional<std::uint64_t> SaltOf(const Packet& packet);

// amuled's login rule: the hash sent is MD5(LoginHashInput(password hash, MD5(SaltText(salt)))).
// SaltText is the salt in uppercase hex without leading zeros ("%lX"). LoginHashInput is the
// password's MD5 hex (as amule.conf keeps it) in lowercase, followed by `saltDigest` in lowercase
// hex; nullopt when `passwordMd5Hex` is not 32 hexadecimal digits.
std::string SaltText(std::uint64_t salt);
std::optional<std::string> LoginHashInput(std::string_view passwordMd5Hex, const std::array<std::uint8_t, 16>& saltDigest);

// Lowercase hex of the bytes.
std::string HexLower(std::span<const std::uint8_t> bytes);

// amuled's state of a download (its PS_ values), and what it says when paused or stopped.
enum class FileStatus : std::uint8_t {
  Ready = 0,  // downloading or waiting for sources
  Empty = 1,
  WaitingForHash = 2,
  Hashing = 3,
  Error = 4,
  Insufficient = 5,  // paused for lack of disk space
  Unknown = 6,
  Paused = 7,  // stopped files say Paused too; the stopped tag tells them apart
  Completing = 8,
  Complete = 9,
  Allocating = 10,
};

// One download of the queue. Every field is optional on the wire; absent ones stay empty.
struct Download {
  std::uint32_t id = 0;                        // amuled's ID for this session
  std::string name;                            // UTF-8
  std::string partFileName;                    // "001.part"; empty when absent
  std::optional<std::uint32_t> partMetNumber;  // 1 for "001.part.met"
  std::optional<std::uint64_t> size;
  std::optional<std::uint64_t> doneBytes;
  std::optional<std::uint64_t> speed;          // bytes per second
  std::optional<std::uint8_t> status;          // FileStatus's values; others may come
  std::optional<bool> stopped;
  std::optional<std::uint32_t> category;
  std::optional<std::array<std::uint8_t, 16>> hash;  // the ed2k file hash
};

// The downloads of an EC_OP_DOWNLOAD_QUEUE answer, in its order. nullopt for another opcode, or a
// download tag that is not what amuled sends (its ID not a number, a name or file name longer than
// kMaxTextBytes or not a string, a hash not 16 bytes). Unknown tags are skipped.
std::optional<std::vector<Download>> DownloadsOf(const Packet& packet);

// The message of a failure answer (EC_OP_AUTH_FAIL, EC_OP_FAILED), cut to kMaxTextBytes; empty
// when it has none.
std::string MessageOf(const Packet& packet);

}  // namespace hx::ec
