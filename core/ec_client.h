// One exchange with amuled over its External Connections: connect, log in with the salted password
// hash, ask for the download queue, close; or only the login, for a connection kept open. The bytes
// travel through a Transport (the platform's sockets, or a fake in tests); MD5 comes from a function
// the platform gives.
#pragma once

#include <array>
#include <chrono>
#include <cstddef>
#include <cstdint>
#include <functional>
#include <optional>
#include <span>
#include <string>
#include <vector>

#include "core/ec_codec.h"
#include "core/folder_text.h"

namespace hx::ec {

using Md5Digest = std::array<std::uint8_t, 16>;
// The MD5 digest of the bytes; nullopt when the system cannot compute it.
using Md5Function = std::function<std::optional<Md5Digest>(std::span<const std::uint8_t>)>;

// What one transport call came to.
enum class IoResult {
  Ok,
  Refused,   // nobody listens there (connect only)
  TimedOut,  // the time given ran out
  Closed,    // the peer closed the connection
  Failed,    // any other error (no such host, no route, reset)
};

// A byte stream to one peer. Each call waits at most the time it is given.
class Transport {
 public:
  virtual ~Transport() = default;
  // Connects to host:port (a numeric address or a name).
  virtual IoResult Connect(const std::string& host, std::uint16_t port, std::chrono::milliseconds timeout) = 0;
  // Sends all the bytes.
  virtual IoResult Send(std::span<const std::uint8_t> bytes, std::chrono::milliseconds timeout) = 0;
  // Fills all of `into`, or fails.
  virtual IoResult Receive(std::span<std::uint8_t> into, std::chrono::milliseconds timeout) = 0;
  // Closes the connection; safe to call when not connected.
  virtual void Close() = 0;
};

// Where amuled's External Connections listen, and the password hash (MD5 hex, as amule.conf stores
// it in ECPassword).
struct LinkSettings {
  std::string host = "127.0.0.1";
  std::uint16_t port = 4712;
  std::string passwordMd5Hex;
  // This machine's own address: the aMule behind it is a process here, which can be waited for.
  // Loopback, "localhost", an address that names every interface, or one of `localAddresses` (this
  // machine's interface addresses, numeric, as the platform lists them); addresses are compared as
  // addresses, whatever their spelling (an IPv6 zone, an IPv4-mapped IPv6 form). A name is not
  // looked up: it counts as another machine.
  bool OnThisMachine(const std::vector<std::string>& localAddresses) const;
};

// The link's settings from amule.conf; nullopt when its External Connections are off. The host is
// ECAddress, or loopback when that names every interface (empty, 0.0.0.0, ::) or is not ASCII; a
// password hash that is not ASCII is left empty (the exchange then says BadSettings).
std::optional<LinkSettings> LinkSettingsFromConf(const AmuleConf& conf);

// Why an exchange gave no queue.
enum class Failure {
  None,
  BadSettings,    // the password hash is not 32 hexadecimal digits
  Refused,        // nothing listens: amuled is not running, or its External Connections are off
  TimedOut,       // no answer within the time given
  Denied,         // amuled refused the login request itself (say, another protocol version)
  WrongPassword,  // amuled refused the password
  ProtocolError,  // an answer that is malformed, too large or not the one expected
  NetworkError,   // the connection failed or was closed midway
  SystemError,    // MD5 was not available
};

struct QueueResult {
  Failure failure = Failure::None;
  std::vector<Download> downloads;  // when failure is None
  std::string serverMessage;        // amuled's reason when it gave one (Denied, WrongPassword)
  std::string serverVersion;        // from the login's answer, when given

  bool Ok() const { return failure == Failure::None; }
};

// How long the exchange may take, all calls together.
inline constexpr std::chrono::milliseconds kDefaultExchangeTime{3000};

// Runs the exchange and closes the transport; all of it takes at most `budget` (each call is given
// what is left). Never throws for anything the peer sends.
QueueResult QueryDownloads(Transport& transport, const LinkSettings& settings, const Md5Function& md5,
                           std::chrono::milliseconds budget = kDefaultExchangeTime);

// Connects and logs in, all of it within `budget`, and leaves the connection open for requests of
// the caller's own (the downloads stay empty). A failure closes the transport.
QueueResult OpenSession(Transport& transport, const LinkSettings& settings, const Md5Function& md5,
                        std::chrono::milliseconds budget = kDefaultExchangeTime);

}  // namespace hx::ec
