// api.cpp - the sixteen exported functions: handles, the registry of open
// handles, argument checks and last errors.
#include <cstring>
#include <new>

#include "context.h"
#include "locked_list.h"

namespace addp {

namespace {

// The process's open handles. Made at first use and kept for the life of
// the process, so handles may still be closed during static destruction.
LockedList& Registry() {
  static LockedList* registry = new LockedList;
  return *registry;
}

// Frees what a closing context holds but its own bytes, which stay, so
// that its value is not handed out again while its owner may still call
// with it. Called with the registry's lock held.
void Retire(ADDPContext* context) {
  context->queue.Clear();
  platform::WakeupClose(context->stopWakeup);
  context->stopWakeup = platform::kNoWakeup;
  platform::SocketLayerStop();
  context->retired = true;
}

// One call's use of a handle. The search callback may close the handle at
// any moment, on the search thread, and the owner's thread cannot know
// when. So a close from the callback only marks the handle closing: it
// stays in the registry (its value is not reused) until the owner's own
// ADDPClose, which, like the owner's ADDPStopSearch, waits for the search
// thread first. Every call holds its context while it runs; the owner's
// close marks it released, and the last call that still uses it then takes
// it out of the registry and frees it. Both sides decide under the
// registry's lock.
class Use {
 public:
  // evenClosing: ADDPStopSearch and ADDPClose, which still wait for the
  // search thread of a handle that its callback closed or that the owner's
  // close on another thread is closing.
  explicit Use(ADDPHandle handle, bool evenClosing = false) {
    if (handle == nullptr) return;
    auto lock = Registry().Lock();
    if (!Registry().Contains(handle) || ((handle->closing || handle->released) && !evenClosing)) return;
    context_ = handle;
    ++context_->uses;
  }
  ~Use() {
    if (context_ == nullptr) return;
    bool last = false;
    {
      auto lock = Registry().Lock();
      if (--context_->uses == 0) {
        if (context_->released) {
          last = true;
          Registry().Remove(context_);
        } else if (context_->closing && context_->searchEnded && !context_->retired) {
          // The closing handle's thread ended while this call ran and left
          // the waiting to it: the thread is past its last use of the
          // context, so this wait is short.
          JoinSearchThread(context_);
          Retire(context_);
        }
      }
    }
    if (last) {
      JoinSearchThread(context_);
      DestroyContext(context_);
    }
  }
  Use(const Use&) = delete;
  Use& operator=(const Use&) = delete;
  ADDPContext* get() const { return context_; }

 private:
  ADDPContext* context_ = nullptr;
};

}  // namespace

void JoinSearchThread(ADDPContext* context) {
  std::lock_guard guard(context->joinMutex);
  context->searchThread.Join();
}

void EndClosedSearchThread(ADDPContext* context) {
  auto lock = Registry().Lock();
  context->searchEnded = true;
  // A call on another thread uses the context (it may be waiting for this
  // thread): the last of them waits for it and retires or frees it.
  if (context->uses > 0) return;
  // Nobody uses it now; the owner's later ADDPStopSearch and ADDPClose find
  // nothing to wait for. The thread lets go of itself and frees all but the
  // context's bytes.
  context->searchThread.Detach();
  Retire(context);
}

void SetLastError(ADDPContext* context, int32_t code, const char* message) {
  if (message == nullptr) return;
  context->lastErrorCode = code;
  std::strncpy(context->lastErrorMessage, message, sizeof context->lastErrorMessage);
  context->lastErrorMessage[sizeof context->lastErrorMessage - 1] = '\0';
}

void DestroyContext(ADDPContext* context) {
  const bool retired = context->retired;
  if (!retired) {
    context->queue.Clear();
    platform::WakeupClose(context->stopWakeup);
  }
  delete context;
  if (!retired) platform::SocketLayerStop();
}

}  // namespace addp

using addp::Use;

