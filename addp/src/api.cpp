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
    try {
      Release();
    } catch (...) {
      // Only a system error of a lock or a join: the context stays as it
      // is (in the registry); nothing is freed twice.
    }
  }
  Use(const Use&) = delete;
  Use& operator=(const Use&) = delete;
  ADDPContext* get() const { return context_; }

 private:
  void Release() {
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
  ADDPContext* context_ = nullptr;
};

}  // namespace

int OpenContextCountForTesting() { return Registry().Count(); }

void JoinSearchThread(ADDPContext* context) {
  uint64_t generation = 0;
  {
    std::lock_guard state(context->searchLock);
    generation = context->searchGeneration;
  }
  std::lock_guard guard(context->joinMutex);
  // A search started after the caller looked is not its to wait for.
  if (context->joinedGeneration > generation) return;
  context->searchThread.Join();
  context->joinedGeneration = generation;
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
  std::lock_guard guard(context->lastErrorLock);
  context->lastErrorCode = code;
  std::strncpy(context->lastErrorMessage, message, sizeof context->lastErrorMessage);
  context->lastErrorMessage[sizeof context->lastErrorMessage - 1] = '\0';
}

int32_t GetLastErrorCopy(ADDPContext* context, char* message, size_t size) {
  std::lock_guard guard(context->lastErrorLock);
  if (message != nullptr && size != 0) {
    std::strncpy(message, context->lastErrorMessage, size);
    message[size - 1] = '\0';
  }
  return context->lastErrorCode;
}

namespace {

// The boundary of every exported function: nothing thrown inside the
// library reaches the caller. A failure to get memory (or any other thrown
// failure) returns the function's failure value with the cause as the last
// error, when there is a context to record it in.
template <typename Result, typename Body>
Result Guarded(ADDPContext* context, Result failure, Body&& body) noexcept {
  const char* cause = kMessageInternal;
  try {
    return body();
  } catch (const std::bad_alloc&) {
    cause = kMessageOutOfMemory;
  } catch (...) {
  }
  try {
    if (context != nullptr) SetLastError(context, -1, cause);
  } catch (...) {
    // The last error's lock failed: the failure value says enough.
  }
  return failure;
}

}  // namespace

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

