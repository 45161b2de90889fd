/*
 * Plays the device end of ADB links with one accept thread, one reader thread per link and one
 * worker per command. AcceptLoop hands each link to Serve, which answers the handshake and starts
 * RunStream for each accepted OPEN; RunStream sends the scripted output while Serve keeps reading
 * the acknowledgements it waits for. The script, the records and the worker list are guarded by
 * the fake's mu_, a link's streams by the link's own mu. The two are never held together, so no
 * lock order between them can go wrong. Drop ends it all by waking every thread.
 */
#include "tests/fakes/fake_emulator.h"

#include <arpa/inet.h>
#include <netinet/in.h>
#include <netinet/tcp.h>
#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <cstring>

#include <fmt/format.h>

namespace fakes {

namespace {

// A command word is its four letters read as a little-endian number: CNXN travels as the bytes 43
// 4e 58 4e and is 0x4e584e43 here.
constexpr uint32_t kSync = 0x434e5953;
constexpr uint32_t kCnxn = 0x4e584e43;
constexpr uint32_t kAuth = 0x48545541;
constexpr uint32_t kOpen = 0x4e45504f;
constexpr uint32_t kOkay = 0x59414b4f;
constexpr uint32_t kClse = 0x45534c43;
constexpr uint32_t kWrte = 0x45545257;

// The version that lets both sides skip payload checksums; the fake still
// sends them, which every version accepts.
constexpr uint32_t kVersion = 0x01000001;
// These are values of arg0 in an AUTH packet and tell what its payload is.
constexpr uint32_t kAuthToken = 1;
constexpr uint32_t kAuthSignature = 2;

// More than any payload the host may send (adb's largest is 1 MiB).
constexpr uint32_t kMaxIncoming = 1024 * 1024;

// The shell_v2 feature is not announced, so the host falls back to the plain "shell:" service,
// which is one of the two that Serve accepts.
constexpr char kBanner[] =
    "device::ro.product.name=fake_emulator;ro.product.model=FakeEmulator;ro.product.device=fake;features=cmd";

// The ports the ADB server probes as local emulators.
constexpr int kEmulatorPortFirst = 5555;
constexpr int kEmulatorPortLast = 5585;

// In stream packets arg0 is the sender's stream id and arg1 the receiver's. Incoming packets are
// therefore looked up by arg1, and answers carry the two ids swapped.
struct Packet {
  uint32_t command = 0;
  uint32_t arg0 = 0;
  uint32_t arg1 = 0;
  std::string data;
};

// Writes the lowest byte first whatever the machine's own byte order: 4096 becomes 00 10 00 00.
void PutU32(std::string& out, uint32_t v) {
  for (int i = 0; i < 4; ++i) out.push_back(static_cast<char>((v >> (8 * i)) & 0xff));
}

uint32_t GetU32(const unsigned char* p) {
  return static_cast<uint32_t>(p[0]) | static_cast<uint32_t>(p[1]) << 8 | static_cast<uint32_t>(p[2]) << 16 |
         static_cast<uint32_t>(p[3]) << 24;
}

bool ReadFull(int fd, void* buf, size_t size) {
  auto* p = static_cast<char*>(buf);
  while (size > 0) {
    ssize_t n = ::recv(fd, p, size, 0);
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) return false;
    p += n;
    size -= static_cast<size_t>(n);
  }
  return true;
}

// The header is six 32-bit words; the checksum at offset 16 is skipped. The length is checked
// before the buffer grows to it. After false the position in the byte stream is unknown, so the
// caller has to give up the link.
bool ReadPacket(int fd, Packet& packet) {
  unsigned char header[24];
  if (!ReadFull(fd, header, sizeof header)) return false;
  packet.command = GetU32(header);
  packet.arg0 = GetU32(header + 4);
  packet.arg1 = GetU32(header + 8);
  uint32_t length = GetU32(header + 12);
  uint32_t magic = GetU32(header + 20);
  if (magic != (packet.command ^ 0xffffffffu) || length > kMaxIncoming) return false;
  packet.data.resize(length);
  return length == 0 || ReadFull(fd, packet.data.data(), length);
}

std::string EncodePacket(uint32_t command, uint32_t arg0, uint32_t arg1, std::string_view data) {
  uint32_t sum = 0;
  // Bytes are summed as unsigned: 0xff must add 255, where a signed char would take 1 away.
  for (unsigned char c : data) sum += c;
  std::string out;
  out.reserve(24 + data.size());
  PutU32(out, command);
  PutU32(out, arg0);
  PutU32(out, arg1);
  PutU32(out, static_cast<uint32_t>(data.size()));
  PutU32(out, sum);
  PutU32(out, command ^ 0xffffffffu);
  out.append(data);
  return out;
}

void SetNoDelay(int fd) {
  int one = 1;
  ::setsockopt(fd, IPPROTO_TCP, TCP_NODELAY, &one, sizeof one);
}

// Binds 127.0.0.1 on a free port outside the emulator range and listens.
base::Result<std::pair<int, int>> Listen() {
  for (int attempt = 0; attempt < 16; ++attempt) {
    int fd = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    if (fd < 0) return base::Fail(base::Errorf("socket: {}", std::strerror(errno)));
    sockaddr_in addr{};
    addr.sin_family = AF_INET;
    addr.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    addr.sin_port = 0;
    socklen_t len = sizeof addr;
    if (::bind(fd, reinterpret_cast<sockaddr*>(&addr), sizeof addr) != 0 ||
        ::getsockname(fd, reinterpret_cast<sockaddr*>(&addr), &len) != 0 || ::listen(fd, 16) != 0) {
      // Saved first, because close may overwrite errno.
      int err = errno;
      ::close(fd);
      return base::Fail(base::Errorf("listen: {}", std::strerror(err)));
    }
    int port = ntohs(addr.sin_port);
    if (port >= kEmulatorPortFirst && port <= kEmulatorPortLast) {
      ::close(fd);
      continue;
    }
    return std::pair<int, int>{fd, port};
  }
  return base::Fail("listen: no free port outside the emulator range");
}

}  // namespace

