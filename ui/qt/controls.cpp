// controls.cpp - the controls of the dialog templates and their classes:
// statics, buttons, edit fields, the report list, the IPv4 address field and
// the progress bar.
#include <QAbstractItemModel>
#include <QApplication>
#include <QCheckBox>
#include <QClipboard>
#include <QContextMenuEvent>
#include <QEvent>
#include <QGuiApplication>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QItemSelectionModel>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QMouseEvent>
#include <QPlainTextEdit>
#include <QPointer>
#include <QProgressBar>
#include <QPushButton>
#include <QRadioButton>
#include <QRegularExpressionValidator>
#include <QStyle>
#include <QTreeView>
#include <QValidator>

#include <algorithm>
#include <array>
#include <deque>

#include "ui_internal.h"
#include "hooks_internal.h"

namespace ui {

namespace {

// These dynamic properties tie a Qt widget to its dialog template entry. CreateControlWidget sets
// them and the other functions read them back, so no separate table of controls is needed.
const char* const kIdProperty = "ui_id";
const char* const kClassProperty = "ui_class";
const char* const kStyleProperty = "ui_style";
// Holds the text as the program set it. The text on screen can differ, with "&" marks removed or
// line breaks added, and GetWidgetText must return the original.
const char* const kTextProperty = "ui_text";

// Empty for a widget that did not come from CreateControlWidget.
QString ClassOf(const QWidget* w) { return w->property(kClassProperty).toString(); }

bool IsStatic(const QWidget* w) { return ClassOf(w) == QLatin1String("STATIC"); }

// Breaks a button text into lines that fit width (BS_MULTILINE), keeping the
// "&" marks; measured without them.
QString WrapButtonText(const QString& text, const QFontMetrics& fm, int width) {
  // There is no room to measure against, so the text stays unbroken.
  if (width <= 0) return text;
  QStringList out;
  for (const QString& paragraph : text.split('\n')) {
    // Runs of spaces shrink to one, because the empty parts are dropped and the words joined again
    // with single spaces.
    const QStringList words = paragraph.split(' ', Qt::SkipEmptyParts);
    QString line;
    for (const QString& word : words) {
      QString candidate = line.isEmpty() ? word : line + ' ' + word;
      // A line breaks only when it already holds a word, so a word wider than the button stays
      // whole. If "Save all" fits and "Save all files" does not, the result is "Save all" and
      // "files" on two lines.
      if (!line.isEmpty() && fm.horizontalAdvance(detail::StripMnemonics(candidate)) > width) {
        out << line;
        line = word;
      } else {
        line = candidate;
      }
    }
    // Also runs for an empty paragraph, which keeps blank lines in the text.
    out << line;
  }
  return out.join('\n');
}

// Needs the style property, and for multi-line buttons the final width and font as well. The
// breaks are worked out once per call and do not follow a later resize.
void ApplyButtonText(QAbstractButton* b, const QString& text) {
  b->setProperty(kTextProperty, text);
  DWORD style = detail::WidgetStyle(b);
  if (!(style & detail::BS_MULTILINE)) {
    b->setText(text);
    return;
  }
  // The part of the width not free for text. A check box 120 wide with a 13 pixel box and 6 of
  // spacing leaves 120 - 19 - 2 = 99.
  int indicator = 0;
  if (qobject_cast<QRadioButton*>(b)) {
    indicator = b->style()->pixelMetric(QStyle::PM_ExclusiveIndicatorWidth, nullptr, b) +
                b->style()->pixelMetric(QStyle::PM_RadioButtonLabelSpacing, nullptr, b);
  } else if (qobject_cast<QCheckBox*>(b)) {
    indicator = b->style()->pixelMetric(QStyle::PM_IndicatorWidth, nullptr, b) +
                b->style()->pixelMetric(QStyle::PM_CheckBoxLabelSpacing, nullptr, b);
  } else {
    indicator = 2 * b->style()->pixelMetric(QStyle::PM_ButtonMargin, nullptr, b);
  }
  b->setText(WrapButtonText(text, b->fontMetrics(), b->width() - indicator - 2));
}

// ---- edit fields -----------------------------------------------------------------

// The number of UTF-16 units at the start of text whose UTF-8 form takes at
// most maxBytes bytes, never splitting a character.
qsizetype Utf8PrefixLength(const QString& text, qsizetype maxBytes) {
  // Bytes and units are counted apart because the limit is in UTF-8 while QString is indexed in
  // UTF-16.
  qsizetype bytes = 0;
  qsizetype i = 0;
  while (i < text.size()) {
    const char16_t c = text[i].unicode();
    qsizetype units = 1;
    qsizetype size = 3;  // the rest of the BMP, and a lone surrogate (sent as U+FFFD)
    if (c < 0x80) {
      size = 1;
    } else if (c < 0x800) {
      size = 2;
    } else if (QChar::isHighSurrogate(c) && i + 1 < text.size() && text[i + 1].isLowSurrogate()) {
      size = 4;
      units = 2;
    }
    // Stops before the first character that would not fit whole. With a limit of 4, "aé€" takes 1
    // + 2 bytes, and the 3 of "€" would make 6, so the result is 2 units.
    if (bytes + size > maxBytes) break;
    bytes += size;
    i += units;
  }
  return i;
}

// Keeps an edit field's text within a number of UTF-8 bytes: typing stops
// at the limit, and a longer text (pasted or set) is cut there.
class Utf8LimitValidator : public QValidator {
 public:
  Utf8LimitValidator(int maxBytes, const QValidator* inner, QObject* parent)
      : QValidator(parent), maxBytes_(maxBytes), inner_(inner) {}
  // A validator may change the text it is given, and that is how the cut reaches the field. The
  // caret is moved back if it stood beyond the cut. The inner validator then judges the shortened
  // text; without one, what is left is acceptable.
  State validate(QString& input, int& pos) const override {
    const qsizetype keep = Utf8PrefixLength(input, maxBytes_);
    if (keep < input.size()) {
      input.truncate(keep);
      pos = std::min(pos, static_cast<int>(keep));
    }
    return inner_ ? inner_->validate(input, pos) : Acceptable;
  }
  const QValidator* Inner() const { return inner_; }

 private:
  int maxBytes_;
  // Not owned, and it may be deleted separately. The pointer then turns null and only the byte
  // limit applies.
  QPointer<const QValidator> inner_;
};

// ---- report list ---------------------------------------------------------------

class ListModel : public QAbstractItemModel {
 public:
  struct Row {
    // May be shorter than the number of columns; missing entries count as empty texts.
    QStringList texts;
    // The caller's own pointer. The list only stores and returns it and does not free it. Null
    // also helps mark a row as a note, see ApplySpans.
    void* data = nullptr;
  };

