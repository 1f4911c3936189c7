// net.cpp - the sockets every network operation of the library uses.
#include <algorithm>

#include "context.h"

namespace addp {

void SocketSet::CloseAll() {
  for (platform::Socket s : sockets_) platform::UdpClose(s);
  sockets_.clear();
  senders_.clear();
}

bool SocketSet::Open(const ADDPContext& context, uint32_t address, uint16_t port, bool* share, bool growBuffer,
                     platform::Socket* out) {
  const platform::Socket s = platform::UdpOpen();
  if (s == platform::kInvalidSocket) return false;
  // Where the system cannot spread datagrams over a group, the socket
  // stays alone (*share becomes false).
  if (*share && !platform::UdpSharePort(s)) *share = false;
  if (!platform::UdpBind(s, address, port) || !platform::UdpSetMulticastInterface(s, address) ||
      !platform::UdpSetMulticastTtl(s, context.hopLimit) || !platform::UdpSetNonBlocking(s)) {
    platform::UdpClose(s);
    return false;
  }
  if (growBuffer) platform::UdpGrowReceiveBuffer(s, context.receiveBufferLimit);
  sockets_.push_back(s);
  *out = s;
  return true;
}

bool SocketSet::OpenInterfaces(const ADDPContext& context, const std::vector<uint32_t>& addresses) {
  CloseAll();
  sockets_.reserve(addresses.size());
  for (uint32_t address : addresses) {
    platform::Socket s;
    bool share = false;
    if (!Open(context, address, 0, &share, /*growBuffer=*/false, &s)) {
      CloseAll();
      return false;
    }
    senders_.push_back(s);
  }
  return !sockets_.empty();
}

bool SocketSet::OpenSearchSockets(const ADDPContext& context, const std::vector<uint32_t>& addresses,
                                  size_t perInterface) {
  CloseAll();
  perInterface = std::max<size_t>(perInterface, 1);
  for (uint32_t address : addresses) {
    // The first socket takes a free port; where the system spreads
    // datagrams over sockets sharing a port, the others join it there.
    platform::Socket first = platform::kInvalidSocket;
    bool share = perInterface > 1;
    if (!Open(context, address, 0, &share, /*growBuffer=*/true, &first)) {
      CloseAll();
      return false;
    }
    senders_.push_back(first);
    uint32_t bound = 0;
    uint16_t port = 0;
    if (!share || !platform::UdpLocalEndpoint(first, &bound, &port)) continue;
    for (size_t i = 1; i < perInterface && share; ++i) {
      // A member that cannot be had costs buffer room, not answers: the
      // sockets of the group so far still receive everything.
      platform::Socket extra;
      if (!Open(context, address, port, &share, /*growBuffer=*/true, &extra)) break;
    }
  }
  return !sockets_.empty();
}

bool SocketSet::SendToGroup(const ADDPContext& context, const uint8_t* data, size_t size) const {
  size_t total = 0;
  for (platform::Socket s : senders_) {
    const long sent = platform::UdpSendTo(s, data, size, context.group, context.port);
    if (sent > 0) total += static_cast<size_t>(sent);
  }
  return total == senders_.size() * size;
}

}  // namespace addp
