// net.cpp - the sockets every network operation of the library uses.
#include "context.h"

namespace addp {

void SocketSet::CloseAll() {
  for (platform::Socket s : sockets_) platform::UdpClose(s);
  sockets_.clear();
}

bool SocketSet::OpenInterfaces(const ADDPContext& context, const std::vector<uint32_t>& addresses,
                               bool growBuffer) {
  CloseAll();
  sockets_.reserve(addresses.size());
  for (uint32_t address : addresses) {
    const platform::Socket s = platform::UdpOpen();
    if (s == platform::kInvalidSocket) {
      CloseAll();
      return false;
    }
    sockets_.push_back(s);
    if (!platform::UdpBind(s, address, 0) || !platform::UdpSetMulticastInterface(s, address) ||
        !platform::UdpSetMulticastTtl(s, context.hopLimit) || !platform::UdpSetNonBlocking(s)) {
      CloseAll();
      return false;
    }
    if (growBuffer) platform::UdpGrowReceiveBuffer(s, 0);
  }
  return !sockets_.empty();
}

bool SocketSet::SendToGroup(const ADDPContext& context, const uint8_t* data, size_t size) const {
  size_t total = 0;
  for (platform::Socket s : sockets_) {
    const long sent = platform::UdpSendTo(s, data, size, context.group, context.port);
    if (sent > 0) total += static_cast<size_t>(sent);
  }
  return total == sockets_.size() * size;
}

}  // namespace addp