// One TCP link from the ADB server and its open streams.
struct FakeEmulator::Link {
  explicit Link(int fd_in) : fd(fd_in) {}
  ~Link() { ::close(fd); }

  // Serve sets the flags and RunStream waits for them, both under the link's mu; the entry is
  // erased by RunStream.
  struct Stream {
    uint32_t remote_id = 0;
    bool acked = false;  // the host took the last WRTE
    bool closed = false;
  };

  // write_mu is held for the whole packet, since the reader and several workers send on one link
  // and their bytes must not mix. It is separate from mu so that a send that blocks does not stop
  // others from reading the stream state.
  bool Send(uint32_t command, uint32_t arg0, uint32_t arg1, std::string_view data = {}) {
    std::string bytes = EncodePacket(command, arg0, arg1, data);
    std::lock_guard<std::mutex> lock(write_mu);
    const char* p = bytes.data();
    size_t left = bytes.size();
    while (left > 0) {
      ssize_t n = ::send(fd, p, left, MSG_NOSIGNAL);
      if (n < 0 && errno == EINTR) continue;
      if (n <= 0) return false;
      p += n;
      left -= static_cast<size_t>(n);
    }
    return true;
  }

  // Shutdown wakes a thread blocked in recv or send, and the notify wakes the waiting workers. The
  // descriptor itself is closed only by the destructor, so its number cannot be reused while a
  // thread still holds the link.
  void Close() {
    std::lock_guard<std::mutex> lock(mu);
    closed = true;
    ::shutdown(fd, SHUT_RDWR);
    cv.notify_all();
  }