  QModelIndex index(int row, int column, const QModelIndex& parent = {}) const override {
    // The model is a flat table, so nothing exists below a valid parent. Out-of-range positions
    // give an invalid index, which Changed relies on.
    if (parent.isValid() || row < 0 || column < 0 || row >= static_cast<int>(rows.size()) ||
        column >= static_cast<int>(headings.size()))
      return {};
    return createIndex(row, column);
  }
  QModelIndex parent(const QModelIndex&) const override { return {}; }
  int rowCount(const QModelIndex& parent = {}) const override {
    return parent.isValid() ? 0 : static_cast<int>(rows.size());
  }
  int columnCount(const QModelIndex& parent = {}) const override {
    return parent.isValid() ? 0 : static_cast<int>(headings.size());
  }
  QVariant data(const QModelIndex& index, int role) const override {
    if (!index.isValid()) return {};
    const Row& r = rows[static_cast<size_t>(index.row())];
    if (role == Qt::DisplayRole) return index.column() < r.texts.size() ? r.texts[index.column()] : QString();
    if (role == Qt::TextAlignmentRole) {
      // The low two bits hold the alignment: 1 is right, 2 is centred, and 0 or 3 is left.
      DWORD fmt = formats[static_cast<size_t>(index.column())] & 3;
      Qt::Alignment a = fmt == 1 ? Qt::AlignRight : fmt == 2 ? Qt::AlignHCenter : Qt::AlignLeft;
      return QVariant::fromValue(a | Qt::AlignVCenter);
    }
    return {};
  }
  QVariant headerData(int section, Qt::Orientation orientation, int role) const override {
    if (orientation != Qt::Horizontal || section < 0 || section >= static_cast<int>(headings.size())) return {};
    if (role == Qt::DisplayRole) return headings[static_cast<size_t>(section)];
    // Headings stay left-aligned whatever the format of their column.
    if (role == Qt::TextAlignmentRole) return QVariant::fromValue(Qt::AlignLeft | Qt::AlignVCenter);
    return {};
  }
  Qt::ItemFlags flags(const QModelIndex& index) const override {
    if (!index.isValid()) return Qt::NoItemFlags;
    return Qt::ItemIsEnabled | Qt::ItemIsSelectable | Qt::ItemNeverHasChildren;
  }

  void Changed(int row, int column) {
    // Does nothing for a cell the model does not have, such as column 0 while no column has been
    // inserted.
    QModelIndex i = index(row, column);
    if (i.isValid()) emit dataChanged(i, i, {Qt::DisplayRole});
  }

  // headings and formats run in parallel, one entry per column, so both must be changed together.
  std::vector<QString> headings;
  std::vector<DWORD> formats;
  // A deque removes its first row without moving the others, which matters when a long list is
  // emptied from the top. Change it only between the matching begin and end calls, or the view and
  // its selection get out of step.
  std::deque<Row> rows;
  using QAbstractItemModel::beginInsertColumns;
  using QAbstractItemModel::beginInsertRows;
  using QAbstractItemModel::beginRemoveRows;
  using QAbstractItemModel::beginResetModel;
  using QAbstractItemModel::endInsertColumns;
  using QAbstractItemModel::endInsertRows;
  using QAbstractItemModel::endRemoveRows;
  using QAbstractItemModel::endResetModel;
};

class ListView : public QTreeView {
 public:
  explicit ListView(QWidget* parent) : QTreeView(parent) {
    // Must come before the connection below: setModel creates the selection model that the
    // connection listens to.
    setModel(&model_);
    setRootIsDecorated(false);
    setItemsExpandable(false);
    // Lets the view measure one row and use its height for all, which keeps long lists fast.
    setUniformRowHeights(true);
    setAllColumnsShowFocus(true);
    setIndentation(0);
    setSelectionBehavior(QAbstractItemView::SelectRows);
    setEditTriggers(QAbstractItemView::NoEditTriggers);
    setSortingEnabled(false);
    setTextElideMode(Qt::ElideRight);
    header()->setStretchLastSection(false);
    header()->setSectionsMovable(false);
    header()->setSectionsClickable(false);
    header()->setDefaultAlignment(Qt::AlignLeft | Qt::AlignVCenter);
    // Every change of the selection, by the mouse, the keyboard or the
    // program, is told to the dialog as LVN_ITEMCHANGED.
    QObject::connect(
        selectionModel(), &QItemSelectionModel::selectionChanged, this,
        [this](const QItemSelection&, const QItemSelection&) { detail::SendNotifyFromControl(this, LVN_ITEMCHANGED); });
  }
  ListModel& Model() { return model_; }
  // Kept for SetExtendedStyle and GetExtendedStyle; the view's own drawing does not read it.
  DWORD extendedStyle = 0;

  // A row without data of its own and with a text in its first column only
  // is a note such as "Searching...", not an entry: its text is drawn across
  // the whole row instead of being cut at the first column's edge. Spanning
  // a row lays the view out again, so the rows are looked at once after a
  // handler's changes (or before the next paint), not at every change.
  void RowsChanged() {
    // One queued call is enough for any number of changes: a handler that inserts 100 rows causes
    // a single pass over them.
    if (spansDirty_) return;
    spansDirty_ = true;
    QMetaObject::invokeMethod(
        this, [this] { ApplySpans(); }, Qt::QueuedConnection);
  }
  void ApplySpans() {
    // The queued call and the next paint both come here; whichever is first does the work and the
    // other finds nothing to do.
    if (!spansDirty_) return;
    spansDirty_ = false;
    for (int row = 0; row < static_cast<int>(model_.rows.size()); ++row) {
      const ListModel::Row& r = model_.rows[static_cast<size_t>(row)];
      bool note = r.data == nullptr;
      // One non-empty text after the first column makes the row an entry. A row with only
      // "Searching..." and null data is a note until SetItemText fills column 1 or SetItemData
      // gives it a pointer.
      for (qsizetype i = 1; note && i < r.texts.size(); ++i) note = r.texts[i].isEmpty();
      if (isFirstColumnSpanned(row, {}) != note) setFirstColumnSpanned(row, {}, note);
    }
  }

 protected:
  void paintEvent(QPaintEvent* e) override {
    ApplySpans();
    QTreeView::paintEvent(e);
  }
  void mousePressEvent(QMouseEvent* e) override {
    // The row under the mouse must have its current span before it is tested below, as rows may
    // have changed since the last paint.
    ApplySpans();
    const QModelIndex at = indexAt(e->position().toPoint());
    if (!at.isValid()) {
      // Empty space: the selection goes, as in the platform's list.
      selectionModel()->clearSelection();
    } else if (isFirstColumnSpanned(at.row(), {})) {
      // The tree view does not select a spanned row by mouse: a click on
      // it selects and focuses it here, as on any other row.
      selectionModel()->setCurrentIndex(model_.index(at.row(), 0),
                                        QItemSelectionModel::ClearAndSelect | QItemSelectionModel::Rows);
      e->accept();
      return;
    }
    QTreeView::mousePressEvent(e);
  }
  void mouseReleaseEvent(QMouseEvent* e) override {
    QTreeView::mouseReleaseEvent(e);
    // Sent after the base class has handled the release, so the handler sees the final selection.
    // A click on empty space is reported too.
    if (e->button() == Qt::LeftButton) detail::SendNotifyFromControl(this, NM_CLICK);
  }

 private:
  ListModel model_;
  bool spansDirty_ = false;
};

// ---- IPv4 address field ----------------------------------------------------------

// What the field tells a user who typed a part above 255, in the layer's two
// languages; the platform's own control says the same in its own words.
QString PartRangeText(int value) {
  // value is the number as typed, for example 300, and not the 255 put in its place.
  const char* format = ThreadLanguage() == LANG_POLISH
                           ? "%1 nie jest prawidłowym wpisem. Określ wartość z zakresu od 0 do 255."
                           : "%1 is not a valid entry. Please specify a value between 0 and 255.";
  return QString::fromUtf8(format).arg(value);
}

class IpAddressField;

// One part of the field. Pasting goes to the field, which takes a whole
// dotted address into all four parts.
class IpPartEdit : public QLineEdit {
 public:
  IpPartEdit(IpAddressField* field, size_t index);