extern "C" {

ADDP_API ADDPHandle ADDP_CALL ADDPOpen(uint32_t magic) {
  if (magic == 0) return nullptr;
  if (!addp::platform::SocketLayerStart()) return nullptr;
  auto* context = new (std::nothrow) ADDPContext;
  if (context == nullptr) {
    addp::platform::SocketLayerStop();
    return nullptr;
  }
  // The search timer is a system object on Windows.
  if (!context->searchTimer.ok()) {
    delete context;
    addp::platform::SocketLayerStop();
    return nullptr;
  }
  context->magic = magic;
  context->stopWakeup = addp::platform::WakeupCreate();
  if (context->stopWakeup == addp::platform::kNoWakeup) {
    delete context;
    addp::platform::SocketLayerStop();
    return nullptr;
  }
  addp::SetLastError(context, 0, addp::kMessageSucceeded);
  const uint8_t group[4] = {224, 0, 5, 128};  // "224.0.5.128"
  std::memcpy(&context->group, group, sizeof group);
  if (addp::Registry().Append(context) < 0) {
    addp::DestroyContext(context);
    return nullptr;
  }
  return context;
}

ADDP_API int32_t ADDP_CALL ADDPClose(ADDPHandle handle) {
  if (handle == nullptr) return 0;
  ADDPContext* context = handle;
  bool closing = false;
  {
    auto lock = addp::Registry().Lock();
    if (!addp::Registry().Contains(context)) return 0;
    if (context->searchThread.IsCurrent()) {
      // From inside the search callback: the thread cannot wait for itself.
      // The handle becomes closing and the search ends when the callback
      // returns; the owner's next ADDPStopSearch or ADDPClose waits for
      // that, and its ADDPClose frees.
      if (!context->closing && !context->released) addp::CloseFromCallback(context);
      return 0;
    }
    if (context->released) {
      // Another thread's close is under way: wait for the search as it does.
      ++context->uses;
      closing = true;
    } else {
      // The owner's close: from now on the handle is invalid for every call
      // but a stop or close (which wait for the search thread), and the last
      // call that still uses the context frees it.
      context->released = true;
      closing = context->closing;
      ++context->uses;
    }
  }
  if (closing) {
    addp::JoinSearchThread(context);
  } else if (context->asyncMode) {
    addp::StopRunningSearch(context);
  }
  bool last = false;
  {
    auto lock = addp::Registry().Lock();
    last = --context->uses == 0;
    if (last) addp::Registry().Remove(context);
  }
  if (last) {
    addp::JoinSearchThread(context);
    addp::DestroyContext(context);
  }
  return 0;
}

ADDP_API int32_t ADDP_CALL ADDPGetLastError(ADDPHandle handle) {
  const Use use(handle);
  ADDPContext* context = use.get();
  return context == nullptr ? -1 : context->lastErrorCode;
}

ADDP_API int32_t ADDP_CALL ADDPGetLastErrorMessage(ADDPHandle handle, char* buffer, uint32_t size) {
  const Use use(handle);
  ADDPContext* context = use.get();
  if (context == nullptr || buffer == nullptr || size == 0) return -1;
  std::strncpy(buffer, context->lastErrorMessage, size);
  buffer[size - 1] = '\0';
  return 0;
}

ADDP_API int32_t ADDP_CALL ADDPStartSyncSearch(ADDPHandle handle) { return ADDPStartSyncSearchEx(handle, 5000, 60000); }

ADDP_API int32_t ADDP_CALL ADDPStartSyncSearchEx(ADDPHandle handle, uint32_t idleMs, uint32_t totalMs) {
  const Use use(handle);
  ADDPContext* context = use.get();
  if (context == nullptr) return -1;
  return addp::StartSyncSearch(context, idleMs, totalMs);
}

ADDP_API int32_t ADDP_CALL ADDPStartAsyncSearchCallback(ADDPHandle handle, ADDPSearchCallback callback,
                                                        uint32_t userValue) {
  const Use use(handle);
  ADDPContext* context = use.get();
  if (context == nullptr || callback == nullptr || context->searchRunning) return -1;
  context->notify = NotifyKind::Callback;
  context->callback = callback;
  context->window = nullptr;
  context->message = 0;
  context->event = ADDP_NO_EVENT;
  context->userValue = userValue;
  return addp::StartAsyncSearch(context);
}

ADDP_API int32_t ADDP_CALL ADDPStartAsyncSearchMessage(ADDPHandle handle, ADDPWindow window, uint32_t message,
                                                       uint32_t userValue) {
  const Use use(handle);
  ADDPContext* context = use.get();
  if (context == nullptr || window == nullptr || message == 0 || context->searchRunning) return -1;
  if (!addp::platform::WindowExists(window)) return -1;
  context->notify = NotifyKind::Window;
  context->callback = nullptr;
  context->window = window;
  context->message = message;
  context->event = ADDP_NO_EVENT;
  context->userValue = userValue;
  return addp::StartAsyncSearch(context);
}

ADDP_API int32_t ADDP_CALL ADDPStartAsyncSearchEvent(ADDPHandle handle, ADDPEvent event) {
  const Use use(handle);
  ADDPContext* context = use.get();
  if (context == nullptr || context->searchRunning || !addp::platform::EventIsUsable(event)) return -1;
  context->notify = NotifyKind::Event;
  context->callback = nullptr;
  context->window = nullptr;
  context->message = 0;
  context->event = event;
  context->userValue = 0;
  return addp::StartAsyncSearch(context);
}

ADDP_API int32_t ADDP_CALL ADDPGetSearchResultCount(ADDPHandle handle) {
  const Use use(handle);
  ADDPContext* context = use.get();
  return context == nullptr ? -1 : context->queue.Count();
}

ADDP_API int32_t ADDP_CALL ADDPGetSearchResults(ADDPHandle handle, ADDPDeviceInfo* results, uint32_t capacity) {
  const Use use(handle);
  ADDPContext* context = use.get();
  if (context == nullptr || results == nullptr || capacity == 0) return -1;
  int32_t taken = 0;
  while (static_cast<uint32_t>(taken) < capacity && taken < INT32_MAX && context->queue.PopFront(&results[taken])) {
    ++taken;
  }
  return taken;
}

ADDP_API void ADDP_CALL ADDPStopSearch(ADDPHandle handle) {
  const Use use(handle, /*evenClosing=*/true);
  ADDPContext* context = use.get();
  if (context == nullptr) return;
  // From inside the search callback the thread would wait for itself.
  if (context->searchThread.IsCurrent()) return;
  bool closing = false;
  {
    auto lock = addp::Registry().Lock();
    closing = context->closing || context->released;
  }
  if (closing) {
    // Its callback closed the handle, or the owner's close on another
    // thread is closing it: the search is ending; wait for it.
    addp::JoinSearchThread(context);
    return;
  }
  if (!context->searchRunning || !context->asyncMode) return;
  addp::StopRunningSearch(context);
}

ADDP_API int32_t ADDP_CALL ADDPGetDeviceInfo(ADDPHandle handle, const MacAddress* device, ADDPDeviceInfo* info) {
  const Use use(handle);
  ADDPContext* context = use.get();
  if (context == nullptr || device == nullptr || info == nullptr) return -1;
  return addp::GetDeviceInfo(context, *device, info);
}

ADDP_API int32_t ADDP_CALL ADDPRebootDevice(ADDPHandle handle, const MacAddress* device, const char* password) {
  const Use use(handle);
  ADDPContext* context = use.get();
  if (context == nullptr || device == nullptr || password == nullptr) return -1;
  if (!addp::CheckPassword(context, password)) return -1;
  addp::Request request;
  request.BuildReboot(context->magic, *device, password);
  return addp::RunCommand(context, request, addp::kOpRebootReply, *device);
}

ADDP_API int32_t ADDP_CALL ADDPSetNetwork(ADDPHandle handle, const MacAddress* device, uint32_t ipAddress,
                                          uint32_t subnetMask, uint32_t gateway, const char* password) {
  const Use use(handle);
  ADDPContext* context = use.get();
  if (context == nullptr || device == nullptr || password == nullptr) return -1;
  if (!addp::CheckPassword(context, password)) return -1;
  addp::Request request;
  request.BuildSetNetwork(context->magic, *device, ipAddress, subnetMask, gateway, password);
  return addp::RunCommand(context, request, addp::kOpSetNetworkReply, *device);
}

ADDP_API int32_t ADDP_CALL ADDPSetDHCP(ADDPHandle handle, const MacAddress* device, uint32_t enable,
                                       const char* password) {
  const Use use(handle);
  ADDPContext* context = use.get();
  if (context == nullptr || device == nullptr || password == nullptr) return -1;
  if (!addp::CheckPassword(context, password)) return -1;
  addp::Request request;
  request.BuildDhcp(context->magic, *device, enable, password);
  return addp::RunCommand(context, request, addp::kOpDhcpReply, *device);
}

}  // extern "C"
