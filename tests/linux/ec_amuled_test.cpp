// amuled's External Connections over real sockets: the transport alone against sockets of our own,
// then the whole exchange against a real amuled started here with a configuration folder of its
// own, its downloads added, paused and cancelled with amulecmd. The amuled tests skip when amuled
// or amulecmd is not installed (scripts/setup-deps installs them).
#include <arpa/inet.h>
#include <fcntl.h>
#include <netinet/in.h>
#include <signal.h>
#include <spawn.h>
#include <sys/socket.h>
#include <sys/wait.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <array>
#include <cctype>
#include <cerrno>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <functional>
#include <iostream>
#include <optional>
#include <sstream>
#include <string>
#include <vector>

#include "core/canceled_met.h"
#include "core/ec_client.h"
#include "core/folder_text.h"
#include "core/link_closer.h"
#include "core/part_met.h"
#include "core/live_link.h"
#include "core/utf8.h"
#include "core/watch_controller.h"
#include "platform/ec_transport.h"
#include "platform/evidence_linux.h"
#include "platform/files_linux.h"
#include "platform/listener_linux.h"
#include "platform/part_met_linux.h"
#include "platform/md5.h"
#include "tests/native/fakes.h"
#include "tests/native/sync_fakes.h"

extern char** environ;

namespace hx {
namespace {

// Strict UTF-8 of test data.
std::optional<std::wstring> Utf8Text(std::string_view bytes) { return utf8::Decode(bytes, {}); }


namespace fs = std::filesystem;
using namespace std::chrono_literals;

// A socket of our own bound to a free loopback port, listening or not.
class LoopbackSocket {
 public:
  explicit LoopbackSocket(int type = SOCK_STREAM) : fd_(socket(AF_INET, type | SOCK_CLOEXEC, 0)) {
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    socklen_t length = sizeof address;
    if (fd_ < 0 || bind(fd_, reinterpret_cast<sockaddr*>(&address), sizeof address) != 0 ||
        getsockname(fd_, reinterpret_cast<sockaddr*>(&address), &length) != 0) {
      ADD_FAILURE() << "no loopback socket";
      return;
    }
    port_ = ntohs(address.sin_port);
  }
  ~LoopbackSocket() { Close(); }
  bool Listen() { return listen(fd_, 4) == 0; }
  void Close() {
    if (fd_ >= 0) close(fd_);
    fd_ = -1;
  }
  std::uint16_t Port() const { return port_; }

 private:
  int fd_;
  std::uint16_t port_ = 0;
};

std::optional<ec::Md5Digest> Md5(std::span<const std::uint8_t> bytes) { return PlatformMd5(bytes); }

std::string Md5Hex(const std::string& text) {
  const auto digest = PlatformMd5(std::span(reinterpret_cast<const std::uint8_t*>(text.data()), text.size()));
  return digest ? ec::HexLower(*digest) : std::string();
}

TEST(EcSocketTransport, SaysRefusedWhenNothingListens) {
  LoopbackSocket closed;
  const std::uint16_t port = closed.Port();
  closed.Close();
  ec::LinkSettings settings{"127.0.0.1", port, Md5Hex("x")};
  const auto transport = MakeSocketTransport();
  EXPECT_EQ(ec::QueryDownloads(*transport, settings, Md5).failure, ec::Failure::Refused);
}

TEST(EcSocketTransport, TimesOutOnAPeerThatNeverAnswers) {
  LoopbackSocket silent;
  ASSERT_TRUE(silent.Listen());  // the kernel accepts the connection; nobody ever reads or answers
  ec::LinkSettings settings{"127.0.0.1", silent.Port(), Md5Hex("x")};
  const auto transport = MakeSocketTransport();
  const auto start = std::chrono::steady_clock::now();
  EXPECT_EQ(ec::QueryDownloads(*transport, settings, Md5, 300ms).failure, ec::Failure::TimedOut);
  EXPECT_LT(std::chrono::steady_clock::now() - start, 5s);  // bounded, not hanging
}

TEST(EcSocketTransport, FailsOnAHostThatIsNoAddress) {
  ec::LinkSettings settings{"no such host.invalid", 4712, Md5Hex("x")};
  const auto transport = MakeSocketTransport();
  EXPECT_EQ(ec::QueryDownloads(*transport, settings, Md5, 1000ms).failure, ec::Failure::NetworkError);
}

// A child process listening on a TCP port of `address` (numeric, IPv4 or IPv6), as aMule's External
// Connections do; killed and reaped when it goes.
class ListeningChild {
 public:
  explicit ListeningChild(const std::string& address) {
    sockaddr_storage storage{};
    socklen_t length = 0;
    auto* v4 = reinterpret_cast<sockaddr_in*>(&storage);
    auto* v6 = reinterpret_cast<sockaddr_in6*>(&storage);
    if (inet_pton(AF_INET, address.c_str(), &v4->sin_addr) == 1) {
      v4->sin_family = AF_INET;
      length = sizeof *v4;
    } else if (inet_pton(AF_INET6, address.c_str(), &v6->sin6_addr) == 1) {
      v6->sin6_family = AF_INET6;
      length = sizeof *v6;
    } else {
      ADD_FAILURE() << "not an address: " << address;
      return;
    }
    const int fd = socket(storage.ss_family, SOCK_STREAM | SOCK_CLOEXEC, 0);
    if (fd < 0 || bind(fd, reinterpret_cast<sockaddr*>(&storage), length) != 0 ||
        getsockname(fd, reinterpret_cast<sockaddr*>(&storage), &length) != 0 || listen(fd, 4) != 0) {
      ADD_FAILURE() << "cannot listen on " << address << ": " << std::strerror(errno);
      if (fd >= 0) close(fd);
      return;
    }
    port_ = ntohs(storage.ss_family == AF_INET ? v4->sin_port : v6->sin6_port);
    pid_ = fork();
    if (pid_ == 0) {
      for (;;) pause();  // the socket is the child's alone once the parent closes its copy
    }
    close(fd);
    if (pid_ < 0) ADD_FAILURE() << "fork: " << std::strerror(errno);
  }
  ~ListeningChild() { End(); }
  void End() {
    if (pid_ <= 0) return;
    kill(pid_, SIGKILL);
    while (waitpid(pid_, nullptr, 0) < 0 && errno == EINTR) {
    }
    pid_ = -1;
  }
  std::uint16_t Port() const { return port_; }