  const int fd;
  std::mutex write_mu;
  std::mutex mu;
  std::condition_variable cv;
  bool closed = false;
  // Holds until the host's CNXN lowers or raises it to the agreed size.
  uint32_t max_data = 4096;
  // Starts at 1 because 0 is no valid stream id; a refused OPEN is answered with 0.
  uint32_t next_id = 1;
  std::map<uint32_t, Stream> streams;  // by the fake's own id
};

base::Result<std::unique_ptr<FakeEmulator>> FakeEmulator::Start(Options options) {
  auto listener = Listen();
  if (!listener) return base::Fail(listener.error());
  std::unique_ptr<FakeEmulator> fake(new FakeEmulator(options));
  fake->listen_fd_ = listener->first;
  fake->port_ = listener->second;
  // Started last, when the descriptor and port are set. The raw pointer stays valid because the
  // destructor joins this thread.
  fake->accept_thread_ = std::thread([f = fake.get()] { f->AcceptLoop(); });
  return fake;
}

// Workers are joined without mu_, because they need it to finish. Once dropped_ is set SpawnLocked
// adds nobody, so the list runs empty and the loop ends. The listener is closed last, after the
// accept thread that uses it.
FakeEmulator::~FakeEmulator() {
  Drop();
  if (accept_thread_.joinable()) accept_thread_.join();
  // A worker may still be starting others until it sees the drop.
  for (;;) {
    std::vector<Worker> workers;
    {
      std::lock_guard<std::mutex> lock(mu_);
      workers.swap(workers_);
    }
    if (workers.empty()) break;
    for (auto& w : workers) w.thread.join();
  }
  if (listen_fd_ >= 0) ::close(listen_fd_);
}

std::string FakeEmulator::Serial() const { return fmt::format("127.0.0.1:{}", port_); }

void FakeEmulator::SetOutput(std::string prefix, std::string output) {
  std::lock_guard<std::mutex> lock(mu_);
  outputs_[std::move(prefix)] = std::move(output);
}

void FakeEmulator::SetDelay(std::chrono::milliseconds delay) {
  std::lock_guard<std::mutex> lock(mu_);
  delay_ = delay;
}

// A command reads this flag once, as it starts, so clearing it does not release commands that
// already hang.
void FakeEmulator::SetHang(bool hang) {
  std::lock_guard<std::mutex> lock(mu_);
  hang_ = hang;
}

// Atomic because the reader and the workers check it without mu_. Nothing resets it.
void FakeEmulator::Freeze() { frozen_.store(true); }

void FakeEmulator::FreezeOn(std::string prefix) {
  std::lock_guard<std::mutex> lock(mu_);
  freeze_on_ = std::move(prefix);
}

void FakeEmulator::Drop() {
  std::vector<std::shared_ptr<Link>> links;
  {
    std::lock_guard<std::mutex> lock(mu_);
    if (dropped_) return;
    dropped_ = true;
    // Copied so that the links are closed after mu_ is released.
    links = links_;
    cv_.notify_all();
  }
  // Shutting the listener down wakes the accept loop; it is closed at destruction.
  ::shutdown(listen_fd_, SHUT_RDWR);
  for (auto& link : links) link->Close();
}

std::vector<std::string> FakeEmulator::Commands() const {
  std::lock_guard<std::mutex> lock(mu_);
  return commands_;
}

void FakeEmulator::ClearCommands() {
  std::lock_guard<std::mutex> lock(mu_);
  commands_.clear();
  services_.clear();
}

std::vector<std::string> FakeEmulator::Services() const {
  std::lock_guard<std::mutex> lock(mu_);
  return services_;
}

// Counts from the last ClearCommands, not from the start of the fake.
bool FakeEmulator::WaitForCommands(size_t count, std::chrono::milliseconds timeout) const {
  std::unique_lock<std::mutex> lock(mu_);
  return cv_.wait_for(lock, timeout, [&] { return commands_.size() >= count; });
}

int FakeEmulator::LinkCount() const {
  std::lock_guard<std::mutex> lock(mu_);
  return link_count_;
}

