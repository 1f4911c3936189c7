// hooks_internal.h - where the hooks set for tests (SetModalHook,
// SetMessageBoxHook, SetOpenUrlHook) and the program's name are kept; both
// backends read them, window_common.cpp holds them. The dialog fields every
// backend keeps alike, and the layer's own way to a dialog's commands.
#pragma once

#include "ui.h"
#include "ui_test.h"

namespace ui::detail {

ModalHook& TheModalHook();
MessageBoxHook& TheMessageBoxHook();
OpenUrlHook& TheOpenUrlHook();
CString& TheProgramName();

// The fields of a dialog that every backend keeps alike; each backend's
// CDialog::Impl is made of them and of its own.
struct DialogFields {
  int templateId = 0;
  CWnd* parent = nullptr;  // the owner
  intptr_t result = 0;     // what EndDialog was given
  bool ended = false;      // EndDialog was called since the window was made
};

// The layer's own way to a dialog's commands, notifications and Enter (the
// backends' input handling and the test functions of ui_test.h).
struct Dispatch {
  static void Command(CDialog& dialog, int id) { dialog.SendCommand(id); }
  static LRESULT Notify(CDialog& dialog, int id, int code) { return dialog.SendNotify(id, code); }
  static void Default(CDialog& dialog) { dialog.PressDefault(); }
  static bool Ended(const CDialog& dialog) { return dialog.IsEnded(); }
  static bool Control(const CDialog& dialog, int id) { return dialog.HasControl(id); }
  static void ClickItem(CListCtrl& list, int item) { list.ClickItem(item); }
  static void Click(CButton& button) { button.Click(); }
};

}  // namespace ui::detail
