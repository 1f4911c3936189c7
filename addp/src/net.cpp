// net.cpp - the sockets every network operation of the library uses.
#include <algorithm>

#include "addp_receive_ports.h"
#include "context.h"

namespace addp {

namespace {

// The receive buffer one search asks for in all, spread evenly over its
// sockets (each socket also stays within the system's own cap, e.g. Linux's
// net.core.rmem_max). A burst is held in these buffers while the search
// thread reads: 32 MiB holds some 60,000 answers of 144 bytes at once on
// Linux (which charges about twice the requested size), more than a burst
// at line rate leaves waiting for a reader that keeps up with the line.
// Asking each socket for the system's whole cap instead would tie up 64
// times that cap per search on a host tuned with a large one.
constexpr uint64_t kSearchReceiveBudget = 32u << 20;

// How often a group of search sockets is made again when a stranger got
// into it while it was being made (see OpenGroup).
constexpr int kGroupAttempts = 3;

// The receive range, first port in the high half; and the sockets bound
// outside it because it was full.
std::atomic<uint32_t> receivePorts{uint32_t{kDefaultReceivePortFirst} << 16 | kDefaultReceivePortLast};
std::atomic<uint64_t> receivePortFallbacks{0};

// A new socket bound to address and port (0: the system picks), alone on
// it or, where the system spreads datagrams over a group and *share is
// set, sharing it (*share becomes false where it cannot); or none.
platform::Socket Bound(uint32_t address, uint16_t port, bool* share) {
  const platform::Socket s = platform::UdpOpen();
  if (s == platform::kInvalidSocket) return s;
  if (*share && !platform::UdpSharePort(s, true)) *share = false;
  if ((!*share && !platform::UdpExclusive(s)) || !platform::UdpBind(s, address, port)) {
    platform::UdpClose(s);
    return platform::kInvalidSocket;
  }
  return s;
}

}  // namespace

void SocketSet::Keep(std::vector<platform::Socket>* list, platform::Socket s) {
  try {
    list->push_back(s);
  } catch (...) {
    // No memory to hold it: closed here, not lost.
    platform::UdpClose(s);
    throw;
  }
}

void SocketSet::CloseAll() {
  for (platform::Socket s : sockets_) platform::UdpClose(s);
  for (platform::Socket s : guards_) platform::UdpClose(s);
  sockets_.clear();
  guards_.clear();
  senders_.clear();
}

bool SetReceivePorts(uint16_t first, uint16_t last) {
  if (first == 0 || last < first) return false;
  receivePorts.store(uint32_t{first} << 16 | last);
  return true;
}

void GetReceivePorts(uint16_t* first, uint16_t* last) {
  const uint32_t range = receivePorts.load();
  *first = static_cast<uint16_t>(range >> 16);
  *last = static_cast<uint16_t>(range);
}

uint64_t ReceivePortFallbacks() { return receivePortFallbacks.load(); }

bool SocketSet::Open(const ADDPContext& context, uint32_t address, uint16_t port, bool* share, uint32_t receiveBuffer,
                     platform::Socket* out) {
  platform::Socket s = platform::kInvalidSocket;
  if (port != 0) {
    s = Bound(address, port, share);
  } else {
    // The first port of the receive range that no socket holds, else one
    // the system picks (addp_receive_ports.h).
    uint16_t first, last;
    GetReceivePorts(&first, &last);
    for (uint32_t p = first; p <= last && s == platform::kInvalidSocket; ++p)
      s = Bound(address, static_cast<uint16_t>(p), share);
    if (s == platform::kInvalidSocket && (s = Bound(address, 0, share)) != platform::kInvalidSocket)
      ++receivePortFallbacks;
  }
  if (s == platform::kInvalidSocket) return false;
  if (!platform::UdpSetMulticastInterface(s, address) || !platform::UdpSetMulticastTtl(s, context.hopLimit) ||
      !platform::UdpSetNonBlocking(s)) {
    platform::UdpClose(s);
    return false;
  }
  if (receiveBuffer != 0) platform::UdpGrowReceiveBuffer(s, receiveBuffer);
  Keep(&sockets_, s);
  *out = s;
  return true;
}

bool SocketSet::OpenInterfaces(const ADDPContext& context, const std::vector<uint32_t>& addresses) {
  CloseAll();
  sockets_.reserve(addresses.size());
  for (uint32_t address : addresses) {
    platform::Socket s;
    bool share = false;
    if (!Open(context, address, 0, &share, /*receiveBuffer=*/0, &s)) {
      CloseAll();
      return false;
    }
    senders_.push_back(s);
  }
  return !sockets_.empty();
}

// One interface's group of search sockets, a group of its own whatever else
// runs on the host. Where sockets share a port (Linux's SO_REUSEPORT), the
// system admits to a group any socket of the same user that asks, and when
// asked for a free port it may hand out one that such a group holds: two
// searches, of one program or two, would then share one group and take
// each other's answers. Linux decides whether a socket may bind a port by
// the newest socket already on it whose address overlaps, and delivers a
// datagram through the newest socket bound to its exact address. So:
//  1. The first socket binds without sharing to the first port of the
//     receive range that it can have (or, the range full, to port 0, where
//     the system picks): a port no socket holds, shared or not.
//  2. It allows sharing, and the other members join it on that port.
//  3. A guard socket joins the port on the wildcard address (a group of
//     its own: groups form per address) and forbids sharing; so does the
//     first socket. From then on every bind to the port meets the guard
//     first and is refused, and a search for a free port passes it over.
//     Datagrams to the interface's address still go to the members, the
//     newest of which shares and so spreads them over the whole group; the
//     guard gets only what is sent to the port on other addresses, and is
//     never read.
//  4. A stranger that asked for the port in the moment between 2 and 3
//     would be in the group: the system's socket table is read, and a
//     group with a stranger in it is closed and made again on another port
//     (the last attempt with one socket that never shares).
// A member that cannot be had costs buffer room, not answers. Where the
// system has no such spreading (Windows), the first socket stays alone and
// holds its port exclusively.
//
// What this relies on. None of it is promised by an interface of the
// system; it is how Linux (4.x to 6.x) behaves, and the group is sound only
// while it does:
//  a. Which socket decides a bind: the system looks at the sockets already
//     on the port newest first, and the first one whose address overlaps
//     may decide (a member of a sharing group lets a sharer in at once).
//     The guard is made last, so every later bind meets it first and is
//     refused; were an older member met first, a stranger that asks to
//     share would be let into the group.
//  b. Newest first: a datagram to the interface's address and the group's
//     port goes to the most specific and, among those, the newest socket
//     bound to it; that member shares, so the system spreads the datagram
//     over the whole group by the sender's address and port. The guard on
//     the wildcard address is less specific and gets none of them.
//  c. Two lookup paths: past ten sockets on one port the system checks
//     binds and finds receivers through a second table, keyed by address
//     and port, instead of the table by port alone; a and b must hold on
//     both (a group of 32 members plus the guard takes the second, a group
//     cut short by a lack of descriptors the first).
//  d. A bind without sharing to a port succeeds only where no socket holds
//     it, shared or not, and a port handed out for port 0 is such a one
//     (step 1); and the socket table (/proc/net/udp) lists every
//     socket on a port with its inode (step 4).
// The narrowed-range tests (TwoPorts in tests/addp/interface_test.cpp)
// make the system hand out the same two ports again and again, with two
// searches and a stranger that shares: they fail, and tell, when a kernel
// stops behaving so. Any change here must keep them passing.
bool SocketSet::OpenGroup(const ADDPContext& context, uint32_t address, size_t members, uint32_t receiveBuffer) {
  for (int attempt = 0; attempt < kGroupAttempts; ++attempt) {
    const size_t start = sockets_.size();
    platform::Socket first = platform::kInvalidSocket;
    bool share = false;
    if (!Open(context, address, 0, &share, receiveBuffer, &first)) return false;
    uint32_t bound = 0;
    uint16_t port = 0;
    const bool shared =
        members > 1 && platform::UdpLocalEndpoint(first, &bound, &port) && platform::UdpSharePort(first, true);
    // Never shared: the port is the first socket's alone since its bind.
    if (!shared) {
      senders_.push_back(first);
      return true;
    }
    bool joining = true;
    for (size_t i = 1; i < members && joining; ++i) {
      platform::Socket extra;
      if (!Open(context, address, port, &joining, receiveBuffer, &extra)) break;
    }
    const platform::Socket guard = platform::UdpOpen();
    // Held by guards_ from the start, so that a thrown bad_alloc closes it
    // with the rest; the last one is taken out again when it is not kept.
    if (guard != platform::kInvalidSocket) Keep(&guards_, guard);
    if (guard != platform::kInvalidSocket && platform::UdpSharePort(guard, true) && platform::UdpBind(guard, 0, port) &&
        platform::UdpSharePort(guard, false) && platform::UdpSharePort(first, false)) {
      std::vector<platform::Socket> ours(sockets_.begin() + static_cast<std::ptrdiff_t>(start), sockets_.end());
      ours.push_back(guard);
      if (platform::UdpPortHeldOnlyBy(address, port, ours.data(), ours.size())) {
        senders_.push_back(first);
        return true;
      }
    }
    // A stranger joined, or the group cannot be closed: make it again.
    if (guard != platform::kInvalidSocket) guards_.pop_back();
    platform::UdpClose(guard);
    for (size_t i = start; i < sockets_.size(); ++i) platform::UdpClose(sockets_[i]);
    sockets_.resize(start);
    members = attempt + 2 < kGroupAttempts ? members : 1;  // the last attempt: one socket, never shared
  }
  return false;
}

bool SocketSet::OpenSearchSockets(const ADDPContext& context, const std::vector<uint32_t>& addresses,
                                  size_t perInterface) {
  CloseAll();
  perInterface = std::max<size_t>(perInterface, 1);
  // Each socket's share of the budget: the sockets that cannot be spread
  // over (Windows: one per interface) get the whole share of their
  // interface.
  const size_t planned = std::max<size_t>(1, addresses.size() * (platform::UdpCanSpread() ? perInterface : 1));
  uint64_t share = kSearchReceiveBudget / planned;
  if (context.ReceiveBufferLimit() != 0) share = std::min<uint64_t>(share, context.ReceiveBufferLimit());
  const uint32_t receiveBuffer = static_cast<uint32_t>(std::max<uint64_t>(share, 1));
  for (uint32_t address : addresses) {
    if (!OpenGroup(context, address, platform::UdpCanSpread() ? perInterface : 1, receiveBuffer)) {
      CloseAll();
      return false;
    }
  }
  return !sockets_.empty();
}

size_t SocketSet::SendToGroup(const ADDPContext& context, const uint8_t* data, size_t size) const {
  size_t sentOn = 0;
  for (platform::Socket s : senders_) {
    const long sent = platform::UdpSendTo(s, data, size, context.group, context.port);
    if (sent == static_cast<long>(size)) ++sentOn;
  }
  return sentOn;
}

}  // namespace addp