bool FakeEmulator::SleepFor(std::chrono::milliseconds delay) const {
  std::unique_lock<std::mutex> lock(mu_);
  return !cv_.wait_for(lock, delay, [&] { return dropped_; });
}

// With "dumpsys" and "dumpsys window" both set, "dumpsys window a" gets the second output and
// "dumpsys power" the first. An empty prefix matches every command and so serves as a default.
std::string FakeEmulator::OutputFor(const std::string& command) const {
  std::lock_guard<std::mutex> lock(mu_);
  const std::string* best = nullptr;
  size_t best_length = 0;
  for (const auto& [prefix, output] : outputs_) {
    if (command.starts_with(prefix) && (best == nullptr || prefix.size() >= best_length)) {
      best = &output;
      best_length = prefix.size();
    }
  }
  return best ? *best : std::string();
}

void FakeEmulator::SpawnLocked(std::function<void()> body) {
  if (dropped_) return;
  // A set `done` means the body has returned, so the join is brief and cannot wait for the mu_
  // held here.
  std::erase_if(workers_, [](Worker& w) {
    if (!w.done->load()) return false;
    w.thread.join();
    return true;
  });
  auto done = std::make_shared<std::atomic<bool>>(false);
  std::thread thread([body = std::move(body), done] {
    body();
    done->store(true);
  });
  workers_.push_back(Worker{std::move(thread), std::move(done)});
}

void FakeEmulator::AcceptLoop() {
  for (;;) {
    int fd = ::accept4(listen_fd_, nullptr, nullptr, SOCK_CLOEXEC);
    // After Drop shuts the listener down, accept fails and the thread ends here.
    if (fd < 0) {
      if (errno == EINTR) continue;
      return;
    }
    SetNoDelay(fd);
    auto link = std::make_shared<Link>(fd);
    std::lock_guard<std::mutex> lock(mu_);
    if (dropped_) return;  // the link closes with the last reference
    links_.push_back(link);
    ++link_count_;
    SpawnLocked([this, link] { Serve(link); });
  }
}

void FakeEmulator::Serve(std::shared_ptr<Link> link) {
  Packet packet;
  while (ReadPacket(link->fd, packet)) {
    // A paused machine takes what arrives and answers nothing.
    if (frozen_.load()) continue;
    switch (packet.command) {
      case kCnxn:
        // With kNeverConnect neither branch applies, so the host's CNXN gets no answer.
        if (options_.handshake == Handshake::kOnline) {
          {
            std::lock_guard<std::mutex> lock(link->mu);
            // A host offering 1 MiB against the default 4096 gives 4096: neither side is sent more
            // than it announced.
            link->max_data = std::min(packet.arg1, options_.max_data);
          }
          link->Send(kCnxn, kVersion, options_.max_data, kBanner);
        } else if (options_.handshake == Handshake::kUnauthorized) {
          link->Send(kAuth, kAuthToken, 0, std::string(20, '\x5a'));
        }
        break;
      case kAuth:
        // Every signature is refused with a fresh token; a public key is
        // left waiting for a user who never accepts it.
        if (options_.handshake == Handshake::kUnauthorized && packet.arg0 == kAuthSignature) {
          link->Send(kAuth, kAuthToken, 0, std::string(20, '\x5b'));
        }
        break;
      case kOpen: {
        // The host ends the service name with a NUL, which would otherwise end up in the recorded
        // command.
        std::string service = packet.data;
        while (!service.empty() && service.back() == '\0') service.pop_back();
        uint32_t remote_id = packet.arg0;
        if (!service.starts_with("exec:") && !service.starts_with("shell:")) {
          link->Send(kClse, 0, remote_id);
          break;
        }
        uint32_t local_id;
        {
          std::lock_guard<std::mutex> lock(link->mu);
          local_id = link->next_id++;
          link->streams[local_id] = Link::Stream{remote_id, false, false};
        }
        // Sent before the worker starts, so the host learns the stream's id before any output or
        // close for it arrives.
        link->Send(kOkay, local_id, remote_id);
        std::lock_guard<std::mutex> lock(mu_);
        SpawnLocked([this, link, local_id, remote_id, service] { RunStream(link, local_id, remote_id, service); });
        break;
      }
      case kOkay: {
        std::lock_guard<std::mutex> lock(link->mu);
        auto it = link->streams.find(packet.arg1);
        // An id not found belongs to a stream that has already ended, and its late packet is
        // ignored.
        if (it != link->streams.end()) it->second.acked = true;
        link->cv.notify_all();
        break;
      }
      case kWrte:
        // Input to a command: taken and acknowledged, never read.
        link->Send(kOkay, packet.arg1, packet.arg0);
        break;
      case kClse: {
        std::lock_guard<std::mutex> lock(link->mu);
        auto it = link->streams.find(packet.arg1);
        if (it != link->streams.end()) it->second.closed = true;
        link->cv.notify_all();
        break;
      }
      case kSync:
      default:
        break;
    }
  }
  // Wakes the workers still waiting on this link, since no acknowledgement can reach them any
  // more.
  link->Close();
}