namespace addp {
namespace {

// One exported call on a valid handle: body(context) runs while the call
// holds the context, inside the boundary that nothing thrown passes.
// evenClosing: see Use.
template <typename Result, typename Body>
Result Call(ADDPHandle handle, Result failure, Body&& body, bool evenClosing = false) noexcept {
  try {
    const Use use(handle, evenClosing);
    ADDPContext* context = use.get();
    if (context == nullptr) return failure;
    return Guarded(context, failure, [&] { return body(context); });
  } catch (...) {
    // The registry's lock failed: nothing was done.
    return failure;
  }
}

ADDPHandle Open(uint32_t magic) {
  if (magic == 0) return nullptr;
  if (!platform::SocketLayerStart()) return nullptr;
  ADDPContext* context = nullptr;
  try {
    context = new ADDPContext;
  } catch (...) {
    platform::SocketLayerStop();
    return nullptr;
  }
  // The search timer is a system object on Windows.
  if (!context->searchTimer.ok()) {
    delete context;
    platform::SocketLayerStop();
    return nullptr;
  }
  context->magic = magic;
  context->stopWakeup = platform::WakeupCreate();
  if (context->stopWakeup == platform::kNoWakeup) {
    delete context;
    platform::SocketLayerStop();
    return nullptr;
  }
  SetLastError(context, 0, kMessageSucceeded);
  const uint8_t group[4] = {224, 0, 5, 128};  // "224.0.5.128"
  std::memcpy(&context->group, group, sizeof group);
  int position = -1;
  try {
    position = Registry().Append(context);
  } catch (...) {
  }
  if (position < 0) {
    DestroyContext(context);
    return nullptr;
  }
  return context;
}

int32_t Close(ADDPContext* context) {
  bool closing = false;
  {
    auto lock = Registry().Lock();
    if (!Registry().Contains(context)) return 0;
    if (InCallback(context)) {
      // From inside the search callback: the thread cannot wait for itself.
      // The handle becomes closing and the search ends when the callback
      // returns; the owner's next ADDPStopSearch or ADDPClose waits for
      // that, and its ADDPClose frees.
      if (!context->closing && !context->released) CloseFromCallback(context);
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
      // A search start that runs meanwhile on another thread fails.
      context->closeRequested.store(true);
      closing = context->closing;
      ++context->uses;
    }
  }
  try {
    if (closing) {
      JoinSearchThread(context);
    } else {
      // Ends an asynchronous search, and a synchronous one that runs on
      // another thread (it returns at once with what it found).
      StopRunningSearch(context, /*onlyAsync=*/false);
    }
  } catch (...) {
    // A lock or join that failed: the context is freed all the same below
    // only if its thread is known to have ended.
  }
  bool last = false;
  {
    auto lock = Registry().Lock();
    last = --context->uses == 0;
    if (last) Registry().Remove(context);
  }
  if (last) {
    JoinSearchThread(context);
    DestroyContext(context);
  }
  return 0;
}

void StopSearch(ADDPContext* context) {
  // From inside the search callback the thread would wait for itself.
  if (InCallback(context)) return;
  bool closing = false;
  {
    auto lock = Registry().Lock();
    closing = context->closing || context->released;
  }
  if (closing) {
    // Its callback closed the handle, or the owner's close on another
    // thread is closing it: the search is ending; wait for it.
    JoinSearchThread(context);
    return;
  }
  StopRunningSearch(context, /*onlyAsync=*/true);
}

}  // namespace
}  // namespace addp

