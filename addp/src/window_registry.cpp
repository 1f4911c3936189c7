// window_registry.cpp - the process's window registry (addp_window.h).
#include <mutex>
#include <unordered_map>

#include "addp_window.h"

namespace addp {

namespace {

struct Entry {
  PostMessageFn post;
  void* context;
};

struct Registry {
  std::recursive_mutex lock;
  std::unordered_map<ADDPWindow, Entry> windows;
};

// Lives as long as the process: windows may unregister during static
// destruction.
Registry& TheRegistry() {
  static Registry* registry = new Registry;
  return *registry;
}

}  // namespace

void RegisterWindow(ADDPWindow window, PostMessageFn post, void* context) {
  if (window == nullptr || post == nullptr) return;
  Registry& r = TheRegistry();
  std::lock_guard guard(r.lock);
  r.windows[window] = Entry{post, context};
}

void UnregisterWindow(ADDPWindow window) {
  Registry& r = TheRegistry();
  std::lock_guard guard(r.lock);  // waits for a post in progress
  r.windows.erase(window);
}

bool IsWindow(ADDPWindow window) {
  Registry& r = TheRegistry();
  std::lock_guard guard(r.lock);
  return r.windows.count(window) != 0;
}

bool PostWindowMessage(ADDPWindow window, uint32_t message, uintptr_t wParam, intptr_t lParam) {
  Registry& r = TheRegistry();
  std::lock_guard guard(r.lock);
  const auto it = r.windows.find(window);
  return it != r.windows.end() && it->second.post(it->second.context, message, wParam, lParam);
}

}  // namespace addp
