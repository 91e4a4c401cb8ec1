/*
 * Turns EC packets into trees of tags and back into bytes. An answer goes through ParseHeader,
 * then ParseBody, whose BodyParser recurses through the tags and leaves bounds and number formats
 * to Reader; SaltOf, DownloadsOf and MessageOf then pick out what the client uses. Requests go the
 * other way, from OutTag values through Encode. A structural error discards the whole body, so a
 * partial tree never gets out. Tags only borrow the body's bytes, whereas the downloads and
 * messages taken from them own their text.
 */
#include "core/ec_codec.h"

#include <algorithm>
#include <cstdio>

namespace hx::ec {
namespace {

// Reads the numbers and bytes of one body, never past its end.
class Reader {
 public:
  Reader(std::span<const std::uint8_t> bytes, bool utf8Numbers) : bytes_(bytes), utf8_(utf8Numbers) {}

  // pos_ never passes the end, since each advance is checked against this first, so the
  // subtraction cannot wrap.
  std::size_t Left() const noexcept { return bytes_.size() - pos_; }

  // Comparing with what is left, rather than adding to pos_, keeps a huge count from overflowing.
  // On failure neither the position nor `out` changes.
  bool Take(std::size_t count, std::span<const std::uint8_t>& out) {
    if (count > Left()) return false;
    out = bytes_.subspan(pos_, count);
    pos_ += count;
    return true;
  }

  // A number of `width` bytes (1, 2 or 4): big-endian, or one UTF-8 sequence whose value must fit.
  bool Number(std::size_t width, std::uint32_t& value) {
    // In the plain form the width fixes the bytes consumed: 01 2C read with width 2 gives 300.
    if (!utf8_) {
      if (width > Left()) return false;
      std::uint32_t v = 0;
      for (std::size_t i = 0; i < width; ++i) v = (v << 8) | bytes_[pos_ + i];
      pos_ += width;
      value = v;
      return true;
    }
    if (Left() == 0) return false;
    // Here `width` only limits the value and the first byte sets the length. For 300 the bytes are
    // C4 AC: 0xC4 leaves 4, and (4 << 6) | 0x2C is 300.
    const std::uint8_t first = bytes_[pos_];
    // The sequence's length from its first byte, up to the six bytes of 31-bit values.
    std::size_t length = 0;
    std::uint32_t v = 0;
    // The smallest value that needs this length; C0 80 decodes to 0, below 0x80, and is refused.
    std::uint32_t least = 0;
    if (first < 0x80) {
      length = 1, v = first;
    } else if ((first & 0xE0) == 0xC0) {
      length = 2, v = first & 0x1F, least = 0x80;
    } else if ((first & 0xF0) == 0xE0) {
      length = 3, v = first & 0x0F, least = 0x800;
    } else if ((first & 0xF8) == 0xF0) {
      length = 4, v = first & 0x07, least = 0x10000;
    } else if ((first & 0xFC) == 0xF8) {
      length = 5, v = first & 0x03, least = 0x200000;
    } else if ((first & 0xFE) == 0xFC) {
      length = 6, v = first & 0x01, least = 0x4000000;
    } else {
      // Continuation bytes (0x80 to 0xBF), 0xFE and 0xFF cannot start a sequence.
      return false;
    }
    // Must come before the loop, which indexes up to `length` bytes ahead without checking again.
    if (length > Left()) return false;
    for (std::size_t i = 1; i < length; ++i) {
      const std::uint8_t b = bytes_[pos_ + i];
      if ((b & 0xC0) != 0x80) return false;
      v = (v << 6) | (b & 0x3F);
    }
    if (v < least) return false;  // an overlong form
    // The test for width 4 comes first because shifting a 32-bit value by 32 is undefined. With
    // width 1, 300 >> 8 is 1, so 300 is refused.
    if (width < 4 && v >> (8 * width) != 0) return false;
    pos_ += length;
    value = v;
    return true;
  }

 private:
  std::span<const std::uint8_t> bytes_;
  std::size_t pos_ = 0;
  bool utf8_;
};

// Good for one body: the read position and the tag count run on through the recursion and are not
// reset.
class BodyParser {
 public:
  BodyParser(std::span<const std::uint8_t> body, bool utf8Numbers) : in_(body, utf8Numbers) {}

  std::optional<Packet> Parse() {
    Packet packet;
    std::uint32_t opcode = 0;
    // Read as a number, not a raw byte, because with UTF-8 numbers an opcode above 0x7F takes two
    // bytes. Width 1 makes the cast below lossless.
    if (!in_.Number(1, opcode)) return std::nullopt;
    packet.opcode = static_cast<std::uint8_t>(opcode);
    if (!Children(packet.tags, 1)) return std::nullopt;
    if (in_.Left() != 0) return std::nullopt;
    return packet;
  }

