// The simulator's socket side: one UDP socket on the protocol port, joined to
// the ADDP group on every IPv4 interface of its namespace, served by one
// thread that reads requests, hands them to the devices and sends the
// replies back to each requester, optionally paced to a line rate.
#include <arpa/inet.h>
#include <fcntl.h>
#include <ifaddrs.h>
#include <net/if.h>
#include <netinet/in.h>
#include <poll.h>
#include <sched.h>
#include <sys/eventfd.h>
#include <sys/prctl.h>
#include <sys/socket.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <cstring>
#include <deque>
#include <map>
#include <mutex>
#include <queue>
#include <set>
#include <thread>
#include <utility>

#include "device_model.h"
#include "devsim.h"
#include "devsim_wire.h"

namespace devsim {
namespace {

using Clock = std::chrono::steady_clock;

std::string Errno(const char* what) { return std::string(what) + ": " + std::strerror(errno); }

// Creates the socket in the calling thread's network namespace: bound to
// the port on every address, joined to the group on every IPv4 interface
// that is up, non-blocking, with a large send buffer.
int OpenSocket(uint16_t port, std::string* error) {
  int fd = socket(AF_INET, SOCK_DGRAM | SOCK_NONBLOCK | SOCK_CLOEXEC, 0);
  if (fd < 0) {
    *error = Errno("socket");
    return -1;
  }
  auto fail = [&](const char* what) {
    *error = Errno(what);
    close(fd);
    return -1;
  };
  const int on = 1;
  if (setsockopt(fd, SOL_SOCKET, SO_REUSEADDR, &on, sizeof on) < 0) return fail("SO_REUSEADDR");
  if (setsockopt(fd, IPPROTO_IP, IP_PKTINFO, &on, sizeof on) < 0) return fail("IP_PKTINFO");
  // A burst of thousands of replies must never be dropped here: ask for a
  // big buffer (forced where allowed) and wait whenever it is full anyway.
  const int sendBuffer = 8 << 20;
  if (setsockopt(fd, SOL_SOCKET, SO_SNDBUFFORCE, &sendBuffer, sizeof sendBuffer) < 0)
    setsockopt(fd, SOL_SOCKET, SO_SNDBUF, &sendBuffer, sizeof sendBuffer);
  const int receiveBuffer = 1 << 20;
  if (setsockopt(fd, SOL_SOCKET, SO_RCVBUFFORCE, &receiveBuffer, sizeof receiveBuffer) < 0)
    setsockopt(fd, SOL_SOCKET, SO_RCVBUF, &receiveBuffer, sizeof receiveBuffer);

  sockaddr_in any{};
  any.sin_family = AF_INET;
  any.sin_port = htons(port);
  any.sin_addr.s_addr = htonl(INADDR_ANY);
  if (bind(fd, reinterpret_cast<sockaddr*>(&any), sizeof any) < 0) return fail("bind");

  ifaddrs* list = nullptr;
  if (getifaddrs(&list) < 0) return fail("getifaddrs");
  in_addr group{};
  inet_pton(AF_INET, wire::kGroup, &group);
  std::set<unsigned> joined;
  std::string lastError = "no IPv4 interface is up";
  for (ifaddrs* i = list; i; i = i->ifa_next) {
    if (!i->ifa_addr || i->ifa_addr->sa_family != AF_INET || !(i->ifa_flags & IFF_UP)) continue;
    const unsigned index = if_nametoindex(i->ifa_name);
    if (index == 0 || joined.count(index)) continue;
    ip_mreqn request{};
    request.imr_multiaddr = group;
    request.imr_address = reinterpret_cast<sockaddr_in*>(i->ifa_addr)->sin_addr;
    request.imr_ifindex = static_cast<int>(index);
    if (setsockopt(fd, IPPROTO_IP, IP_ADD_MEMBERSHIP, &request, sizeof request) == 0 || errno == EADDRINUSE)
      joined.insert(index);
    else
      lastError = Errno((std::string("joining ") + wire::kGroup + " on " + i->ifa_name).c_str());
  }
  freeifaddrs(list);
  if (joined.empty()) {
    *error = lastError;
    close(fd);
    return -1;
  }
  return fd;
}

// Runs OpenSocket inside the namespace at path, on a helper thread, so
// that no other thread of the process changes namespace. The socket stays
// in that namespace for its whole life.
int OpenSocketIn(const std::string& path, uint16_t port, std::string* error) {
  int fd = -1;
  std::thread helper([&] {
    const int ns = open(path.c_str(), O_RDONLY | O_CLOEXEC);
    if (ns < 0) {
      *error = Errno(("opening " + path).c_str());
      return;
    }
    if (setns(ns, CLONE_NEWNET) < 0) {
      *error = Errno(("entering " + path).c_str());
      close(ns);
      return;
    }
    close(ns);
    fd = OpenSocket(port, error);
  });
  helper.join();
  return fd;
}

struct Outgoing {
  Clock::time_point due;
  uint64_t sequence = 0;
  sockaddr_in destination{};
  Datagram datagram;
  bool discoveryReply = false;
  uint32_t source = 0;  // network byte order; 0: the socket's own address
};

struct Later {
  bool operator()(const Outgoing& a, const Outgoing& b) const {
    return a.due != b.due ? a.due > b.due : a.sequence > b.sequence;
  }
};

}  // namespace

struct Simulator::Impl {
  explicit Impl(SimulatorOptions o) : options(std::move(o)) {}

