// PropertySheet.h - a property sheet in wizard mode with the Wizard97 look,
// over the windowing layer of ui.h. On Windows it is the platform's own
// property sheet (PropertySheet with PSH_WIZARD97); on Qt the layer draws
// one that keeps the same rules.
//
// CPropertySheet is the wizard's frame: a header band (the current page's
// title and subtitle, the header picture on the right), the current page, and
// the Back, Next, Finish and Cancel buttons. CPropertyPage is one page, made
// from a dialog template with CDialog::CreateChild the first time it is shown
// and kept while the sheet's window lives.
//
// The sheet follows the platform's wizard rules:
//   - a page enables the buttons with SetWizardButtons, which POSTS
//     PSM_SETWIZBUTTONS to the sheet: the change takes effect after the
//     current handler returns, several changes in order, the last one
//     winning;
//   - Next and Back first ask the current page OnWizardNext / OnWizardBack:
//     0 names the adjacent page, -1 stays (and nothing else is asked), any
//     other value is the template id of the page to go to (an id no page
//     has stays too). When a page is named, the current page is asked
//     OnKillActive (base: move the controls into the fields), which may
//     still keep it by returning false; then the page moved to gets
//     OnSetActive (base: move the fields into the controls on every
//     activation but the first). A handler of Next that needs the fields of
//     its controls calls UpdateData(true) itself. Both backends keep this
//     order (the platform's);
//   - Finish shows in the place of Next while PSWIZB_FINISH is set; it asks
//     OnWizardFinish and closes the sheet with ID_WIZFINISH;
//   - Cancel is never disabled and closes the sheet at once with IDCANCEL
//     (as do Escape, Alt+F4 and the window's close box);
//   - PSM_PRESSBUTTON (PressButton) acts as a click on the button would,
//     whether or not the button is enabled at that moment.
//
// Pictures: the header picture (PSH_HEADER with m_psh.hbmHeader) shows in the
// header band of every page that does not hide its header; the watermark
// (PSH_WATERMARK with m_psh.hbmWatermark) shows on the left of pages that hide
// the header (PSP_HIDEHEADER, the Wizard97 exterior pages), which fill the
// sheet down to the buttons.
//
// Closing the sheet destroys the page windows, so messages still posted to a
// page are dropped.
#ifndef UI_PROPERTYSHEET_H
#define UI_PROPERTYSHEET_H

#include <memory>
#include <vector>

#include "ui.h"

namespace ui {

constexpr UINT WM_USER = 0x0400;
constexpr UINT PSM_SETWIZBUTTONS = WM_USER + 112;
constexpr UINT PSM_PRESSBUTTON = WM_USER + 113;

// Flags of SetWizardButtons.
constexpr DWORD PSWIZB_BACK = 0x1;
constexpr DWORD PSWIZB_NEXT = 0x2;
constexpr DWORD PSWIZB_FINISH = 0x4;

// Buttons of PressButton.
constexpr int PSBTN_BACK = 0;
constexpr int PSBTN_NEXT = 1;
constexpr int PSBTN_FINISH = 2;
constexpr int PSBTN_CANCEL = 5;

// Result of a wizard ended with Finish.
constexpr intptr_t ID_WIZFINISH = 0x3025;

// Flags of the sheet header (PROPSHEETHEADER::dwFlags).
constexpr DWORD PSH_WIZARD = 0x20;
constexpr DWORD PSH_HASHELP = 0x200;
constexpr DWORD PSH_WIZARDCONTEXTHELP = 0x1000;
constexpr DWORD PSH_WATERMARK = 0x8000;
constexpr DWORD PSH_USEHBMWATERMARK = 0x10000;
constexpr DWORD PSH_HEADER = 0x80000;
constexpr DWORD PSH_USEHBMHEADER = 0x100000;
constexpr DWORD PSH_WIZARD97 = 0x1000000;

// Flags of a page descriptor (PROPSHEETPAGE::dwFlags).
constexpr DWORD PSP_HASHELP = 0x20;
constexpr DWORD PSP_HIDEHEADER = 0x800;
constexpr DWORD PSP_USEHEADERTITLE = 0x1000;
constexpr DWORD PSP_USEHEADERSUBTITLE = 0x2000;

// Size of the page descriptor that carries a header title and subtitle.
constexpr DWORD PROPSHEETPAGE_V2_SIZE = 48;

struct PROPSHEETPAGE {
  DWORD dwSize = PROPSHEETPAGE_V2_SIZE;
  DWORD dwFlags = 0;
  int pszTemplate = 0;        // dialog template id
  CString pszHeaderTitle;     // used with PSP_USEHEADERTITLE
  CString pszHeaderSubTitle;  // used with PSP_USEHEADERSUBTITLE
};

struct PROPSHEETHEADER {
  DWORD dwFlags = 0;
  int nStartPage = 0;
  CString pszCaption;              // window title until a page gives its own
  HBITMAP hbmWatermark = nullptr;  // used with PSH_WATERMARK | PSH_USEHBMWATERMARK
  HBITMAP hbmHeader = nullptr;     // used with PSH_HEADER | PSH_USEHBMHEADER
};

class CPropertySheet;

class CPropertyPage : public CDialog {
 public:
  // A page on template templateId with the header title and subtitle of the
  // given string numbers (0: none), loaded in the current language.
  explicit CPropertyPage(int templateId, int headerTitleId = 0, int headerSubTitleId = 0);
  ~CPropertyPage() override;