extern "C" {

ADDP_API ADDPHandle ADDP_CALL ADDPOpen(uint32_t magic) {
  try {
    return addp::Open(magic);
  } catch (...) {
    return nullptr;
  }
}

ADDP_API int32_t ADDP_CALL ADDPClose(ADDPHandle handle) {
  if (handle == nullptr) return 0;
  try {
    return addp::Close(handle);
  } catch (...) {
    return 0;
  }
}

ADDP_API int32_t ADDP_CALL ADDPGetLastError(ADDPHandle handle) {
  return addp::Call(handle, -1, [](ADDPContext* context) { return addp::GetLastErrorCopy(context, nullptr, 0); });
}

ADDP_API int32_t ADDP_CALL ADDPGetLastErrorMessage(ADDPHandle handle, char* buffer, uint32_t size) {
  if (buffer == nullptr || size == 0) return -1;
  return addp::Call(handle, -1, [&](ADDPContext* context) {
    addp::GetLastErrorCopy(context, buffer, size);
    return 0;
  });
}

ADDP_API int32_t ADDP_CALL ADDPStartSyncSearch(ADDPHandle handle) { return ADDPStartSyncSearchEx(handle, 5000, 60000); }

ADDP_API int32_t ADDP_CALL ADDPStartSyncSearchEx(ADDPHandle handle, uint32_t idleMs, uint32_t totalMs) {
  return addp::Call(handle, -1, [&](ADDPContext* context) { return addp::StartSyncSearch(context, idleMs, totalMs); });
}

ADDP_API int32_t ADDP_CALL ADDPStartAsyncSearchCallback(ADDPHandle handle, ADDPSearchCallback callback,
                                                        uint32_t userValue) {
  if (callback == nullptr) return -1;
  return addp::Call(handle, -1, [&](ADDPContext* context) {
    addp::NotifyTarget target;
    target.kind = NotifyKind::Callback;
    target.callback = callback;
    target.userValue = userValue;
    return addp::StartAsyncSearch(context, target);
  });
}

ADDP_API int32_t ADDP_CALL ADDPStartAsyncSearchMessage(ADDPHandle handle, ADDPWindow window, uint32_t message,
                                                       uint32_t userValue) {
  if (window == nullptr || message == 0) return -1;
  return addp::Call(handle, -1, [&](ADDPContext* context) {
    if (!addp::platform::WindowExists(window)) return -1;
    addp::NotifyTarget target;
    target.kind = NotifyKind::Window;
    target.window = window;
    target.message = message;
    target.userValue = userValue;
    return addp::StartAsyncSearch(context, target);
  });
}

ADDP_API int32_t ADDP_CALL ADDPStartAsyncSearchEvent(ADDPHandle handle, ADDPEvent event) {
  return addp::Call(handle, -1, [&](ADDPContext* context) {
    if (!addp::platform::EventIsUsable(event)) return -1;
    addp::NotifyTarget target;
    target.kind = NotifyKind::Event;
    target.event = event;
    return addp::StartAsyncSearch(context, target);
  });
}

ADDP_API int32_t ADDP_CALL ADDPGetSearchResultCount(ADDPHandle handle) {
  return addp::Call(handle, -1, [](ADDPContext* context) { return context->queue.Count(); });
}

ADDP_API int32_t ADDP_CALL ADDPGetSearchResults(ADDPHandle handle, ADDPDeviceInfo* results, uint32_t capacity) {
  if (results == nullptr || capacity == 0) return -1;
  return addp::Call(handle, -1, [&](ADDPContext* context) {
    int32_t taken = 0;
    while (static_cast<uint32_t>(taken) < capacity && taken < INT32_MAX && context->queue.PopFront(&results[taken])) {
      ++taken;
    }
    return taken;
  });
}

ADDP_API void ADDP_CALL ADDPStopSearch(ADDPHandle handle) {
  addp::Call(
      handle, 0,
      [](ADDPContext* context) {
        addp::StopSearch(context);
        return 0;
      },
      /*evenClosing=*/true);
}

ADDP_API int32_t ADDP_CALL ADDPGetDeviceInfo(ADDPHandle handle, const MacAddress* device, ADDPDeviceInfo* info) {
  if (device == nullptr || info == nullptr) return -1;
  return addp::Call(handle, -1, [&](ADDPContext* context) { return addp::GetDeviceInfo(context, *device, info); });
}

ADDP_API int32_t ADDP_CALL ADDPRebootDevice(ADDPHandle handle, const MacAddress* device, const char* password) {
  if (device == nullptr || password == nullptr) return -1;
  return addp::Call(handle, -1, [&](ADDPContext* context) {
    if (!addp::CheckPassword(context, password)) return -1;
    addp::Request request;
    request.BuildReboot(context->magic, *device, password);
    return addp::RunCommand(context, request, addp::kOpRebootReply, *device);
  });
}

ADDP_API int32_t ADDP_CALL ADDPSetNetwork(ADDPHandle handle, const MacAddress* device, uint32_t ipAddress,
                                          uint32_t subnetMask, uint32_t gateway, const char* password) {
  if (device == nullptr || password == nullptr) return -1;
  return addp::Call(handle, -1, [&](ADDPContext* context) {
    if (!addp::CheckPassword(context, password)) return -1;
    addp::Request request;
    request.BuildSetNetwork(context->magic, *device, ipAddress, subnetMask, gateway, password);
    return addp::RunCommand(context, request, addp::kOpSetNetworkReply, *device);
  });
}

ADDP_API int32_t ADDP_CALL ADDPSetDHCP(ADDPHandle handle, const MacAddress* device, uint32_t enable,
                                       const char* password) {
  if (device == nullptr || password == nullptr) return -1;
  return addp::Call(handle, -1, [&](ADDPContext* context) {
    if (!addp::CheckPassword(context, password)) return -1;
    addp::Request request;
    request.BuildDhcp(context->magic, *device, enable, password);
    return addp::RunCommand(context, request, addp::kOpDhcpReply, *device);
  });
}

}  // extern "C"
