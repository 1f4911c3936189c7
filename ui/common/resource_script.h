// resource_script.h - the resource scripts as the layer reads them, in
// toolkit-free code that any backend may use: dialog templates, the resource
// module, the programs' resources loaded at start, dialog units; inside, the
// classic style values and the script parser. The Qt backend builds its
// dialogs from them; on Windows the resource compiler builds the same
// scripts into the program and the Win32 backend does not need them.
#ifndef UI_RESOURCE_SCRIPT_H
#define UI_RESOURCE_SCRIPT_H

#include <cstdint>
#include <functional>
#include <tuple>
#include <memory>
#include <optional>
#include <vector>

#include "ui.h"

namespace ui {

// One control of a dialog template. Styles use the classic numeric values
// (WS_*, SS_*, BS_*, ES_*, LVS_*, PBS_*), as written in the resource script.
struct ControlTemplate {
  int id = -1;        // -1 for controls without an id (IDC_STATIC)
  CString className;  // "STATIC", "BUTTON", "EDIT", "SysListView32",
                      // "SysIPAddress32", "msctls_progress32"
  DWORD style = 0;
  DWORD exStyle = 0;
  Rect rect;     // dialog units
  CString text;  // template text (for ICON/bitmap statics: the resource id as text)
};

struct DialogTemplate {
  int id = 0;
  uint16_t language = 0;
  Rect rect;  // dialog units
  DWORD style = 0;
  CString caption;
  CString fontName;  // as the template names it
  int pointSize = 8;
  std::vector<ControlTemplate> controls;
};

// The resources of one program: dialog templates, string tables, icons and
// bitmaps, each per language, read from .rc resource scripts. A program loads
// its module once at start (LoadProgramResources); the Qt backend builds its
// dialogs from it.
class ResourceModule {
 public:
  ResourceModule();
  ~ResourceModule();
  ResourceModule(const ResourceModule&) = delete;
  ResourceModule& operator=(const ResourceModule&) = delete;

  // Parses one resource script and adds what it holds. False with a reason
  // (file, line, what) on a syntax error.
  bool LoadScript(const CString& path, CString* error = nullptr);
  // fileExists tells whether a picture file that the script names exists
  // (null: the plain file system).
  bool LoadScriptText(const CString& text, const CString& baseDir, CString* error = nullptr,
                      const std::function<bool(const CString& path)>& fileExists = nullptr,
                      const CString& fileName = "<text>");

  // The template of the current language, else of any language.
  const DialogTemplate* FindDialog(int id) const;
  // The string of the current language; none when that language has no
  // text under id.
  std::optional<CString> FindString(int id) const;
  // The file of picture id of the current language, else of any, looked up
  // among the kind asked for first, then among the other kind (an icon
  // serves where a bitmap is asked for, and the other way round); empty
  // when there is none.
  CString PicturePath(int id, bool bitmapFirst) const;

  void Clear();

  static ResourceModule& Current();

 private:
  struct Impl;
  std::unique_ptr<Impl> impl_;
};

// Loads the program's resource scripts, built into the program
// (ui_add_program_resources). False with a reason.
bool LoadProgramResources(const CString& program, CString* error = nullptr);

// ---- dialog units ----------------------------------------------------------

// Dialog units to pixels with the dialog font's base units (average
// character width baseX, character height baseY): x * baseX / 4,
// y * baseY / 8, corners rounded as the platform's MapDialogRect does.
Rect MapDialogRect(const Rect& dialogUnits, int baseX, int baseY);

}  // namespace ui

