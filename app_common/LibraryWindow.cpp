#include "LibraryWindow.h"

#if !defined(_WIN32)
#include <memory>

#include "addp_window.h"
#endif

namespace app {

#if defined(_WIN32)

ADDPWindow LibraryWindow(const ui::CWnd& window) { return static_cast<ADDPWindow>(window.GetSafeHwnd()); }

#else

namespace {

// The registry's post function: the context is the window's poster, which
// stays valid while the window is registered (it unregisters the window as
// it closes).
bool PostThroughPoster(void* poster, uint32_t message, uintptr_t wParam, intptr_t lParam) {
  return static_cast<ui::MessagePoster*>(poster)->Post(message, wParam, lParam);
}

}  // namespace

ADDPWindow LibraryWindow(const ui::CWnd& window) {
  const auto handle = static_cast<ADDPWindow>(window.GetSafeHwnd());
  const std::shared_ptr<ui::MessagePoster> poster = window.GetMessagePoster();
  if (handle == nullptr || poster == nullptr) return nullptr;
  // A handle value belongs to one window and one poster for good, so a
  // handle in the registry is this window's, registered by an earlier call.
  if (!addp::IsWindow(handle)) {
    addp::RegisterWindow(handle, &PostThroughPoster, poster.get());
    poster->OnClose([handle] { addp::UnregisterWindow(handle); });
  }
  return handle;
}

#endif

}  // namespace app
