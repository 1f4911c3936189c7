// ui_internal.h - what the files of the null backend share: the window
// tree it keeps in memory in place of a toolkit's widgets.
#ifndef UI_NULL_UI_INTERNAL_H
#define UI_NULL_UI_INTERNAL_H

#include <cstdint>
#include <memory>
#include <vector>

#include "PropertySheet.h"
#include "message_queue.h"
#include "resource_script.h"
#include "ui_null.h"
#include "ui.h"

namespace ui {

// The pictures behind the handles: the built-in file, and a bitmap's size.
struct IconHandle {
  CString path;
};
struct BitmapHandle {
  CString path;
  Size size;
};

}  // namespace ui

namespace ui::detail {

// A window or control as a toolkit would keep it: class, style, text,
// state, and its rectangle in pixels (a top-level window's on the screen,
// a child's in its parent). Owned by the dialog or sheet that made it.
struct Node {
  ~Node();

  Node* parent = nullptr;
  CString className;  // the template's ("STATIC", "BUTTON", ...), "#dialog", "#sheet"
  DWORD style = 0;
  int id = -1;
  CString text;
  bool enabled = true;
  bool visible = false;
  Rect rect;
  CWnd* attached = nullptr;    // the program's object of this node (GetDlgItem's), if any
  std::vector<CWnd*> holders;  // every object attached to it, let go when it goes
  CDialog* dialog = nullptr;   // the dialog whose root this is

  // Buttons.
  bool checked = false;
  // Edit fields: the limit in bytes of UTF-8, -1 for none.
  int byteLimit = -1;
  // Report lists.
  struct Column {
    CString heading;
    int width = 0;
  };
  struct Row {
    std::vector<CString> texts;
    void* data = nullptr;
    UINT state = 0;
  };
  std::vector<Column> columns;
  std::vector<Row> rows;
  DWORD exStyle = 0;
  // Address fields: each part 0-255, -1 when empty.
  int parts[4] = {-1, -1, -1, -1};
  // Progress bars.
  int lower = 0, upper = 100, pos = 0, step = 10;
  // Static pictures.
  HICON icon = nullptr;
  HBITMAP bitmap = nullptr;

  std::vector<std::unique_ptr<Node>> children;  // controls made by a dialog or a sheet

  Node* AddChild();
  Rect ScreenRect() const;
  bool IsRadio() const;
};

// The screen the null backend pretends to have.
inline constexpr Rect kWorkArea{0, 0, 1920, 1040};
// The dialog font's base units (8-point Liberation Sans at 96 dpi).
inline constexpr int kBaseX = 6, kBaseY = 13;

// The backend's access to the inside of the layer's windows.
struct Backend {
  static Node* NodeOf(const CWnd& window);
  // Attaches the program's object to a node (and gives it a handle).
  static void Attach(CWnd& window, Node* node, int id);
  // The node went away: the object lets go of it.
  static void Lost(CWnd& window);
  static Node* ControlNode(const CDialog& dialog, int id);
  static Node* Root(const CDialog& dialog);
  static bool Build(CDialog& dialog, Node* container, bool child);
  // Makes the dialog's window from its template, inside container for a
  // child dialog (a wizard page).
  static bool CreateChild(CDialog& dialog, Node* container);
};

inline Node* NodeOf(const CWnd* window) { return window != nullptr ? Backend::NodeOf(*window) : nullptr; }

// Whether the object still exists (queued input checks before it acts).
bool IsLiveWindow(const CWnd* window);
// The dialog a node belongs to (its nearest dialog root).
CDialog* OwningDialog(const Node* node);
// A new object of the control's class (CButton, CListCtrl, ...).
std::unique_ptr<CWnd> MakeControlObject(const Node* node);
// Checks or unchecks a button; checking an auto radio button unchecks the
// others of its group.
void SetButtonCheck(Node* button, bool checked);
// A text cut to the edit field's limit in bytes, at a character.
CString CutToByteLimit(const Node* edit, const CString& text);

// Moves a top-level window, not yet shown, where it opens (placement.h).
void PlaceTopLevel(Node* window, const Node* owner);

// The user-interface thread (RunProgram's); any thread before it starts.
bool IsUiThread();
// The real clock's timers that are due (pumping calls it).
void FireDueRealTimers();
// Delivers the user input queued with QueueUserInput.
void DeliverPendingInput();

}  // namespace ui::detail

#endif  // UI_NULL_UI_INTERNAL_H
