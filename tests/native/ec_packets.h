// Writes External Connections packets as amuled does, for the tests and the fuzzing corpus.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

namespace hx::testing {

using EcBytes = std::vector<std::uint8_t>;

// A tag as amuled builds it: integers in the fewest bytes that hold them, strings with their NUL.
struct EcTag {
  std::uint16_t name = 0;
  std::uint8_t type = 0;
  EcBytes data;
  std::vector<EcTag> children;

  static EcTag Number(std::uint16_t name, std::uint64_t value) {
    EcTag tag{name, 5, {}, {}};
    std::size_t width = 8;
    if (value <= 0xFF) {
      tag.type = 2, width = 1;
    } else if (value <= 0xFFFF) {
      tag.type = 3, width = 2;
    } else if (value <= 0xFFFFFFFF) {
      tag.type = 4, width = 4;
    }
    for (std::size_t i = width; i-- > 0;) tag.data.push_back(static_cast<std::uint8_t>(value >> (8 * i)));
    return tag;
  }
  static EcTag String(std::uint16_t name, std::string_view text) {
    EcTag tag{name, 6, EcBytes(text.begin(), text.end()), {}};
    tag.data.push_back(0);
    return tag;
  }
  static EcTag Hash(std::uint16_t name, const std::array<std::uint8_t, 16>& hash) {
    return EcTag{name, 9, EcBytes(hash.begin(), hash.end()), {}};
  }
  static EcTag Empty(std::uint16_t name) { return EcTag{name, 1, {}, {}}; }
  // A number tag with children (as a download's tag: its ID, then its fields).
  static EcTag Parent(std::uint16_t name, std::uint64_t value, std::vector<EcTag> children) {
    EcTag tag = Number(name, value);
    tag.children = std::move(children);
    return tag;
  }

  // The length amuled writes: the data, and every child with its header as if written plainly.
  std::uint32_t Length() const {
    std::uint32_t length = static_cast<std::uint32_t>(data.size());
    for (const EcTag& child : children) length += 7 + child.Length() + (child.children.empty() ? 0 : 2);
    return length;
  }
};

// Writes a body's numbers plainly (big-endian) or as UTF-8 sequences.
class EcWriter {
 public:
  explicit EcWriter(bool utf8) : utf8_(utf8) {}

  void Number(std::uint32_t value, std::size_t width) {
    if (!utf8_) {
      for (std::size_t i = width; i-- > 0;) out_.push_back(static_cast<std::uint8_t>(value >> (8 * i)));
      return;
    }
    if (value < 0x80) {
      out_.push_back(static_cast<std::uint8_t>(value));
      return;
    }
    // The shortest sequence: 2 to 6 bytes.
    std::size_t length = 2;
    while (length < 6 && value >= (1u << (5 * length + 1))) ++length;
    const std::uint8_t lead = static_cast<std::uint8_t>(0xFF00 >> length);
    out_.push_back(static_cast<std::uint8_t>(lead | (value >> (6 * (length - 1)))));
    for (std::size_t i = length - 1; i-- > 0;) out_.push_back(static_cast<std::uint8_t>(0x80 | ((value >> (6 * i)) & 0x3F)));
  }

  void Tags(const std::vector<EcTag>& tags) {
    Number(static_cast<std::uint32_t>(tags.size()), 2);
    for (const EcTag& tag : tags) {
      Number((std::uint32_t{tag.name} << 1) | (tag.children.empty() ? 0 : 1), 2);
      Number(tag.type, 1);
      Number(tag.Length(), 4);
      if (!tag.children.empty()) Tags(tag.children);
      out_.insert(out_.end(), tag.data.begin(), tag.data.end());
    }
  }

  EcBytes& Bytes() { return out_; }

 private:
  bool utf8_;
  EcBytes out_;
};

// A packet's body: the opcode and its tags.
inline EcBytes EcBody(std::uint8_t opcode, const std::vector<EcTag>& tags, bool utf8 = false) {
  EcWriter writer(utf8);
  writer.Number(opcode, 1);
  writer.Tags(tags);
  return writer.Bytes();
}

// A whole packet: the header (flags 0x20, plus 0x02 for UTF-8 numbers) and the body.
inline EcBytes EcPacket(std::uint8_t opcode, const std::vector<EcTag>& tags, bool utf8 = false) {
  const EcBytes body = EcBody(opcode, tags, utf8);
  const std::uint32_t flags = utf8 ? 0x22 : 0x20;
  EcBytes packet;
  for (const std::uint32_t field : {flags, static_cast<std::uint32_t>(body.size())}) {
    for (int i = 3; i >= 0; --i) packet.push_back(static_cast<std::uint8_t>(field >> (8 * i)));
  }
  packet.insert(packet.end(), body.begin(), body.end());
  return packet;
}

// A download's tag as amuled 2.3.3 sends it in the queue (the fields this side reads, and a few it
// skips).
inline EcTag EcDownloadTag(std::uint32_t id, std::string_view name, std::string_view partFile, std::uint32_t metNumber,
                           std::uint64_t size, std::uint64_t done, std::uint64_t speed, std::uint8_t status,
                           bool stopped, std::uint8_t hashByte) {
  std::array<std::uint8_t, 16> hash{};
  hash.fill(hashByte);
  return EcTag::Parent(0x0300, id,
                       {EcTag::Number(0x0401, 0), EcTag::String(0x0301, name), EcTag::Hash(0x031E, hash),
                        EcTag::String(0x0408, partFile), EcTag::Number(0x0303, size),
                        EcTag::String(0x030E, "ed2k://|file|x|1|00|/"), EcTag::Number(0x0308, status),
                        EcTag::Number(0x0317, stopped ? 1 : 0), EcTag::Number(0x0306, done),
                        EcTag::Number(0x0307, speed), EcTag::Number(0x030F, 0),
                        EcTag::Parent(0x0316, 0, {EcTag::String(0x0316, "user"), EcTag::Number(0x0316, 3)}),
                        EcTag::Number(0x0302, metNumber), EcTag::Empty(0x0322)});
}

}  // namespace hx::testing
