// search.cpp - the search thread, and starting and stopping a search.
#include <algorithm>
#include <cstdio>
#include <memory>
#include <new>
#include <span>

#include "context.h"

namespace addp {

namespace {

// Sockets sharing one port per interface address, where the system spreads
// datagrams over them (see SocketSet::OpenSearchSockets). Each has its own
// receive buffer, so a burst is spread over this many buffers.
constexpr size_t kSocketsPerInterface = 32;
// The sockets a search spreads over its interfaces in all (at least one per
// interface).
constexpr size_t kSearchSocketBudget = 64;

void Notify(ADDPContext* context) {
  switch (context->notify) {
    case NotifyKind::Callback:
      // While it runs, a call on this thread is a call from inside it.
      context->callbackThread.store(platform::CurrentThreadId(), std::memory_order_release);
      context->callback(context, context->userValue);
      context->callbackThread.store(platform::ThreadId{}, std::memory_order_release);
      break;
    case NotifyKind::Window:
      platform::WindowPost(context->window, context->message, 0, static_cast<intptr_t>(context->userValue));
      break;
    case NotifyKind::Event: platform::EventSet(context->event); break;
    case NotifyKind::RearmTimer:
      // Each notification of a synchronous search moves its end to the
      // idle time from now.
      if (context->searchIdleMs != ADDP_INFINITE) context->searchTimer.ArmRelative(context->searchIdleMs);
      break;
    case NotifyKind::None: break;
  }
}

bool StopAsked(const ADDPContext* context) { return context->stopRequested.load(std::memory_order_acquire); }

// Ends a search that could not run: the cause becomes the last error when
// the search ends, and a synchronous search returns at once.
void FailSearch(ADDPContext* context, const char* cause) noexcept {
  context->searchFailure.store(cause, std::memory_order_release);
  try {
    context->searchTimer.ArmRelative(0);
  } catch (...) {
    // The timer's lock failed: a synchronous search ends at its total time.
  }
}

// What the system dropped on the search's sockets because their buffers
// were full, read before they close.
void CountSystemDrops(ADDPContext* context, const SocketSet& sockets) {
  uint64_t total = 0;
  for (platform::Socket s : sockets.sockets()) {
    uint64_t drops = 0;
    if (platform::UdpDropCount(s, &drops)) total += drops;  // none where the system keeps no count
  }
  context->droppedBySystem.store(total, std::memory_order_relaxed);
}

void RunSearch(ADDPContext* context) {
  SocketSet sockets;
  std::vector<uint32_t> addresses;
  if (!platform::ListInterfaceAddresses(&addresses)) return FailSearch(context, kMessageInterfaceList);
  if (addresses.empty()) return FailSearch(context, kMessageNoInterface);
  // One wait watches at most kMaxWaitSockets sockets: the addresses past
  // that are left out, and the stop says so.
  if (addresses.size() > platform::kMaxWaitSockets) {
    context->interfacesLeftOut.store(static_cast<uint32_t>(addresses.size() - platform::kMaxWaitSockets),
                                     std::memory_order_relaxed);
    addresses.resize(platform::kMaxWaitSockets);
  }
  const size_t perInterface =
      std::max<size_t>(1, std::min(kSocketsPerInterface, kSearchSocketBudget / addresses.size()));
  if (!sockets.OpenSearchSockets(*context, addresses, perInterface)) return FailSearch(context, kMessageSocket);

  {
    Request request;
    request.BuildDiscovery(context->magic, kAllDevices);
    // The search goes on on the interfaces whose request went out; one
    // whose request went out on none finds nothing and has failed.
    if (sockets.SendToGroup(*context, request.data(), request.size()) == 0) return FailSearch(context, kMessageSend);
  }
  if (context->testSeams && context->testSeams->afterRequest)
    context->testSeams->afterRequest(sockets.sockets(), sockets.senders().front());

  const size_t count = std::min(sockets.sockets().size(), platform::kMaxWaitSockets);
  std::unique_ptr<SearchReader> reader(new (std::nothrow) SearchReader);
  if (!reader || !reader->ok()) return FailSearch(context, kMessageNoMemory);
  bool readable[platform::kMaxWaitSockets];

  for (;;) {
    const int ready = platform::WaitReadable(sockets.sockets().data(), count, context->searchPollMicros, readable,
                                             context->stopWakeup, nullptr);
    if (ready < 0) {
      FailSearch(context, kMessageWait);
      break;
    }
    // Only a stop ends the search: the wake-up is looked at through the
    // flag that the stop sets before it, so a wake-up set by anything else
    // (on Windows, a datagram that reached the wake-up's port) ends nothing.
    if (StopAsked(context)) break;
    if (ready > 0) {
      bool stopped = false;
      for (size_t i = 0; i < count && !stopped; ++i) {
        if (readable[i]) stopped = !reader->Drain(context, sockets.sockets()[i]);
      }
      if (stopped) break;
      if (context->queue.Count() > 0) Notify(context);
      if (context->closing) break;  // written on this thread, by the callback
    } else {
      // A wake-up without a stop: drop it, so the next wait waits again (a
      // stop sets its flag before the wake-up, so it is seen here).
      platform::WakeupConsume(context->stopWakeup);
      if (StopAsked(context)) break;
    }
  }
  CountSystemDrops(context, sockets);
}

void SearchThread(ADDPContext* context) {
  // The thread's boundary: nothing thrown ends the process; the search
  // ends with the cause.
  try {
    RunSearch(context);
  } catch (const std::bad_alloc&) {
    FailSearch(context, kMessageOutOfMemory);
  } catch (...) {
    FailSearch(context, kMessageInternal);
  }
  // Set only by the callback, on this thread.
  if (context->closing) {
    try {
      EndClosedSearchThread(context);
    } catch (...) {
      // The registry's lock failed: the owner's close waits for the thread.
    }
  }
}

// Marks the search running, empties the queue and starts the thread. Called
// with the search lock held.
bool LaunchSearch(ADDPContext* context) {
  context->searchRunning = true;
  ++context->searchGeneration;
  context->queue.Clear();
  context->droppedPastCap.store(0, std::memory_order_relaxed);
  context->droppedNoMemory.store(0, std::memory_order_relaxed);
  context->interfacesLeftOut.store(0, std::memory_order_relaxed);
  context->droppedBySystem.store(0, std::memory_order_relaxed);
  context->searchFailure.store(nullptr, std::memory_order_relaxed);
  context->stopRequested.store(false, std::memory_order_release);
  platform::WakeupConsume(context->stopWakeup);
  if (!context->searchThread.Start([context] { SearchThread(context); })) {
    context->searchRunning = false;
    SetLastError(context, -1, kMessageNoThread);
    return false;
  }
  return true;
}

}  // namespace

SearchReader::SearchReader()
    : buffers_(new (std::nothrow) uint8_t[kBatch * kReceiveBufferSize]),
      answers_(new (std::nothrow) ADDPAnswer[kBatch]) {}

// Reads at most kPerSocketPerCycle datagrams waiting on one socket, a batch
// of kBatch per system call, and queues the accepted answers of each batch
// under one hold of the queue's lock. A rejected datagram is dropped and
// the reading goes on, so a bad datagram in a burst does not hold up the
// good ones behind it. The bound keeps a flood on one socket from holding
// the thread: the stop signal is looked at between batches, and the other
// sockets and the notification get their turn; a socket that still holds
// more is read again in the next cycle, which follows at once (its wait
// finds it readable).
bool SearchReader::Drain(ADDPContext* context, platform::Socket socket) {
  uint32_t local = 0;
  const bool haveLocal = platform::UdpLocalAddress(socket, &local);
  for (size_t read = 0; read < kPerSocketPerCycle;) {
    if (StopAsked(context)) return false;
    const size_t got = platform::UdpReceiveBatch(socket, buffers_.get(), kReceiveBufferSize, kBatch, received_);
    if (got == 0) break;
    read += got;
    // A short batch emptied the socket: no read that would find nothing
    // (what arrives meanwhile makes the next wait find it readable).
    if (got < kBatch) read = kPerSocketPerCycle;
    if (!haveLocal) continue;  // answers on a socket of unknown address are not accepted
    size_t accepted = 0;
    for (size_t i = 0; i < got; ++i) {
      if (received_[i].truncated || received_[i].length == 0) continue;
      const std::span<const uint8_t> datagram(buffers_.get() + i * kReceiveBufferSize, received_[i].length);
      ADDPAnswer& answer = answers_[accepted];
      if (!ParseDatagram(context->magic, datagram, kOpDiscoveryReply, &answer)) continue;
      if (!AnswerMatches(answer, kAllDevices)) continue;
      answer.info.interfaceAddress = local;
      accepted_[accepted++] = &answer.info;
    }
    if (accepted == 0) continue;
    // Memory for a record that cannot be had drops the answer (counted).
    uint64_t dropped = 0, noMemory = 0;
    context->queue.AppendBatch(std::span(accepted_, accepted), !context->asyncMode, context->QueueCap(),
                               context->queueByteCap, &dropped, &noMemory);
    // The first drop of a search tells a caller that looks while it runs
    // that the queue is full, whichever cap binds (the stop then counts).
    if (dropped != 0 && context->droppedPastCap.fetch_add(dropped, std::memory_order_relaxed) == 0)
      SetLastError(context, -1, kMessageQueueFull);
    if (noMemory != 0 && context->droppedNoMemory.fetch_add(noMemory, std::memory_order_relaxed) == 0)
      SetLastError(context, -1, kMessageDroppingNoMemory);
  }
  return !StopAsked(context);
}

// The last error after a search: why it could not run, or the answers it
// lost, to a full queue, to full receive buffers and to a lack of memory,
// and the interfaces it left out; otherwise the last error stays as it was.
void ReportLosses(ADDPContext* context) {
  if (const char* failure = context->searchFailure.load(std::memory_order_acquire)) {
    SetLastError(context, -1, failure);
    return;
  }
  const uint64_t queue = context->droppedPastCap.load(std::memory_order_relaxed);
  const uint64_t system = context->droppedBySystem.load(std::memory_order_relaxed);
  const uint64_t memory = context->droppedNoMemory.load(std::memory_order_relaxed);
  const uint32_t leftOut = context->interfacesLeftOut.load(std::memory_order_relaxed);
  char message[256] = "";
  size_t used = 0;
  // Appends one part, "; " between parts; what does not fit is cut.
  auto add = [&](const char* format, auto... args) {
    if (used + 1 >= sizeof message) return;
    if (used != 0) used += static_cast<size_t>(std::snprintf(message + used, sizeof message - used, "; "));
    if (used + 1 >= sizeof message) return;
    const int n = std::snprintf(message + used, sizeof message - used, format, args...);
    if (n > 0) used = std::min(sizeof message - 1, used + static_cast<size_t>(n));
  };
  const auto mib = static_cast<unsigned>(context->queueByteCap >> 20);
  if (queue != 0) {
    // Past the table of lost devices, only the first of them are counted.
    add(context->queue.LostCountIsLowerBound()
            ? "at least %llu answers were dropped: the result queue was full (%u records or %u MiB)"
            : "%llu answers were dropped: the result queue was full (%u records or %u MiB)",
        static_cast<unsigned long long>(queue), context->QueueCap(), mib);
  }
  if (system != 0) {
    add(queue != 0 ? "%llu more were dropped by the system: the receive buffers were full"
                   : "%llu answers were dropped by the system: the receive buffers were full",
        static_cast<unsigned long long>(system));
  }
  if (memory != 0) {
    add("%llu answers were dropped: out of memory for their records", static_cast<unsigned long long>(memory));
  }
  if (leftOut != 0) {
    add("%u interface addresses were not searched: a search takes at most %u", leftOut,
        static_cast<unsigned>(platform::kMaxWaitSockets));
  }
  if (used == 0) return;
  SetLastError(context, -1, message);
}

void StopRunningSearch(ADDPContext* context, bool onlyAsync) {
  {
    std::lock_guard state(context->searchLock);
    if (!context->searchRunning || (onlyAsync && !context->asyncMode)) return;
    if (context->asyncMode) {
      context->searchTimer.Cancel();
    } else {
      // A synchronous search's caller waits for the timer: end its wait.
      context->searchTimer.ArmRelative(0);
    }
    context->stopRequested.store(true, std::memory_order_release);
    platform::WakeupSet(context->stopWakeup);
  }
  JoinSearchThread(context);
  std::lock_guard state(context->searchLock);
  // Of several stops of one search, the first to get here ends it.
  if (!context->searchRunning) return;
  context->searchRunning = false;
  ReportLosses(context);
}

void CloseFromCallback(ADDPContext* context) {
  context->closing = true;
  context->stopRequested.store(true, std::memory_order_release);
}

int32_t StartAsyncSearch(ADDPContext* context, const NotifyTarget& target) {
  std::lock_guard state(context->searchLock);
  // The owner's close on another thread has begun: it may have looked for
  // a search to stop already.
  if (context->searchRunning || context->closeRequested.load()) return -1;
  context->asyncMode = true;
  context->notify = target.kind;
  context->callback = target.callback;
  context->window = target.window;
  context->message = target.message;
  context->event = target.event;
  context->userValue = target.userValue;
  SetLastError(context, 0, kMessageSucceeded);
  return LaunchSearch(context) ? 0 : -1;
}

int32_t StartSyncSearch(ADDPContext* context, uint32_t idleMs, uint32_t totalMs) {
  if (idleMs == 0 || totalMs == 0 || (idleMs == ADDP_INFINITE && totalMs == ADDP_INFINITE)) return -1;
  {
    std::lock_guard state(context->searchLock);
    if (context->searchRunning || context->closeRequested.load()) return -1;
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
  }

  // Without an answer the search timer is never armed, so an infinite total
  // time is bounded.
  context->searchTimer.WaitFired(totalMs == ADDP_INFINITE ? ADDP_SYNC_SEARCH_MAX_MS : totalMs);
  StopRunningSearch(context, /*onlyAsync=*/false);
  // A search that could not run found nothing: it failed (see ReportLosses).
  if (context->searchFailure.load(std::memory_order_acquire) != nullptr) return -1;
  return context->queue.Count();
}

}  // namespace addp
