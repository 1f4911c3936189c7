// PropertySheet.cpp - the wizard sheet and its pages (see PropertySheet.h).
#include "PropertySheet.h"

#include <QCoreApplication>
#include <QDialog>
#include <QEventLoop>
#include <QFont>
#include <QFontMetrics>
#include <QFrame>
#include <QKeyEvent>
#include <QLabel>
#include <QPalette>
#include <QPointer>
#include <QPushButton>
#include <QWidget>

#include <algorithm>

#include "ui_internal.h"

namespace ui {

// The pages' own code is in PropertyPage_common.cpp.

// ---- sheet window ------------------------------------------------------------

namespace {

// The sheet's top-level window: Escape and the close box are the Cancel
// button.
class SheetWindow : public QDialog {
 public:
  explicit SheetWindow(QWidget* parent) : QDialog(parent) {}
  // Set by BuildWindow and cleared again by DestroyWindow. While it is empty, reject() falls back
  // to the plain QDialog behaviour.
  std::function<void()> onCancel;

  // QDialog sends both Escape and the close box through reject(), so this one override catches
  // them. The dialog does not close here: the handler decides, and the window stays open unless it
  // ends the sheet.
  void reject() override {
    if (onCancel) {
      onCancel();
    } else {
      QDialog::reject();
    }
  }

 protected:
  // The close key stops here and does not reach QDialog, which could otherwise act on the same key
  // press a second time.
  void keyPressEvent(QKeyEvent* e) override {
    if (detail::IsCloseKey(e)) {  // a window manager takes it first where there is one
      reject();
      return;
    }
    QDialog::keyPressEvent(e);
  }
};

// Looks the text up in Qt's own "QWizard" context, so a loaded Qt translation supplies the
// captions. With no translation loaded the English source text comes back.
QString Translate(const char* text) { return QCoreApplication::translate("QWizard", text); }

}  // namespace

// The widget pointers below belong to the window through Qt's parent and child ownership. They are
// valid only while window is set, so test window before using one of them.
struct CPropertySheet::Impl {
  QString caption;
  CWnd* parent = nullptr;
  // Pages are not owned: the sheet deletes none of them. Entry i here and entry i in containers
  // belong together, and both lists must change in step.
  std::vector<CPropertyPage*> pages;
  // An entry stays null until SetActivePage first shows its page, and turns null by itself when Qt
  // deletes the widget.
  std::vector<QPointer<QWidget>> containers;
  // Index into pages, or -1 while no page is shown.
  int active = -1;
  DWORD buttons = 0;
  intptr_t result = IDCANCEL;
  // Makes the first EndDialog call the one that counts. Create resets it, so a sheet can be run
  // again.
  bool ended = false;
  bool modal = false;
  // This is a count and not a flag because a handler may run a nested event loop in which another
  // handler starts. Above zero, DestroyWindow puts off deleting the window.
  int inButton = 0;  // a button's signal or the window's own event is running

  QPointer<SheetWindow> window;
  QWidget* header = nullptr;
  QLabel* title = nullptr;
  QLabel* subtitle = nullptr;
  QLabel* headerPicture = nullptr;
  QFrame* topLine = nullptr;
  QFrame* bottomLine = nullptr;
  QWidget* pageArea = nullptr;
  QLabel* watermark = nullptr;
  QPushButton* back = nullptr;
  QPushButton* next = nullptr;
  QPushButton* finish = nullptr;
  QPushButton* cancel = nullptr;

