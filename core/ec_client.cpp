/*
 * Drives a client conversation with amuled over a Transport and turns each outcome into a
 * QueueResult. QueryDownloads and OpenSession share one login path, LogIn, and differ in what
 * follows: the first asks for the queue and closes the transport, the second leaves it open after
 * a successful login. An Exchange holds the one deadline for the whole conversation and the bytes
 * of the latest packet, so whatever is taken from a Packet must be copied before the next Receive.
 * The address parser serves OnThisMachine, which compares addresses in a common 16-byte form.
 */
#include "core/ec_client.h"

#include <algorithm>
#include <array>
#include <cstdint>
#include <exception>
#include <new>
#include <optional>
#include <string_view>

namespace hx::ec {
namespace {

// How we introduce ourselves (amuled writes it in its log).
constexpr std::string_view kClientName = "Harlomyx";
constexpr std::string_view kClientVersion = "1.0";

// Closed shares NetworkError with Failed: a peer that hangs up midway leaves no answer to
// interpret, whatever its reason was.
Failure FromIo(IoResult io) {
  switch (io) {
    case IoResult::Ok: return Failure::None;
    case IoResult::Refused: return Failure::Refused;
    case IoResult::TimedOut: return Failure::TimedOut;
    case IoResult::Closed:
    case IoResult::Failed: break;
  }
  return Failure::NetworkError;
}

// Bundles the transport with a deadline fixed at construction. Packets received through it borrow
// its body_, so it must outlive their use, and each Receive invalidates the tags of the packet
// before.
class Exchange {
 public:
  Exchange(Transport& transport, std::chrono::milliseconds budget)
      : transport_(transport), deadline_(std::chrono::steady_clock::now() + budget) {}

  Failure Connect(const LinkSettings& settings) {
    return FromIo(transport_.Connect(settings.host, settings.port, Left()));
  }

  Failure Send(const std::vector<std::uint8_t>& bytes) { return FromIo(transport_.Send(bytes, Left())); }

  // Receives one packet into body_ and parses it into `packet`.
  Failure Receive(Packet& packet) {
    // The header has a fixed size, so it can be read whole before anything is known of the body.
    std::array<std::uint8_t, kHeaderBytes> headerBytes{};
    if (const Failure f = FromIo(transport_.Receive(headerBytes, Left())); f != Failure::None) return f;
    const std::optional<Header> header = ParseHeader(headerBytes);
    if (!header) return Failure::ProtocolError;  // before reading a body of that size
    // Grown as the bytes arrive, so that a header announcing more than will come costs nothing.
    constexpr std::size_t kChunk = 64 * 1024;
    body_.clear();
    // A body of 150000 bytes is read in steps of 65536, 65536 and 18928; each step fills just the
    // newly added tail.
    while (body_.size() < header->length) {
      const std::size_t start = body_.size();
      body_.resize(start + std::min<std::size_t>(kChunk, header->length - start));
      if (const Failure f = FromIo(transport_.Receive(std::span(body_).subspan(start), Left())); f != Failure::None) {
        return f;
      }
    }
    // Parsed only once the body is complete: growing body_ may move its bytes, which would leave
    // the tags pointing at freed memory.
    std::optional<Packet> parsed = ParseBody(header->flags, body_);
    if (!parsed) return Failure::ProtocolError;
    packet = std::move(*parsed);
    return Failure::None;
  }

 private:
  // The time shrinks from call to call: with a budget of 3000 ms, a connect that took 1200 leaves
  // 1800 for the next call. Clamped at zero so that a passed deadline never reaches the transport
  // as a negative timeout.
  std::chrono::milliseconds Left() const {
    const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(deadline_ - std::chrono::steady_clock::now());
    return left.count() > 0 ? left : std::chrono::milliseconds(0);
  }

