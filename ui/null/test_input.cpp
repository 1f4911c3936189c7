// test_input.cpp - user input for tests (ui_test.h) on the null backend:
// queued as a platform queues the user's, acted on at the next pump or
// ProcessPendingInput, after the posted messages that waited before it.
#include <deque>
#include <utility>

#include "hooks_internal.h"
#include "ui_internal.h"

namespace ui {

namespace {

struct PendingInput {
  CWnd* window;
  void* handle;  // the window's handle when the input was given
  test::UserInput input;
};

std::deque<PendingInput>& Pending() {
  static std::deque<PendingInput> pending;
  return pending;
}

// What the input does: every way closes a sheet as its Cancel button does;
// a dialog gets its cancel command (the Cancel button only when it has an
// enabled one).
void Deliver(CWnd& window, test::UserInput input) {
  if (auto* sheet = dynamic_cast<CPropertySheet*>(&window)) {
    if (input != test::UserInput::CancelButton || sheet->IsButtonEnabled(PSBTN_CANCEL))
      sheet->PressButton(PSBTN_CANCEL);
    return;
  }
  auto* dialog = dynamic_cast<CDialog*>(&window);
  if (dialog == nullptr) return;
  if (input == test::UserInput::CancelButton) {
    const detail::Node* button = detail::Backend::ControlNode(*dialog, IDCANCEL);
    if (button == nullptr || !button->enabled || !button->visible) return;
  }
  detail::Dispatch::Command(*dialog, IDCANCEL);
}

}  // namespace

void detail::DeliverPendingInput() {
  if (Pending().empty()) return;
  // The platform hands out posted messages before input.
  DispatchPostedBeforeInput();
  std::deque<PendingInput> now;
  now.swap(Pending());
  for (const PendingInput& p : now) {
    if (!IsLiveWindow(p.window) || p.window->GetSafeHwnd() != p.handle || p.handle == nullptr) continue;
    Deliver(*p.window, p.input);
  }
}

void test::QueueUserInput(CWnd& window, UserInput input) {
  // The input goes to the top-level window: the sheet of a page.
  CWnd* target = &window;
  if (auto* page = dynamic_cast<CPropertyPage*>(&window); page != nullptr && page->GetSheet() != nullptr)
    target = page->GetSheet();
  Pending().push_back({target, target->GetSafeHwnd(), input});
}

Rect test::ScreenRect(const CWnd& window) {
  const detail::Node* node = detail::NodeOf(&window);
  return node != nullptr ? node->ScreenRect() : Rect{};
}

}  // namespace ui