void FakeEmulator::RunStream(std::shared_ptr<Link> link, uint32_t local_id, uint32_t remote_id, std::string service) {
  // "exec:input tap 1 2" is recorded as the command "input tap 1 2".
  std::string command = service.substr(service.find(':') + 1);
  bool hang;
  std::chrono::milliseconds delay;
  {
    std::lock_guard<std::mutex> lock(mu_);
    commands_.push_back(command);
    services_.push_back(service);
    // Comes before `hang` is read, so the command that triggers the freeze is itself left
    // unanswered.
    if (!freeze_on_.empty() && command.starts_with(freeze_on_)) frozen_.store(true);
    hang = hang_ || frozen_.load();
    delay = delay_;
    cv_.notify_all();
  }
  // Reads the stream map, so link->mu must be held at each call.
  auto stream_gone = [&] {
    auto it = link->streams.find(local_id);
    return link->closed || it == link->streams.end() || it->second.closed;
  };
  if (hang) {
    std::unique_lock<std::mutex> lock(link->mu);
    link->cv.wait(lock, stream_gone);
    link->streams.erase(local_id);
    return;
  }
  if (delay.count() > 0 && !SleepFor(delay)) return;

  // Looked up after the delay, so output set while the command was waiting still counts.
  std::string output = OutputFor(command);
  size_t offset = 0;
  while (offset < output.size()) {
    size_t chunk;
    {
      std::unique_lock<std::mutex> lock(link->mu);
      if (stream_gone()) break;
      // 10000 bytes at a limit of 4096 go out as 4096, 4096 and 1808.
      chunk = std::min<size_t>(link->max_data, output.size() - offset);
      // Cleared before the packet is sent: the reader may see the host's OKAY at once, and
      // clearing it afterwards would lose it and leave the wait below without an end.
      link->streams[local_id].acked = false;
    }
    if (frozen_.load()) {
      // Frozen mid-output: nothing more goes out until the link is closed.
      std::unique_lock<std::mutex> lock(link->mu);
      link->cv.wait(lock, [&] { return link->closed; });
      return;
    }
    if (!link->Send(kWrte, local_id, remote_id, std::string_view(output).substr(offset, chunk))) break;
    offset += chunk;
    std::unique_lock<std::mutex> lock(link->mu);
    // The next chunk waits for the host's OKAY. stream_gone is tested first, so the index never
    // creates an entry for a missing stream.
    link->cv.wait(lock, [&] { return stream_gone() || link->streams[local_id].acked; });
  }
  {
    std::lock_guard<std::mutex> lock(link->mu);
    if (link->closed) return;
    link->streams.erase(local_id);
  }
  if (frozen_.load()) return;
  // Tells the host that the command has ended; a command without output comes straight here.
  link->Send(kClse, local_id, remote_id);
}

}  // namespace fakes
