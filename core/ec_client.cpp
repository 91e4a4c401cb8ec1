/*
 * Holds a whole conversation with amuled over a Transport: a login by salt and hash, then, for
 * QueryDownloads, a request for the queue. Both entry points build an Exchange, which frames and
 * parses packets and makes one deadline span the steps. The order is fixed: request, salt,
 * password hash, verdict, and only then other requests. The first step that fails ends the
 * conversation, and its reason travels out in a QueueResult. A received Packet points into the
 * Exchange's buffer, so values needed after the next Receive are copied out first.
 */
#include "core/ec_client.h"

#include <algorithm>
#include <exception>
#include <new>
#include <optional>
#include <string_view>

namespace hx::ec {
namespace {

// How we introduce ourselves (amuled writes it in its log).
constexpr std::string_view kClientName = "Harlomyx";
constexpr std::string_view kClientVersion = "1.0";

// Closed and Failed leave the switch and share the final return, so callers cannot tell them
// apart.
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

// The budget starts running at construction, not at Connect. With 3000 ms and a connect that takes
// 1200, the next call is given about 1800.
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
    std::array<std::uint8_t, kHeaderBytes> headerBytes{};
    if (const Failure f = FromIo(transport_.Receive(headerBytes, Left())); f != Failure::None) return f;
    const std::optional<Header> header = ParseHeader(headerBytes);
    if (!header) return Failure::ProtocolError;  // before reading a body of that size
    // Grown as the bytes arrive, so that a header announcing more than will come costs nothing.
    constexpr std::size_t kChunk = 64 * 1024;
    // The bytes of the packet read before are given up here, while `packet` is replaced only at
    // the end. After a failure, its old tags must therefore not be read.
    body_.clear();
    while (body_.size() < header->length) {
      const std::size_t start = body_.size();
      // A body of 150000 bytes arrives in pieces of 65536, 65536 and 18928. The resize may move
      // the buffer, which does no harm while no tag points into it yet.
      body_.resize(start + std::min<std::size_t>(kChunk, header->length - start));
      if (const Failure f = FromIo(transport_.Receive(std::span(body_).subspan(start), Left())); f != Failure::None) {
        return f;
      }
    }
    std::optional<Packet> parsed = ParseBody(header->flags, body_);
    if (!parsed) return Failure::ProtocolError;
    // Moving the packet leaves its tags valid, since their data lies in body_ and not in the
    // packet.
    packet = std::move(*parsed);
    return Failure::None;
  }

 private:
  // Clamped so that a transport is never given a negative timeout. The cast drops fractions, so
  // less than one millisecond left counts as zero.
  std::chrono::milliseconds Left() const {
    const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(deadline_ - std::chrono::steady_clock::now());
    return left.count() > 0 ? left : std::chrono::milliseconds(0);
  }

  Transport& transport_;
  std::chrono::steady_clock::time_point deadline_;
  std::vector<std::uint8_t> body_;  // the last packet's bytes, which its tags point into
};

// Borrows the string's bytes, so the string must outlive the call that uses them; LogIn keeps its
// texts in named variables for this.
std::span<const std::uint8_t> AsBytes(const std::string& text) {
  return {reinterpret_cast<const std::uint8_t*>(text.data()), text.size()};
}

// Starts from an empty result: when a step after the login fails, the server version learnt there
// is not passed on.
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
  // The same opcode means Denied here and WrongPassword after the hash is sent; only the step
  // tells them apart.
  if (answer.opcode == kOpAuthFail) return Fail(Failure::Denied, MessageOf(answer));
  const std::optional<std::uint64_t> salt = SaltOf(answer);
  // SaltOf also refuses other opcodes, so an unexpected first answer ends here.
  if (!salt) return Fail(Failure::ProtocolError);

  const std::string saltText = SaltText(*salt);
  // The digest is taken over the salt's hex text, not its eight bytes: salt 0x1A2B is hashed as
  // the four characters "1A2B".
  const std::optional<Md5Digest> saltDigest = md5(AsBytes(saltText));
  if (!saltDigest) return Fail(Failure::SystemError);
  // The same password hash passed this check before connecting, so `input` holds a value when it
  // is dereferenced.
  const std::optional<std::string> input = LoginHashInput(settings.passwordMd5Hex, *saltDigest);
  const std::optional<Md5Digest> loginHash = md5(AsBytes(*input));
  if (!loginHash) return Fail(Failure::SystemError);
  if (const Failure f = exchange.Send(AuthPassword(*loginHash)); f != Failure::None) return Fail(f);
  if (const Failure f = exchange.Receive(answer); f != Failure::None) return Fail(f);
  if (answer.opcode == kOpAuthFail) return Fail(Failure::WrongPassword, MessageOf(answer));
  if (answer.opcode != kOpAuthOk) return Fail(Failure::ProtocolError);
  QueueResult result;
  if (const Tag* version = answer.Find(kTagServerVersion); version && version->Text()) {
    // Copied because the view points into the exchange's buffer, which the next Receive
    // overwrites. A missing version does not fail the login.
    result.serverVersion = std::string(version->Text()->substr(0, kMaxTextBytes));
  }
  return result;
}

QueueResult Run(Transport& transport, const LinkSettings& settings, const Md5Function& md5,
                std::chrono::milliseconds budget) {
  Exchange exchange(transport, budget);
  Packet answer;
  QueueResult result = LogIn(exchange, settings, md5, answer);
  if (!result.Ok()) return result;

  if (const Failure f = exchange.Send(DownloadQueueRequest()); f != Failure::None) return Fail(f);
  if (const Failure f = exchange.Receive(answer); f != Failure::None) return Fail(f);
  if (answer.opcode == kOpFailed) return Fail(Failure::ProtocolError, MessageOf(answer));
  std::optional<std::vector<Download>> downloads = DownloadsOf(answer);
  if (!downloads) return Fail(Failure::ProtocolError);
  // Added to the login's result, which keeps the server version. DownloadsOf has copied its
  // strings, so they outlive the exchange.
  result.downloads = std::move(*downloads);
  return result;
}

// One character outside 0x20 to 0x7E rejects the whole text, while an empty text gives an empty
// string and not nullopt.
std::optional<std::string> Ascii(std::wstring_view text) {
  std::string out;
  for (const wchar_t c : text) {
    if (c < 0x20 || c > 0x7E) return std::nullopt;
    out += static_cast<char>(c);
  }
  return out;
}

}  // namespace

std::optional<LinkSettings> LinkSettingsFromConf(const AmuleConf& conf) {
  if (!conf.acceptExternalConnections) return std::nullopt;
  LinkSettings settings;
  settings.port = conf.ecPort;
  const std::optional<std::string> address = Ascii(conf.ecAddress);
  // A wildcard address is one to listen on, not to connect to, so "::" becomes the IPv6 loopback.
  // The other cases not copied below keep the default 127.0.0.1.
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
  // Placed after the try block so that success, failure and exhausted memory all reach it.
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
  // Running out of memory has become a failed result by now, so it closes the connection too.
  if (!result.Ok()) transport.Close();
  return result;
}

}  // namespace hx::ec