namespace ui::detail {

// ---- classic style values ---------------------------------------------------

constexpr DWORD WS_POPUP = 0x80000000u;
constexpr DWORD WS_CHILD = 0x40000000u;
constexpr DWORD WS_VISIBLE = 0x10000000u;
constexpr DWORD WS_DISABLED = 0x08000000u;
constexpr DWORD WS_CAPTION = 0x00C00000u;
constexpr DWORD WS_BORDER = 0x00800000u;
constexpr DWORD WS_VSCROLL = 0x00200000u;
constexpr DWORD WS_HSCROLL = 0x00100000u;
constexpr DWORD WS_SYSMENU = 0x00080000u;
constexpr DWORD WS_THICKFRAME = 0x00040000u;
constexpr DWORD WS_GROUP = 0x00020000u;
constexpr DWORD WS_TABSTOP = 0x00010000u;
constexpr DWORD WS_MINIMIZEBOX = 0x00020000u;
constexpr DWORD WS_MAXIMIZEBOX = 0x00010000u;

constexpr DWORD SS_TYPEMASK = 0x1F;
constexpr DWORD SS_LEFT = 0x0;
constexpr DWORD SS_CENTER = 0x1;
constexpr DWORD SS_RIGHT = 0x2;
constexpr DWORD SS_ICON = 0x3;
constexpr DWORD SS_BLACKRECT = 0x4;
constexpr DWORD SS_WHITEFRAME = 0x9;
constexpr DWORD SS_SIMPLE = 0xB;
constexpr DWORD SS_LEFTNOWORDWRAP = 0xC;
constexpr DWORD SS_BITMAP = 0xE;
constexpr DWORD SS_ETCHEDHORZ = 0x10;
constexpr DWORD SS_ETCHEDVERT = 0x11;
constexpr DWORD SS_ETCHEDFRAME = 0x12;
constexpr DWORD SS_REALSIZECONTROL = 0x40;
constexpr DWORD SS_NOPREFIX = 0x80;
constexpr DWORD SS_NOTIFY = 0x100;
constexpr DWORD SS_CENTERIMAGE = 0x200;
constexpr DWORD SS_SUNKEN = 0x1000;

constexpr DWORD BS_TYPEMASK = 0xF;
constexpr DWORD BS_PUSHBUTTON = 0x0;
constexpr DWORD BS_DEFPUSHBUTTON = 0x1;
constexpr DWORD BS_CHECKBOX = 0x2;
constexpr DWORD BS_AUTOCHECKBOX = 0x3;
constexpr DWORD BS_RADIOBUTTON = 0x4;
constexpr DWORD BS_3STATE = 0x5;
constexpr DWORD BS_AUTO3STATE = 0x6;
constexpr DWORD BS_GROUPBOX = 0x7;
constexpr DWORD BS_AUTORADIOBUTTON = 0x9;
constexpr DWORD BS_MULTILINE = 0x2000;

constexpr DWORD ES_CENTER = 0x1;
constexpr DWORD ES_RIGHT = 0x2;
constexpr DWORD ES_MULTILINE = 0x4;
constexpr DWORD ES_UPPERCASE = 0x8;
constexpr DWORD ES_LOWERCASE = 0x10;
constexpr DWORD ES_PASSWORD = 0x20;
constexpr DWORD ES_READONLY = 0x800;
constexpr DWORD ES_WANTRETURN = 0x1000;
constexpr DWORD ES_NUMBER = 0x2000;

constexpr DWORD LVS_TYPEMASK = 0x3;
constexpr DWORD LVS_REPORT = 0x1;
constexpr DWORD LVS_SINGLESEL = 0x4;
constexpr DWORD LVS_SHOWSELALWAYS = 0x8;
constexpr DWORD LVS_NOCOLUMNHEADER = 0x4000;

constexpr DWORD PBS_VERTICAL = 0x4;

constexpr DWORD WS_EX_CLIENTEDGE = 0x200;
constexpr DWORD WS_EX_STATICEDGE = 0x20000;

// The value of a style name of the resource scripts (WS_*, WS_EX_*, DS_*,
// SS_*, BS_*, ES_*, LVS_*, PBS_*); false when the name is unknown.
bool LookUpStyleName(const CString& name, DWORD* value);

// ---- resource scripts --------------------------------------------------------

struct ParsedScript {
  std::vector<DialogTemplate> dialogs;
  // (id, language) -> text
  std::vector<std::tuple<int, uint16_t, CString>> strings;
  // (id, language, path)
  std::vector<std::tuple<int, uint16_t, CString>> icons;
  std::vector<std::tuple<int, uint16_t, CString>> bitmaps;
};

// Parses a resource script (UTF-8); fileName is used in error texts, baseDir
// to resolve the files that ICON and BITMAP name, fileExists to check them.
bool ParseScript(const CString& text, const CString& fileName, const CString& baseDir, ParsedScript* out,
                 CString* error, const std::function<bool(const CString& path)>& fileExists);

}  // namespace ui::detail

#endif  // UI_RESOURCE_SCRIPT_H
