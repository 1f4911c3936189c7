// commands.cpp - the locate exchange and the command exchange.
#include <algorithm>
#include <cstring>

#include "context.h"

namespace addp {

namespace {

// Sends a discovery request for target on every interface and takes the
// first accepted answer of one wait. 0, -1 (no interface, a failed socket or
// wait, the all-ones target) or -2 (no answer accepted; recorded as the last
// error).
int32_t Locate(ADDPContext* context, const MacAddress& target, ADDPAnswer* answer) {
  if (IsAllDevices(target)) return -1;
  SocketSet sockets;
  if (!sockets.OpenInterfaces(*context, platform::ListInterfaceAddresses(), /*growBuffer=*/false)) return -1;

  Request request;
  request.BuildDiscovery(context->magic, target);
  sockets.SendToGroup(*context, request.data(), request.size());

  bool readable[platform::kMaxWaitSockets];
  const size_t count = std::min(sockets.sockets().size(), platform::kMaxWaitSockets);
  const int ready = platform::WaitReadable(sockets.sockets().data(), count, context->commandPollMicros, readable);
  if (ready < 0) return -1;
  for (size_t i = 0; ready > 0 && i < count; ++i) {
    if (readable[i] && ReceiveAnswer(sockets.sockets()[i], context->magic, kOpDiscoveryReply, target, answer) == 0) {
      return 0;
    }
  }
  SetLastError(context, -2, kMessageTimedOut);
  return -2;
}

// The local address through which a command reaches target: the only
// interface, or, with two or more, the one on which target answered a
// locate exchange.
bool ChooseInterface(ADDPContext* context, const MacAddress& target, uint32_t* address) {
  if (IsAllDevices(target)) return false;
  const std::vector<uint32_t> addresses = platform::ListInterfaceAddresses();
  if (addresses.empty()) return false;
  if (addresses.size() == 1) {
    *address = addresses.front();
    return true;
  }
  ADDPAnswer answer;
  if (Locate(context, target, &answer) != 0) return false;
  *address = answer.info.interfaceAddress;
  return true;
}

}  // namespace

int32_t GetDeviceInfo(ADDPContext* context, const MacAddress& device, ADDPDeviceInfo* info) {
  SetLastError(context, 0, kMessageSucceeded);
  ADDPAnswer answer;
  const int32_t rc = Locate(context, device, &answer);
  if (rc == 0) std::memcpy(info, &answer.info, sizeof *info);
  return rc;
}

int32_t RunCommand(ADDPContext* context, const Request& request, uint16_t replyOperation, const MacAddress& device) {
  SetLastError(context, 0, kMessageSucceeded);
  uint32_t local = 0;
  if (!ChooseInterface(context, device, &local)) return -1;

  SocketSet socket;
  if (!socket.OpenInterfaces(*context, {local}, /*growBuffer=*/false)) return -1;
  // A request that did not go out is a local failure, not a silent device.
  if (!socket.SendToGroup(*context, request.data(), request.size())) return -1;

  bool readable = false;
  const int ready = platform::WaitReadable(socket.sockets().data(), 1, context->commandPollMicros, &readable);
  if (ready < 0) return -1;
  ADDPAnswer answer;
  if (ready > 0 && ReceiveAnswer(socket.sockets().front(), context->magic, replyOperation, device, &answer) == 0) {
    SetLastError(context, answer.errorCode, answer.resultMessage);
    return answer.result;
  }
  SetLastError(context, -2, kMessageTimedOut);
  return -2;
}

}  // namespace addp