 private:
  // A count, then that many tags at `depth`.
  bool Children(std::vector<Tag>& out, int depth) {
    // Bounds the parser's recursion, and with it that of LogicalLength over the finished tree.
    if (depth > kMaxDepth) return false;
    std::uint32_t count = 0;
    if (!in_.Number(2, count)) return false;
    // Every tag takes at least 7 bytes: never reserve for more than the bytes left can hold.
    out.reserve(std::min<std::size_t>(count, in_.Left() / 7));
    for (std::uint32_t i = 0; i < count; ++i) {
      // Counts across all depths, since each nested list may announce up to 65535 tags of its own.
      if (++tags_ > kMaxTags) return false;
      Tag tag;
      if (!ReadTag(tag, depth)) return false;
      out.push_back(std::move(tag));
    }
    return true;
  }

  // Follows the wire order: the children come before the tag's own data, so the data's size is
  // known only once they have been read.
  bool ReadTag(Tag& tag, int depth) {
    std::uint32_t nameField = 0;
    std::uint32_t type = 0;
    std::uint32_t length = 0;
    if (!in_.Number(2, nameField) || !in_.Number(1, type) || !in_.Number(4, length)) return false;
    // The low bit is the children flag: name 0x0300 arrives as 0x0600 without children and as
    // 0x0601 with them.
    tag.name = static_cast<std::uint16_t>(nameField >> 1);
    tag.type = static_cast<std::uint8_t>(type);
    if ((nameField & 1) != 0 && !Children(tag.children, depth + 1)) return false;
    // The length counts the children as amuled does, as if written plainly.
    const std::uint64_t childrenLength = LogicalLength(tag.children);
    // Must precede the subtraction, which would wrap. With length 20 and one childless child
    // holding 4 data bytes, the child counts 2 + 1 + 4 + 4 = 11, leaving 9 bytes of data.
    if (childrenLength > length) return false;
    if (!in_.Take(length - childrenLength, tag.data)) return false;
    return DataFitsType(tag);
  }

  // Computed from the tree and not from the bytes consumed, because UTF-8 numbers make the two
  // differ: a child's header counts as 7 bytes however few it took.
  static std::uint64_t LogicalLength(const std::vector<Tag>& children) {
    std::uint64_t total = 0;
    for (const Tag& child : children) {
      total += 2 + 1 + 4 + child.data.size() + LogicalLength(child.children);
      // The child's own count field, counted only when it has children. The field of the tag being
      // read is not part of that tag's length.
      if (!child.children.empty()) total += 2;
    }
    return total;
  }

  // Later code relies on this: DownloadsOf copies a hash by its type alone. Types not listed may
  // have any length.
  static bool DataFitsType(const Tag& tag) {
    const std::size_t size = tag.data.size();
    switch (tag.type) {
      case kTypeUint8: return size == 1;
      case kTypeUint16: return size == 2;
      case kTypeUint32: return size == 4;
      case kTypeUint64: return size == 8;
      case kTypeIpv4: return size == 6;
      case kTypeHash16:
      case kTypeUint128: return size == 16;
      // The size test comes first because back() on empty data is undefined.
      case kTypeString: return size >= 1 && tag.data.back() == 0;
      default: return true;
    }
  }