  SimulatorOptions options;

  mutable std::mutex mutex;  // guards devices, log, counts, lastReplySent
  std::map<Mac, DeviceModel> devices;
  std::deque<ReceivedRequest> log;
  std::map<uint16_t, size_t> counts;
  Clock::time_point lastReplySent{};
  std::atomic<uint64_t> repliesSent{0};

  int socket = -1;
  int wake = -1;
  std::atomic<bool> stopping{false};
  std::thread thread;

  // Owned by the simulator thread.
  std::priority_queue<Outgoing, std::vector<Outgoing>, Later> outgoing;
  uint64_t sequence = 0;
  Clock::time_point paceNext{};
  std::vector<Outgoing> batch;  // the replies of one sendmmsg call
  bool sendBlocked = false;     // waiting for room in the send buffer
  Clock::time_point retryAt{};  // after ENOBUFS

  void Run();
  void Receive();
  void Answer(const ReceivedRequest& received, const std::optional<wire::Request>& request, const sockaddr_in& from);
  void SendDue();
  Clock::duration PaceInterval(size_t bytes) const {
    const uint64_t bits = wire::WireBytes(bytes) * 8;
    return std::chrono::nanoseconds(bits * 1'000'000'000ull / options.paceBitsPerSecond);
  }
};

void Simulator::Impl::Run() {
  // Paced replies are microseconds apart: wake up on time, not up to the
  // default 50 us late.
  prctl(PR_SET_TIMERSLACK, 1000UL, 0, 0, 0);
  while (!stopping.load()) {
    // Sleep until a request comes, the next reply is due, or Stop.
    timespec timeout{};
    timespec* timeoutPointer = nullptr;
    Clock::time_point wakeAt = Clock::time_point::max();
    if (!outgoing.empty() && !sendBlocked) {
      wakeAt = outgoing.top().due;
      if (options.paceBitsPerSecond) wakeAt = std::max(wakeAt, paceNext);
    }
    if (retryAt != Clock::time_point{}) wakeAt = std::min(wakeAt, retryAt);
    if (wakeAt != Clock::time_point::max()) {
      const auto left = std::max(Clock::duration::zero(), wakeAt - Clock::now());
      const auto ns = std::chrono::duration_cast<std::chrono::nanoseconds>(left).count();
      timeout.tv_sec = static_cast<time_t>(ns / 1'000'000'000);
      timeout.tv_nsec = static_cast<long>(ns % 1'000'000'000);
      timeoutPointer = &timeout;
    }
    pollfd fds[2] = {{socket, static_cast<short>(POLLIN | (sendBlocked ? POLLOUT : 0)), 0}, {wake, POLLIN, 0}};
    const int ready = ppoll(fds, 2, timeoutPointer, nullptr);
    if (ready < 0 && errno != EINTR) break;
    if (fds[1].revents & POLLIN) {
      uint64_t value;
      [[maybe_unused]] ssize_t n = read(wake, &value, sizeof value);
    }
    if (stopping.load()) break;
    if (fds[0].revents & POLLOUT) sendBlocked = false;
    if (fds[0].revents & POLLIN) Receive();
    if (retryAt != Clock::time_point{} && Clock::now() >= retryAt) retryAt = {};
    if (!sendBlocked && retryAt == Clock::time_point{}) SendDue();
  }
}

void Simulator::Impl::Receive() {
  // Reads what is waiting, a bounded number at a time so that replies keep
  // flowing under a flood of requests.
  for (int n = 0; n < 256; ++n) {
    uint8_t buffer[2048];
    sockaddr_in from{};
    alignas(cmsghdr) uint8_t control[CMSG_SPACE(sizeof(in_pktinfo))];
    iovec io{buffer, sizeof buffer};
    msghdr message{};
    message.msg_name = &from;
    message.msg_namelen = sizeof from;
    message.msg_iov = &io;
    message.msg_iovlen = 1;
    message.msg_control = control;
    message.msg_controllen = sizeof control;
    const ssize_t got = recvmsg(socket, &message, 0);
    if (got < 0) return;                          // EAGAIN: drained
    if (message.msg_flags & MSG_TRUNC) continue;  // far larger than any request

    ReceivedRequest received;
    received.received = Clock::now();
    received.datagram.assign(buffer, buffer + got);
    received.sourceAddress = from.sin_addr.s_addr;
    received.sourcePort = ntohs(from.sin_port);
    for (cmsghdr* c = CMSG_FIRSTHDR(&message); c; c = CMSG_NXTHDR(&message, c)) {
      if (c->cmsg_level == IPPROTO_IP && c->cmsg_type == IP_PKTINFO) {
        in_pktinfo info;
        std::memcpy(&info, CMSG_DATA(c), sizeof info);
        received.localAddress = info.ipi_spec_dst.s_addr;
      }
    }
    if (got >= static_cast<ssize_t>(wire::kHeaderSize))
      received.operation = static_cast<uint16_t>(buffer[4] << 8 | buffer[5]);
    const auto request = wire::ParseRequest(received.datagram);
    if (request) received.target = request->target;
    if (options.onRequest) options.onRequest(received);
    Answer(received, request, from);
  }
}

void Simulator::Impl::Answer(const ReceivedRequest& received, const std::optional<wire::Request>& request,
                             const sockaddr_in& from) {
  std::lock_guard lock(mutex);
  ++counts[received.operation];
  log.push_back(received);
  while (log.size() > options.requestLogLimit) log.pop_front();
  if (!request) return;

  const bool ownSources = options.sourcePerDevice && (ntohl(received.localAddress) >> 24) == 127;
  uint32_t deviceNumber = 0;
  auto serve = [&](DeviceModel& device) {
    ++deviceNumber;
    auto replies = device.Handle(*request, received.received);
    const auto due = received.received + std::as_const(device).config().replyDelay;
    for (auto& datagram : replies) {
      Outgoing o;
      o.due = due;
      o.sequence = sequence++;
      o.destination = from;
      o.datagram = std::move(datagram);
      o.discoveryReply = request->operation == wire::kDiscovery;
      if (ownSources && o.discoveryReply) o.source = htonl(0x7F010000u + deviceNumber);
      outgoing.push(std::move(o));
    }
  };
  if (request->operation == wire::kDiscovery && request->target == wire::kAllDevices) {
    for (auto& [mac, device] : devices) serve(device);
  } else if (auto it = devices.find(request->target); it != devices.end()) {
    serve(it->second);
  }
}

void Simulator::Impl::SendDue() {
  // Replies go out in batches of one sendmmsg call: what is due, and under
  // pacing only what the line rate allows by now. Each reply takes its wire
  // time; after an idle spell the pace restarts from now, and a late wake-up
  // catches up by at most a millisecond's worth of replies.
  constexpr size_t kBatch = 64;
  for (int round = 0; round < 64 && !outgoing.empty(); ++round) {
    const auto now = Clock::now();
    const bool paced = options.paceBitsPerSecond != 0;
    if (paced && paceNext + std::chrono::milliseconds(1) < now) paceNext = now;
    auto pace = paceNext;
    batch.clear();
    while (batch.size() < kBatch && !outgoing.empty() && outgoing.top().due <= now) {
      if (paced) {
        if (pace > now) break;
        pace += PaceInterval(outgoing.top().datagram->size());
      }
      // Moving out of the top is safe: it is popped at once.
      batch.push_back(std::move(const_cast<Outgoing&>(outgoing.top())));
      outgoing.pop();
    }
    if (batch.empty()) return;

    mmsghdr messages[kBatch]{};
    iovec parts[kBatch];
    union Control {
      cmsghdr header;
      uint8_t bytes[CMSG_SPACE(sizeof(in_pktinfo))];
    };
    Control controls[kBatch];
    for (size_t i = 0; i < batch.size(); ++i) {
      parts[i] = {const_cast<uint8_t*>(batch[i].datagram->data()), batch[i].datagram->size()};
      messages[i].msg_hdr.msg_name = &batch[i].destination;
      messages[i].msg_hdr.msg_namelen = sizeof batch[i].destination;
      messages[i].msg_hdr.msg_iov = &parts[i];
      messages[i].msg_hdr.msg_iovlen = 1;
      if (batch[i].source != 0) {
        // The reply's source address, chosen per datagram.
        std::memset(&controls[i], 0, sizeof controls[i]);
        messages[i].msg_hdr.msg_control = controls[i].bytes;
        messages[i].msg_hdr.msg_controllen = sizeof controls[i].bytes;
        cmsghdr* c = CMSG_FIRSTHDR(&messages[i].msg_hdr);
        c->cmsg_level = IPPROTO_IP;
        c->cmsg_type = IP_PKTINFO;
        c->cmsg_len = CMSG_LEN(sizeof(in_pktinfo));
        in_pktinfo info{};
        info.ipi_spec_dst.s_addr = batch[i].source;
        std::memcpy(CMSG_DATA(c), &info, sizeof info);
      }
    }
    int sent = sendmmsg(socket, messages, static_cast<unsigned>(batch.size()), 0);
    size_t firstUnsent = 0;
    bool stop = false;
    if (sent < 0) {
      if (errno == EAGAIN || errno == EWOULDBLOCK) {
        sendBlocked = true;  // wait for POLLOUT; nothing is dropped
        stop = true;
      } else if (errno == ENOBUFS || errno == ENOMEM) {
        retryAt = now + std::chrono::milliseconds(1);
        stop = true;
      } else if (errno != EINTR) {
        firstUnsent = 1;  // the requester cannot be reached: that reply goes
      }
      sent = 0;
    } else {
      firstUnsent = static_cast<size_t>(sent);
    }
    for (int i = 0; i < sent; ++i) {
      if (paced) paceNext += PaceInterval(batch[static_cast<size_t>(i)].datagram->size());
    }
    if (sent > 0) {
      repliesSent.fetch_add(static_cast<uint64_t>(sent));
      bool discovery = false;
      for (int i = 0; i < sent; ++i) discovery |= batch[static_cast<size_t>(i)].discoveryReply;
      if (discovery) {
        // On loopback the kernel delivers inside the call, so the moment a
        // batch is handed over is the one the receiver can be compared to.
        std::lock_guard lock(mutex);
        lastReplySent = now;
      }
    }
    // What was not sent goes back, in its old order (due time, sequence).
    for (size_t i = firstUnsent; i < batch.size(); ++i) outgoing.push(std::move(batch[i]));
    if (stop) return;
  }
}

Simulator::Simulator(SimulatorOptions options) : impl_(std::make_unique<Impl>(std::move(options))) {}

Simulator::~Simulator() { Stop(); }

bool Simulator::Start(std::string* error) {
  std::string reason;
  if (impl_->thread.joinable()) {
    reason = "already running";
  } else {
    impl_->socket = impl_->options.netnsPath.empty()
                        ? OpenSocket(impl_->options.port, &reason)
                        : OpenSocketIn(impl_->options.netnsPath, impl_->options.port, &reason);
    if (impl_->socket >= 0) {
      impl_->wake = eventfd(0, EFD_NONBLOCK | EFD_CLOEXEC);
      if (impl_->wake < 0) {
        reason = Errno("eventfd");
        close(impl_->socket);
        impl_->socket = -1;
      } else {
        impl_->stopping = false;
        impl_->thread = std::thread([this] { impl_->Run(); });
        return true;
      }
    }
  }
  if (error) *error = reason;
  return false;
}

void Simulator::Stop() {
  if (!impl_->thread.joinable()) return;
  impl_->stopping = true;
  const uint64_t one = 1;
  [[maybe_unused]] ssize_t n = write(impl_->wake, &one, sizeof one);
  impl_->thread.join();
  close(impl_->socket);
  close(impl_->wake);
  impl_->socket = impl_->wake = -1;
  impl_->outgoing = {};
  impl_->sendBlocked = false;
  impl_->retryAt = {};
}

void Simulator::AddDevice(const DeviceConfig& device) {
  std::lock_guard lock(impl_->mutex);
  impl_->devices.insert_or_assign(device.mac, DeviceModel(device));
}

bool Simulator::UpdateDevice(const Mac& mac, const std::function<void(DeviceConfig&)>& change) {
  std::lock_guard lock(impl_->mutex);
  auto it = impl_->devices.find(mac);
  if (it == impl_->devices.end()) return false;
  change(it->second.config());
  if (it->second.config().mac != mac) {
    // The change gave the device another address: move it.
    DeviceModel moved = std::move(it->second);
    impl_->devices.erase(it);
    impl_->devices.insert_or_assign(moved.config().mac, std::move(moved));
  }
  return true;
}

std::optional<DeviceConfig> Simulator::Device(const Mac& mac) const {
  std::lock_guard lock(impl_->mutex);
  auto it = impl_->devices.find(mac);
  if (it == impl_->devices.end()) return std::nullopt;
  return it->second.config();
}

size_t Simulator::DeviceCount() const {
  std::lock_guard lock(impl_->mutex);
  return impl_->devices.size();
}

std::vector<ReceivedRequest> Simulator::Requests() const {
  std::lock_guard lock(impl_->mutex);
  return {impl_->log.begin(), impl_->log.end()};
}

size_t Simulator::RequestCount(uint16_t operation) const {
  std::lock_guard lock(impl_->mutex);
  auto it = impl_->counts.find(operation);
  return it == impl_->counts.end() ? 0 : it->second;
}

void Simulator::ClearRequests() {
  std::lock_guard lock(impl_->mutex);
  impl_->log.clear();
  impl_->counts.clear();
}

uint64_t Simulator::RepliesSent() const { return impl_->repliesSent.load(); }

std::chrono::steady_clock::time_point Simulator::LastReplySent() const {
  std::lock_guard lock(impl_->mutex);
  return impl_->lastReplySent;
}

}  // namespace devsim