 private:
  pid_t pid_ = -1;
  std::uint16_t port_ = 0;
};

// This machine's first address that is neither loopback nor link-local (which needs its zone to
// bind), IPv4 first; empty when it has none.
std::string NonLoopbackAddress() {
  std::string v6;
  for (const std::string& address : lnx::LocalAddresses()) {
    in_addr v4{};
    in6_addr six{};
    if (inet_pton(AF_INET, address.c_str(), &v4) == 1) {
      if ((ntohl(v4.s_addr) >> 24) != 127) return address;
    } else if (v6.empty() && inet_pton(AF_INET6, address.c_str(), &six) == 1 && !IN6_IS_ADDR_LOOPBACK(&six) &&
               !IN6_IS_ADDR_LINKLOCAL(&six)) {
      v6 = address;
    }
  }
  return v6;
}

// Before a power-off, the aMule of a link to any address of this machine is waited for through the
// process listening on its port; the aMule of another machine's address is not, even when a process
// here listens on the same port.
TEST(LinkProcess, TheListenerOfALinkToThisMachineIsWaitedFor) {
  const std::string here = NonLoopbackAddress();
  const struct {
    std::string host;    // the link's
    std::string listen;  // where the child listens
    bool waited;
  } cases[] = {
      {"127.0.0.1", "127.0.0.1", true},
      {"::1", "::1", true},
      {"localhost", "127.0.0.1", true},
      {here, here, true},
      {"198.51.100.7", "0.0.0.0", false},
  };
  for (const auto& c : cases) {
    if (c.host.empty()) continue;
    SCOPED_TRACE(c.host);
    ListeningChild child(c.listen);
    ASSERT_NE(child.Port(), 0);
    const std::function<bool()> running = lnx::LinkProcess({c.host, child.Port(), Md5Hex("x")});
    ASSERT_EQ(static_cast<bool>(running), c.waited);
    if (!running) continue;
    EXPECT_TRUE(running()) << "the listener runs";
    child.End();
    EXPECT_FALSE(running()) << "the listener has ended";
  }
  if (here.empty()) GTEST_SKIP() << "this machine has no address but loopback: the case of one is left out";
}

// ---- a real amuled ----

std::optional<std::string> FindProgram(const std::string& name) {
  const char* path = std::getenv("PATH");
  std::stringstream dirs(path ? path : "/usr/bin:/bin");
  for (std::string dir; std::getline(dirs, dir, ':');) {
    const fs::path candidate = fs::path(dir) / name;
    if (access(candidate.c_str(), X_OK) == 0) return candidate.string();
  }
  return std::nullopt;
}

// Starts a program with HOME set to `home`, its output into `log`; the child's pid, or -1.
pid_t Start(const std::vector<std::string>& argv, const fs::path& home, const fs::path& log) {
  std::vector<std::string> env = {"HOME=" + home.string(), "LC_ALL=C.UTF-8"};
  if (const char* path = std::getenv("PATH")) env.push_back(std::string("PATH=") + path);
  std::vector<char*> args, envp;
  for (const std::string& a : argv) args.push_back(const_cast<char*>(a.c_str()));
  args.push_back(nullptr);
  for (const std::string& e : env) envp.push_back(const_cast<char*>(e.c_str()));
  envp.push_back(nullptr);
  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  posix_spawn_file_actions_addopen(&actions, STDIN_FILENO, "/dev/null", O_RDONLY, 0);
  posix_spawn_file_actions_addopen(&actions, STDOUT_FILENO, log.c_str(), O_WRONLY | O_CREAT | O_APPEND, 0600);
  posix_spawn_file_actions_adddup2(&actions, STDOUT_FILENO, STDERR_FILENO);
  posix_spawn_file_actions_addclosefrom_np(&actions, 3);  // nothing else of ours (CTest's pipes) goes along
  pid_t pid = -1;
  if (posix_spawn(&pid, args[0], &actions, nullptr, args.data(), envp.data()) != 0) pid = -1;
  posix_spawn_file_actions_destroy(&actions);
  return pid;
}

int Wait(pid_t pid) {
  int status = 0;
  while (waitpid(pid, &status, 0) < 0) {
    if (errno != EINTR) return -1;
  }
  return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

std::string ReadText(const fs::path& file) {
  std::ifstream in(file, std::ios::binary);
  std::stringstream text;
  text << in.rdbuf();
  return text.str();
}

std::vector<std::uint8_t> ReadBytes(const fs::path& file) {
  const std::string text = ReadText(file);
  return {text.begin(), text.end()};
}

constexpr char kPassword[] = "hx-ec-test";
constexpr char kHash1[] = "0123456789ABCDEF0123456789ABCDEF";
constexpr char kHash2[] = "FEDCBA9876543210FEDCBA9876543210";

class AmuledTest : public ::testing::Test {
 protected:
  void SetUp() override {
    amuled_ = FindProgram("amuled");
    amulecmd_ = FindProgram("amulecmd");
    if (!amuled_ || !amulecmd_) GTEST_SKIP() << "amuled or amulecmd is not installed (amule-daemon, amule-utils)";
    char pattern[] = "/tmp/hx-ec-XXXXXX";
    ASSERT_NE(mkdtemp(pattern), nullptr);
    home_ = pattern;
    config_ = home_ / ".aMule";
    temp_ = home_ / "下载 Temp";  // a path that is not ASCII, as aMule stores such paths
    fs::create_directories(config_);
    fs::create_directories(temp_);
    // Ports of our own for EC and for the client's TCP and UDP sockets (no network is joined).
    LoopbackSocket ec, tcp;
    LoopbackSocket udp(SOCK_DGRAM);
    ecPort_ = ec.Port();
    std::ofstream conf(config_ / "amule.conf");
    conf << "[eMule]\nPort=" << tcp.Port() << "\nUDPPort=" << udp.Port()
         << "\nAutoconnect=0\nConnectToED2K=0\nConnectToKad=0\nTempDir=" << AsAmuleStoresIt(temp_.string())
         << "\nIncomingDir=" << (config_ / "Incoming").string()
         << "\n[ExternalConnect]\nAcceptExternalConnections=1\nECAddress=127.0.0.1\nECPort=" << ecPort_
         << "\nECPassword=" << Md5Hex(kPassword) << "\nUPnPECEnabled=0\n[WebServer]\nEnabled=0\n";
    conf.close();
    ASSERT_TRUE(conf);
    ec.Close(), tcp.Close(), udp.Close();
    amuledPid_ = Start({*amuled_, "-c", config_.string()}, home_, home_ / "amuled.out");
    ASSERT_GT(amuledPid_, 0);
  }

  void TearDown() override {
    if (amuledPid_ > 0) {
      kill(amuledPid_, SIGTERM);
      if (!WaitForExit(10)) {
        kill(amuledPid_, SIGKILL);
        Wait(amuledPid_);
      }
    }
    if (HasFailure() && !home_.empty()) std::cerr << "--- amuled's log\n" << ReadText(config_ / "logfile");
    if (!home_.empty()) fs::remove_all(home_);
  }

  // The settings as this program will take them: from amule.conf.
  ec::LinkSettings Settings(const std::string& password = kPassword) const {
    std::optional<ec::LinkSettings> settings = ec::LinkSettingsFromConf(Conf());
    EXPECT_TRUE(settings);
    if (!settings) return {};
    if (password != kPassword) settings->passwordMd5Hex = Md5Hex(password);
    return *settings;
  }

  AmuleConf Conf() const { return ParseAmuleConf(Utf8Text(ReadText(config_ / "amule.conf")).value_or(L"")); }

  // A path's bytes, each stored as one character (in UTF-8), as aMule writes paths in amule.conf.
  static std::string AsAmuleStoresIt(const std::string& path) {
    std::string stored;
    for (const char c : path) {
      const auto b = static_cast<unsigned char>(c);
      if (b < 0x80) {
        stored += c;
      } else {
        stored += static_cast<char>(0xC0 | (b >> 6));
        stored += static_cast<char>(0x80 | (b & 0x3F));
      }
    }
    return stored;
  }

  ec::QueueResult Query(const std::string& password = kPassword) {
    const auto transport = MakeSocketTransport();
    return ec::QueryDownloads(*transport, Settings(password), Md5);
  }

  // Asks amuled, at short intervals, until `done` holds for its answer or `seconds` pass; the last
  // answer. amuled takes a moment to start listening, and applies amulecmd's commands a moment
  // after it answers them.
  ec::QueueResult QueryUntil(const std::function<bool(const ec::QueueResult&)>& done, int seconds = 30,
                             const std::function<void()>& before = {}) {
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(seconds);
    for (;;) {
      if (before) before();
      ec::QueueResult result = Query();
      if (done(result) || std::chrono::steady_clock::now() > deadline) return result;
      usleep(200 * 1000);  // the retry interval of the wait
    }
  }

  // `command` on the first call and on every fifth after it: once a second in QueryUntil.
  static std::function<void()> EverySecond(std::function<void()> command) {
    return [command = std::move(command), calls = 0]() mutable {
      if (calls++ % 5 == 0) command();
    };
  }

  // Waits up to `seconds` for amuled to end, with a connection now and then: amuled 2.3.3, when
  // idle, may leave a shutdown request or a signal unhandled until something else wakes its loop.
  bool WaitForExit(int seconds) {
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(seconds);
    for (;;) {
      int status = 0;
      const pid_t ended = waitpid(amuledPid_, &status, WNOHANG);
      if (ended == amuledPid_ || (ended < 0 && errno != EINTR)) {
        amuledPid_ = -1;
        return true;
      }
      if (std::chrono::steady_clock::now() > deadline) return false;
      Query();
      usleep(200 * 1000);  // the retry interval of the wait
    }
  }

  int Amulecmd(const std::string& command) {
    const pid_t pid = Start({*amulecmd_, "-h", "127.0.0.1", "-p", std::to_string(ecPort_), "-P", kPassword, "-c", command},
                            home_, home_ / "amulecmd.out");
    return pid > 0 ? Wait(pid) : -1;
  }

  // Two downloads, added again until amuled has both (just after its start it may drop a link):
  // amuled's answer once it has them.
  ec::QueueResult AddBoth() {
    const auto addBoth = [&] {
      Amulecmd(std::string("add ed2k://|file|hx-ec-1.bin|10485760|") + kHash1 + "|/");
      Amulecmd(std::string("add ed2k://|file|电影 合集.mkv|6114656256|") + kHash2 + "|/");
    };
    return QueryUntil([](const ec::QueueResult& r) { return r.Ok() && r.downloads.size() == 2; }, 30, EverySecond(addBoth));
  }

  // Sends one command after logging in by hand with the codec (amulecmd cannot stop a download):
  // the answer's opcode, or -1.
  int SendCommand(const std::vector<std::uint8_t>& command) {
    const auto transport = MakeSocketTransport();
    const ec::LinkSettings settings = Settings();
    if (transport->Connect(settings.host, settings.port, 3s) != ec::IoResult::Ok) return -1;
    std::vector<std::uint8_t> body;
    const auto receive = [&]() -> std::optional<ec::Packet> {
      std::array<std::uint8_t, ec::kHeaderBytes> header{};
      if (transport->Receive(header, 3s) != ec::IoResult::Ok) return std::nullopt;
      const auto parsed = ec::ParseHeader(header);
      if (!parsed) return std::nullopt;
      body.assign(parsed->length, 0);
      if (transport->Receive(body, 3s) != ec::IoResult::Ok) return std::nullopt;
      return ec::ParseBody(parsed->flags, body);
    };
    if (transport->Send(ec::AuthRequest("hx-test", "1"), 3s) != ec::IoResult::Ok) return -1;
    const auto salt = receive();
    if (!salt || !ec::SaltOf(*salt)) return -1;
    const std::string saltText = ec::SaltText(*ec::SaltOf(*salt));
    const auto saltDigest = Md5(std::span(reinterpret_cast<const std::uint8_t*>(saltText.data()), saltText.size()));
    const auto input = ec::LoginHashInput(settings.passwordMd5Hex, *saltDigest);
    const auto login = Md5(std::span(reinterpret_cast<const std::uint8_t*>(input->data()), input->size()));
    if (transport->Send(ec::AuthPassword(*login), 3s) != ec::IoResult::Ok) return -1;
    const auto ok = receive();
    if (!ok || ok->opcode != ec::kOpAuthOk) return -1;
    if (transport->Send(command, 3s) != ec::IoResult::Ok) return -1;
    const auto answer = receive();
    return answer ? answer->opcode : -1;
  }

  const ec::Download* Find(const ec::QueueResult& result, const char* hashHex) {
    for (const ec::Download& d : result.downloads) {
      if (d.hash && ec::HexLower(*d.hash) == Lower(hashHex)) return &d;
    }
    return nullptr;
  }

  static std::string Lower(std::string text) {
    for (char& c : text) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    return text;
  }

  std::optional<std::string> amuled_, amulecmd_;
  fs::path home_, config_, temp_;
  std::uint16_t ecPort_ = 0;
  pid_t amuledPid_ = -1;
};

TEST_F(AmuledTest, LogsInAndReadsTheQueueAsItChanges) {
  const ec::QueueResult first = QueryUntil([](const ec::QueueResult& r) { return r.failure != ec::Failure::Refused; });
  ASSERT_TRUE(first.Ok()) << "failure " << static_cast<int>(first.failure) << ": " << first.serverMessage;
  EXPECT_EQ(Conf().tempDir, Utf8Text(temp_.string()));
  EXPECT_TRUE(first.downloads.empty());
  EXPECT_FALSE(first.serverVersion.empty());
  std::cout << "amuled " << first.serverVersion << "\n";

  // amuled closes the connection of a refused password at once, and now and then before its
  // answer has left: a dropped connection is asked again, anything else is the answer.
  ec::QueueResult wrong;
  for (int attempt = 0; attempt < 5; ++attempt) {
    wrong = Query("not the password");
    if (wrong.failure != ec::Failure::NetworkError) break;
  }
  EXPECT_EQ(wrong.failure, ec::Failure::WrongPassword);
  EXPECT_NE(wrong.serverMessage.find("wrong password"), std::string::npos) << wrong.serverMessage;

  const ec::QueueResult added = AddBoth();
  ASSERT_TRUE(added.Ok());
  ASSERT_EQ(added.downloads.size(), 2u);
  const ec::Download* one = Find(added, kHash1);
  const ec::Download* two = Find(added, kHash2);
  ASSERT_TRUE(one && two);
  EXPECT_EQ(one->name, "hx-ec-1.bin");
  EXPECT_EQ(two->name, "电影 合集.mkv");
  EXPECT_EQ(one->size, 10485760u);
  EXPECT_EQ(two->size, 6114656256ULL);
  EXPECT_EQ(one->doneBytes, 0u);
  EXPECT_EQ(one->speed, 0u);
  EXPECT_EQ(one->stopped, false);
  ASSERT_TRUE(one->status);
  EXPECT_NE(*one->status, static_cast<std::uint8_t>(ec::FileStatus::Paused));
  for (const ec::Download* d : {one, two}) {
    ASSERT_TRUE(d->partMetNumber);
    char expected[16];
    std::snprintf(expected, sizeof expected, "%03u.part", *d->partMetNumber);
    EXPECT_EQ(d->partFileName, expected);
    EXPECT_TRUE(fs::exists(temp_ / (d->partFileName + ".met"))) << d->partFileName;
  }
  std::cout << "status of a new download: " << int(*one->status) << "\n";

  // Each .part.met holds the download's hash after its version and date, and a running status.
  const auto partMet = [&](const ec::Download& d) {
    return ParsePartMet(ReadBytes(temp_ / (d.partFileName + ".met")));
  };
  for (const ec::Download* d : {one, two}) {
    const std::optional<PartMetInfo> met = partMet(*d);
    ASSERT_TRUE(met) << d->partFileName;
    EXPECT_EQ(met->fileHash, *d->hash) << d->partFileName;
    EXPECT_EQ(met->status, 0u) << d->partFileName;
    EXPECT_EQ(met->pause, PauseHint::Downloading) << d->partFileName;
  }
  const ec::Download keptTwo = *two;

  // Paused: amuled says so, and the download stays in the queue. (amuled 2.3.3 now and then drops a
  // command it has acknowledged, so each is given again every second until it shows.)
  const ec::QueueResult paused = QueryUntil(
      [&](const ec::QueueResult& r) {
        const ec::Download* d = Find(r, kHash2);
        return d && d->status == static_cast<std::uint8_t>(ec::FileStatus::Paused);
      },
      30, EverySecond([&] { Amulecmd(std::string("pause ") + kHash2); }));
  const ec::Download* pausedTwo = Find(paused, kHash2);
  ASSERT_TRUE(pausedTwo);
  EXPECT_EQ(pausedTwo->status, static_cast<std::uint8_t>(ec::FileStatus::Paused));
  EXPECT_EQ(pausedTwo->stopped, false);

  // Stopped (EC_OP_PARTFILE_STOP, 0x1B, with the download's hash): amuled says Paused and stopped.
  constexpr std::uint8_t kOpPartFileStop = 0x1B;
  int stopAnswer = -1;
  const ec::QueueResult stopped = QueryUntil(
      [&](const ec::QueueResult& r) {
        const ec::Download* d = Find(r, kHash1);
        return d && d->stopped == true;
      },
      30, EverySecond([&] {
        stopAnswer = SendCommand(ec::Encode(kOpPartFileStop, {ec::OutTag::Hash(ec::kTagPartFile, *one->hash)}));
      }));
  EXPECT_NE(stopAnswer, -1);
  const ec::Download* stoppedOne = Find(stopped, kHash1);
  ASSERT_TRUE(stoppedOne);
  EXPECT_EQ(stoppedOne->stopped, true);
  EXPECT_EQ(stoppedOne->status, static_cast<std::uint8_t>(ec::FileStatus::Paused));
  std::cout << "answer to the stop: " << stopAnswer << "\n";

  // Cancelled: gone from the queue, its hash in canceled.met, which amuled writes at once.
  const ec::QueueResult cancelled = QueryUntil([&](const ec::QueueResult& r) { return r.Ok() && !Find(r, kHash1); }, 30,
                                               EverySecond([&] { Amulecmd(std::string("cancel ") + kHash1); }));
  ASSERT_TRUE(cancelled.Ok());
  EXPECT_FALSE(Find(cancelled, kHash1));
  EXPECT_TRUE(Find(cancelled, kHash2));
  const std::optional<std::vector<FileHash>> canceledMet = ParseCanceledMet(ReadBytes(config_ / "canceled.met"));
  ASSERT_TRUE(canceledMet);
  EXPECT_EQ(*canceledMet, std::vector<FileHash>{*one->hash});

  // amuled 2.3.3 does not save a .part.met when pausing: the status tag says 1 only after the next
  // save, here the one at shutdown. (SIGTERM: amulecmd's shutdown is now and then lost.)
  ASSERT_EQ(kill(amuledPid_, SIGTERM), 0);
  ASSERT_TRUE(WaitForExit(30)) << "amuled did not end";
  // amuled has written its amule.conf anew: the same folder and link are read from it.
  const AmuleConf rewritten = Conf();
  EXPECT_EQ(rewritten.tempDir, Utf8Text(temp_.string()));
  EXPECT_EQ(rewritten.ecPort, ecPort_);
  EXPECT_EQ(rewritten.ecPasswordHash, Utf8Text(Md5Hex(kPassword)));
  EXPECT_TRUE(rewritten.acceptExternalConnections);
  EXPECT_NE(ReadText(config_ / "amule.conf").find(AsAmuleStoresIt(temp_.string())), std::string::npos)
      << "amuled stores the path's bytes one character each";

  const std::optional<PartMetInfo> saved = partMet(keptTwo);
  ASSERT_TRUE(saved);
  EXPECT_EQ(saved->status, 1u);
  EXPECT_EQ(saved->pause, PauseHint::Paused);
  EXPECT_EQ(saved->fileHash, *keptTwo.hash);
}

// The close before a power-off: the Linux program's closer asks amuled over its External
// Connections to shut down, and says the close is over only once amuled has ended, having written
// its downloads' files on the way (a pause it had not yet saved is in the .part.met then).
TEST_F(AmuledTest, ClosesAmuledAndWaitsUntilItHasSavedAndEnded) {
  const ec::QueueResult added = AddBoth();
  ASSERT_TRUE(added.Ok() && added.downloads.size() == 2u);
  const ec::QueueResult paused = QueryUntil(
      [&](const ec::QueueResult& r) {
        const ec::Download* d = Find(r, kHash2);
        return d && d->status == static_cast<std::uint8_t>(ec::FileStatus::Paused);
      },
      30, EverySecond([&] { Amulecmd(std::string("pause ") + kHash2); }));
  const ec::Download* two = Find(paused, kHash2);
  ASSERT_TRUE(two && two->status == static_cast<std::uint8_t>(ec::FileStatus::Paused));
  const fs::path met = temp_ / (two->partFileName + ".met");
  const std::optional<PartMetInfo> before = ParsePartMet(ReadBytes(met));
  ASSERT_TRUE(before);
  ASSERT_EQ(before->pause, PauseHint::Downloading) << "amuled saved the pause at once: its shutdown's save cannot show";

  // The process behind the port is amuled, and it runs.
  const std::function<bool()> running = lnx::ListenerProcess(ecPort_);
  ASSERT_TRUE(running) << "no process found listening on " << ecPort_;
  EXPECT_TRUE(running());
  EXPECT_FALSE(lnx::ListenerProcess(LoopbackSocket().Port())) << "a port nobody listens on has a process";

  const ec::LinkSettings link = Settings();  // by value: the closer's thread may outlive the test
  LinkCloserTiming timing;
  timing.retry = 200ms;
  LinkCloser closer([link] { return std::optional<ec::LinkSettings>(link); }, [] { return MakeSocketTransport(); },
                    Md5, lnx::LinkProcess, timing);  // as the program does
  // Logged in within a few tries; until then there is no client to close.
  ClientCloser::Started started = ClientCloser::Started::NoClient;
  for (int i = 0; i < 150 && started == ClientCloser::Started::NoClient; ++i) {
    started = closer.Start(PowerAction::PowerOff);
    if (started == ClientCloser::Started::NoClient) usleep(200 * 1000);  // the retry interval of the wait
  }
  ASSERT_EQ(started, ClientCloser::Started::Closing);

  // Looked at far more often than the window does, so that a close said over at the drop, while
  // amuled still writes its files, is caught.
  bool finished = false;
  for (int i = 0; i < 60000 && !finished; ++i) {
    finished = closer.Finished();
    if (!finished) usleep(1000);
  }
  ASSERT_TRUE(finished) << "amuled did not end within a minute";
  // Over only once amuled had ended: it is a zombie, waiting to be reaped, by now.
  int status = 0;
  ASSERT_EQ(waitpid(amuledPid_, &status, WNOHANG), amuledPid_) << "the close was over while amuled still ran";
  amuledPid_ = -1;
  EXPECT_FALSE(running());
  EXPECT_NE(ReadText(config_ / "logfile").find("shutdown requested"), std::string::npos);
  const std::optional<PartMetInfo> after = ParsePartMet(ReadBytes(met));
  ASSERT_TRUE(after);
  EXPECT_EQ(after->status, 1u);
  EXPECT_EQ(after->pause, PauseHint::Paused);
  EXPECT_EQ(after->fileHash, *two->hash);
}

// The program's own road with a real amuled: the list, its states, the question at Start, and the
// same run with the link refused or switched off. A front end that records what it is told stands
// in for the window; the jobs run off the test's thread, and the test waits for their answers.
class ProgramWithAmuled {
 public:
  // `home`: where the evidence of what became of a download is looked for, as the program does
  // (~/.aMule); empty for none.
  ProgramWithAmuled(const fs::path& temp, EcLiveLink::SettingsSource link, const std::string& home = {}) {
    WindowWork::Sources sources{std::make_shared<lnx::LinuxDirectorySearcher>(), std::make_shared<lnx::LinuxFileProbe>(),
                                std::make_shared<lnx::LinuxPartMetSource>(), {}};
    sources.link = std::make_shared<EcLiveLink>(std::move(link), [] { return MakeSocketTransport(); }, PlatformMd5);
    if (!home.empty()) sources.evidence = std::make_shared<lnx::AmuleEvidence>(home);
    WatchController::Services services{std::move(sources), settings_, power_, keepAwake_, {}, PathStyle::Posix, {}};
    services.linkInterval = 0ms;  // the test asks as often as it likes; never two at once all the same
    controller = std::make_unique<WatchController>(std::move(services), [this] { announced_.Announce(); });
    controller->Attach(view);
    controller->DirectoryEdited(Utf8Text(temp.string()).value_or(L""));
    controller->Refresh();
    Settle();
    while (controller->DetailsPending()) Deliver();  // the rows' details follow them
    // Every answer of the listing has been delivered, so each has been announced: none is left to
    // be taken for a later job's.
    taken_ = announced_.Count();
  }

  void Settle() {
    while (controller->WorkPending()) Deliver();
  }
  void Deliver() {
    ASSERT_TRUE(announced_.WaitFor(taken_ + 1)) << "a job out never came back";
    taken_ = announced_.Count();
    controller->DeliverJobs();
  }
  // The window shown: asks the link until `done` holds for the rows or `seconds` pass.
  bool AskUntil(const std::function<bool(const TaskList&)>& done, int seconds = 15) {
    controller->WindowShown(true);
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(seconds);
    while (!done(controller->Tasks())) {
      if (std::chrono::steady_clock::now() > deadline) return false;
      controller->LinkTimer();
      Deliver();
    }
    return true;
  }
  std::optional<TaskState> StateOf(const std::string& caption) const {
    for (const TaskRow& row : controller->Tasks().Rows()) {
      if (row.Caption == Utf8Text(caption)) return ShownState(row);
    }
    return std::nullopt;
  }
  void TickAllAndStart() {
    controller->TickAll();
    controller->StartStop();
    Settle();
  }
  // One tick of the watch timer, and whatever it sets off, judging the vanished rows included.
  void Tick() {
    controller->WatchTimer();
    Settle();
    while (controller->DetailsPending()) Deliver();
  }
  // Delivers answers until `done` holds; false when one never comes.
  bool DeliverUntil(const std::function<bool()>& done) {
    while (!done()) {
      if (!announced_.WaitFor(taken_ + 1)) return false;
      taken_ = announced_.Count();
      controller->DeliverJobs();
    }
    return true;
  }

  // What the controller uses goes after it.
 private:
  fakes::MemorySettings settings_;
  fakes::RecordingPower power_;
  fakes::RecordingKeepAwake keepAwake_;
  fakes::Announcements announced_;
  int taken_ = 0;

 public:
  fakes::RecordingView view;
  std::unique_ptr<WatchController> controller;
};

TEST_F(AmuledTest, TheListShowsAPauseWithinSecondsAndStartAsks) {
  const ec::QueueResult added = AddBoth();
  ASSERT_EQ(added.downloads.size(), 2u);
  const std::string one = Find(added, kHash1)->partFileName, two = Find(added, kHash2)->partFileName;

  // The link as the program makes it, from amule.conf in HOME; and the same run refused, and off.
  const std::string home = home_.string();
  ProgramWithAmuled live(temp_, [home] { return lnx::AmuleLinkSettings(home.c_str()); });
  ec::LinkSettings wrong = Settings("not the password");
  ProgramWithAmuled refused(temp_, [wrong] { return std::optional<ec::LinkSettings>(wrong); });
  ProgramWithAmuled off(temp_, [] { return std::optional<ec::LinkSettings>(); });
  for (ProgramWithAmuled* program : {&live, &refused, &off}) ASSERT_EQ(program->controller->Tasks().Size(), 2u);

  ASSERT_TRUE(live.AskUntil([&](const TaskList&) { return live.view.Controls().link == LinkStatus::Live; }));
  EXPECT_EQ(live.StateOf(two), TaskState::Downloading);

  // Paused with amulecmd (given again while amuled drops it): the row says so within seconds,
  // while its .part.met still says downloading.
  int asks = 0;
  ASSERT_TRUE(live.AskUntil([&](const TaskList&) {
    if (asks++ % 10 == 0) Amulecmd(std::string("pause ") + kHash2);
    return live.StateOf(two) == TaskState::Paused;
  }, 30)) << "state " << static_cast<int>(live.StateOf(two).value_or(TaskState::Unknown));
  EXPECT_EQ(live.StateOf(one), TaskState::Downloading);
  for (const TaskRow& row : live.controller->Tasks().Rows()) EXPECT_EQ(row.Details.State, TaskState::Downloading);

  // Start asks, naming the paused download; No leaves everything idle.
  live.view.answers = {false};
  live.TickAllAndStart();
  ASSERT_EQ(live.view.pausedNamed.size(), 1u);
  EXPECT_EQ(live.view.pausedNamed[0].first, std::vector<std::wstring>{L"电影 合集.mkv"});
  EXPECT_EQ(live.controller->State(), MonitorState::Idle);

  // Without the link the same run lists, watches and decides from the files alone, with one quiet
  // status and nothing asked.
  // Asked until amuled's refusal arrives: now and then it drops the connection before it (above).
  EXPECT_TRUE(refused.AskUntil([&](const TaskList&) { return refused.view.Controls().link == LinkStatus::WrongPassword; }))
      << "link " << static_cast<int>(refused.view.Controls().link);
  off.controller->WindowShown(true);
  off.Deliver();
  EXPECT_EQ(off.view.Controls().link, LinkStatus::None);
  for (ProgramWithAmuled* program : {&refused, &off}) {
    program->TickAllAndStart();
    EXPECT_EQ(program->controller->State(), MonitorState::Watching);
    EXPECT_TRUE(program->view.questions.empty());
    EXPECT_TRUE(program->view.notices.empty());
  }
  for (const std::string& part : {one, two}) ASSERT_TRUE(fs::remove(temp_ / part));
  for (ProgramWithAmuled* program : {&refused, &off}) {
    program->controller->WatchTimer();
    program->Settle();
    EXPECT_EQ(program->controller->State(), MonitorState::Sharing);
  }
}

// What became of each download, told by amuled's own files: one cancelled with amulecmd (its hash
// in canceled.met) shows 已取消; the other, whose .part goes away while a file of its name and size
// comes into the incoming folder as completion does, shows 已完成; the balloon counts both.
TEST_F(AmuledTest, VanishedDownloadsShowWhetherTheyFinishedOrWereCancelled) {
  const ec::QueueResult added = AddBoth();
  ASSERT_EQ(added.downloads.size(), 2u);
  const std::string finishing = Find(added, kHash1)->partFileName;
  const std::string cancelling = Find(added, kHash2)->partFileName;

  const std::string home = home_.string();
  ProgramWithAmuled program(temp_, [home] { return lnx::AmuleLinkSettings(home.c_str()); }, home);
  ASSERT_EQ(program.controller->Tasks().Size(), 2u);
  program.TickAllAndStart();
  ASSERT_EQ(program.controller->State(), MonitorState::Watching);

  // Cancelled: amuled removes its files and lists its hash in canceled.met. One download is left,
  // so the program goes on watching.
  const ec::QueueResult cancelled = QueryUntil([&](const ec::QueueResult& r) { return r.Ok() && !Find(r, kHash2); }, 30,
                                               EverySecond([&] { Amulecmd(std::string("cancel ") + kHash2); }));
  ASSERT_FALSE(Find(cancelled, kHash2));
  ASSERT_FALSE(fs::exists(temp_ / cancelling));
  program.Tick();
  EXPECT_EQ(program.controller->State(), MonitorState::Watching);

  // Finished: the file as aMule completes it, the .part gone from the temporary folder.
  const fs::path incoming = config_ / "Incoming";
  fs::create_directories(incoming);
  std::ofstream(incoming / "hx-ec-1.bin").close();
  fs::resize_file(incoming / "hx-ec-1.bin", 10485760);
  ASSERT_TRUE(fs::remove(temp_ / finishing));
  program.Tick();
  ASSERT_EQ(program.controller->State(), MonitorState::Sharing);
  ASSERT_TRUE(program.DeliverUntil([&] { return !program.view.outcomes.empty(); })) << "no balloon came";
  EXPECT_EQ(program.view.outcomes[0], (CompletionOutcome{1, 1, 0}));
  EXPECT_EQ(program.StateOf(finishing), TaskState::Finished);
  EXPECT_EQ(program.StateOf(cancelling), TaskState::Cancelled);
}

}  // namespace
}  // namespace hx