  Reader in_;
  std::size_t tags_ = 0;
};

// Writes the highest byte first: 0x0600 with width 2 gives 06 00. Bits above `width` are dropped,
// so the caller must choose a width that holds the value.
void PutBig(std::vector<std::uint8_t>& out, std::uint64_t value, std::size_t width) {
  for (std::size_t i = width; i-- > 0;) out.push_back(static_cast<std::uint8_t>(value >> (8 * i)));
}

bool HexDigit(char c) { return (c >= '0' && c <= '9') || (c >= 'a' && c <= 'f') || (c >= 'A' && c <= 'F'); }

}  // namespace

std::optional<std::uint64_t> Tag::Number() const {
  std::size_t width = 0;
  switch (type) {
    case kTypeUint8: width = 1; break;
    case kTypeUint16: width = 2; break;
    case kTypeUint32: width = 4; break;
    case kTypeUint64: width = 8; break;
    default: return std::nullopt;
  }
  // ParseBody has already matched size and type, but a Tag can also be filled in by hand, so the
  // size is checked again.
  if (data.size() != width) return std::nullopt;
  std::uint64_t value = 0;
  for (const std::uint8_t b : data) value = (value << 8) | b;
  return value;
}

// Returns a view into the packet's bytes, to be copied if it must outlive them.
std::optional<std::string_view> Tag::Text() const {
  if (type != kTypeString || data.empty() || data.back() != 0) return std::nullopt;
  const std::string_view text(reinterpret_cast<const char*>(data.data()), data.size() - 1);
  // When there is no earlier NUL, find gives npos and the whole text stays. The data "ab\0cd\0"
  // gives "ab".
  return text.substr(0, text.find('\0'));  // as amuled reads it: up to the first NUL
}

const Tag* Tag::Child(std::uint16_t childName) const {
  for (const Tag& child : children) {
    if (child.name == childName) return &child;
  }
  return nullptr;
}

// Looks at the top level only and returns the first match. The pointer is into `tags`, so it dies
// when the packet is replaced.
const Tag* Packet::Find(std::uint16_t tagName) const {
  for (const Tag& tag : tags) {
    if (tag.name == tagName) return &tag;
  }
  return nullptr;
}

std::optional<Header> ParseHeader(std::span<const std::uint8_t, kHeaderBytes> bytes) {
  Header header;
  for (std::size_t i = 0; i < 4; ++i) header.flags = (header.flags << 8) | bytes[i];
  for (std::size_t i = 4; i < 8; ++i) header.length = (header.length << 8) | bytes[i];
  // With the UTF-8 bit masked out, the rest must equal the base bit exactly: 0x20 and 0x22 pass,
  // 0x21 and 0x00 do not.
  if ((header.flags & ~kFlagUtf8Numbers) != kFlagBase) return std::nullopt;
  // A body has at least its opcode, so a length of zero is refused along with one that is too
  // long.
  if (header.length == 0 || header.length > kMaxAnswerBytes) return std::nullopt;
  return header;
}

std::optional<Packet> ParseBody(std::uint32_t flags, std::span<const std::uint8_t> body) {
  // Repeats ParseHeader's limits, so that they also hold for a body that did not come through it.
  if ((flags & ~kFlagUtf8Numbers) != kFlagBase || body.size() > kMaxAnswerBytes) return std::nullopt;
  return BodyParser(body, (flags & kFlagUtf8Numbers) != 0).Parse();
}

// Starts from eight bytes and narrows: 0x0204 exceeds 0xFF but fits 0xFFFF, so it goes out as a
// uint16 with the bytes 02 04.
OutTag OutTag::Number(std::uint16_t name, std::uint64_t value) {
  OutTag tag{name, kTypeUint64, {}};
  std::size_t width = 8;
  if (value <= 0xFF) {
    tag.type = kTypeUint8, width = 1;
  } else if (value <= 0xFFFF) {
    tag.type = kTypeUint16, width = 2;
  } else if (value <= 0xFFFFFFFF) {
    tag.type = kTypeUint32, width = 4;
  }
  PutBig(tag.data, value, width);
  return tag;
}

// The NUL counts in the tag's length: "1.0" takes four bytes, and an empty text one.
OutTag OutTag::String(std::uint16_t name, std::string_view text) {
  OutTag tag{name, kTypeString, std::vector<std::uint8_t>(text.begin(), text.end())};
  tag.data.push_back(0);
  return tag;
}

OutTag OutTag::Hash(std::uint16_t name, const std::array<std::uint8_t, 16>& hash) {
  return OutTag{name, kTypeHash16, std::vector<std::uint8_t>(hash.begin(), hash.end())};
}

// The body is built first because the header carries its size. A queue request has a 3-byte body,
// 0D 00 00, after the header 00 00 00 20 00 00 00 03, so 11 bytes in all.
std::vector<std::uint8_t> Encode(std::uint8_t opcode, const std::vector<OutTag>& tags) {
  std::vector<std::uint8_t> body;
  body.push_back(opcode);
  // The count field has two bytes, so a packet can carry at most 65535 tags.
  PutBig(body, tags.size(), 2);
  for (const OutTag& tag : tags) {
    PutBig(body, std::uint32_t{tag.name} << 1, 2);  // no children
    body.push_back(tag.type);
    PutBig(body, tag.data.size(), 4);
    body.insert(body.end(), tag.data.begin(), tag.data.end());
  }
  std::vector<std::uint8_t> packet;
  packet.reserve(kHeaderBytes + body.size());
  PutBig(packet, kFlagBase, 4);
  PutBig(packet, body.size(), 4);
  packet.insert(packet.end(), body.begin(), body.end());
  return packet;
}

std::vector<std::uint8_t> AuthRequest(std::string_view clientName, std::string_view clientVersion) {
  return Encode(kOpAuthRequest, {OutTag::String(kTagClientName, clientName),
                                 OutTag::String(kTagClientVersion, clientVersion),
                                 OutTag::Number(kTagProtocolVersion, kProtocolVersion)});
}

std::vector<std::uint8_t> AuthPassword(const std::array<std::uint8_t, 16>& loginHash) {
  return Encode(kOpAuthPassword, {OutTag::Hash(kTagPasswordHash, loginHash)});
}

std::vector<std::uint8_t> DownloadQueueRequest() { return Encode(kOpGetDownloadQueue, {}); }

std::vector<std::uint8_t> ShutdownRequest() { return Encode(kOpShutdown, {}); }

std::optional<std::uint64_t> SaltOf(const Packet& packet) {
  if (packet.opcode != kOpAuthSalt) return std::nullopt;
  const Tag* salt = packet.Find(kTagPasswordSalt);
  // Accepts an integer tag of any width, so a small salt sent in fewer bytes reads the same.
  return salt ? salt->Number() : std::nullopt;
}

std::string SaltText(std::uint64_t salt) {
  // Sixteen digits for the largest 64-bit value, and the NUL. A salt of 0 gives "0", and 0x0A1B
  // gives "A1B".
  char text[17];
  std::snprintf(text, sizeof text, "%llX", static_cast<unsigned long long>(salt));
  return text;
}

// Only the password hash decides whether there is a result, which lets LogIn call this with a
// blank digest just to check the setting. A result has 64 characters.
std::optional<std::string> LoginHashInput(std::string_view passwordMd5Hex, const std::array<std::uint8_t, 16>& saltDigest) {
  if (passwordMd5Hex.size() != 32 || !std::all_of(passwordMd5Hex.begin(), passwordMd5Hex.end(), HexDigit)) {
    return std::nullopt;
  }
  std::string input(passwordMd5Hex);
  // The digest is taken over this text, so an uppercase letter left in it would give another login
  // hash.
  std::transform(input.begin(), input.end(), input.begin(),
                 [](char c) { return c >= 'A' && c <= 'F' ? static_cast<char>(c - 'A' + 'a') : c; });
  return input + HexLower(saltDigest);
}

std::string HexLower(std::span<const std::uint8_t> bytes) {
  static constexpr char kDigits[] = "0123456789abcdef";
  std::string hex;
  hex.reserve(bytes.size() * 2);
  for (const std::uint8_t b : bytes) {
    hex += kDigits[b >> 4];
    hex += kDigits[b & 0x0F];
  }
  return hex;
}

// Strict about the ID, the names and the hash, where one bad value discards the whole list. The
// other fields just stay empty when their value is not a number or, where a range is checked, too
// large.
std::optional<std::vector<Download>> DownloadsOf(const Packet& packet) {
  if (packet.opcode != kOpDownloadQueue) return std::nullopt;
  std::vector<Download> downloads;
  for (const Tag& tag : packet.tags) {
    if (tag.name != kTagPartFile) continue;
    Download download;
    const std::optional<std::uint64_t> id = tag.Number();
    if (!id || *id > 0xFFFFFFFF) return std::nullopt;
    download.id = static_cast<std::uint32_t>(*id);
    // When a field's tag occurs twice, the later usable value replaces the earlier one.
    for (const Tag& field : tag.children) {
      switch (field.name) {
        case kTagPartFileName:
        case kTagKnownFileFileName: {
          const std::optional<std::string_view> text = field.Text();
          if (!text || text->size() > kMaxTextBytes) return std::nullopt;
          (field.name == kTagPartFileName ? download.name : download.partFileName) = *text;
          break;
        }
        case kTagPartFileHash:
          // The type check stands in for a length check: ParseBody lets a hash tag through only
          // with 16 bytes, which is what the copy into the fixed array needs.
          if (field.type != kTypeHash16) return std::nullopt;
          download.hash.emplace();
          std::copy(field.data.begin(), field.data.end(), download.hash->begin());
          break;
        case kTagPartFilePartMetId:
          if (const auto n = field.Number(); n && *n <= 0xFFFFFFFF) download.partMetNumber = static_cast<std::uint32_t>(*n);
          break;
        case kTagPartFileCategory:
          if (const auto n = field.Number(); n && *n <= 0xFFFFFFFF) download.category = static_cast<std::uint32_t>(*n);
          break;
        case kTagPartFileSizeFull: download.size = field.Number(); break;
        case kTagPartFileSizeDone: download.doneBytes = field.Number(); break;
        case kTagPartFileSpeed: download.speed = field.Number(); break;
        case kTagPartFileStatus:
          // Only the range of a byte is checked, so values that FileStatus does not name are kept
          // as they came.
          if (const auto n = field.Number(); n && *n <= 0xFF) download.status = static_cast<std::uint8_t>(*n);
          break;
        case kTagPartFileStopped:
          // An absent tag leaves `stopped` empty, which is distinct from false.
          if (const auto n = field.Number()) download.stopped = *n != 0;
          break;
        default:
          break;
      }
    }
    downloads.push_back(std::move(download));
  }
  return downloads;
}

// A missing message, one that is not a string and an empty one all give the same empty text.
std::string MessageOf(const Packet& packet) {
  const Tag* message = packet.Find(kTagString);
  const std::optional<std::string_view> text = message ? message->Text() : std::nullopt;
  return text ? std::string(text->substr(0, kMaxTextBytes)) : std::string();
}

}  // namespace hx::ec