  // Layout in pixels, from the pages' dialog font.
  QSize pageSize;
  int margin = 0;
  int headerHeight = 0;
};

// Only records the settings; no widget exists before Create. ShowPage takes the caption from the
// Impl copy, not from m_psh.
CPropertySheet::CPropertySheet(const CString& caption, CWnd* parent, int startPage) : sheet_(std::make_unique<Impl>()) {
  sheet_->caption = ToQString(caption);
  sheet_->parent = parent;
  m_psh.pszCaption = caption;
  m_psh.nStartPage = startPage;
  m_psh.dwFlags = PSH_WIZARD;
  OnMessage(PSM_SETWIZBUTTONS, [this](WPARAM, LPARAM flags) {
    SetWizardButtons(static_cast<DWORD>(flags));
    return LRESULT(1);
  });
  OnMessage(PSM_PRESSBUTTON, [this](WPARAM button, LPARAM) {
    PressButton(static_cast<int>(button));
    return LRESULT(1);
  });
}

// The window goes first because that step still calls into the pages. Each page in the list must
// still exist here, since its back pointer is written.
CPropertySheet::~CPropertySheet() {
  DestroyWindow();
  // Pages that are still there outlive the sheet.
  for (CPropertyPage* page : sheet_->pages) page->m_sheet = nullptr;
}

// The page must not be null and is not checked for being in the list already. The empty container
// slot keeps both lists the same length.
void CPropertySheet::AddPage(CPropertyPage* page) {
  page->m_sheet = this;
  sheet_->pages.push_back(page);
  sheet_->containers.emplace_back();
}

// A page that is not in the list is ignored. No other page is shown in place of a removed active
// one; the caller picks the next with SetActivePage.
void CPropertySheet::RemovePage(CPropertyPage* page) {
  Impl& s = *sheet_;
  const int index = GetPageIndex(page);
  if (index < 0) return;
  page->DestroyWindow();
  if (QWidget* container = s.containers[static_cast<size_t>(index)]) delete container;
  s.pages.erase(s.pages.begin() + index);
  s.containers.erase(s.containers.begin() + index);
  page->m_sheet = nullptr;
  // Keeps active on the same page after the shift: with active 2, removing page 0 gives 1,
  // removing page 2 gives -1, and removing page 3 leaves 2.
  if (s.active == index) {
    s.active = -1;
  } else if (s.active > index) {
    --s.active;
  }
}

void CPropertySheet::SetWizardMode() { m_psh.dwFlags |= PSH_WIZARD; }

int CPropertySheet::GetPageCount() const { return static_cast<int>(sheet_->pages.size()); }

CPropertyPage* CPropertySheet::GetPage(int index) const {
  if (index < 0 || index >= GetPageCount()) return nullptr;
  return sheet_->pages[static_cast<size_t>(index)];
}

int CPropertySheet::GetPageIndex(const CPropertyPage* page) const {
  for (int i = 0; i < GetPageCount(); ++i) {
    if (sheet_->pages[static_cast<size_t>(i)] == page) return i;
  }
  return -1;
}

int CPropertySheet::GetActiveIndex() const { return sheet_->active; }

// With no active page the index is -1, which GetPage turns into null.
CPropertyPage* CPropertySheet::GetActivePage() const { return GetPage(sheet_->active); }

// Builds every widget once, hidden or empty where it depends on the page. Measuring the pages
// comes before LayoutSheet, which needs pageSize and margin, and SetWizardButtons needs the four
// buttons to exist.
void CPropertySheet::BuildWindow() {
  Impl& s = *sheet_;
  QWidget* parentWidget = s.parent != nullptr ? detail::WidgetOf(s.parent) : nullptr;
  s.window = new SheetWindow(parentWidget);
  SheetWindow* window = s.window;
  window->setWindowFlags(Qt::Dialog | Qt::WindowTitleHint | Qt::WindowSystemMenuHint | Qt::WindowCloseButtonHint);
  window->onCancel = [this] {
    ++sheet_->inButton;  // the window's own event is running
    OnCancelPressed();
    --sheet_->inButton;
  };

  // The pages' dialog font sets every measure; the largest page the size.
  QFont font = qt::DialogFont("MS Shell Dlg", 8);
  s.pageSize = QSize(0, 0);
  // The size grows in each direction separately: pages of 200x100 and 150x140 give 200x140. The
  // font comes from the last page whose template is found, or stays at the default above.
  for (CPropertyPage* page : s.pages) {
    if (const DialogTemplate* t = ResourceModule::Current().FindDialog(page->GetTemplateId())) {
      font = qt::DialogFont(t->fontName, t->pointSize);
    }
    const Size pixels = page->TemplatePixelSize();
    s.pageSize = s.pageSize.expandedTo(QSize(pixels.cx, pixels.cy));
  }
  window->setFont(font);
  const QRect unit = qt::MapDialogRect(QRect(0, 0, 7, 7), font);
  s.margin = unit.width();

  // Header band: white, title in bold, subtitle indented below it, header
  // picture on the right.
  s.header = new QWidget(window);
  // A child widget does not paint its own background by default, so without this the white palette
  // would not show.
  s.header->setAutoFillBackground(true);
  QPalette white = s.header->palette();
  white.setColor(QPalette::Window, Qt::white);
  white.setColor(QPalette::WindowText, Qt::black);
  s.header->setPalette(white);
  s.title = new QLabel(s.header);
  // Plain text stops QLabel from reading a title that contains tags as rich text.
  s.title->setTextFormat(Qt::PlainText);
  QFont bold = font;
  bold.setBold(true);
  s.title->setFont(bold);
  s.subtitle = new QLabel(s.header);
  s.subtitle->setTextFormat(Qt::PlainText);
  s.subtitle->setWordWrap(true);
  s.subtitle->setAlignment(Qt::AlignLeft | Qt::AlignTop);
  s.headerPicture = new QLabel(s.header);
  s.headerPicture->setAlignment(Qt::AlignCenter);
  s.topLine = new QFrame(window);
  s.topLine->setFrameShape(QFrame::HLine);
  s.topLine->setFrameShadow(QFrame::Sunken);

  s.watermark = new QLabel(window);
  s.watermark->setAlignment(Qt::AlignLeft | Qt::AlignTop);
  s.watermark->hide();
  // Parent of all page containers. Created after the watermark, it lies above it where the two
  // overlap.
  s.pageArea = new QWidget(window);

  s.bottomLine = new QFrame(window);
  s.bottomLine->setFrameShape(QFrame::HLine);
  s.bottomLine->setFrameShadow(QFrame::Sunken);
  s.back = new QPushButton(Translate("< &Back"), window);
  s.next = new QPushButton(Translate("&Next >"), window);
  // Finish carries no mnemonic, as on the platform.
  s.finish = new QPushButton(Translate("&Finish").remove(QLatin1Char('&')), window);
  s.cancel = new QPushButton(Translate("Cancel"), window);
  // Inside a dialog, push buttons are auto-default and would take over Enter when focused.
  // SetWizardButtons alone chooses between Next and Finish as the default.
  for (QPushButton* b : {s.back, s.next, s.finish, s.cancel}) b->setAutoDefault(false);
  // While a button's own signal runs, the window must outlive it.
  const auto clicked = [this](void (CPropertySheet::*action)()) {
    return [this, action] {
      ++sheet_->inButton;
      (this->*action)();
      --sheet_->inButton;
    };
  };
  // Using the window as the context object ties these connections to its lifetime.
  QObject::connect(s.back, &QPushButton::clicked, window, clicked(&CPropertySheet::OnBack));
  QObject::connect(s.next, &QPushButton::clicked, window, clicked(&CPropertySheet::OnNext));
  QObject::connect(s.finish, &QPushButton::clicked, window, clicked(&CPropertySheet::OnFinish));
  QObject::connect(s.cancel, &QPushButton::clicked, window, clicked(&CPropertySheet::OnCancelPressed));

  s.buttons = 0;
  // Starts with Back and Next disabled, Finish hidden and Cancel enabled, until other flags are
  // set.
  SetWizardButtons(0);
  LayoutSheet();
  detail::Backend::SetWidget(*this, window);
}

// Works from top to bottom and measures all pages in advance, so the window keeps one size while
// the user moves between pages.
void CPropertySheet::LayoutSheet() {
  Impl& s = *sheet_;
  const QFont font = s.window->font();
  const QFontMetrics metrics(font);
  QFont bold = font;
  bold.setBold(true);
  const QFontMetrics boldMetrics(bold);
  const int m = s.margin;
  const int gap = std::max(2, m / 2);
  const QRect button = qt::MapDialogRect(QRect(0, 0, 50, 14), font);

  // Header: the subtitle starts a little right of the title and runs up to
  // the header picture. A subtitle that breaks its lines itself keeps those
  // lines whole: the sheet grows to fit the longest of them.
  const QPixmap picture = (m_psh.dwFlags & PSH_HEADER) ? ToQPixmap(m_psh.hbmHeader) : QPixmap();
  const QSize pictureSize = picture.deviceIndependentSize().toSize();  // a picture for a scaled screen too
  const int pictureWidth = picture.isNull() ? 0 : pictureSize.width();
  const int pictureHeight = picture.isNull() ? 0 : pictureSize.height();
  const int subtitleIndent = std::max(4, m / 2);
  // The width the subtitle cannot use. With m = 10 and gap = 5, a picture 50 wide gives 10 + 5 +
  // 50 + 10 + 5 = 80; without a picture it is 25.
  const int textReserve = m + subtitleIndent + (pictureWidth > 0 ? pictureWidth + m + gap : m);
  int width = s.pageSize.width() + 2 * m;
  for (CPropertyPage* page : s.pages) {
    const QString subtitle = ToQString(page->m_psp.pszHeaderSubTitle);
    // Only subtitles with their own line breaks widen the sheet; the others wrap at the width
    // found.
    if (!subtitle.contains(QLatin1Char('\n'))) continue;
    for (const QString& line : subtitle.split(QLatin1Char('\n'))) {
      width = std::max(width, metrics.horizontalAdvance(line) + 2 + textReserve);
    }
  }
  const int textWidth = width - textReserve;
  int subtitleHeight = metrics.height();
  for (CPropertyPage* page : s.pages) {
    // The rectangle is very tall so that only its width limits the text; the result is the wrapped
    // height.
    const QRect r =
        metrics.boundingRect(QRect(0, 0, textWidth, 10000), Qt::TextWordWrap, ToQString(page->m_psp.pszHeaderSubTitle));
    subtitleHeight = std::max(subtitleHeight, r.height());
  }
  const int titleHeight = boldMetrics.height();
  // The taller of text and picture decides. With m = 10, gap = 5, a title of 16 and a subtitle of
  // 32 the text needs 68, while a picture of 49 needs 59, so the band is 68 high.
  s.headerHeight = std::max(gap + titleHeight + gap + subtitleHeight + m, pictureHeight + 2 * gap);
  s.header->setGeometry(0, 0, width, s.headerHeight);
  s.title->setGeometry(m, gap + 1, width - 2 * m - pictureWidth, titleHeight);
  s.subtitle->setGeometry(m + subtitleIndent, gap + 1 + titleHeight + gap, textWidth, subtitleHeight);
  if (pictureWidth > 0) {
    s.headerPicture->setPixmap(picture);
    s.headerPicture->setGeometry(width - pictureWidth - m, (s.headerHeight - pictureHeight) / 2, pictureWidth,
                                 pictureHeight);
    s.headerPicture->show();
  } else {
    s.headerPicture->clear();
    s.headerPicture->hide();
  }
  s.topLine->setGeometry(0, s.headerHeight, width, 2);

  const int pageTop = s.headerHeight + 2 + gap;
  s.pageArea->setGeometry(m, pageTop, s.pageSize.width(), s.pageSize.height());
  const int lineTop = pageTop + s.pageSize.height() + gap;
  s.bottomLine->setGeometry(0, lineTop, width, 2);

  const int buttonTop = lineTop + 2 + m;
  // Buttons are placed from the right: Cancel, a margin, then Next and Finish on the same spot
  // since only one of them shows, then Back touching them.
  int x = width - m - button.width();
  s.cancel->setGeometry(x, buttonTop, button.width(), button.height());
  x -= m + button.width();
  s.next->setGeometry(x, buttonTop, button.width(), button.height());
  s.finish->setGeometry(x, buttonTop, button.width(), button.height());
  x -= button.width();
  s.back->setGeometry(x, buttonTop, button.width(), button.height());
  // Buttons whose translated caption is wider than the platform size grow.
  for (QPushButton* b : {s.back, s.next, s.finish, s.cancel}) {
    const int wanted = b->sizeHint().width();
    if (wanted > b->width()) {
      const int extra = wanted - b->width();
      // Grows to the left so the right edge stays put: a button 75 wide that needs 90 moves 15
      // pixels left.
      b->setGeometry(b->x() - extra, b->y(), wanted, b->height());
    }
  }
  // Keep Back against Next after any growth, and Next/Finish clear of Cancel.
  const int nextRight = s.cancel->x() - m;
  for (QPushButton* b : {s.next, s.finish}) b->move(nextRight - b->width(), buttonTop);
  // Back stands left of the wider of the two, so it does not jump when Finish replaces Next.
  const int nextLeft = std::min(s.next->x(), s.finish->x());
  s.back->move(nextLeft - s.back->width(), buttonTop);

  const int height = buttonTop + button.height() + m;
  // Zero width for now; ShowPage sets the real one from the picture.
  s.watermark->setGeometry(0, 0, 0, lineTop);
  s.window->setFixedSize(width, height);
}

// Creates a page's controls on its first visit and keeps them for later visits. On failure it
// returns false before touching the active page, which stays shown.
bool CPropertySheet::SetActivePage(int index) {
  Impl& s = *sheet_;
  if (!s.window || index < 0 || index >= GetPageCount()) return false;
  CPropertyPage* page = s.pages[static_cast<size_t>(index)];
  QPointer<QWidget>& container = s.containers[static_cast<size_t>(index)];
  if (!container) {
    container = new QWidget(s.pageArea);
    container->setGeometry(QRect(QPoint(0, 0), s.pageSize));
    // Hidden while its controls are created, so the user does not see the page being built.
    container->hide();
    if (!detail::Backend::CreateChild(*page, container)) {
      // Deleting also empties the QPointer slot, so a later call tries to create the page afresh.
      delete container.data();
      return false;
    }
  }
  if (s.active >= 0 && s.active != index) {
    if (QWidget* old = s.containers[static_cast<size_t>(s.active)]) old->hide();
  }
  // Set before OnSetActive, so GetActivePage already names the new page inside that handler. The
  // container is shown after the handler, with its changes in place.
  s.active = index;
  ShowPage(index);
  page->OnSetActive();
  container->show();
  return true;
}

void CPropertySheet::ShowPage(int index) {
  Impl& s = *sheet_;
  CPropertyPage* page = s.pages[static_cast<size_t>(index)];
  QString caption = s.caption;
  if (const DialogTemplate* t = ResourceModule::Current().FindDialog(page->GetTemplateId())) {
    if (!t->caption.IsEmpty()) caption = ToQString(t->caption);
  }
  s.window->setWindowTitle(caption);

  const bool exterior = (page->m_psp.dwFlags & PSP_HIDEHEADER) != 0;
  const bool showHeader = !exterior && (m_psh.dwFlags & PSH_WIZARD97) != 0;
  s.header->setVisible(showHeader);
  s.topLine->setVisible(showHeader);
  // The texts are set even when the header band is hidden, so GetHeaderTitle and GetHeaderSubTitle
  // report them for each page.
  s.title->setText((page->m_psp.dwFlags & PSP_USEHEADERTITLE) ? ToQString(page->m_psp.pszHeaderTitle) : QString());
  s.subtitle->setText((page->m_psp.dwFlags & PSP_USEHEADERSUBTITLE) ? ToQString(page->m_psp.pszHeaderSubTitle)
                                                                    : QString());

  const bool showWatermark = exterior && (m_psh.dwFlags & PSH_WATERMARK) != 0 && m_psh.hbmWatermark != nullptr;
  const int m = s.margin;
  if (showWatermark) {
    const QPixmap wm = ToQPixmap(m_psh.hbmWatermark);
    const QSize wmSize = wm.deviceIndependentSize().toSize();
    const int bottom = s.bottomLine->y();
    // copy() counts device pixels while bottom is in logical ones: at a ratio of 2, a bottom of
    // 300 keeps up to 600 rows. The picture is cut, not scaled.
    QPixmap shown = wm.copy(0, 0, wm.width(), std::min(wm.height(), qRound(bottom * wm.devicePixelRatio())));
    shown.setDevicePixelRatio(wm.devicePixelRatio());
    s.watermark->setPixmap(shown);
    s.watermark->setGeometry(0, 0, wmSize.width(), bottom);
    s.watermark->show();
    s.pageArea->setGeometry(wmSize.width() + m, m, s.pageSize.width(), s.pageSize.height());
  } else {
    s.watermark->hide();
    if (exterior) {
      s.pageArea->setGeometry(m, m, s.pageSize.width(), s.pageSize.height());
    } else {
      // Must give the same top as pageTop in LayoutSheet, or interior pages would shift after an
      // exterior page was shown.
      s.pageArea->setGeometry(m, s.headerHeight + 2 + std::max(2, m / 2), s.pageSize.width(), s.pageSize.height());
    }
  }
}

intptr_t CPropertySheet::DoModal() {
  if (GetPageCount() == 0) return -1;
  if (!Create()) return -1;
  Impl& s = *sheet_;
  s.modal = true;
  if (!s.ended) s.window->exec();
  s.modal = false;
  // Ending a modal sheet only leaves the event loop; the widgets are torn down here, after exec()
  // has returned.
  DestroyWindow();
  // Taken from the stored value and not from exec(), which returns an int and could cut a wider
  // result short.
  return s.result;
}

// Returns true at once when the window already exists, leaving its page as it is. Otherwise it
// starts afresh with the result back at IDCANCEL.
bool CPropertySheet::Create() {
  Impl& s = *sheet_;
  if (GetPageCount() == 0) return false;
  if (s.window) return true;
  s.ended = false;
  s.result = IDCANCEL;
  BuildWindow();
  // An out-of-range start page is moved to the nearest one: with three pages, 7 becomes 2 and -1
  // becomes 0.
  const int start = std::clamp(m_psh.nStartPage, 0, GetPageCount() - 1);
  if (!SetActivePage(start)) {
    DestroyWindow();
    return false;
  }
  detail::PlaceTopLevel(s.window, s.parent != nullptr ? detail::WidgetOf(s.parent) : nullptr);
  s.window->show();
  return true;
}

// Later calls are ignored, so the first result stays. A modal sheet only stops its loop here and
// DoModal destroys it; a modeless one is destroyed at once.
void CPropertySheet::EndDialog(intptr_t result) {
  Impl& s = *sheet_;
  if (s.ended) return;
  s.ended = true;
  s.result = result;
  if (s.modal) {
    if (s.window) s.window->done(static_cast<int>(result));
  } else {
    DestroyWindow();
  }
}

intptr_t CPropertySheet::GetResult() const { return sheet_->result; }

bool CPropertySheet::IsEnded() const { return sheet_->ended; }

// Pages go before their containers, and containers before the window that holds them. Without a
// window it does nothing, so repeated calls have no effect.
void CPropertySheet::DestroyWindow() {
  Impl& s = *sheet_;
  if (!s.window) return;
  for (size_t i = 0; i < s.pages.size(); ++i) {
    s.pages[i]->DestroyWindow();
    if (s.containers[i]) delete s.containers[i].data();
  }
  s.active = -1;
  Detach();
  SheetWindow* window = s.window;
  // Cleared before the window goes, so code called during the teardown already finds the sheet
  // without one.
  s.window = nullptr;
  window->onCancel = nullptr;
  // The window may live on until the event loop runs again; its buttons must not call the sheet in
  // that time.
  for (QPushButton* b : {s.back, s.next, s.finish, s.cancel}) b->disconnect();
  window->hide();
  if (s.inButton > 0) {
    // A button of this window is what called us: the window goes when
    // control is back in the event loop.
    window->deleteLater();
  } else {
    delete window;
  }
}

// Finish wins over Next: with PSWIZB_BACK and PSWIZB_FINISH set, Back is enabled, Next hidden and
// Finish the default button. Without a window the flags are only stored, and BuildWindow starts
// again from 0.
void CPropertySheet::SetWizardButtons(DWORD flags) {
  Impl& s = *sheet_;
  s.buttons = flags;
  if (!s.window) return;
  s.back->setEnabled((flags & PSWIZB_BACK) != 0);
  if (flags & PSWIZB_FINISH) {
    s.next->hide();
    s.finish->show();
    s.finish->setEnabled(true);
    s.finish->setDefault(true);
  } else {
    s.finish->hide();
    s.next->show();
    s.next->setEnabled((flags & PSWIZB_NEXT) != 0);
    s.next->setDefault(true);
  }
  s.cancel->setEnabled(true);
}

DWORD CPropertySheet::GetWizardButtons() const { return sheet_->buttons; }

// Events already posted inside the program are delivered first, then those of the window system.
// Every HoldMessages needs its ReleaseMessages, so keep an early return out of this function.
void CPropertySheet::ProcessPendingInput() {
  detail::HoldMessages();
  QCoreApplication::sendPostedEvents();
  QCoreApplication::processEvents(QEventLoop::AllEvents);
  detail::ReleaseMessages();
}

// Hands out the raw pointer without looking at the window, so callers check that first, as
// IsButtonEnabled does.
QAbstractButton* detail::Backend::SheetButton(const CPropertySheet& sheet, int button) {
  const auto& sheet_ = sheet.sheet_;
  switch (button) {
    case PSBTN_BACK: return sheet_->back;
    case PSBTN_NEXT: return sheet_->next;
    case PSBTN_FINISH: return sheet_->finish;
    case PSBTN_CANCEL: return sheet_->cancel;
    default: return nullptr;
  }
}

bool CPropertySheet::IsButtonEnabled(int button) const {
  if (!sheet_->window) return false;
  const QAbstractButton* b = detail::Backend::SheetButton(*this, button);
  // isHidden() asks about the button itself and not its ancestors. While Finish replaces Next,
  // Next counts as not enabled.
  return b != nullptr && !b->isHidden() && b->isEnabled();
}

CString CPropertySheet::GetHeaderTitle() const {
  return sheet_->window ? FromQString(sheet_->title->text()) : CString();
}

CString CPropertySheet::GetHeaderSubTitle() const {
  return sheet_->window ? FromQString(sheet_->subtitle->text()) : CString();
}

bool CPropertySheet::IsHeaderShown() const { return sheet_->window && !sheet_->header->isHidden(); }

bool CPropertySheet::IsWatermarkShown() const { return sheet_->window && !sheet_->watermark->isHidden(); }

// Reports the header bitmap only when LayoutSheet found a usable picture and showed its label.
HBITMAP CPropertySheet::GetHeaderBitmap() const {
  if (!sheet_->window || sheet_->headerPicture->isHidden()) return nullptr;
  return (m_psh.dwFlags & PSH_HEADER) ? m_psh.hbmHeader : nullptr;
}

QAbstractButton* qt::SheetButton(const CPropertySheet& sheet, int button) {
  return detail::Backend::SheetButton(sheet, button);
}

}  // namespace ui
