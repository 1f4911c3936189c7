// search.cpp - the search thread, and starting and stopping a search.
#include <algorithm>
#include <memory>
#include <new>
#include <span>

#include "context.h"

namespace addp {

namespace {

// Datagrams read from a socket per system call while draining it.
constexpr size_t kBatch = 32;

void Notify(ADDPContext* context) {
  switch (context->notify) {
    case NotifyKind::Callback:
      context->callback(context, context->userValue);
      break;
    case NotifyKind::Window:
      platform::WindowPost(context->window, context->message, 0, static_cast<intptr_t>(context->userValue));
      break;
    case NotifyKind::Event:
      platform::EventSet(context->event);
      break;
    case NotifyKind::RearmTimer:
      // Each notification of a synchronous search moves its end to the
      // idle time from now.
      if (context->searchIdleMs != ADDP_INFINITE) context->searchTimer.ArmRelative(context->searchIdleMs);
      break;
    case NotifyKind::None:
      break;
  }
}

// Reads every datagram waiting on one socket and queues the accepted
// answers. A rejected datagram is dropped and the reading goes on, so a bad
// datagram in a burst does not hold up the good ones behind it.
void DrainSocket(ADDPContext* context, platform::Socket socket, uint8_t* buffers,
                 platform::ReceivedDatagram* received) {
  uint32_t local = 0;
  const bool haveLocal = platform::UdpLocalAddress(socket, &local);
  ADDPAnswer scratch;
  for (;;) {
    const size_t got = platform::UdpReceiveBatch(socket, buffers, kReceiveBufferSize, kBatch, received);
    if (got == 0) return;
    if (!haveLocal) continue;  // answers on a socket of unknown address are not accepted
    for (size_t i = 0; i < got; ++i) {
      if (received[i].truncated || received[i].length == 0) continue;
      const std::span<const uint8_t> datagram(buffers + i * kReceiveBufferSize, received[i].length);
      if (!ParseDatagram(context->magic, datagram, kOpDiscoveryReply, &scratch)) continue;
      if (!AnswerMatches(scratch, kAllDevices)) continue;
      scratch.info.interfaceAddress = local;
      // Memory for a queue entry that cannot be had drops the answer.
      auto* answer = new (std::nothrow) ADDPAnswer(scratch);
      if (answer == nullptr) continue;
      if (!context->queue.Append(answer, !context->asyncMode)) delete answer;
    }
  }
}

void SearchThread(ADDPContext* context) {
  SocketSet sockets;
  if (!sockets.OpenInterfaces(*context, platform::ListInterfaceAddresses(), /*growBuffer=*/true)) return;

  {
    Request request;
    request.BuildDiscovery(context->magic, kAllDevices);
    sockets.SendToGroup(*context, request.data(), request.size());  // the outcome does not matter
  }

  const size_t count = std::min(sockets.sockets().size(), platform::kMaxWaitSockets);
  std::unique_ptr<uint8_t[]> buffers(new (std::nothrow) uint8_t[kBatch * kReceiveBufferSize]);
  if (!buffers) return;
  platform::ReceivedDatagram received[kBatch];
  bool readable[platform::kMaxWaitSockets];

  for (;;) {
    const int ready = platform::WaitReadable(sockets.sockets().data(), count, context->searchPollMicros, readable);
    if (ready < 0) break;
    if (ready > 0) {
      for (size_t i = 0; i < count; ++i) {
        if (readable[i]) DrainSocket(context, sockets.sockets()[i], buffers.get(), received);
      }
      if (context->queue.Count() > 0) Notify(context);
    }
    if (context->stopSignal.TryWait()) break;
  }
}

// Marks the search running, empties the queue and starts the thread.
bool LaunchSearch(ADDPContext* context) {
  context->searchRunning = true;
  context->queue.Clear();
  context->stopSignal.Reset();
  if (!context->searchThread.Start([context] { SearchThread(context); })) {
    context->searchRunning = false;
    return false;
  }
  return true;
}

}  // namespace

void StopRunningSearch(ADDPContext* context) {
  if (!context->searchRunning) return;
  context->searchTimer.Cancel();
  context->stopSignal.Set();
  context->searchThread.Join();
  context->searchRunning = false;
}

int32_t StartAsyncSearch(ADDPContext* context) {
  context->asyncMode = true;
  SetLastError(context, 0, kMessageSucceeded);
  return LaunchSearch(context) ? 0 : -1;
}

int32_t StartSyncSearch(ADDPContext* context, uint32_t idleMs, uint32_t totalMs) {
  if (context->searchRunning) return -1;
  if (idleMs == 0 || totalMs == 0 || (idleMs == ADDP_INFINITE && totalMs == ADDP_INFINITE)) return -1;

  context->asyncMode = false;
  context->notify = NotifyKind::RearmTimer;
  context->callback = nullptr;
  context->window = nullptr;
  context->message = 0;
  context->event = ADDP_NO_EVENT;
  context->userValue = 0;
  SetLastError(context, 0, kMessageSucceeded);
  context->searchIdleMs = idleMs;
  context->searchTimer.Cancel();
  if (!LaunchSearch(context)) return -1;

  // Without an answer the search timer is never armed, so an infinite total
  // time is bounded.
  context->searchTimer.WaitFired(totalMs == ADDP_INFINITE ? ADDP_SYNC_SEARCH_MAX_MS : totalMs);
  StopRunningSearch(context);
  return context->queue.Count();
}

}  // namespace addp
