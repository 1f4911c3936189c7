// commands.cpp - the locate exchange and the command exchange.
//
// A failure on this side (no interface, a socket, send or wait that failed,
// the all-devices address as a target, a password too long to send) returns
// -1 and records a last error of code -1 whose message names the cause, so
// that a caller that shows the last error never shows "Operation succeeded"
// for a command that did not go out.
#include <algorithm>
#include <cstring>

#include "context.h"

namespace addp {

namespace {

int32_t LocalFailure(ADDPContext* context, const char* message) {
  SetLastError(context, -1, message);
  return -1;
}

// The interface addresses; records why when there are none.
bool ListOrRecord(ADDPContext* context, std::vector<uint32_t>* addresses) {
  if (!platform::ListInterfaceAddresses(addresses)) {
    LocalFailure(context, kMessageInterfaceList);
    return false;
  }
  if (addresses->empty()) {
    LocalFailure(context, kMessageNoInterface);
    return false;
  }
  return true;
}

// Opens one socket per address; records why when it cannot.
bool OpenOrRecord(ADDPContext* context, SocketSet* sockets, const std::vector<uint32_t>& addresses) {
  if (!sockets->OpenInterfaces(*context, addresses)) {
    LocalFailure(context, kMessageSocket);
    return false;
  }
  return true;
}

// Sends a discovery request for target on every interface and takes the
// first accepted answer of one wait. 0, -1 (no interface, a failed socket
// or wait, a request that went out on no interface, the all-ones target;
// recorded as the last error) or -2 (no answer accepted; recorded as the
// last error).
int32_t Locate(ADDPContext* context, const MacAddress& target, ADDPAnswer* answer) {
  if (IsAllDevices(target)) return LocalFailure(context, kMessageAllDevices);
  std::vector<uint32_t> addresses;
  if (!ListOrRecord(context, &addresses)) return -1;
  // One wait watches at most kMaxWaitSockets sockets.
  if (addresses.size() > platform::kMaxWaitSockets) addresses.resize(platform::kMaxWaitSockets);
  SocketSet sockets;
  if (!OpenOrRecord(context, &sockets, addresses)) return -1;

  Request request;
  request.BuildDiscovery(context->magic, target);
  // A request that went out on some interfaces may still find the device;
  // one that went out on none is a local failure, not a silent device.
  if (sockets.SendToGroup(*context, request.data(), request.size()) == 0) return LocalFailure(context, kMessageSend);

  bool readable[platform::kMaxWaitSockets];
  const size_t count = std::min(sockets.sockets().size(), platform::kMaxWaitSockets);
  const int ready = platform::WaitReadable(sockets.sockets().data(), count, context->commandPollMicros, readable);
  if (ready < 0) return LocalFailure(context, kMessageWait);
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
// locate exchange. -1 (the last error says why), or -2 when the locate
// exchange found no answer (the last error then says "timed out").
int32_t ChooseInterface(ADDPContext* context, const MacAddress& target, uint32_t* address) {
  if (IsAllDevices(target)) return LocalFailure(context, kMessageAllDevices);
  std::vector<uint32_t> addresses;
  if (!ListOrRecord(context, &addresses)) return -1;
  if (addresses.size() == 1) {
    *address = addresses.front();
    return 0;
  }
  ADDPAnswer answer;
  const int32_t rc = Locate(context, target, &answer);
  if (rc != 0) return rc;
  *address = answer.info.interfaceAddress;
  return 0;
}

// Whether a local address is a loopback one (127.0.0.0/8).
bool IsLoopback(uint32_t address) {
  uint8_t bytes[4];
  std::memcpy(bytes, &address, sizeof bytes);
  return bytes[0] == 127;
}

}  // namespace

bool CheckPassword(ADDPContext* context, const char* password) {
  if (PasswordLength(password) >= 0) return true;
  LocalFailure(context, kMessagePasswordTooLong);
  return false;
}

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
  // A locate step that ran out of time gives -1 and leaves "timed out".
  if (ChooseInterface(context, device, &local) != 0) return -1;

  SocketSet socket;
  if (!socket.OpenInterfaces(*context, {local})) return LocalFailure(context, kMessageSocket);
  // The request carries the device's password: no copy of it for the
  // host's own listeners on the group, but on loopback itself, where the
  // only devices are simulated ones on this host.
  if (!IsLoopback(local) && !platform::UdpSetMulticastLoop(socket.sockets().front(), false)) {
    return LocalFailure(context, kMessageSocket);
  }
  // A request that did not go out is a local failure, not a silent device.
  if (socket.SendToGroup(*context, request.data(), request.size()) != 1) return LocalFailure(context, kMessageSend);

  bool readable = false;
  const int ready = platform::WaitReadable(socket.sockets().data(), 1, context->commandPollMicros, &readable);
  if (ready < 0) return LocalFailure(context, kMessageWait);
  ADDPAnswer answer;
  if (ready > 0 && ReceiveAnswer(socket.sockets().front(), context->magic, replyOperation, device, &answer) == 0) {
    SetLastError(context, answer.errorCode, answer.resultMessage);
    return answer.result;
  }
  SetLastError(context, -2, kMessageTimedOut);
  return -2;
}

}  // namespace addp
