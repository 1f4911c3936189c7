// resources.cpp - the Windows backend's string and picture resources in the
// thread's language, and the program's start.
#include "ui_internal.h"

#include "hooks_internal.h"

#include <cstdlib>
#include <map>
#include <string>
#include <utility>

namespace ui {

bool LoadString(CString& target, int id) {
  // The string block of the thread's language; an empty entry is no text.
  HINSTANCE module = GetModuleHandleW(nullptr);
  HRSRC found =
      FindResourceExW(module, MAKEINTRESOURCEW(6) /* RT_STRING */, MAKEINTRESOURCEW(static_cast<unsigned>(id) / 16 + 1),
                      static_cast<LANGID>(ThreadLanguage()));
  if (found == nullptr) return false;
  HGLOBAL loaded = LoadResource(module, found);
  const auto* p = loaded ? static_cast<const WCHAR*>(LockResource(loaded)) : nullptr;
  if (p == nullptr) return false;
  for (int i = 0; i < id % 16; ++i) p += 1 + *p;
  if (*p == 0) return false;
  target = detail::Utf8(p + 1, *p);
  return true;
}

CString LoadStringOrEmpty(int id) {
  CString text;
  LoadString(text, id);
  return text;
}

namespace {
// The pictures the layer loaded, kept for the process's life: by id, and
// the id of each (of its picture for the screen's DPI too).
std::map<int, HBITMAP>& LoadedBitmaps() {
  static std::map<int, HBITMAP> loaded;
  return loaded;
}
std::map<HBITMAP, int>& BitmapIds() {
  static std::map<HBITMAP, int> ids;
  return ids;
}
HBITMAP LoadBitmapResource(const wchar_t* name) {
  return reinterpret_cast<HBITMAP>(
      LoadImageW(GetModuleHandleW(nullptr), name, IMAGE_BITMAP, 0, 0, LR_CREATEDIBSECTION));
}
}  // namespace

// On a screen of more than 96 dots per inch, the picture made for the
// nearest scale (BMP<id>_<percent>, 125 to 200 %, made by the build from a
// drawing twice as large), else the picture itself.
HBITMAP LoadBitmap(int id) {
  auto it = LoadedBitmaps().find(id);
  if (it != LoadedBitmaps().end()) return it->second;
  const int percent = MulDiv(detail::WindowDpi(nullptr), 100, 96);
  int best = 100;
  for (int scale : {125, 150, 175, 200})
    if (std::abs(scale - percent) < std::abs(best - percent)) best = scale;
  HBITMAP bitmap = nullptr;
  if (best != 100) {
    const std::wstring name = L"BMP" + std::to_wstring(id) + L"_" + std::to_wstring(best);
    bitmap = LoadBitmapResource(name.c_str());
  }
  if (bitmap == nullptr) bitmap = LoadBitmapResource(MAKEINTRESOURCEW(id));
  if (bitmap != nullptr) {
    LoadedBitmaps()[id] = bitmap;
    BitmapIds()[bitmap] = id;
  }
  return bitmap;
}

HBITMAP detail::UnscaledBitmap(HBITMAP bitmap) {
  auto it = BitmapIds().find(bitmap);
  if (it == BitmapIds().end()) return bitmap;
  static std::map<int, HBITMAP> unscaled;
  HBITMAP& picture = unscaled[it->second];
  if (picture == nullptr) picture = LoadBitmapResource(MAKEINTRESOURCEW(it->second));
  return picture != nullptr ? picture : bitmap;
}

HICON LoadIcon(int id) {
  HANDLE image =
      LoadImageW(GetModuleHandleW(nullptr), MAKEINTRESOURCEW(id), IMAGE_ICON, 0, 0, LR_DEFAULTSIZE | LR_SHARED);
  return reinterpret_cast<HICON>(image);
}

Size GetBitmapSize(HBITMAP bitmap) {
  BITMAP info{};
  if (bitmap == nullptr || GetObjectW(reinterpret_cast<::HBITMAP>(bitmap), sizeof info, &info) == 0) return {};
  return Size{info.bmWidth, info.bmHeight < 0 ? -info.bmHeight : info.bmHeight};
}

// ---- the program -------------------------------------------------------------------------------

namespace {
int g_programIconId = 0;
}  // namespace

void detail::SetProgramIcon(HWND window) {
  if (g_programIconId == 0) return;
  HINSTANCE module = GetModuleHandleW(nullptr);
  for (const auto& [which, metric] : {std::pair{ICON_BIG, SM_CXICON}, std::pair{ICON_SMALL, SM_CXSMICON}}) {
    const int size = GetSystemMetrics(metric);
    HANDLE icon = LoadImageW(module, MAKEINTRESOURCEW(g_programIconId), IMAGE_ICON, size, size, LR_SHARED);
    if (icon != nullptr) ::SendMessageW(window, WM_SETICON, which, reinterpret_cast<LPARAM>(icon));
  }
}

int RunProgram(int, char**, const ProgramInfo& info, const std::function<void()>& initInstance) {
  g_programIconId = info.windowIconId;
  INITCOMMONCONTROLSEX controls{};
  controls.dwSize = sizeof controls;
  controls.dwICC = ICC_LISTVIEW_CLASSES | ICC_INTERNET_CLASSES | ICC_PROGRESS_CLASS | ICC_STANDARD_CLASSES;
  InitCommonControlsEx(&controls);
  SetProgramName(info.name);
  initInstance();
  return 0;
}

}  // namespace ui