  PROPSHEETPAGE m_psp;

  // The sheet the page was added to (null before AddPage).
  CPropertySheet* GetSheet() const;

  // Posts PSM_SETWIZBUTTONS with flags (PSWIZB_*) to the sheet.
  void SetWizardButtons(DWORD flags);

  // The page is being shown. Base: moves the fields into the controls on
  // every activation but the first; returns true (accept).
  virtual bool OnSetActive();
  // The page is being left. Base: moves the controls into the fields;
  // returns true (allow).
  virtual bool OnKillActive();
  // 0: move to the adjacent page; -1: stay; else the template id to go to.
  virtual LRESULT OnWizardBack();
  virtual LRESULT OnWizardNext();
  // true lets Finish close the sheet.
  virtual bool OnWizardFinish();

 private:
  friend class CPropertySheet;
  CPropertySheet* m_sheet = nullptr;
  bool m_firstSetActive = true;
};

class CPropertySheet : public CWnd {
 public:
  explicit CPropertySheet(const CString& caption = CString(), CWnd* parent = nullptr, int startPage = 0);
  ~CPropertySheet() override;

  PROPSHEETHEADER m_psh;

  // Adds a page at the end. The sheet does not own it; a page that is
  // destroyed first removes itself.
  void AddPage(CPropertyPage* page);
  // Takes a page out of the sheet (its window goes).
  void RemovePage(CPropertyPage* page);
  // Sets PSH_WIZARD (the sheets of this layer are always wizards).
  void SetWizardMode();

  int GetPageCount() const;
  CPropertyPage* GetPage(int index) const;
  int GetPageIndex(const CPropertyPage* page) const;
  int GetActiveIndex() const;
  CPropertyPage* GetActivePage() const;
  // Shows page index (creating its window the first time) and calls its
  // OnSetActive.
  bool SetActivePage(int index);

  // Runs the wizard modally; ID_WIZFINISH after Finish, IDCANCEL after
  // Cancel, -1 when there are no pages.
  virtual intptr_t DoModal();
  // Makes and shows the sheet without a modal run (tests drive it this way).
  bool Create();
  // Closes the sheet with result (a modal run returns it).
  void EndDialog(intptr_t result);
  intptr_t GetResult() const;
  // Whether the sheet has been closed by Finish, Cancel or EndDialog.
  bool IsEnded() const;
  // Destroys the page windows and the sheet's window.
  void DestroyWindow();

  // Applies the button flags now (PSM_SETWIZBUTTONS does this).
  void SetWizardButtons(DWORD flags);
  DWORD GetWizardButtons() const;
  // Acts as a click on button (PSBTN_*), enabled or not.
  void PressButton(int button);

  // Delivers the user input that waits now (a click on Cancel, the close
  // box, Escape or Alt+F4 given while a long handler ran), holding back
  // posted messages. A page that runs long
  // steps one after another calls it between them, so that Cancel is acted
  // on there; IsEnded() tells whether the sheet was closed.
  void ProcessPendingInput();

  // For tests and screenshots: whether a button can be clicked now (shown
  // and enabled), and what the header shows.
  bool IsButtonEnabled(int button) const;
  CString GetHeaderTitle() const;
  CString GetHeaderSubTitle() const;
  bool IsHeaderShown() const;
  bool IsWatermarkShown() const;
  // The header picture the sheet shows (null when none).
  HBITMAP GetHeaderBitmap() const;

 private:
  friend struct detail::Backend;
  struct Impl;
  std::unique_ptr<Impl> sheet_;

  void BuildWindow();
  void OnBack();
  void OnNext();
  void OnFinish();
  void OnCancelPressed();
  void ShowPage(int index);
  void LayoutSheet();
};

}  // namespace ui

#endif  // UI_PROPERTYSHEET_H