  Transport& transport_;
  std::chrono::steady_clock::time_point deadline_;
  std::vector<std::uint8_t> body_;  // the last packet's bytes, which its tags point into
};

// The result only views `text`, so callers pass a named string that lives until the digest is
// computed.
std::span<const std::uint8_t> AsBytes(const std::string& text) {
  return {reinterpret_cast<const std::uint8_t*>(text.data()), text.size()};
}

// Starts from a fresh result, so a failure carries neither downloads nor a server version, even
// when the login had already succeeded.
QueueResult Fail(Failure failure, std::string message = {}) {
  QueueResult result;
  result.failure = failure;
  result.serverMessage = std::move(message);
  return result;
}

// Connects and logs in within the exchange's time; the login's answer (its server version) stays
// in `answer`.
QueueResult LogIn(Exchange& exchange, const LinkSettings& settings, const Md5Function& md5, Packet& answer) {
  // The password hash is checked before anything is sent.
  if (!LoginHashInput(settings.passwordMd5Hex, Md5Digest{})) return Fail(Failure::BadSettings);
  if (const Failure f = exchange.Connect(settings); f != Failure::None) return Fail(f);

  if (const Failure f = exchange.Send(AuthRequest(kClientName, kClientVersion)); f != Failure::None) return Fail(f);
  if (const Failure f = exchange.Receive(answer); f != Failure::None) return Fail(f);
  // The same opcode means two things by its place: here no password has been sent, so the request
  // itself was refused; after AuthPassword it means a wrong password.
  if (answer.opcode == kOpAuthFail) return Fail(Failure::Denied, MessageOf(answer));
  // The salt is taken out as a number, so it survives the second Receive, which overwrites the
  // bytes `answer` points into.
  const std::optional<std::uint64_t> salt = SaltOf(answer);
  if (!salt) return Fail(Failure::ProtocolError);

  // The digest is taken of the salt's text, not of its eight bytes: a salt of 0x0A1B is hashed as
  // the three characters "A1B".
  const std::string saltText = SaltText(*salt);
  const std::optional<Md5Digest> saltDigest = md5(AsBytes(saltText));
  if (!saltDigest) return Fail(Failure::SystemError);
  // Dereferenced below without a check: only a malformed password hash makes this empty, and the
  // test at the top has ruled that out.
  const std::optional<std::string> input = LoginHashInput(settings.passwordMd5Hex, *saltDigest);
  const std::optional<Md5Digest> loginHash = md5(AsBytes(*input));
  if (!loginHash) return Fail(Failure::SystemError);
  if (const Failure f = exchange.Send(AuthPassword(*loginHash)); f != Failure::None) return Fail(f);
  if (const Failure f = exchange.Receive(answer); f != Failure::None) return Fail(f);
  if (answer.opcode == kOpAuthFail) return Fail(Failure::WrongPassword, MessageOf(answer));
  if (answer.opcode != kOpAuthOk) return Fail(Failure::ProtocolError);
  QueueResult result;
  // Optional: a missing or non-text version does not fail the login. The text is copied because it
  // points into the exchange's buffer, which is gone when the caller gets the result.
  if (const Tag* version = answer.Find(kTagServerVersion); version && version->Text()) {
    result.serverVersion = std::string(version->Text()->substr(0, kMaxTextBytes));
  }
  return result;
}

QueueResult Run(Transport& transport, const LinkSettings& settings, const Md5Function& md5,
                std::chrono::milliseconds budget) {
  // Declared in the function that reads the queue, so that the buffer behind `answer` is still
  // there when DownloadsOf walks its tags.
  Exchange exchange(transport, budget);
  Packet answer;
  QueueResult result = LogIn(exchange, settings, md5, answer);
  if (!result.Ok()) return result;

  if (const Failure f = exchange.Send(DownloadQueueRequest()); f != Failure::None) return Fail(f);
  if (const Failure f = exchange.Receive(answer); f != Failure::None) return Fail(f);
  if (answer.opcode == kOpFailed) return Fail(Failure::ProtocolError, MessageOf(answer));
  std::optional<std::vector<Download>> downloads = DownloadsOf(answer);
  if (!downloads) return Fail(Failure::ProtocolError);
  // Added to the login's result rather than to a new one, which keeps the server version beside
  // the queue.
  result.downloads = std::move(*downloads);
  return result;
}

// An address as 16 bytes: IPv6, or IPv4 mapped into IPv6 (::ffff:a.b.c.d).
using Address = std::array<std::uint8_t, 16>;

// "a.b.c.d", each part 0 to 255 in decimal.
std::optional<std::array<std::uint8_t, 4>> ParseIpv4(std::string_view text) {
  std::array<std::uint8_t, 4> bytes{};
  for (std::size_t part = 0; part < bytes.size(); ++part) {
    if (part != 0) {
      if (text.empty() || text.front() != '.') return std::nullopt;
      text.remove_prefix(1);
    }
    unsigned value = 0;
    std::size_t digits = 0;
    // Stopping at three digits keeps the value at 999 or less. In "1234.0.0.0" the part ends at
    // 123 and the leftover "4" fails the test for a dot.
    for (; digits < text.size() && digits < 3 && text[digits] >= '0' && text[digits] <= '9'; ++digits) {
      value = value * 10 + static_cast<unsigned>(text[digits] - '0');
    }
    if (digits == 0 || value > 255) return std::nullopt;
    bytes[part] = static_cast<std::uint8_t>(value);
    text.remove_prefix(digits);
  }
  if (!text.empty()) return std::nullopt;
  return bytes;
}

int HexDigit(char c) {
  if (c >= '0' && c <= '9') return c - '0';
  if (c >= 'a' && c <= 'f') return c - 'a' + 10;
  if (c >= 'A' && c <= 'F') return c - 'A' + 10;
  return -1;
}

// A numeric address, IPv4 or IPv6 (in brackets or not; a zone after "%" is left out); nullopt for
// anything else, a name included.
std::optional<Address> ParseAddress(std::string_view text) {
  if (text.size() >= 2 && text.front() == '[' && text.back() == ']') text = text.substr(1, text.size() - 2);
  // A zone names an interface, not a part of the address: "fe80::1%eth0" must equal "fe80::1".
  // Brackets go first, as the zone stands inside them.
  if (const std::size_t zone = text.find('%'); zone != std::string_view::npos) text = text.substr(0, zone);
  Address bytes{};
  if (const std::optional<std::array<std::uint8_t, 4>> v4 = ParseIpv4(text)) {
    bytes[10] = bytes[11] = 0xFF;
    std::copy(v4->begin(), v4->end(), bytes.begin() + 12);
    return bytes;
  }
  // Up to eight groups of hexadecimal digits, "::" once for a run of zero groups, the last two
  // groups possibly written as IPv4.
  std::array<std::uint16_t, 8> groups{};
  std::size_t count = 0;
  // The index in `groups` at which "::" stood; empty while none has been seen, which is how a
  // second one is recognised.
  std::optional<std::size_t> gap;
  // Taken before the loop, which would reject the empty group in front of a leading colon.
  if (text.starts_with("::")) {
    gap = 0;
    text.remove_prefix(2);
  }
  while (!text.empty()) {
    const std::size_t colon = text.find(':');
    const std::string_view group = text.substr(0, colon);
    if (colon == std::string_view::npos && group.find('.') != std::string_view::npos) {
      const std::optional<std::array<std::uint8_t, 4>> v4 = ParseIpv4(group);
      if (!v4 || count > 6) return std::nullopt;
      groups[count++] = static_cast<std::uint16_t>((*v4)[0] << 8 | (*v4)[1]);
      groups[count++] = static_cast<std::uint16_t>((*v4)[2] << 8 | (*v4)[3]);
      break;
    }
    // The count test also keeps the write below within the eight slots.
    if (group.empty() || group.size() > 4 || count == groups.size()) return std::nullopt;
    unsigned value = 0;
    for (const char c : group) {
      const int digit = HexDigit(c);
      if (digit < 0) return std::nullopt;
      value = value * 16 + static_cast<unsigned>(digit);
    }
    groups[count++] = static_cast<std::uint16_t>(value);
    if (colon == std::string_view::npos) break;
    text.remove_prefix(colon + 1);
    if (text.starts_with(":")) {
      if (gap) return std::nullopt;
      gap = count;
      text.remove_prefix(1);
    } else if (text.empty()) {
      return std::nullopt;  // a lone ":" at the end
    }
  }
  // Without "::" there must be exactly eight groups; with it at most seven, so that it stands for
  // at least one group of zeros.
  if (gap ? count == groups.size() : count != groups.size()) return std::nullopt;
  // The groups after the gap go to the end; the gap's are zero.
  const std::size_t head = gap.value_or(count), tail = count - head;
  std::array<std::uint16_t, 8> full{};
  std::copy_n(groups.begin(), head, full.begin());
  std::copy_n(groups.begin() + static_cast<std::ptrdiff_t>(head), tail, full.end() - static_cast<std::ptrdiff_t>(tail));
  for (std::size_t i = 0; i < full.size(); ++i) {
    bytes[2 * i] = static_cast<std::uint8_t>(full[i] >> 8);
    bytes[2 * i + 1] = static_cast<std::uint8_t>(full[i] & 0xFF);
  }
  return bytes;
}

// For IPv4 the whole 127.x.x.x block counts as loopback, hence the test of byte 12 alone; IPv6 has
// the single address ::1.
bool IsLoopbackOrAny(const Address& address) {
  constexpr Address kAny{}, kLoopback{0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 1};
  constexpr Address kMappedAny{0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0xFF, 0xFF, 0, 0, 0, 0};
  const bool mapped = std::equal(kMappedAny.begin(), kMappedAny.begin() + 12, address.begin());
  return address == kAny || address == kLoopback || address == kMappedAny || (mapped && address[12] == 127);
}


// Only printable characters pass, so the narrowing cast loses nothing. Empty text gives an empty
// string, not nullopt.
std::optional<std::string> Ascii(std::wstring_view text) {
  std::string out;
  for (const wchar_t c : text) {
    if (c < 0x20 || c > 0x7E) return std::nullopt;
    out += static_cast<char>(c);
  }
  return out;
}

}  // namespace

bool LinkSettings::OnThisMachine(const std::vector<std::string>& localAddresses) const {
  if (host == "localhost") return true;
  const std::optional<Address> address = ParseAddress(host);
  if (!address) return false;
  if (IsLoopbackOrAny(*address)) return true;
  // `address` holds a value here, so a local entry that does not parse (nullopt) can never match
  // it.
  return std::any_of(localAddresses.begin(), localAddresses.end(),
                     [&](const std::string& local) { return ParseAddress(local) == address; });
}

std::optional<LinkSettings> LinkSettingsFromConf(const AmuleConf& conf) {
  if (!conf.acceptExternalConnections) return std::nullopt;
  LinkSettings settings;
  settings.port = conf.ecPort;
  const std::optional<std::string> address = Ascii(conf.ecAddress);
  // An address meaning "every interface" is for listening, so a connection needs a real one. "::"
  // becomes the IPv6 loopback; the other cases keep the default 127.0.0.1.
  if (address && *address == "::") {
    settings.host = "::1";
  } else if (address && !address->empty() && *address != "0.0.0.0") {
    settings.host = *address;
  }
  settings.passwordMd5Hex = Ascii(conf.ecPasswordHash).value_or(std::string());
  return settings;
}

QueueResult QueryDownloads(Transport& transport, const LinkSettings& settings, const Md5Function& md5,
                           std::chrono::milliseconds budget) {
  QueueResult result;
  try {
    result = Run(transport, settings, md5, budget);
  } catch (const std::bad_alloc&) {
    result = Fail(Failure::ProtocolError);  // an answer too large for this machine's memory
  }
  // Reached after success, failure and exhausted memory alike. The result owns its strings and
  // downloads, so nothing in it depends on the connection.
  transport.Close();
  return result;
}

QueueResult OpenSession(Transport& transport, const LinkSettings& settings, const Md5Function& md5,
                        std::chrono::milliseconds budget) {
  QueueResult result;
  try {
    Exchange exchange(transport, budget);
    Packet answer;
    result = LogIn(exchange, settings, md5, answer);
  } catch (const std::bad_alloc&) {
    result = Fail(Failure::ProtocolError);
  }
  // On success the caller takes over the open connection and has to close it; the deadline ends
  // with the exchange and does not bind later requests.
  if (!result.Ok()) transport.Close();
  return result;
}

}  // namespace hx::ec