 protected:
  void contextMenuEvent(QContextMenuEvent* e) override;

 private:
  // The field is also this widget's parent, so it outlives the part.
  IpAddressField* field_;
  size_t index_;
};

// Types as the platform's address control does for a person typing:
// - three digits move on to the next part and select it; a dot (or space)
//   typed right after that moves nowhere, so "192.168.77.10" typed over any
//   address gives that address;
// - a dot in a part that holds digits moves on to the next part; in an
//   empty part, or the last one, it does nothing;
// - a part above 255 becomes 255, the user is told the valid range, and the
//   part stays selected for a new value;
// - backspace at the start of a part goes on in the part before it; the
//   arrows cross parts at their ends;
// - pasting a dotted address fills all four parts, wherever the caret is;
// - the field is one stop of Tab and Shift+Tab, which leave it from any
//   part; the parts are reached by typing, dots, the arrows or the mouse.
class IpAddressField : public QFrame {
 public:
  explicit IpAddressField(QWidget* parent) : QFrame(parent) {
    setFrameShape(QFrame::StyledPanel);
    setFrameShadow(QFrame::Sunken);
    setBackgroundRole(QPalette::Base);
    setAutoFillBackground(true);
    auto* layout = new QHBoxLayout(this);
    layout->setContentsMargins(2, 0, 2, 0);
    layout->setSpacing(0);
    for (size_t i = 0; i < parts_.size(); ++i) {
      auto* e = new IpPartEdit(this, i);
      e->installEventFilter(this);
      // textEdited follows the user's edits but not setText(), so SetPart can write three digits
      // without moving the focus.
      QObject::connect(e, &QLineEdit::textEdited, this, [this, i](const QString& t) {
        if (t.size() == 3) PartFilled(i);
      });
      // Only the first part is in the Tab order. The others take focus from a click or from code,
      // so Tab goes from any part straight to the next control.
      if (i > 0) e->setFocusPolicy(Qt::ClickFocus);
      parts_[i] = e;
      layout->addWidget(e, 1);
      if (i + 1 < parts_.size()) {
        auto* dot = new QLabel(QStringLiteral("."), this);
        dot->setTextFormat(Qt::PlainText);
        dot->setBackgroundRole(QPalette::Base);
        layout->addWidget(dot, 0);
      }
    }
    // Focus given to the field as a whole goes to its first part.
    setFocusProxy(parts_[0]);
    setFocusPolicy(Qt::StrongFocus);
  }

  // -1: blank
  int Part(size_t i) const {
    QString t = parts_[i]->text();
    // Blank is kept apart from 0, which GetAddress and IsBlank depend on.
    if (t.isEmpty()) return -1;
    // A part can briefly hold a number such as 300 before it is corrected; readers get 255 at
    // most.
    return std::min(t.toInt(), 255);
  }
  void SetPart(size_t i, int value) { parts_[i]->setText(value < 0 ? QString() : QString::number(value)); }

  // Paste into part i: a whole dotted address fills the field; digits go
  // into the part as typed; anything else is refused.
  void Paste(size_t i) {
    static const QRegularExpression address(
        QStringLiteral("^\\s*([0-9]{1,3})\\.([0-9]{1,3})\\.([0-9]{1,3})\\.([0-9]{1,3})\\s*$"));
    static const QRegularExpression digits(QStringLiteral("^\\s*([0-9]{1,3})\\s*$"));
    const QString text = QGuiApplication::clipboard()->text();
    if (const QRegularExpressionMatch m = address.match(text); m.hasMatch()) {
      int above = -1;
      for (size_t p = 0; p < parts_.size(); ++p) {
        const int v = m.captured(static_cast<int>(p) + 1).toInt();
        if (v > 255 && above < 0) above = static_cast<int>(p);
        parts_[p]->setText(QString::number(std::min(v, 255)));
      }
      if (above >= 0) {
        TooLarge(static_cast<size_t>(above), m.captured(above + 1).toInt());
        return;
      }
      // After a complete address the caret goes to the end of the last part, wherever the paste
      // began.
      parts_[3]->setFocus(Qt::OtherFocusReason);
      parts_[3]->end(false);
      return;
    }
    if (const QRegularExpressionMatch m = digits.match(text); m.hasMatch()) {
      parts_[i]->insert(m.captured(1));  // textEdited follows, as for typing
      return;
    }
    QApplication::beep();
  }

 protected:
  // One filter serves all four parts. Returning true swallows the event, false lets the part
  // handle it as a normal line edit.
  bool eventFilter(QObject* obj, QEvent* ev) override {
    size_t i = 0;
    while (i < parts_.size() && obj != parts_[i]) ++i;
    if (i == parts_.size()) return false;
    if (ev->type() == QEvent::FocusIn || ev->type() == QEvent::MouseButtonPress) {
      // Only the move that filled the part before sets the mark, after the
      // focus came; a click ends it as a key does.
      advancedInto_ = -1;
      return false;
    }
    if (ev->type() != QEvent::KeyPress) return false;
    auto* ke = static_cast<QKeyEvent*>(ev);
    // Read before it is cleared, so the mark lasts for exactly one key. In "192.168", the third
    // digit moves on and sets it, the dot is then ignored, and the 1 goes into the second part.
    const bool justAdvanced = advancedInto_ == static_cast<int>(i);
    advancedInto_ = -1;
    if (ke->matches(QKeySequence::Paste)) {
      Paste(i);
      return true;
    }
    // Dots and spaces are swallowed in every case, even when they move nowhere.
    if (ke->text() == QLatin1String(".") || ke->key() == Qt::Key_Space) {
      if (!justAdvanced && i + 1 < parts_.size() && !parts_[i]->text().isEmpty()) Enter(i + 1);
      return true;
    }
    if (ke->key() == Qt::Key_Backtab || (ke->key() == Qt::Key_Tab && (ke->modifiers() & Qt::ShiftModifier))) {
      // Out of the field to the control before it, from any part: from the
      // first part, the focus chain leads there.
      if (i > 0) parts_[0]->setFocus(Qt::OtherFocusReason);
      focusNextPrevChild(false);
      return true;
    }
    // With a selection, Backspace keeps its usual meaning and deletes the selected text.
    if (ke->key() == Qt::Key_Backspace && i > 0 && parts_[i]->cursorPosition() == 0 && !parts_[i]->hasSelectedText()) {
      parts_[i - 1]->setFocus(Qt::OtherFocusReason);
      parts_[i - 1]->end(false);
      return true;
    }
    // Moves on only with the caret behind the last digit; otherwise the arrow moves inside the
    // part. Key_Left mirrors this at the start.
    if (ke->key() == Qt::Key_Right && i + 1 < parts_.size() &&
        parts_[i]->cursorPosition() == parts_[i]->text().size()) {
      parts_[i + 1]->setFocus(Qt::OtherFocusReason);
      parts_[i + 1]->home(false);
      return true;
    }
    if (ke->key() == Qt::Key_Left && i > 0 && parts_[i]->cursorPosition() == 0) {
      parts_[i - 1]->setFocus(Qt::OtherFocusReason);
      parts_[i - 1]->end(false);
      return true;
    }
    return false;
  }

