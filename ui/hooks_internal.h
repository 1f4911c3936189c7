// hooks_internal.h - where the hooks set for tests (SetModalHook,
// SetMessageBoxHook, SetOpenUrlHook) and the program's name are kept; both
// backends read them, window_common.cpp holds them.
#pragma once

#include "ui.h"

namespace ui::detail {

ModalHook& TheModalHook();
MessageBoxHook& TheMessageBoxHook();
OpenUrlHook& TheOpenUrlHook();
CString& TheProgramName();

}  // namespace ui::detail
