#include "LibraryWindow.h"

#if !defined(_WIN32)
#include <memory>
#include <mutex>
#include <unordered_map>
#include <vector>

#include "addp_window.h"
#endif

namespace app {

#if defined(_WIN32)

ADDPWindow LibraryWindow(const ui::CWnd& window) { return static_cast<ADDPWindow>(window.GetSafeHwnd()); }

#else

namespace {

// The posters of the windows entered in the registry, by handle value. The
// registry calls Post with its own lock held; this lock is never held while
// calling the registry, so the two never wait for each other.
struct Posters {
  std::mutex lock;
  std::unordered_map<ADDPWindow, std::shared_ptr<ui::MessagePoster> > windows;
};

// Lives as long as the process: the search thread may post during static
// destruction.
Posters& ThePosters() {
  static Posters* posters = new Posters;
  return *posters;
}

bool PostThroughPoster(ADDPWindow window, uint32_t message, uintptr_t wParam, intptr_t lParam) {
  std::shared_ptr<ui::MessagePoster> poster;
  {
    Posters& p = ThePosters();
    std::lock_guard guard(p.lock);
    const auto it = p.windows.find(window);
    if (it != p.windows.end()) poster = it->second;
  }
  return poster != nullptr && poster->Post(message, wParam, lParam);
}

}  // namespace

ADDPWindow LibraryWindow(const ui::CWnd& window) {
  const auto handle = static_cast<ADDPWindow>(window.GetSafeHwnd());
  std::shared_ptr<ui::MessagePoster> poster = window.GetMessagePoster();
  if (handle == nullptr || poster == nullptr) return nullptr;
  // Windows that have gone leave the registry now (their handle values are
  // never used again).
  std::vector<ADDPWindow> gone;
  {
    Posters& p = ThePosters();
    std::lock_guard guard(p.lock);
    for (auto it = p.windows.begin(); it != p.windows.end();) {
      if (it->second->IsAlive()) {
        ++it;
      } else {
        gone.push_back(it->first);
        it = p.windows.erase(it);
      }
    }
    p.windows[handle] = std::move(poster);
  }
  for (ADDPWindow w : gone) addp::UnregisterWindow(w);
  addp::RegisterWindow(handle, &PostThroughPoster);
  return handle;
}

#endif

}  // namespace app