 private:
  void Enter(size_t i) {
    parts_[i]->setFocus(Qt::OtherFocusReason);
    // Selecting the whole part makes the next digit typed replace the old value.
    parts_[i]->selectAll();
  }
  // The user filled part i (three digits, typed or pasted).
  void PartFilled(size_t i) {
    // Runs on the third digit. The range check comes before the move, so a value such as 300 keeps
    // the user in this part.
    const int v = parts_[i]->text().toInt();
    if (v > 255) {
      TooLarge(i, v);
      return;
    }
    if (i + 1 < parts_.size()) {
      Enter(i + 1);
      // Must follow Enter: the focus event it causes passes through eventFilter, which clears the
      // mark.
      advancedInto_ = static_cast<int>(i + 1);
    }
  }
  void TooLarge(size_t i, int value) {
    // Corrected before the message box opens, because the box runs its own event loop and other
    // code may read the address meanwhile. Enter afterwards brings back the focus and selection.
    parts_[i]->setText(QStringLiteral("255"));
    CDialog* owner = detail::OwningDialog(this);
    MessageBox(owner, FromQString(PartRangeText(value)), CString(), MB_OK | MB_ICONWARNING);
    Enter(i);
  }

  std::array<QLineEdit*, 4> parts_{};
  int advancedInto_ = -1;  // the part the last three digits moved to, until the next key, click or focus change
};

IpPartEdit::IpPartEdit(IpAddressField* field, size_t index) : QLineEdit(field), field_(field), index_(index) {
  // Zero digits are allowed as well, so a part can be emptied.
  static const QRegularExpression digits(QStringLiteral("[0-9]{0,3}"));
  setFrame(false);
  setAlignment(Qt::AlignCenter);
  setMaxLength(3);
  setValidator(new QRegularExpressionValidator(digits, this));
}

void IpPartEdit::contextMenuEvent(QContextMenuEvent* e) {
  // The caller owns the menu that createStandardContextMenu returns, so it is freed when this
  // function ends.
  std::unique_ptr<QMenu> menu(createStandardContextMenu());
  // The toolkit's Paste item, by its (translated) text, with or without
  // the shortcut after a tab.
  const QString paste = QCoreApplication::translate("QLineEdit", "&Paste");
  for (QAction* a : menu->actions()) {
    if (a->text() != paste && !a->text().startsWith(paste + QLatin1Char('\t'))) continue;
    // Removes the toolkit's paste, which would put the text into this part only, before linking
    // the item to the field's Paste.
    a->disconnect();
    QObject::connect(a, &QAction::triggered, this, [this] { field_->Paste(index_); });
  }
  menu->exec(e->globalPos());
}

// ListView and IpAddressField do not declare Q_OBJECT, so qobject_cast cannot tell them from their
// base classes and dynamic_cast is used. Both helpers return null for another kind of widget.
ListView* AsList(QWidget* w) { return dynamic_cast<ListView*>(w); }
IpAddressField* AsIp(QWidget* w) { return dynamic_cast<IpAddressField*>(w); }
QProgressBar* AsProgress(QWidget* w) { return qobject_cast<QProgressBar*>(w); }

// The label's style property must be set before this call, since it decides between centring the
// picture, keeping the label's size, and resizing the label.
void ShowPicture(QLabel* label, const QPixmap& pm) {
  label->setPixmap(pm);
  DWORD style = detail::WidgetStyle(label);
  if (style & detail::SS_CENTERIMAGE) {
    label->setAlignment(Qt::AlignCenter);
  } else if (!(style & detail::SS_REALSIZECONTROL) && !pm.isNull()) {
    // The platform sizes a picture control to its picture.
    label->resize(pm.deviceIndependentSize().toSize());
  }
}

}  // namespace

// ---- texts of controls -------------------------------------------------------------------

namespace detail {

// A single "&" is dropped and a double one becomes a real "&": "&Save && exit" gives "Save &
// exit". A lone "&" at the end disappears.
QString StripMnemonics(const QString& text) {
  QString out;
  out.reserve(text.size());
  for (int i = 0; i < text.size(); ++i) {
    if (text[i] == '&') {
      if (i + 1 < text.size() && text[i + 1] == '&') {
        out += '&';
        ++i;
      }
      continue;
    }
    out += text[i];
  }
  return out;
}

int WidgetControlId(const QWidget* widget) {
  QVariant v = widget->property(kIdProperty);
  // -1 stands for a widget that was not given an id.
  return v.isValid() ? v.toInt() : -1;
}

void SetWidgetControlId(QWidget* widget, int id) { widget->setProperty(kIdProperty, id); }

DWORD WidgetStyle(const QWidget* widget) { return widget->property(kStyleProperty).toUInt(); }

// Tries the kinds of widget in turn. A template control that shows no text keeps it as a property,
// and any other widget takes it as its window title. GetWidgetText follows the same order, so
// change both together.
void SetWidgetText(QWidget* widget, const QString& text) {
  if (auto* label = qobject_cast<QLabel*>(widget); label && IsStatic(widget)) {
    label->setProperty(kTextProperty, text);
    DWORD type = WidgetStyle(widget) & SS_TYPEMASK;
    // A picture control remembers its text but does not draw it, as setting it would replace the
    // picture.
    if (type == SS_ICON || type == SS_BITMAP) return;
    QString shown = text;
    shown.replace(QStringLiteral("\r\n"), QStringLiteral("\n"));
    if (!(WidgetStyle(widget) & SS_NOPREFIX)) shown = StripMnemonics(shown);
    label->setText(shown);
    return;
  }
  if (auto* box = qobject_cast<QGroupBox*>(widget)) {
    box->setTitle(text);
    return;
  }
  if (auto* b = qobject_cast<QAbstractButton*>(widget)) {
    ApplyButtonText(b, text);
    return;
  }
  if (auto* e = qobject_cast<QLineEdit*>(widget)) {
    e->setText(text);
    return;
  }
  if (auto* e = qobject_cast<QPlainTextEdit*>(widget)) {
    QString t = text;
    // The program's texts use "\r\n" and Qt's use "\n"; GetWidgetText converts back on the way
    // out.
    t.replace(QStringLiteral("\r\n"), QStringLiteral("\n"));
    e->setPlainText(t);
    return;
  }
  if (auto* ip = AsIp(widget)) {
    QStringList parts = text.split('.');
    for (size_t i = 0; i < 4; ++i) {
      bool ok = false;
      int v = i < static_cast<size_t>(parts.size()) ? parts[static_cast<int>(i)].trimmed().toInt(&ok) : -1;
      // Parts that are missing or not numbers are left blank, and larger numbers stop at 255:
      // "10.300.x" gives 10, 255, blank, blank.
      ip->SetPart(i, ok ? std::clamp(v, 0, 255) : -1);
    }
    return;
  }
  if (widget->property(kClassProperty).isValid()) {
    widget->setProperty(kTextProperty, text);
    return;
  }
  widget->setWindowTitle(text);
}

QString GetWidgetText(const QWidget* widget) {
  if (auto* label = qobject_cast<const QLabel*>(widget); label && IsStatic(widget))
    return label->property(kTextProperty).toString();
  if (auto* box = qobject_cast<const QGroupBox*>(widget)) return box->title();
  if (auto* b = qobject_cast<const QAbstractButton*>(widget)) {
    QVariant raw = b->property(kTextProperty);
    // Prefers the stored text because the one on the button may contain breaks added by
    // WrapButtonText.
    return raw.isValid() ? raw.toString() : b->text();
  }
  if (auto* e = qobject_cast<const QLineEdit*>(widget)) return e->text();
  if (auto* e = qobject_cast<const QPlainTextEdit*>(widget)) {
    QString t = e->toPlainText();
    t.replace(QStringLiteral("\n"), QStringLiteral("\r\n"));
    return t;
  }
  if (auto* ip = dynamic_cast<const IpAddressField*>(widget)) {
    QStringList parts;
    for (size_t i = 0; i < 4; ++i) parts << QString::number(std::max(ip->Part(i), 0));
    return parts.join('.');
  }
  if (widget->property(kClassProperty).isValid()) return widget->property(kTextProperty).toString();
  return widget->windowTitle();
}

// Creates the widget for one template entry and returns null for a class it does not know. Kind
// and look are settled first; id, class, style, geometry, text and state follow at the end for all
// classes alike.
QWidget* CreateControlWidget(const ControlTemplate& c, QWidget* parent, const QFont& font) {
  const QString cls = ToQString(c.className);
  const QString ctext = ToQString(c.text);
  QWidget* w = nullptr;
  QRect geometry = qt::MapDialogRect(qt::ToQRect(c.rect), font);
  // Cleared for classes whose template text is not shown as text.
  bool setText = true;

  if (cls == QLatin1String("STATIC")) {
    DWORD type = c.style & SS_TYPEMASK;
    if (type == SS_ETCHEDHORZ || type == SS_ETCHEDVERT || type == SS_ETCHEDFRAME ||
        (type >= SS_BLACKRECT && type <= SS_WHITEFRAME)) {
      auto* frame = new QLabel(parent);
      frame->setFrameShape(type == SS_ETCHEDHORZ ? QFrame::HLine : type == SS_ETCHEDVERT ? QFrame::VLine : QFrame::Box);
      // Relies on the etched types being numbered above the plain rectangles and frames.
      frame->setFrameShadow(type >= SS_ETCHEDHORZ ? QFrame::Sunken : QFrame::Plain);
      w = frame;
      setText = false;
    } else {
      auto* label = new QLabel(parent);
      label->setTextFormat(Qt::PlainText);
      label->setTextInteractionFlags(Qt::NoTextInteraction);
      // Set early, and again at the end: ShowPicture already reads the style while the control is
      // being built.
      label->setProperty(kStyleProperty, static_cast<uint>(c.style));
      label->setProperty(kClassProperty, cls);
      if (type == SS_ICON || type == SS_BITMAP) {
        label->setGeometry(geometry);
        bool ok = false;
        // The text of a picture control is a resource number. Any other text leaves the label
        // without a picture.
        int resource = ctext.toInt(&ok);
        if (ok) {
          if (type == SS_ICON) {
            QIcon icon = ToQIcon(LoadIcon(resource));
            if (!icon.isNull()) ShowPicture(label, icon.pixmap(QSize(32, 32)));
          } else {
            ShowPicture(label, ToQPixmap(LoadBitmap(resource)));
          }
        }
        label->setProperty(kTextProperty, ctext);
        // ShowPicture may have resized the label, so its geometry is read back; otherwise the
        // common code below would restore the template's size.
        geometry = label->geometry();
        setText = false;
      } else {
        Qt::Alignment h = type == SS_CENTER ? Qt::AlignHCenter : type == SS_RIGHT ? Qt::AlignRight : Qt::AlignLeft;
        Qt::Alignment v = (c.style & SS_CENTERIMAGE) ? Qt::AlignVCenter : Qt::AlignTop;
        label->setAlignment(h | v);
        // SS_LEFT, SS_CENTER and SS_RIGHT break lines at words; the others
        // keep one line per line of text.
        label->setWordWrap(type == SS_LEFT || type == SS_CENTER || type == SS_RIGHT);
      }
      if (c.style & SS_SUNKEN) {
        label->setFrameShape(QFrame::Panel);
        label->setFrameShadow(QFrame::Sunken);
      }
      // Without SS_NOTIFY, mouse events pass through to the widget underneath.
      if (!(c.style & SS_NOTIFY)) label->setAttribute(Qt::WA_TransparentForMouseEvents);
      w = label;
    }
  } else if (cls == QLatin1String("BUTTON")) {
    DWORD type = c.style & BS_TYPEMASK;
    QAbstractButton* b = nullptr;
    switch (type) {
      case BS_GROUPBOX: {
        auto* box = new QGroupBox(parent);
        // The platform's look: a thin frame whose top line runs through the
        // middle of the title.
        const int half = (QFontMetrics(font).ascent() + QFontMetrics(font).descent() + 1) / 2;
        box->setStyleSheet(QStringLiteral("QGroupBox { border: 1px solid palette(mid); margin-top: %1px; }"
                                          "QGroupBox::title { subcontrol-origin: margin; subcontrol-position: top left;"
                                          " left: 6px; padding: 0px 2px; background-color: palette(window); }")
                               .arg(half));
        // The box and the controls inside it share one parent, so a box lying on top would
        // otherwise catch their clicks.
        box->setAttribute(Qt::WA_TransparentForMouseEvents);
        box->setFocusPolicy(Qt::NoFocus);
        w = box;
        break;
      }
      case BS_CHECKBOX:
      case BS_AUTOCHECKBOX:
      case BS_3STATE:
      case BS_AUTO3STATE: {
        auto* cb = new QCheckBox(parent);
        cb->setTristate(type == BS_3STATE || type == BS_AUTO3STATE);
        b = cb;
        break;
      }
      case BS_RADIOBUTTON:
      case BS_AUTORADIOBUTTON: {
        auto* rb = new QRadioButton(parent);
        // All radio buttons here share one parent, and Qt's own exclusivity would join separate
        // groups into one.
        rb->setAutoExclusive(false);  // the template's groups decide
        b = rb;
        break;
      }
      default: {
        auto* pb = new QPushButton(parent);
        b = pb;
        break;
      }
    }
    if (b != nullptr) {
      w = b;
      // Without WS_TABSTOP a button leaves the Tab order but still takes focus by a click. Radio
      // buttons are excepted and keep Qt's own focus policy.
      if (!(c.style & WS_TABSTOP) && type != BS_RADIOBUTTON && type != BS_AUTORADIOBUTTON)
        b->setFocusPolicy(Qt::ClickFocus);
      QObject::connect(b, &QAbstractButton::clicked, b, [b] { SendCommandFromControl(b); });
    }
  } else if (cls == QLatin1String("EDIT")) {
    Qt::Alignment h = (c.style & ES_CENTER) ? Qt::AlignHCenter : (c.style & ES_RIGHT) ? Qt::AlignRight : Qt::AlignLeft;
    bool framed = (c.style & WS_BORDER) || (c.exStyle & (WS_EX_CLIENTEDGE | WS_EX_STATICEDGE));
    if (c.style & ES_MULTILINE) {
      auto* e = new QPlainTextEdit(parent);
      e->setReadOnly(c.style & ES_READONLY);
      // Tab leaves the field and is not typed into it, as in the dialog's other controls.
      e->setTabChangesFocus(true);
      e->setVerticalScrollBarPolicy((c.style & WS_VSCROLL) ? Qt::ScrollBarAlwaysOn : Qt::ScrollBarAlwaysOff);
      e->setHorizontalScrollBarPolicy((c.style & WS_HSCROLL) ? Qt::ScrollBarAlwaysOn : Qt::ScrollBarAlwaysOff);
      // Lines wrap only when there is no horizontal scroll bar to reach their ends.
      e->setLineWrapMode((c.style & WS_HSCROLL) ? QPlainTextEdit::NoWrap : QPlainTextEdit::WidgetWidth);
      if (!framed) e->setFrameShape(QFrame::NoFrame);
      w = e;
    } else {
      auto* e = new QLineEdit(parent);
      e->setAlignment(h | Qt::AlignVCenter);
      e->setReadOnly(c.style & ES_READONLY);
      if (c.style & ES_PASSWORD) e->setEchoMode(QLineEdit::Password);
      if (c.style & ES_NUMBER) {
        static const QRegularExpression digits(QStringLiteral("[0-9]*"));
        // LimitText later wraps this validator and does not replace it, so both rules apply.
        e->setValidator(new QRegularExpressionValidator(digits, e));
      }
      e->setFrame(framed);
      w = e;
    }
  } else if (cls == QLatin1String("SysListView32")) {
    auto* list = new ListView(parent);
    list->setSelectionMode((c.style & LVS_SINGLESEL) ? QAbstractItemView::SingleSelection
                                                     : QAbstractItemView::ExtendedSelection);
    list->setHeaderHidden(c.style & LVS_NOCOLUMNHEADER);
    QPalette pal = list->palette();
    // Qt paints an unfocused selection with the inactive colours. They are made equal to the
    // active ones to keep it visible, or to the plain row colours to make it seem to vanish while
    // the focus is elsewhere.
    if (c.style & LVS_SHOWSELALWAYS) {
      pal.setColor(QPalette::Inactive, QPalette::Highlight, pal.color(QPalette::Active, QPalette::Highlight));
      pal.setColor(QPalette::Inactive, QPalette::HighlightedText,
                   pal.color(QPalette::Active, QPalette::HighlightedText));
    } else {
      pal.setColor(QPalette::Inactive, QPalette::Highlight, pal.color(QPalette::Inactive, QPalette::Base));
      pal.setColor(QPalette::Inactive, QPalette::HighlightedText, pal.color(QPalette::Inactive, QPalette::Text));
    }
    list->setPalette(pal);
    if (!(c.style & WS_BORDER) && !(c.exStyle & (WS_EX_CLIENTEDGE | WS_EX_STATICEDGE)))
      list->setFrameShape(QFrame::NoFrame);
    w = list;
    setText = false;
  } else if (cls == QLatin1String("SysIPAddress32")) {
    w = new IpAddressField(parent);
    setText = false;
  } else if (cls == QLatin1String("msctls_progress32")) {
    auto* bar = new QProgressBar(parent);
    bar->setTextVisible(false);
    bar->setRange(0, 100);
    bar->setValue(0);
    bar->setOrientation((c.style & PBS_VERTICAL) ? Qt::Vertical : Qt::Horizontal);
    // The starting step for StepIt, stored on the widget because QProgressBar has none of its own.
    bar->setProperty("ui_step", 10);
    w = bar;
    setText = false;
  } else {
    return nullptr;
  }

  w->setProperty(kIdProperty, c.id);
  w->setProperty(kClassProperty, cls);
  w->setProperty(kStyleProperty, static_cast<uint>(c.style));
  w->setGeometry(geometry);
  // Comes after style and geometry, because the text of a multi-line button is broken to the width
  // set above.
  if (setText) SetWidgetText(w, ctext);
  if (c.style & WS_DISABLED) w->setEnabled(false);
  if (!(c.style & WS_VISIBLE)) w->setVisible(false);
  return w;
}

std::unique_ptr<CWnd> MakeControlObject(QWidget* control) {
  QString cls = ClassOf(control);
  // A group box also has the class BUTTON but is not a QAbstractButton, so it fails this test and
  // ends up as a plain CWnd.
  if (cls == QLatin1String("BUTTON") && qobject_cast<QAbstractButton*>(control)) return std::make_unique<CButton>();
  if (cls == QLatin1String("STATIC")) return std::make_unique<CStatic>();
  if (cls == QLatin1String("EDIT")) return std::make_unique<CEdit>();
  if (cls == QLatin1String("SysListView32")) return std::make_unique<CListCtrl>();
  if (cls == QLatin1String("SysIPAddress32")) return std::make_unique<CIPAddressCtrl>();
  if (cls == QLatin1String("msctls_progress32")) return std::make_unique<CProgressCtrl>();
  return std::make_unique<CWnd>();
}

}  // namespace detail

// ---- CEdit -----------------------------------------------------------------------------------

void CEdit::LimitText(int maxBytes) {
  // Only single-line fields are limited; for other widgets or a negative limit the call does
  // nothing.
  auto* e = qobject_cast<QLineEdit*>(detail::WidgetOf(this));
  if (e == nullptr || maxBytes < 0) return;
  const QValidator* inner = e->validator();
  // Takes the inner validator out of an earlier limit, so limits do not stack: 10 followed by 5
  // leaves just 5, with a digits-only rule still in force.
  if (auto* limit = dynamic_cast<const Utf8LimitValidator*>(inner)) inner = limit->Inner();
  e->setValidator(new Utf8LimitValidator(maxBytes, inner, e));
  // A text that is already longer is cut now (setting the same text again
  // would not be checked).
  const QString text = e->text();
  const qsizetype keep = Utf8PrefixLength(text, maxBytes);
  if (keep < text.size()) e->setText(text.left(keep));
}

// ---- CListCtrl -----------------------------------------------------------------------------

int CListCtrl::InsertColumn(int column, const CString& headingText, DWORD format, int widthPixels) {
  const QString heading = ToQString(headingText);
  ListView* v = AsList(detail::WidgetOf(this));
  if (v == nullptr || column < 0) return -1;
  ListModel& m = v->Model();
  int count = static_cast<int>(m.headings.size());
  // A position past the end means append, and the return value tells where the column really went.
  if (column > count) column = count;
  m.beginInsertColumns({}, column, column);
  m.headings.insert(m.headings.begin() + column, heading);
  m.formats.insert(m.formats.begin() + column, format);
  // Moves existing texts along with their columns: a row of "a", "b" becomes "a", "", "b" for a
  // new column 1. Rows that end before the new column need no change.
  for (auto& r : m.rows)
    if (r.texts.size() > column) r.texts.insert(column, QString());
  m.endInsertColumns();
  // Possible only after endInsertColumns, when the header has a section for the column.
  v->header()->resizeSection(column, widthPixels);
  return column;
}

int CListCtrl::InsertItem(int index, const CString& itemText) {
  const QString text = ToQString(itemText);
  ListView* v = AsList(detail::WidgetOf(this));
  if (v == nullptr || index < 0) return -1;
  ListModel& m = v->Model();
  int count = static_cast<int>(m.rows.size());
  // As with columns, a position past the end appends and the real index is returned. The new row
  // has no data yet, so it counts as a note until it gets data or a second text.
  if (index > count) index = count;
  m.beginInsertRows({}, index, index);
  ListModel::Row row;
  row.texts << text;
  m.rows.insert(m.rows.begin() + index, std::move(row));
  m.endInsertRows();
  v->RowsChanged();
  return index;
}

bool CListCtrl::SetItemText(int item, int subItem, const CString& itemText) {
  const QString text = ToQString(itemText);
  ListView* v = AsList(detail::WidgetOf(this));
  if (v == nullptr) return false;
  ListModel& m = v->Model();
  if (item < 0 || item >= static_cast<int>(m.rows.size()) || subItem < 0) return false;
  // Column 0 is accepted even before any column exists; other columns must have a heading.
  if (subItem > 0 && subItem >= static_cast<int>(m.headings.size())) return false;
  QStringList& texts = m.rows[static_cast<size_t>(item)].texts;
  while (texts.size() <= subItem) texts << QString();
  texts[subItem] = text;
  m.Changed(item, subItem);
  // The first column's text has no influence on whether a row is a note.
  if (subItem > 0) v->RowsChanged();
  return true;
}

CString CListCtrl::GetItemText(int item, int subItem) const {
  ListView* v = AsList(detail::WidgetOf(this));
  if (v == nullptr) return {};
  const ListModel& m = v->Model();
  if (item < 0 || item >= static_cast<int>(m.rows.size()) || subItem < 0) return {};
  const QStringList& texts = m.rows[static_cast<size_t>(item)].texts;
  return subItem < texts.size() ? FromQString(texts[subItem]) : CString();
}

bool CListCtrl::SetItemData(int item, void* data) {
  ListView* v = AsList(detail::WidgetOf(this));
  if (v == nullptr) return false;
  ListModel& m = v->Model();
  if (item < 0 || item >= static_cast<int>(m.rows.size())) return false;
  m.rows[static_cast<size_t>(item)].data = data;
  // Changing between null and a pointer can turn a note into an entry or back.
  v->RowsChanged();
  return true;
}

void* CListCtrl::GetItemData(int item) const {
  ListView* v = AsList(detail::WidgetOf(this));
  if (v == nullptr) return nullptr;
  const ListModel& m = v->Model();
  if (item < 0 || item >= static_cast<int>(m.rows.size())) return nullptr;
  return m.rows[static_cast<size_t>(item)].data;
}

int CListCtrl::GetItemCount() const {
  ListView* v = AsList(detail::WidgetOf(this));
  return v ? static_cast<int>(v->Model().rows.size()) : 0;
}

bool CListCtrl::DeleteItem(int item) {
  ListView* v = AsList(detail::WidgetOf(this));
  if (v == nullptr) return false;
  ListModel& m = v->Model();
  if (item < 0 || item >= static_cast<int>(m.rows.size())) return false;
  // The focus leaves a removed row rather than moving on to the next one:
  // moving it would make the view lay out every row again at each removal,
  // and removing all rows from the top would take quadratic time.
  QItemSelectionModel* sel = v->selectionModel();
  if (sel->currentIndex().isValid() && sel->currentIndex().row() == item)
    sel->setCurrentIndex(QModelIndex(), QItemSelectionModel::NoUpdate);
  // No span check is needed afterwards, since removing one row does not change whether another is
  // a note.
  m.beginRemoveRows({}, item, item);
  m.rows.erase(m.rows.begin() + item);
  m.endRemoveRows();
  return true;
}

bool CListCtrl::DeleteAllItems() {
  ListView* v = AsList(detail::WidgetOf(this));
  if (v == nullptr) return false;
  ListModel& m = v->Model();
  // A reset drops rows, selection and focus in one step. Qt's selection model emits no signal for
  // it, so no LVN_ITEMCHANGED follows.
  m.beginResetModel();
  m.rows.clear();
  m.endResetModel();
  return true;
}

int CListCtrl::GetNextItem(int start, int flags) const {
  ListView* v = AsList(detail::WidgetOf(this));
  if (v == nullptr) return -1;
  const int count = static_cast<int>(v->Model().rows.size());
  QItemSelectionModel* sel = v->selectionModel();
  const int current = sel->currentIndex().isValid() ? sel->currentIndex().row() : -1;
  // Looks at the selected rows only and not at the whole list. They come in no fixed order, so the
  // smallest above start is searched for: with 5 and 2 selected, start -1 gives 2, start 2 gives 5
  // and start 5 gives -1.
  if (flags == LVNI_SELECTED) {
    int best = -1;
    for (const QModelIndex& i : sel->selectedRows())
      if (i.row() > start && (best == -1 || i.row() < best)) best = i.row();
    return best;
  }
  // start itself is excluded, so a caller can pass the last result to go on. With several flags a
  // row must satisfy all of them.
  for (int i = std::max(start + 1, 0); i < count; ++i) {
    if ((flags & LVNI_SELECTED) && !sel->isRowSelected(i, {})) continue;
    if ((flags & LVNI_FOCUSED) && current != i) continue;
    return i;
  }
  return -1;
}

// mask says which states to change and state gives their new values. Item -1 stands for all rows,
// and on an empty list it succeeds without doing anything.
bool CListCtrl::SetItemState(int item, UINT state, UINT mask) {
  ListView* v = AsList(detail::WidgetOf(this));
  if (v == nullptr) return false;
  ListModel& m = v->Model();
  const int count = static_cast<int>(m.rows.size());
  if (item < -1 || item >= count) return false;
  const int first = item == -1 ? 0 : item;
  const int last = item == -1 ? count - 1 : item;
  if (count == 0) return true;
  QItemSelectionModel* sel = v->selectionModel();
  const int lastColumn = std::max(static_cast<int>(m.headings.size()) - 1, 0);
  if (mask & LVIS_SELECTED) {
    QItemSelection range(m.index(first, 0), m.index(last, lastColumn));
    if (state & LVIS_SELECTED) {
      // A single-selection list must drop its old selection first, since select() by itself does
      // not enforce the mode.
      bool single = v->selectionMode() == QAbstractItemView::SingleSelection;
      sel->select(range, (single ? QItemSelectionModel::ClearAndSelect : QItemSelectionModel::Select) |
                             QItemSelectionModel::Rows);
    } else {
      sel->select(range, QItemSelectionModel::Deselect | QItemSelectionModel::Rows);
    }
  }
  // NoUpdate moves or removes the focus without touching the selection, so the two states stay
  // independent. For all rows the focus goes to the last one, and it is removed only if it lies in
  // the range.
  if (mask & LVIS_FOCUSED) {
    if (state & LVIS_FOCUSED)
      sel->setCurrentIndex(m.index(last, 0), QItemSelectionModel::NoUpdate);
    else if (sel->currentIndex().isValid() && sel->currentIndex().row() >= first && sel->currentIndex().row() <= last)
      sel->setCurrentIndex(QModelIndex(), QItemSelectionModel::NoUpdate);
  }
  return true;
}

UINT CListCtrl::GetItemState(int item, UINT mask) const {
  ListView* v = AsList(detail::WidgetOf(this));
  if (v == nullptr) return 0;
  if (item < 0 || item >= static_cast<int>(v->Model().rows.size())) return 0;
  UINT state = 0;
  QItemSelectionModel* sel = v->selectionModel();
  if (sel->isRowSelected(item, {})) state |= LVIS_SELECTED;
  if (sel->currentIndex().isValid() && sel->currentIndex().row() == item) state |= LVIS_FOCUSED;
  return state & mask;
}

DWORD CListCtrl::SetExtendedStyle(DWORD style) {
  ListView* v = AsList(detail::WidgetOf(this));
  if (v == nullptr) return 0;
  // The old style is returned so that a caller can restore it.
  DWORD old = v->extendedStyle;
  v->extendedStyle = style;
  return old;
}

DWORD CListCtrl::GetExtendedStyle() const {
  ListView* v = AsList(detail::WidgetOf(this));
  return v ? v->extendedStyle : 0;
}

int CListCtrl::GetColumnCount() const {
  ListView* v = AsList(detail::WidgetOf(this));
  return v ? static_cast<int>(v->Model().headings.size()) : 0;
}

CString CListCtrl::GetColumnHeading(int column) const {
  ListView* v = AsList(detail::WidgetOf(this));
  if (v == nullptr || column < 0 || column >= static_cast<int>(v->Model().headings.size())) return {};
  return FromQString(v->Model().headings[static_cast<size_t>(column)]);
}

int CListCtrl::GetColumnWidth(int column) const {
  ListView* v = AsList(detail::WidgetOf(this));
  if (v == nullptr || column < 0 || column >= static_cast<int>(v->Model().headings.size())) return 0;
  return v->header()->sectionSize(column);
}

// Follows the order of a real click: the selection changes first, with its LVN_ITEMCHANGED, then
// NM_CLICK is sent. An index outside the list acts as a click on empty space.
void CListCtrl::ClickItem(int item) {
  ListView* v = AsList(detail::WidgetOf(this));
  if (v == nullptr) return;
  ListModel& m = v->Model();
  QItemSelectionModel* sel = v->selectionModel();
  if (item >= 0 && item < static_cast<int>(m.rows.size())) {
    sel->setCurrentIndex(m.index(item, 0), QItemSelectionModel::ClearAndSelect | QItemSelectionModel::Rows);
  } else {
    sel->clearSelection();
  }
  detail::SendNotifyFromControl(v, NM_CLICK);
}

// ---- CIPAddressCtrl --------------------------------------------------------------------------

void CIPAddressCtrl::SetAddress(DWORD address) {
  // The highest byte is the first part: 0xC0A80001 is shown as 192.168.0.1.
  SetAddress(static_cast<uint8_t>(address >> 24), static_cast<uint8_t>(address >> 16),
             static_cast<uint8_t>(address >> 8), static_cast<uint8_t>(address));
}

void CIPAddressCtrl::SetAddress(uint8_t f0, uint8_t f1, uint8_t f2, uint8_t f3) {
  IpAddressField* ip = AsIp(detail::WidgetOf(this));
  if (ip == nullptr) return;
  ip->SetPart(0, f0);
  ip->SetPart(1, f1);
  ip->SetPart(2, f2);
  ip->SetPart(3, f3);
}

// Returns how many parts are filled; blank ones count as 0 in the address. The parts 10, blank, 0
// and 1 give 0x0A000001 and a return value of 3.
int CIPAddressCtrl::GetAddress(DWORD& address) const {
  IpAddressField* ip = AsIp(detail::WidgetOf(this));
  address = 0;
  if (ip == nullptr) return 0;
  int filled = 0;
  for (size_t i = 0; i < 4; ++i) {
    int v = ip->Part(i);
    if (v >= 0) ++filled;
    address = (address << 8) | static_cast<DWORD>(std::max(v, 0));
  }
  return filled;
}

void CIPAddressCtrl::ClearAddress() {
  IpAddressField* ip = AsIp(detail::WidgetOf(this));
  if (ip == nullptr) return;
  for (size_t i = 0; i < 4; ++i) ip->SetPart(i, -1);
}

bool CIPAddressCtrl::IsBlank() const {
  IpAddressField* ip = AsIp(detail::WidgetOf(this));
  // Without a field the answer is blank. A part holding 0 counts as filled.
  if (ip == nullptr) return true;
  for (size_t i = 0; i < 4; ++i)
    if (ip->Part(i) >= 0) return false;
  return true;
}

// ---- CProgressCtrl ------------------------------------------------------------------------------

void CProgressCtrl::SetRange(int lower, int upper) {
  QProgressBar* bar = AsProgress(detail::WidgetOf(this));
  if (bar == nullptr) return;
  // Read before setRange, because QProgressBar resets its value when it falls outside the new
  // range.
  int pos = bar->value();
  bar->setRange(lower, upper);
  bar->setValue(std::clamp(pos, bar->minimum(), bar->maximum()));
}

void CProgressCtrl::GetRange(int& lower, int& upper) const {
  QProgressBar* bar = AsProgress(detail::WidgetOf(this));
  lower = bar ? bar->minimum() : 0;
  upper = bar ? bar->maximum() : 0;
}

int CProgressCtrl::SetPos(int pos) {
  QProgressBar* bar = AsProgress(detail::WidgetOf(this));
  if (bar == nullptr) return 0;
  int old = GetPos();
  // QProgressBar ignores a value outside its range, so it is clamped to make the bar stop at the
  // end.
  bar->setValue(std::clamp(pos, bar->minimum(), bar->maximum()));
  return old;
}

int CProgressCtrl::GetPos() const {
  QProgressBar* bar = AsProgress(detail::WidgetOf(this));
  if (bar == nullptr) return 0;
  // After a reset Qt's value lies below the minimum; callers are given the minimum then.
  return std::max(bar->value(), bar->minimum());
}

int CProgressCtrl::SetStep(int step) {
  QProgressBar* bar = AsProgress(detail::WidgetOf(this));
  if (bar == nullptr) return 0;
  int old = bar->property("ui_step").toInt();
  bar->setProperty("ui_step", step);
  return old;
}

int CProgressCtrl::StepIt() {
  QProgressBar* bar = AsProgress(detail::WidgetOf(this));
  if (bar == nullptr) return 0;
  int old = GetPos();
  int pos = old + bar->property("ui_step").toInt();
  // Past the end the bar starts over, as the platform's does.
  if (pos > bar->maximum()) pos = bar->minimum() + (pos - bar->maximum());
  bar->setValue(std::clamp(pos, bar->minimum(), bar->maximum()));
  return old;
}

int CProgressCtrl::OffsetPos(int delta) {
  QProgressBar* bar = AsProgress(detail::WidgetOf(this));
  if (bar == nullptr) return 0;
  int old = GetPos();
  // Unlike StepIt, this stops at either end and does not start over.
  bar->setValue(std::clamp(old + delta, bar->minimum(), bar->maximum()));
  return old;
}

// ---- CButton, CStatic ------------------------------------------------------------------------------

bool CButton::GetCheck() const {
  auto* b = qobject_cast<QAbstractButton*>(detail::WidgetOf(this));
  // Anything that is not a button, a group box included, counts as unchecked.
  return b && b->isChecked();
}

void CButton::SetCheck(bool checked) {
  if (auto* b = qobject_cast<QAbstractButton*>(detail::WidgetOf(this))) detail::SetButtonCheck(b, checked);
}

void CButton::Click() {
  // Behaves like the user's own click: it emits clicked, which sends the command to the dialog,
  // and does nothing on a disabled button.
  if (auto* b = qobject_cast<QAbstractButton*>(detail::WidgetOf(this))) b->click();
}

void CStatic::SetIcon(HICON icon) {
  // Unless the style says otherwise, the control takes on the size of the new picture, as it does
  // when created from a template.
  if (auto* label = qobject_cast<QLabel*>(detail::WidgetOf(this)))
    ShowPicture(label, ToQIcon(icon).pixmap(QSize(32, 32)));
}

void CStatic::SetBitmap(HBITMAP bitmap) {
  if (auto* label = qobject_cast<QLabel*>(detail::WidgetOf(this))) ShowPicture(label, ToQPixmap(bitmap));
}

}  // namespace ui
