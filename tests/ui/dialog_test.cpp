// Dialogs from templates: controls, data exchange, commands, modal runs, the
// report list, the address field, the progress bar and the shell helpers.
#include <QAbstractButton>
#include <QApplication>
#include <QClipboard>
#include <QContextMenuEvent>
#include <QMenu>
#include <QElapsedTimer>
#include <QFontMetrics>
#include <QGroupBox>
#include <QHeaderView>
#include <QLabel>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QProgressBar>
#include <QPushButton>
#include <QRadioButton>
#include <QStyle>
#include <QTemporaryDir>
#include <QTimer>
#include <QImage>
#include <QProcess>
#include <QTreeView>
#include <QtTest/QTest>

#include <array>
#include <cstdio>
#include <string>
#include <vector>
#include <memory>
#include <optional>

#include <gtest/gtest.h>

#include "qt_ui.h"
#include "ui_test.h"

namespace {

using ui::CDataExchange;
using ui::CDialog;
using ui::LPARAM;
using ui::LRESULT;
using ui::WPARAM;

// These numbers must match the two DIALOGEX blocks in kScript.
constexpr int kDialog = 200;
constexpr int kPage = 201;

// Radio buttons 20 to 22 are one group, and 23 opens the next with its own WS_GROUP. The static
// between 20 and 21 says NOT WS_GROUP because LTEXT has that style by default and would end the
// group there. The tests refer to the controls by these ids, and several expected pixel positions
// are derived from these coordinates, so a change here reaches far down the file.
const char kScript[] = R"rc(
LANGUAGE 1033
200 DIALOGEX 0, 0, 200, 150
STYLE DS_SETFONT | DS_MODALFRAME | WS_POPUP | WS_CAPTION | WS_SYSMENU
CAPTION "Test dialog"
FONT 8, "MS Shell Dlg"
BEGIN
    LTEXT "Na&me && <b>more</b>", 10, 5, 5, 100, 8
    EDITTEXT 11, 5, 15, 100, 14, ES_AUTOHSCROLL
    EDITTEXT 12, 5, 30, 100, 14, ES_PASSWORD | ES_AUTOHSCROLL
    CONTROL "First", 20, "Button", BS_AUTORADIOBUTTON | WS_GROUP | WS_TABSTOP, 5, 50, 50, 10
    LTEXT "inside the group", -1, 5, 60, 50, 8, NOT WS_GROUP
    CONTROL "Second", 21, "Button", BS_AUTORADIOBUTTON, 5, 70, 50, 10
    CONTROL "Third", 22, "Button", BS_AUTORADIOBUTTON, 5, 80, 50, 10
    CONTROL "Other group", 23, "Button", BS_AUTORADIOBUTTON | WS_GROUP, 5, 90, 50, 10
    CONTROL "", 30, "SysIPAddress32", WS_TABSTOP, 110, 15, 80, 14
    CONTROL "", 31, "msctls_progress32", WS_BORDER, 110, 35, 80, 10
    CONTROL "", 32, "SysListView32", LVS_REPORT | LVS_SINGLESEL | LVS_SHOWSELALWAYS | WS_BORDER | WS_TABSTOP, 110, 50, 85, 60
    AUTOCHECKBOX "Check", 33, 5, 100, 50, 10
    EDITTEXT 34, 5, 112, 100, 30, ES_MULTILINE | ES_READONLY | WS_VSCROLL
    CONTROL "one line", 35, "Static", SS_LEFTNOWORDWRAP | WS_GROUP, 5, 144, 50, 8
    DEFPUSHBUTTON "OK", 1, 110, 130, 40, 14
    PUSHBUTTON "Cancel", 2, 155, 130, 40, 14
    PUSHBUTTON "&Action", 40, 110, 115, 40, 12
END
201 DIALOGEX 0, 0, 100, 50
STYLE DS_SETFONT | WS_CHILD
FONT 8, "MS Shell Dlg"
BEGIN
    LTEXT "Page", 50, 5, 5, 50, 8
    EDITTEXT 51, 5, 20, 50, 14
END
)rc";

// Loads the templates afresh for each test. The base for the list and address tests too, which
// extend SetUp and must call this one first, since they need the templates or the cleared state.
class DialogTest : public ::testing::Test {
 protected:
  void SetUp() override {
    // The script marks its dialogs LANGUAGE 1033, which is US English, so the thread is set to the
    // same language before any dialog is made.
    ui::SetThreadLanguage(ui::LANG_ENGLISH_US);
    ui::ResourceModule::Current().Clear();
    ui::CString error;
    ASSERT_TRUE(ui::ResourceModule::Current().LoadScriptText(kScript, ".", &error)) << error.str();
  }
  // The hooks are set through free functions and outlive a test. Some capture locals or the
  // fixture by reference, so one left behind would be called with dead objects by a later test.
  void TearDown() override {
    ui::SetModalHook(nullptr);
    ui::SetMessageBoxHook(nullptr);
    ui::SetOpenUrlHook(nullptr);
    ui::ResourceModule::Current().Clear();
  }
};

// A dialog with one field for each kind of data exchange, and counters that show how often the
// framework called its overrides. The Map functions open the registration calls to the tests,
// which can then add handlers from outside the class.
class TestDialog : public CDialog {
 public:
  explicit TestDialog(int id = kDialog, ui::CWnd* parent = nullptr) : CDialog(id, parent) {
    OnCommand(40, [this] { ++actions; });
  }
  // The window is destroyed here, while the attached controls below still exist and OnDestroy
  // still reaches this class. Left to the base destructor, the members would already be gone and
  // the base version of OnDestroy would run.
  ~TestDialog() override { DestroyWindow(); }

  // One function serves both directions; pDX decides whether the fields go to the controls or come
  // back. It is also in force for kPage, which has none of these ids, and ChildDialogInAContainer
  // still expects that page to be created.
  void DoDataExchange(CDataExchange* pDX) override {
    CDialog::DoDataExchange(pDX);
    ++exchanges;
    DDX_Text(pDX, 11, name);
    DDX_Text(pDX, 12, password);
    // A radio group is named by its first button, and the field holds the position within the
    // group: 0 for button 20, 1 for 21, 2 for 22, and -1 when none is checked.
    DDX_Radio(pDX, 20, radio);
    DDX_Radio(pDX, 23, other);
    DDX_Text(pDX, 34, info);
    DDX_Control(pDX, 30, ip);
    DDX_Control(pDX, 31, progress);
    DDX_Control(pDX, 32, list);
    DDX_Control(pDX, 33, check);
  }
  bool OnInitDialog() override {
    ++inits;
    return CDialog::OnInitDialog();
  }
  void OnDestroy() override { ++destroys; }
  void MapNotify(int id, int code, std::function<void(LRESULT*)> handler) { OnNotify(id, code, std::move(handler)); }
  void MapCommand(int id, std::function<void()> handler) { OnCommand(id, std::move(handler)); }
  void MapMessage(ui::UINT message, std::function<LRESULT(WPARAM, LPARAM)> handler) {
    OnMessage(message, std::move(handler));
  }

  // Gives null both for an id that does not exist and for a widget of another class, so a non-null
  // result also proves the widget's type.
  template <typename T>
  T* W(int id) {
    return qobject_cast<T*>(ui::qt::ControlWidget(*this, id));
  }

  ui::CString name = "initial";
  ui::CString password = "dbps";
  // Line ends are CR LF on the dialog's side, while the Qt widget holds a plain LF; the tests
  // check both forms.
  ui::CString info = "line 1\r\nline 2";
  // Position 1 is button 21, so a fresh dialog shows "Second" checked, and -1 leaves the other
  // group with nothing checked.
  int radio = 1;
  int other = -1;
  ui::CIPAddressCtrl ip;
  ui::CProgressCtrl progress;
  ui::CListCtrl list;
  ui::CButton check;
  int exchanges = 0, inits = 0, destroys = 0, actions = 0;
};

TEST_F(DialogTest, ControlsFromTheTemplate) {
  TestDialog d;
  ASSERT_TRUE(d.Create());
  QWidget* root = ui::qt::Widget(d);
  ASSERT_NE(root, nullptr);
  EXPECT_TRUE(root->isWindow());
  EXPECT_EQ(root->windowTitle(), "Test dialog");
  EXPECT_EQ(d.TemplatePixelSize(), QSize(300, 244));  // 200 x 150 units at 6 x 13
  EXPECT_EQ(root->size(), ui::ToQSize(d.TemplatePixelSize()));
  // Horizontal units are scaled by 6/4 and vertical ones by 13/8, then rounded. For 5, 15, 100, 14
  // that is 7.5, 24.375, 150 and 22.75, hence 8, 24, 150 and 23.
  EXPECT_EQ(ui::qt::ControlWidget(d, 11)->geometry(), QRect(8, 24, 150, 23));

  // Static texts: plain, "&" marks a mnemonic, "&&" is one "&".
  auto* label = d.W<QLabel>(10);
  ASSERT_NE(label, nullptr);
  EXPECT_EQ(label->textFormat(), Qt::PlainText);
  EXPECT_EQ(label->text(), "Name & <b>more</b>");
  // The text read through the dialog is the one from the template, with its ampersands, not what
  // the label displays.
  EXPECT_EQ(d.GetDlgItemText(10), "Na&me && <b>more</b>");
  EXPECT_TRUE(label->wordWrap());
  EXPECT_FALSE(d.W<QLabel>(35)->wordWrap());

  EXPECT_EQ(d.W<QLineEdit>(12)->echoMode(), QLineEdit::Password);
  EXPECT_EQ(d.W<QLineEdit>(11)->echoMode(), QLineEdit::Normal);
  auto* multi = d.W<QPlainTextEdit>(34);
  ASSERT_NE(multi, nullptr);
  EXPECT_TRUE(multi->isReadOnly());
  EXPECT_EQ(multi->verticalScrollBarPolicy(), Qt::ScrollBarAlwaysOn);
  EXPECT_EQ(multi->toPlainText(), "line 1\nline 2");
  EXPECT_NE(d.W<QRadioButton>(20), nullptr);
  EXPECT_TRUE(d.W<QPushButton>(1)->isDefault());
  EXPECT_EQ(d.W<QPushButton>(40)->text(), "&Action");
  auto* bar = d.W<QProgressBar>(31);
  ASSERT_NE(bar, nullptr);
  EXPECT_FALSE(bar->isTextVisible());
  auto* view = qobject_cast<QTreeView*>(ui::qt::ControlWidget(d, 32));
  ASSERT_NE(view, nullptr);
  EXPECT_EQ(view->selectionMode(), QAbstractItemView::SingleSelection);
  EXPECT_EQ(view->selectionBehavior(), QAbstractItemView::SelectRows);
  // The list has LVS_SHOWSELALWAYS: the selected row must keep its colour when the focus is in
  // another window, so the inactive highlight equals the active one.
  EXPECT_EQ(view->palette().color(QPalette::Inactive, QPalette::Highlight),
            view->palette().color(QPalette::Active, QPalette::Highlight));
  // An id that is not in the template gives null from both lookups.
  EXPECT_EQ(ui::qt::ControlWidget(d, 99), nullptr);
  EXPECT_EQ(d.GetDlgItem(99), nullptr);
}

TEST_F(DialogTest, DataExchangeBothWays) {
  TestDialog d;
  ASSERT_TRUE(d.Create());
  EXPECT_EQ(d.inits, 1);
  // OnInitDialog pushed the fields.
  EXPECT_EQ(d.W<QLineEdit>(11)->text(), "initial");
  // The field is masked on screen, but text() still gives the real content; only the echo mode
  // differs.
  EXPECT_EQ(d.W<QLineEdit>(12)->text(), "dbps");
  EXPECT_FALSE(d.W<QRadioButton>(20)->isChecked());
  EXPECT_TRUE(d.W<QRadioButton>(21)->isChecked());
  EXPECT_FALSE(d.W<QRadioButton>(23)->isChecked());

  // The user changes the controls; one pull moves every field.
  d.W<QLineEdit>(11)->setText(QString::fromUtf8("zmieniony ż"));
  d.W<QLineEdit>(12)->setText("secret");
  d.W<QRadioButton>(22)->click();
  EXPECT_FALSE(d.W<QRadioButton>(21)->isChecked());  // the group excludes
  d.W<QRadioButton>(23)->click();
  EXPECT_TRUE(d.W<QRadioButton>(22)->isChecked());  // another group
  // Nothing reaches the fields until this call; the changes above were made to the widgets alone.
  ASSERT_TRUE(d.UpdateData(true));
  EXPECT_EQ(d.name, QString::fromUtf8("zmieniony ż"));
  EXPECT_EQ(d.password, "secret");
  EXPECT_EQ(d.radio, 2);  // the static inside the group is not counted
  EXPECT_EQ(d.other, 0);
  // The widget holds LF, so the pull has to turn the line ends back into CR LF.
  EXPECT_EQ(d.info, "line 1\r\nline 2");

  // -1 unchecks the whole group, and reads back as -1.
  d.radio = -1;
  d.UpdateData(false);
  EXPECT_FALSE(d.W<QRadioButton>(20)->isChecked());
  EXPECT_FALSE(d.W<QRadioButton>(21)->isChecked());
  EXPECT_FALSE(d.W<QRadioButton>(22)->isChecked());
  // A value no group can yield: if the pull left the field alone, the 5 would still be there.
  d.radio = 5;
  d.UpdateData(true);
  EXPECT_EQ(d.radio, -1);
  d.radio = 0;
  d.UpdateData(false);
  EXPECT_TRUE(d.W<QRadioButton>(20)->isChecked());
}

// LimitText counts bytes of UTF-8 and never cuts a character in two.
TEST_F(DialogTest, EditLimitCountsUtf8Bytes) {
  // The limit is in bytes of UTF-8, and kept is the longest run of whole characters that fits.
  // Five letters U+0105 take 10 bytes, so a limit of 9 keeps four, or 8 bytes. "a" with two euro
  // signs takes 7, so a limit of 6 keeps "a" and one sign, or 4 bytes. "ab" with the emoji takes
  // 6, so a limit of 5 keeps just "ab".
  struct Case {
    const char* name;
    QString text;
    int limit;
    QString kept;
  };
  const QString emoji = QString::fromUtf8("\xF0\x9F\x94\x91");  // 4 bytes, two UTF-16 units
  const Case cases[] = {
      {"ascii within", QStringLiteral("mxqe"), 4, QStringLiteral("mxqe")},
      {"ascii over", QStringLiteral("mxqe1"), 4, QStringLiteral("mxqe")},
      {"two-byte letters", QString(5, QChar(0x0105)), 9, QString(4, QChar(0x0105))},
      {"three-byte sign", QStringLiteral("a") + QChar(0x20AC) + QChar(0x20AC), 6, QStringLiteral("a") + QChar(0x20AC)},
      {"pair not split", QStringLiteral("ab") + emoji, 5, QStringLiteral("ab")},
      {"pair whole", QStringLiteral("ab") + emoji, 6, QStringLiteral("ab") + emoji},
  };
  TestDialog d;
  ASSERT_TRUE(d.Create());
  auto* field = dynamic_cast<ui::CEdit*>(d.GetDlgItem(12));
  ASSERT_NE(field, nullptr);
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // The limit of the case before is still in force on this field, so it is raised first;
    // otherwise it would cut the new text before this case's own limit is tried.
    field->LimitText(1000);
    d.SetDlgItemText(12, ui::FromQString(c.text));
    field->LimitText(c.limit);  // a text already there is cut too
    EXPECT_EQ(d.GetDlgItemText(12), c.kept);
    // Sets the whole text again with the limit already in place: text set by the program is cut as
    // well.
    d.SetDlgItemText(12, ui::FromQString(c.text));
    EXPECT_EQ(d.GetDlgItemText(12), c.kept);
  }
}

TEST_F(DialogTest, DdxControlAttachesAndGetDlgItemFindsTheObject) {
  TestDialog d;
  // The list member exists from the start, but it has no window until Create runs the data
  // exchange that attaches it.
  EXPECT_FALSE(d.list.IsWindow());
  ASSERT_TRUE(d.Create());
  EXPECT_EQ(ui::qt::Widget(d.list), ui::qt::ControlWidget(d, 32));
  EXPECT_EQ(d.list.GetDlgCtrlID(), 32);
  // The lookup must return the attached member itself, not a second object for the same control.
  EXPECT_EQ(d.GetDlgItem(32), &d.list);
  // A control nobody attached gets an object of its class.
  auto* action = dynamic_cast<ui::CButton*>(d.GetDlgItem(40));
  ASSERT_NE(action, nullptr);
  // The click travels from the button to the dialog as command 40, whose handler was registered in
  // the constructor.
  ui::test::Click(*action);
  EXPECT_EQ(d.actions, 1);
  auto* label = dynamic_cast<ui::CStatic*>(d.GetDlgItem(10));
  ASSERT_NE(label, nullptr);
  // The label shows one ampersand for "&&", while GetWindowText returns the text as it was set.
  label->SetWindowText("A&&B");
  EXPECT_EQ(d.W<QLabel>(10)->text(), "A&B");
  EXPECT_EQ(label->GetWindowText(), "A&&B");
  d.SetDlgItemText(11, "via id");
  EXPECT_EQ(d.GetDlgItemText(11), "via id");

  d.check.SetCheck(true);
  EXPECT_TRUE(d.W<QAbstractButton>(33)->isChecked());
  EXPECT_TRUE(d.check.GetCheck());

  d.GetDlgItem(40)->EnableWindow(false);
  EXPECT_FALSE(d.GetDlgItem(40)->IsWindowEnabled());
  // Destroying the dialog detaches its member controls too; the C++ objects live on without a
  // window.
  d.DestroyWindow();
  EXPECT_FALSE(d.list.IsWindow());
  EXPECT_EQ(ui::qt::Widget(d.list), nullptr);
  EXPECT_EQ(d.destroys, 1);
}

// Each way out of a dialog must end in the same command as its button. No modal loop runs here:
// the dialogs are made with Create, and IsEnded and GetResult tell how they ended.
TEST_F(DialogTest, EnterEscapeAndCloseGiveTheCommands) {
  struct Case {
    const char* name;
    std::function<void(TestDialog&)> act;
    intptr_t result;
  } cases[] = {
      {"Enter", [](TestDialog& d) { QTest::keyClick(ui::qt::Widget(d), Qt::Key_Return); }, ui::IDOK},
      {"KeypadEnter", [](TestDialog& d) { QTest::keyClick(ui::qt::Widget(d), Qt::Key_Enter, Qt::KeypadModifier); },
       ui::IDOK},
      {"Escape", [](TestDialog& d) { QTest::keyClick(ui::qt::Widget(d), Qt::Key_Escape); }, ui::IDCANCEL},
      {"Close", [](TestDialog& d) { ui::qt::Widget(d)->close(); }, ui::IDCANCEL},
      {"CancelButton", [](TestDialog& d) { d.W<QPushButton>(2)->click(); }, ui::IDCANCEL},
      {"OkButton", [](TestDialog& d) { d.W<QPushButton>(1)->click(); }, ui::IDOK},
  };
  for (const Case& c : cases) {
    // A new dialog for each case, so neither the ended state nor the typed text carries over.
    TestDialog d;
    ASSERT_TRUE(d.Create());
    // The text tells the two commands apart: after IDOK the field name holds "typed", after
    // IDCANCEL it still holds "initial".
    d.W<QLineEdit>(11)->setText("typed");
    c.act(d);
    EXPECT_TRUE(ui::test::IsEnded(d)) << c.name;
    EXPECT_EQ(d.GetResult(), c.result) << c.name;
    // OnOK pulls the fields first; cancel does not.
    EXPECT_EQ(d.name, c.result == ui::IDOK ? "typed" : "initial") << c.name;
    EXPECT_FALSE(ui::qt::Widget(d)->isVisible()) << c.name;
  }
}

TEST_F(DialogTest, EnterDoesNothingWhenTheDefaultButtonIsDisabled) {
  TestDialog d;
  ASSERT_TRUE(d.Create());
  // Button 1 is the DEFPUSHBUTTON of the template. With it disabled, Enter must not reach the OK
  // command by another way.
  d.GetDlgItem(1)->EnableWindow(false);
  QTest::keyClick(ui::qt::Widget(d), Qt::Key_Return);
  EXPECT_FALSE(ui::test::IsEnded(d));
}

TEST_F(DialogTest, MappedCommandReplacesOnOk) {
  TestDialog d;
  int applied = 0;
  // The handler takes the place of the default OK handling, which would end the dialog. A program
  // that wants both has to end the dialog itself.
  d.MapCommand(ui::IDOK, [&] { ++applied; });
  ASSERT_TRUE(d.Create());
  QTest::keyClick(ui::qt::Widget(d), Qt::Key_Return);
  EXPECT_EQ(applied, 1);
  EXPECT_FALSE(ui::test::IsEnded(d));
}

TEST_F(DialogTest, ModalHookRunsTheDialogAndDestroysIt) {
  // The hook runs in place of the modal loop, when the window already exists. The cast is valid
  // because this test runs nothing but TestDialog objects.
  ui::SetModalHook([](CDialog& dlg) {
    auto& d = static_cast<TestDialog&>(dlg);
    EXPECT_TRUE(d.IsWindow());
    EXPECT_TRUE(d.GetMessagePoster()->IsAlive());
    d.W<QLineEdit>(11)->setText("from hook");
    ui::test::SendCommand(d, ui::IDOK);
  });
  TestDialog d;
  EXPECT_EQ(d.DoModal(), ui::IDOK);
  EXPECT_EQ(d.name, "from hook");
  // DoModal destroys the window before it returns, but the fields keep what OK pulled into them.
  EXPECT_FALSE(d.IsWindow());
  EXPECT_EQ(d.destroys, 1);
  // There is no template 999, so no window can be made and DoModal gives -1. The hook is still
  // set, and its IsWindow check would fail if it were called for this dialog.
  TestDialog missing(999);
  EXPECT_EQ(missing.DoModal(), -1);
}

// Runs the real modal loop without a hook. While one dialog is modal, messages posted to its
// parent, directly or through its poster, must still arrive.
TEST_F(DialogTest, ModalLoopDeliversMessagesToOtherWindows) {
  TestDialog main;
  ASSERT_TRUE(main.Create());
  int results = 0;
  main.MapMessage(0x8002, [&](WPARAM, LPARAM) {
    ++results;
    return 0;
  });
  TestDialog modal(kDialog, &main);
  // The -1 shows whether the inner timer ran at all, as a count of messages could not be negative.
  int resultsWhenEnded = -1;
  // Set before DoModal, which does not return until the dialog ends; the timer fires inside its
  // loop, when the window exists.
  QTimer::singleShot(0, [&] {
    EXPECT_TRUE(modal.IsWindow());
    EXPECT_EQ(ui::qt::Widget(modal)->parentWidget(), ui::qt::Widget(main));
    main.PostMessage(0x8002);
    main.GetMessagePoster()->Post(0x8002);
    // The pause gives the loop time to deliver the two posted messages. The count is taken before
    // EndDialog, so a message delivered only after the loop would be missed and fail the test.
    QTimer::singleShot(50, [&] {
      resultsWhenEnded = results;
      modal.EndDialog(7);
    });
  });
  EXPECT_EQ(modal.DoModal(), 7);
  EXPECT_EQ(resultsWhenEnded, 2);
  EXPECT_FALSE(modal.IsWindow());
  EXPECT_TRUE(main.IsWindow());
}

TEST_F(DialogTest, ChildDialogInAContainer) {
  // Declared before the page, so it is destroyed after it. In the other order Qt would delete the
  // page's widgets along with their parent while the page object still referred to them.
  QWidget container;
  container.resize(400, 300);
  container.show();
  TestDialog page(kPage);
  ASSERT_TRUE(ui::qt::CreateChild(page, &container));
  EXPECT_EQ(page.inits, 1);
  EXPECT_EQ(ui::qt::Widget(page)->parentWidget(), &container);
  EXPECT_FALSE(ui::qt::Widget(page)->isWindow());
  EXPECT_TRUE(ui::qt::Widget(page)->isVisible());
  EXPECT_EQ(page.GetDlgItemText(50), "Page");
  page.SetDlgItemText(51, "x");
  EXPECT_EQ(page.W<QLineEdit>(51)->text(), "x");
  EXPECT_TRUE(page.GetMessagePoster()->IsAlive());
  page.DestroyWindow();
  // What matters is that no edit field of the page is left in the container.
  EXPECT_TRUE(container.children().isEmpty() || container.findChildren<QLineEdit*>().isEmpty());
}

TEST_F(DialogTest, DialogWindowsPosterLivesWhileItExists) {
  TestDialog d;
  EXPECT_EQ(d.GetSafeHwnd(), nullptr);
  ASSERT_TRUE(d.Create());
  void* hwnd = d.GetSafeHwnd();
  // The shared pointer keeps the poster object beyond the window, so code that holds one can still
  // ask whether its target is alive.
  const std::shared_ptr<ui::MessagePoster> poster = d.GetMessagePoster();
  ASSERT_NE(poster, nullptr);
  EXPECT_TRUE(poster->IsAlive());
  const std::shared_ptr<ui::MessagePoster> listPoster = d.list.GetMessagePoster();
  ASSERT_NE(listPoster, nullptr);
  EXPECT_TRUE(listPoster->IsAlive());
  int got = 0;
  d.MapMessage(0x8002, [&](WPARAM, LPARAM) {
    ++got;
    return 0;
  });
  // Both messages are queued but not yet delivered when the window goes. The pump further down
  // must drop them, so got stays 0.
  d.PostMessage(0x8002);
  poster->Post(0x8002);
  d.DestroyWindow();
  EXPECT_FALSE(poster->IsAlive());
  EXPECT_FALSE(listPoster->IsAlive());
  ui::PumpMessages();
  EXPECT_EQ(got, 0);
  // Made again: a new handle and a new poster; the old one stays dead.
  ASSERT_TRUE(d.Create());
  // The same C++ object gets a different handle for its second window, so a handle kept from the
  // first cannot be mistaken for the new one.
  EXPECT_NE(d.GetSafeHwnd(), hwnd);
  EXPECT_TRUE(d.GetMessagePoster()->IsAlive());
  // Post reports a dead target by returning false, even though the dialog object has a window
  // again.
  EXPECT_FALSE(poster->Post(0x8002));
  EXPECT_EQ(d.inits, 2);
}

// ---- report list ------------------------------------------------------------------

class ListTest : public DialogTest {
 protected:
  // Makes the dialog and gives its list three columns. The test body then starts with no rows and
  // no recorded clicks.
  void SetUp() override {
    DialogTest::SetUp();
    ASSERT_TRUE(d.Create());
    // Records the row that is selected at the moment of the click, or -1 for none, so a test sees
    // both that a notification came and what the list held then.
    d.MapNotify(32, ui::NM_CLICK, [this](LRESULT* result) {
      clicks.push_back(d.list.GetNextItem(-1, ui::LVNI_SELECTED));
      *result = 0;
    });
    ui::CListCtrl& l = d.list;
    ASSERT_EQ(l.InsertColumn(0, "IP Address", ui::LVCFMT_LEFT, 95), 0);
    ASSERT_EQ(l.InsertColumn(1, "MAC Address", ui::LVCFMT_LEFT, 110), 1);
    // Position 5 is past the end of a list with two columns, so the column is appended and its
    // real index, 2, is returned.
    ASSERT_EQ(l.InsertColumn(5, "Host Name", ui::LVCFMT_LEFT, 100), 2);
  }
  // As a member it is constructed before SetUp has loaded the templates, so the window has to wait
  // for Create in SetUp. It is destroyed after TearDown.
  TestDialog d;
  std::vector<int> clicks;
  // Only the addresses of these elements matter: they serve as distinct item data.
  int data[4] = {};
};

TEST_F(ListTest, RowsTextsAndData) {
  ui::CListCtrl& l = d.list;
  EXPECT_EQ(l.GetColumnCount(), 3);
  EXPECT_EQ(l.GetColumnHeading(1), "MAC Address");
  EXPECT_EQ(l.GetColumnWidth(0), 95);
  EXPECT_EQ(l.GetColumnWidth(2), 100);
  // Returns the style that was set before, which is 0 for a new list.
  EXPECT_EQ(l.SetExtendedStyle(ui::LVS_EX_FULLROWSELECT), 0u);
  EXPECT_EQ(l.GetExtendedStyle(), ui::LVS_EX_FULLROWSELECT);

  EXPECT_EQ(l.InsertItem(0, "Searching..."), 0);
  EXPECT_EQ(l.GetItemData(0), nullptr);
  EXPECT_EQ(l.InsertItem(1, "10.0.0.1"), 1);
  EXPECT_EQ(l.InsertItem(99, "10.0.0.2"), 2);  // past the end: appended
  EXPECT_TRUE(l.SetItemText(1, 1, "02:4F:4B:00:00:01"));
  EXPECT_TRUE(l.SetItemText(1, 2, "host <b>1</b>"));
  // The columns are 0 to 2 and the rows 0 to 2 here, so both calls fall outside and change
  // nothing.
  EXPECT_FALSE(l.SetItemText(1, 3, "no such column"));
  EXPECT_FALSE(l.SetItemText(7, 0, "no such row"));
  EXPECT_TRUE(l.SetItemData(1, &data[1]));
  EXPECT_TRUE(l.SetItemData(2, &data[2]));
  EXPECT_EQ(l.GetItemCount(), 3);
  EXPECT_EQ(l.GetItemText(1, 2), "host <b>1</b>");
  EXPECT_EQ(l.GetItemText(2, 1), "");
  EXPECT_EQ(l.GetItemText(5, 0), "");

  // The rows below move up, and their text and data move with them: what was row 1 is now row 0.
  // Two rows are left, so deleting row 2 fails.
  EXPECT_TRUE(l.DeleteItem(0));
  EXPECT_FALSE(l.DeleteItem(2));
  EXPECT_EQ(l.GetItemCount(), 2);
  EXPECT_EQ(l.GetItemData(0), &data[1]);
  EXPECT_EQ(l.GetItemData(1), &data[2]);
  EXPECT_EQ(l.GetItemText(0, 0), "10.0.0.1");
  EXPECT_TRUE(l.DeleteAllItems());
  EXPECT_EQ(l.GetItemCount(), 0);
  // A row that does not exist gives null, the same as a row without data.
  EXPECT_EQ(l.GetItemData(0), nullptr);
}

TEST_F(ListTest, SelectionAndClicks) {
  ui::CListCtrl& l = d.list;
  for (int i = 0; i < 4; ++i) l.InsertItem(i, ui::FromQString(QString("row %1").arg(i)));
  EXPECT_EQ(l.GetNextItem(-1, ui::LVNI_SELECTED), -1);
  // The search begins after the row given, so -1 includes row 0, and starting from the last row
  // finds nothing.
  EXPECT_EQ(l.GetNextItem(-1, ui::LVNI_ALL), 0);
  EXPECT_EQ(l.GetNextItem(3, ui::LVNI_ALL), -1);

  // The second argument is the new state and the third the mask of bits to change.
  EXPECT_TRUE(l.SetItemState(0, ui::LVIS_SELECTED | ui::LVIS_FOCUSED, ui::LVIS_SELECTED | ui::LVIS_FOCUSED));
  EXPECT_EQ(l.GetItemState(0, ui::LVIS_SELECTED | ui::LVIS_FOCUSED), ui::LVIS_SELECTED | ui::LVIS_FOCUSED);
  EXPECT_EQ(l.GetNextItem(-1, ui::LVNI_SELECTED), 0);
  EXPECT_EQ(l.GetNextItem(0, ui::LVNI_SELECTED), -1);
  EXPECT_EQ(l.GetNextItem(-1, ui::LVNI_FOCUSED), 0);
  EXPECT_TRUE(clicks.empty());  // selecting by program sends no click

  // Single selection: selecting another row drops the first.
  l.SetItemState(2, ui::LVIS_SELECTED, ui::LVIS_SELECTED);
  EXPECT_EQ(l.GetItemState(0, ui::LVIS_SELECTED), 0u);
  EXPECT_EQ(l.GetNextItem(-1, ui::LVNI_SELECTED), 2);

  ui::test::ClickItem(l, 3);
  // Row -1 stands for the empty space: the click drops the selection and still sends a
  // notification, which records -1.
  ui::test::ClickItem(l, -1);
  EXPECT_EQ(clicks, (std::vector<int>{3, -1}));

  // Inserting above keeps the selection on its row.
  ui::test::ClickItem(l, 1);
  l.InsertItem(0, "new");
  // The click selected row 1; the new row above pushes it down to 2.
  EXPECT_EQ(l.GetNextItem(-1, ui::LVNI_SELECTED), 2);
  // Row -1 means every row here. With state 0 and the selected bit in the mask, the whole
  // selection is cleared.
  l.SetItemState(-1, 0, ui::LVIS_SELECTED);
  EXPECT_EQ(l.GetNextItem(-1, ui::LVNI_SELECTED), -1);
}

// Goes through real mouse and key events on the view, where the test above uses the helper.
TEST_F(ListTest, MouseClickNotifiesKeyboardDoesNot) {
  ui::CListCtrl& l = d.list;
  for (int i = 0; i < 3; ++i) l.InsertItem(i, ui::FromQString(QString("row %1").arg(i)));
  auto* view = qobject_cast<QTreeView*>(ui::qt::Widget(l));
  ASSERT_NE(view, nullptr);
  // The click needs a window that is up and laid out, since its position comes from the rectangle
  // the view gives for row 1.
  ui::qt::Widget(d)->show();
  ASSERT_TRUE(QTest::qWaitForWindowExposed(ui::qt::Widget(d)));
  QRect r = view->visualRect(view->model()->index(1, 0));
  ASSERT_TRUE(r.isValid());
  QTest::mouseClick(view->viewport(), Qt::LeftButton, {}, r.center());
  EXPECT_EQ(clicks, (std::vector<int>{1}));
  // Down moves the selection from row 1 to row 2, and the click count must stay at 1.
  QTest::keyClick(view, Qt::Key_Down);
  EXPECT_EQ(l.GetNextItem(-1, ui::LVNI_SELECTED), 2);
  EXPECT_EQ(clicks.size(), 1u);
  // Empty space below the rows: nothing selected.
  QTest::mouseClick(view->viewport(), Qt::LeftButton, {}, QPoint(5, view->viewport()->height() - 3));
  EXPECT_EQ(clicks, (std::vector<int>{1, -1}));
}

// A note row (text in column 0 only, no data) such as "No Devices Found."
// is drawn across the row, so the whole text fits; a device row keeps its
// first cell at the column's width. Measured as the view lays the text out:
// the cell less the style's text margin on both sides.
TEST_F(ListTest, NoteRowsAreDrawnWhole) {
  ui::CListCtrl& l = d.list;
  auto* view = qobject_cast<QTreeView*>(ui::qt::Widget(l));
  ASSERT_NE(view, nullptr);
  ui::qt::Widget(d)->show();
  const QStringList notes = {"Searching...", "No Devices Found.", "Szukam...",
                             QString::fromUtf8("Nie Znaleziono Urządzenia.")};
  for (const QString& note : notes) l.InsertItem(l.GetItemCount(), ui::FromQString(note));
  const int device = l.InsertItem(l.GetItemCount(), "192.168.100.200");
  l.SetItemText(device, 1, "02:4F:4B:00:00:01");
  l.SetItemData(device, &data[0]);
  // Lets pending events run, so the widths are measured after the view has taken in the new rows.
  ui::PumpMessages();
  // Qt's common style puts this metric plus one pixel on either side of an item's text, hence
  // twice the margin in the check below.
  const int margin = view->style()->pixelMetric(QStyle::PM_FocusFrameHMargin, nullptr, view) + 1;
  const QFontMetrics metrics(view->font());
  for (int row = 0; row < notes.size(); ++row) {
    SCOPED_TRACE(notes[row].toStdString());
    const QRect cell = view->visualRect(view->model()->index(row, 0));
    EXPECT_LE(metrics.horizontalAdvance(notes[row]) + 2 * margin, cell.width());
  }
  // 95 is the width SetUp gave to the first column; text in column 1 and item data make this an
  // ordinary row.
  EXPECT_EQ(view->visualRect(view->model()->index(device, 0)).width(), 95);
  // A note that becomes an entry is cut at its column again.
  l.SetItemText(0, 1, "02:4F:4B:00:00:02");
  ui::PumpMessages();
  EXPECT_EQ(view->visualRect(view->model()->index(0, 0)).width(), 95);
  // Drawing a note across the row must not widen the column itself.
  EXPECT_EQ(l.GetColumnWidth(0), 95);
}

// Fills and empties a large list while it is on screen. The times are printed and not checked, so
// a slow machine does not fail the test.
TEST_F(ListTest, TenThousandRows) {
  ui::CListCtrl& l = d.list;
  ui::qt::Widget(d)->show();
  constexpr int kRows = 10000;
  // Given its full size at once, as the rows keep pointers to the elements and a reallocation
  // would leave them dangling.
  std::vector<int> payload(kRows);
  QElapsedTimer t;
  t.start();
  for (int i = 0; i < kRows; ++i) {
    int row = l.InsertItem(l.GetItemCount(), ui::FromQString(QString("10.0.%1.%2").arg(i / 256).arg(i % 256)));
    l.SetItemText(row, 1, "02:4F:4B:00:00:00");
    l.SetItemText(row, 2, ui::FromQString(QString("host%1").arg(i)));
    l.SetItemData(row, &payload[static_cast<size_t>(i)]);
    if (i % 500 == 0) QCoreApplication::processEvents();  // results arrive in passes
  }
  l.SetItemState(0, ui::LVIS_SELECTED | ui::LVIS_FOCUSED, ui::LVIS_SELECTED | ui::LVIS_FOCUSED);
  ui::PumpMessages();
  ui::qt::Widget(d)->repaint();
  std::fprintf(stderr, "[ measure  ] 10000 rows inserted and painted in %lld ms\n",
               static_cast<long long>(t.elapsed()));
  ASSERT_EQ(l.GetItemCount(), kRows);
  // A sample of eleven rows, 0 to 9970, is enough to show texts and data still belong to their
  // rows.
  for (int i = 0; i < kRows; i += 997) {
    EXPECT_EQ(l.GetItemData(i), &payload[static_cast<size_t>(i)]);
    EXPECT_EQ(l.GetItemText(i, 2), ui::FromQString(QString("host%1").arg(i)));
  }
  EXPECT_EQ(l.GetNextItem(-1, ui::LVNI_SELECTED), 0);
  t.restart();
  // Drawing is held back while the rows go one by one. Deleting from the top makes the remaining
  // rows move up each time.
  l.SetRedraw(false);
  while (l.GetItemCount() > 0) l.DeleteItem(0);
  l.SetRedraw(true);
  std::fprintf(stderr, "[ measure  ] 10000 rows deleted one by one from the top in %lld ms\n",
               static_cast<long long>(t.elapsed()));
}

// ---- address field and progress bar ---------------------------------------------------

TEST_F(DialogTest, AddressFieldParts) {
  TestDialog d;
  ASSERT_TRUE(d.Create());
  // Starts at a value other than 0, so the check shows that GetAddress really writes the 0 for a
  // blank field.
  ui::DWORD address = 123;
  EXPECT_TRUE(d.ip.IsBlank());
  EXPECT_EQ(d.ip.GetAddress(address), 0);
  EXPECT_EQ(address, 0u);  // empty reads 0

  // The first part is the highest byte: C0 A8 01 02 is 192.168.1.2. GetAddress returns how many
  // parts are filled in, here 4.
  d.ip.SetAddress(0xC0A80102u);
  EXPECT_EQ(d.ip.GetWindowText(), "192.168.1.2");
  EXPECT_EQ(d.ip.GetAddress(address), 4);
  EXPECT_EQ(address, 0xC0A80102u);
  d.ip.SetAddress(10, 0, 0, 254);
  EXPECT_EQ(d.ip.GetAddress(address), 4);
  EXPECT_EQ(address, 0x0A0000FEu);

  // The user empties the third part: it reads 0.
  QList<QLineEdit*> parts = ui::qt::Widget(d.ip)->findChildren<QLineEdit*>();
  ASSERT_EQ(parts.size(), 4);
  // The part held 0 before, so the address stays the same and only the count drops to 3.
  parts[2]->clear();
  EXPECT_EQ(d.ip.GetAddress(address), 3);
  EXPECT_EQ(address, 0x0A0000FEu);
  // Puts the text in directly, past the checks made while typing. The second byte becomes FF, and
  // the count stays at 3 because the third part is still empty.
  parts[1]->setText("999");  // typed past 255: read as 255
  EXPECT_EQ(d.ip.GetAddress(address), 3);
  EXPECT_EQ(address, 0x0AFF00FEu);

  d.ip.ClearAddress();
  EXPECT_TRUE(d.ip.IsBlank());
  d.ip.EnableWindow(false);
  // Enabling or disabling the field has to reach its four inner edits, since those take the keys.
  for (QLineEdit* p : parts) EXPECT_FALSE(p->isEnabled());
  EXPECT_FALSE(d.ip.IsWindowEnabled());
  d.ip.EnableWindow(true);
  for (QLineEdit* p : parts) EXPECT_TRUE(p->isEnabled());
}

// Typing into the address field as a technician does, key by key to the
// widget that has the focus: each case starts from an address (or a blank
// field), clicks into a part or tabs into the field, and types.
// Steps: plain characters are typed; {End}, {BS} (backspace), {Tab},
// {BackTab}; {Click:N} clicks into part N; {Paste:TEXT} puts TEXT on the
// clipboard and presses Ctrl+V, {MenuPaste:TEXT} pastes it from the part's
// context menu.
class AddressTypingTest : public DialogTest {
 protected:
  // The hook records the text of each message and answers OK at once; a real box would wait for
  // someone to close it in the middle of the typing.
  void SetUp() override {
    DialogTest::SetUp();
    ui::SetMessageBoxHook([this](const ui::CString& text, const ui::CString&) {
      messages.push_back(text.str());
      return ui::IDOK;
    });
  }
  // The tests use the position in this list as the part's number, 0 for the leftmost, so {Click:0}
  // depends on this order.
  static QList<QLineEdit*> Parts(TestDialog& d) { return ui::qt::Widget(d.ip)->findChildren<QLineEdit*>(); }
  // Keys are sent to the application's focus widget, and there is none until the window is active.
  static bool Activate(TestDialog& d) {
    QWidget* root = ui::qt::Widget(d);
    root->activateWindow();
    return QTest::qWaitForWindowActive(root);
  }
  // The focus widget is looked up again for each key, so typing follows the field when it moves on
  // to the next part by itself.
  static void Key(Qt::Key key, Qt::KeyboardModifiers modifiers = {}) {
    QTest::keyClick(QApplication::focusWidget(), key, modifiers);
  }
  // Reads the steps from left to right. For "{Click:2}" the closing brace is at index 8, the step
  // is the 7 characters between, and i is set to the brace so that the loop goes on after it.
  // Pasted text can therefore hold spaces and dots but no closing brace.
  void Type(TestDialog& d, const std::string& steps) {
    for (size_t i = 0; i < steps.size(); ++i) {
      if (steps[i] != '{') {
        QTest::keyClick(QApplication::focusWidget(), steps[i]);
        continue;
      }
      const size_t end = steps.find('}', i);
      const std::string step = steps.substr(i + 1, end - i - 1);
      i = end;
      if (step == "End") {
        Key(Qt::Key_End);
      } else if (step == "BS") {
        Key(Qt::Key_Backspace);
      } else if (step == "Tab") {
        Key(Qt::Key_Tab);
      } else if (step == "BackTab") {
        // Qt reports Shift+Tab as the key Backtab with the Shift modifier, not as Tab.
        Key(Qt::Key_Backtab, Qt::ShiftModifier);
      } else if (step.rfind("Click:", 0) == 0) {
        QLineEdit* part = Parts(d)[std::stoi(step.substr(6))];
        QTest::mouseClick(part, Qt::LeftButton, {}, part->rect().center());
      } else if (step.rfind("Paste:", 0) == 0) {
        QGuiApplication::clipboard()->setText(QString::fromStdString(step.substr(6)));
        Key(Qt::Key_V, Qt::ControlModifier);
      } else if (step.rfind("MenuPaste:", 0) == 0) {
        QGuiApplication::clipboard()->setText(QString::fromStdString(step.substr(10)));
        MenuPaste();
      } else {
        // A misspelt step fails the test rather than being skipped without a word.
        ADD_FAILURE() << "unknown step " << step;
      }
    }
  }
  // Paste from the context menu of the part that has the focus.
  static void MenuPaste() {
    QWidget* part = QApplication::focusWidget();
    bool chosen = false;
    // Set before the event is sent, because it has to act while the menu is open: chosen is
    // checked as soon as sendEvent returns, and the timer's function refers to that local.
    QTimer::singleShot(0, [&] {
      auto* menu = qobject_cast<QMenu*>(QApplication::activePopupWidget());
      if (menu == nullptr) return;
      for (QAction* a : menu->actions()) {
        // Only the start is compared, as Qt may add the shortcut after the name. The word is
        // looked up in Qt's own translations, so it matches in another language too.
        if (!a->text().startsWith(QCoreApplication::translate("QLineEdit", "&Paste"))) continue;
        chosen = true;
        a->trigger();
      }
      menu->close();
    });
    const QPoint at = part->rect().center();
    QContextMenuEvent e(QContextMenuEvent::Mouse, at, part->mapToGlobal(at));
    QApplication::sendEvent(part, &e);
    EXPECT_TRUE(chosen) << "no Paste in the part's menu";
  }
  std::vector<std::string> messages;
};

TEST_F(AddressTypingTest, KeySequences) {
  // The tail of the message; the number that was typed comes before it, not the 255 it is replaced
  // with.
  const std::string range = " is not a valid entry. Please specify a value between 0 and 255.";
  struct Case {
    const char* name;
    const char* start;  // the address in the field, or "" for a blank one
    const char* steps;
    // The text of each part as displayed; "" is an empty part, which counts as 0 in the address.
    // So 12, 5 and two empty parts give 0x0C050000.
    std::array<const char*, 4> shown;
    ui::DWORD address;
    // The exact messages in order; an empty list means that typing must not bring up any.
    std::vector<std::string> messages;
  };
  // clang-format off
  const Case cases[] = {
      {"over 10.1.0.21: the first part emptied, a whole address typed", "10.1.0.21",
       "{Click:0}{End}{BS}{BS}192.168.77.10", {"192", "168", "77", "10"}, 0xC0A84D0A, {}},
      {"a gateway over 0.0.0.0", "0.0.0.0",
       "{Click:0}{End}{BS}192.168.77.1", {"192", "168", "77", "1"}, 0xC0A84D01, {}},
      {"into a blank field, tabbed into", "",
       "{Tab}{BackTab}192.168.77.10", {"192", "168", "77", "10"}, 0xC0A84D0A, {}},
      {"one-digit parts over a selected part", "10.1.0.21",
       "{Tab}{BackTab}1.2.3.4", {"1", "2", "3", "4"}, 0x01020304, {}},
      {"two-digit parts", "", "{Click:0}10.20.30.40", {"10", "20", "30", "40"}, 0x0A141E28, {}},
      {"three-digit parts, each with its dot", "0.0.0.0",
       "{Click:0}{End}{BS}100.200.250.255", {"100", "200", "250", "255"}, 0x64C8FAFF, {}},
      {"three-digit parts without dots", "", "{Click:0}100200250255",
       {"100", "200", "250", "255"}, 0x64C8FAFF, {}},
      {"a click into the part moved to ends the mark: its dot moves on", "10.1.0.21",
       "{Click:0}{End}{BS}{BS}192{Click:1}.5", {"192", "1", "5", "21"}, 0xC0010515, {}},
      {"a dot in an empty part stays there", "", "{Click:0}..1.2", {"1", "2", "", ""}, 0x01020000, {}},
      {"999 in a part: 255, the range told, the part selected for a new value", "",
       "{Click:0}9991.2.3.4", {"1", "2", "3", "4"}, 0x01020304, {"999" + range}},
      {"999 kept as 255 by a dot", "", "{Click:1}999.7", {"", "255", "7", ""}, 0x00FF0700, {"999" + range}},
      {"a last part of 771", "10.1.0.21", "{Click:3}{End}{BS}{BS}771", {"10", "1", "0", "255"}, 0x0A0100FF,
       {"771" + range}},
      {"backspace across parts", "10.1.0.21", "{Click:3}{End}{BS}{BS}{BS}{BS}5.6", {"10", "1", "5", "6"},
       0x0A010506, {}},
      {"a whole address pasted into a later part", "10.1.0.21",
       "{Click:2}{Paste:192.168.77.10}", {"192", "168", "77", "10"}, 0xC0A84D0A, {}},
      {"a whole address pasted from the part's menu", "10.1.0.21",
       "{Click:1}{MenuPaste:192.168.77.10}", {"192", "168", "77", "10"}, 0xC0A84D0A, {}},
      {"a pasted address with spaces around it, then typing goes on in the last part", "",
       "{Click:0}{Paste: 10.0.0.1 }{BS}9", {"10", "0", "0", "9"}, 0x0A000009, {}},
      {"a pasted address above 255", "", "{Click:0}{Paste:300.1.1.1}", {"255", "1", "1", "1"}, 0xFF010101,
       {"300" + range}},
      {"digits pasted into a part", "", "{Click:0}{Paste:12}.5", {"12", "5", "", ""}, 0x0C050000, {}},
      {"three digits pasted move on", "", "{Click:0}{Paste:192}.168", {"192", "168", "", ""}, 0xC0A80000, {}},
      {"anything else pasted is refused", "10.1.0.21", "{Click:0}{End}{Paste:ten}", {"10", "1", "0", "21"},
       0x0A010015, {}},
  };
  // clang-format on
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // A fresh dialog for each case, so the focus and the state left by earlier typing do not carry
    // over.
    TestDialog d;
    ASSERT_TRUE(d.Create());
    ASSERT_TRUE(Activate(d));
    messages.clear();
    if (*c.start != '\0')
      d.ip.SetWindowText(c.start);
    else
      d.ip.ClearAddress();
    // These cases enter the field by keyboard. The focus is put in the field first, {Tab} then
    // leaves it and {BackTab} comes back, which lands on the first part with its text selected.
    if (std::string(c.steps).rfind("{Tab}", 0) == 0) ui::qt::Widget(d.ip)->setFocus(Qt::OtherFocusReason);
    Type(d, c.steps);
    const QList<QLineEdit*> parts = Parts(d);
    ASSERT_EQ(parts.size(), 4);
    for (int i = 0; i < 4; ++i) EXPECT_EQ(parts[i]->text().toStdString(), c.shown[static_cast<size_t>(i)]) << i;
    ui::DWORD address = 0;
    d.ip.GetAddress(address);
    EXPECT_EQ(address, c.address) << std::hex << address;
    EXPECT_EQ(messages, c.messages);
  }
}

TEST_F(AddressTypingTest, TheRangeIsToldInTheProgramsLanguage) {
  struct Case {
    uint16_t language;
    const char* text;
  };
  for (const Case& c :
       {Case{ui::LANG_ENGLISH_US, "300 is not a valid entry. Please specify a value between 0 and 255."},
        Case{ui::LANG_POLISH, "300 nie jest prawidłowym wpisem. Określ wartość z zakresu od 0 do 255."}}) {
    // Set before the dialog is made, so that dialog and message both see the new language.
    ui::SetThreadLanguage(c.language);
    TestDialog d;
    ASSERT_TRUE(d.Create());
    ASSERT_TRUE(Activate(d));
    messages.clear();
    // The value passes 255 with the last 0, so one message is expected, and it names the 300 as
    // typed.
    Type(d, "{Click:2}300");
    EXPECT_EQ(messages, std::vector<std::string>{c.text});
  }
  // The language outlives the dialog. The plain tests further down have no fixture to set it and
  // would otherwise run in Polish.
  ui::SetThreadLanguage(ui::LANG_ENGLISH_US);
}

// Tab and Shift+Tab leave the field from any part, to where they lead from
// its first part: the field is one stop.
TEST_F(AddressTypingTest, TabAndShiftTabLeaveTheFieldFromAnyPart) {
  TestDialog d;
  ASSERT_TRUE(d.Create());
  ASSERT_TRUE(Activate(d));
  d.ip.SetAddress(10, 1, 0, 21);
  const QList<QLineEdit*> parts = Parts(d);
  // Clicks into a part, checks that it took the focus, presses Tab or Shift+Tab, and returns the
  // widget where the focus ended up.
  const auto from = [&](int part, bool back) {
    QTest::mouseClick(parts[part], Qt::LeftButton, {}, parts[part]->rect().center());
    EXPECT_EQ(QApplication::focusWidget(), parts[part]);
    Type(d, back ? "{BackTab}" : "{Tab}");
    return QApplication::focusWidget();
  };
  for (bool back : {false, true}) {
    SCOPED_TRACE(back ? "Shift+Tab" : "Tab");
    // Where the first part leads is the reference for the other three; it must lie outside the
    // field, or the comparison would prove nothing.
    QWidget* target = from(0, back);
    ASSERT_NE(target, nullptr);
    EXPECT_FALSE(parts.contains(target));
    for (int part = 1; part < 4; ++part) EXPECT_EQ(from(part, back), target) << part;
    // And back into the field: its first part, selected.
    Type(d, back ? "{Tab}" : "{BackTab}");
    // Entering from either side leads to the first part, also when Shift+Tab comes from behind the
    // field.
    EXPECT_EQ(QApplication::focusWidget(), parts[0]);
  }
  EXPECT_TRUE(messages.empty());
}

TEST(Addresses, ByteOrder) {
  // 192.168.1.20 as the ADDP record holds it: the bytes in order.
  const uint8_t bytes[4] = {192, 168, 1, 20};
  uint32_t network;
  memcpy(&network, bytes, 4);
  EXPECT_EQ(ui::NetworkToFieldAddress(network), 0xC0A80114u);
  EXPECT_EQ(ui::FieldToNetworkAddress(0xC0A80114u), network);
  EXPECT_EQ(ui::DottedDecimal(network), "192.168.1.20");
  EXPECT_EQ(ui::DottedDecimal(ui::FieldToNetworkAddress(0xFFFFFF00u)), "255.255.255.0");
}

TEST_F(DialogTest, ProgressBar) {
  TestDialog d;
  ASSERT_TRUE(d.Create());
  ui::CProgressCtrl& p = d.progress;
  int lo = -1, hi = -1;
  p.GetRange(lo, hi);
  EXPECT_EQ(lo, 0);
  EXPECT_EQ(hi, 100);
  EXPECT_EQ(p.GetPos(), 0);
  p.SetRange(0, 61);
  // SetPos returns the position before the call, so the result on each line belongs to the line
  // above it.
  EXPECT_EQ(p.SetPos(10), 0);
  EXPECT_EQ(p.SetPos(100), 10);
  EXPECT_EQ(p.GetPos(), 61);  // clamped
  // Returns the former step, which is 10 until it is set.
  EXPECT_EQ(p.SetStep(1), 10);
  p.SetPos(59);
  EXPECT_EQ(p.StepIt(), 59);
  EXPECT_EQ(p.GetPos(), 60);
  p.StepIt();
  EXPECT_EQ(p.GetPos(), 61);
  p.StepIt();
  EXPECT_EQ(p.GetPos(), 1);  // past the end it starts over
  // 1 - 10 would be -9, so the bar stops at the lower end, 0; the result is again the former
  // position.
  EXPECT_EQ(p.OffsetPos(-10), 1);
  EXPECT_EQ(p.GetPos(), 0);
}

// ---- shell -------------------------------------------------------------------------------

TEST(Shell, WaitCursorNests) {
  EXPECT_FALSE(ui::IsWaitCursorShown());
  {
    ui::CWaitCursor outer;
    EXPECT_TRUE(ui::IsWaitCursorShown());
    EXPECT_EQ(QApplication::overrideCursor()->shape(), Qt::WaitCursor);
    {
      ui::CWaitCursor inner;
      inner.Restore();
      EXPECT_TRUE(ui::IsWaitCursorShown());
    }
    // The inner object is gone, but the cursor stays until the outer one ends as well.
    EXPECT_TRUE(ui::IsWaitCursorShown());
  }
  EXPECT_FALSE(ui::IsWaitCursorShown());
  EXPECT_EQ(QApplication::overrideCursor(), nullptr);
}

// A message box opened during a wait shows the arrow over its button; the
// wait cursor is back once the box is closed. The box is a real one, closed
// from a timer once it is up.
TEST(Shell, MessageBoxShowsTheArrowDuringAWait) {
  for (bool waiting : {false, true}) {
    SCOPED_TRACE(waiting ? "during a wait" : "no wait");
    // An optional lets the wait cursor exist in one pass only and still last to the end of that
    // pass, past the message box.
    std::optional<ui::CWaitCursor> wait;
    if (waiting) wait.emplace();
    // Stays empty when no override cursor is set, which is what the pass without a wait expects.
    std::optional<Qt::CursorShape> seen;
    bool boxWasUp = false;
    // MessageBox does not return until the box is closed, so the timer fires in the box's own
    // event loop. It reads the cursor while the box is up, then closes it to let the test go on.
    QTimer::singleShot(0, [&] {
      QWidget* box = QApplication::activeModalWidget();
      boxWasUp = box != nullptr;
      if (QApplication::overrideCursor() != nullptr) seen = QApplication::overrideCursor()->shape();
      if (box != nullptr) box->close();
    });
    ui::MessageBox(nullptr, "Error", "Scoutra");
    EXPECT_TRUE(boxWasUp);
    if (waiting) {
      EXPECT_EQ(seen, Qt::ArrowCursor);
      ASSERT_NE(QApplication::overrideCursor(), nullptr);
      EXPECT_EQ(QApplication::overrideCursor()->shape(), Qt::WaitCursor);
    } else {
      EXPECT_FALSE(seen.has_value());  // the box shows the normal cursor
    }
  }
  // By now the optional of the last pass has been destroyed, so no override cursor may be left
  // over.
  EXPECT_EQ(QApplication::overrideCursor(), nullptr);
}

TEST(Shell, MessageBoxHookGetsTextAndCaption) {
  ui::CString text, caption;
  ui::SetMessageBoxHook([&](const ui::CString& t, const ui::CString& c) {
    text = t;
    caption = c;
    return ui::IDOK;
  });
  ui::SetProgramName("Scoutra");
  // An empty caption is replaced by the program name, and the text reaches the hook with its
  // markup characters unchanged.
  EXPECT_EQ(ui::MessageBox(nullptr, "Error 5: <i>bad</i>", ""), ui::IDOK);
  EXPECT_EQ(text, "Error 5: <i>bad</i>");
  EXPECT_EQ(caption, "Scoutra");
  ui::MessageBox(nullptr, "x", "Other");
  EXPECT_EQ(caption, "Other");
  // The hook refers to locals of this test, and a plain TEST has no TearDown to take it out.
  ui::SetMessageBoxHook(nullptr);
}

// The hook stands in for the browser, so what it receives is exactly what would be opened. A
// refused address must return false and not get that far.
TEST(Shell, OpenUrlOnlyForWebAddresses) {
  std::vector<ui::CString> opened;
  ui::SetOpenUrlHook([&](const ui::CString& url) {
    opened.push_back(url);
    return true;
  });
  EXPECT_TRUE(ui::OpenUrl(nullptr, "http://10.0.0.1"));
  // The scheme is compared without regard to case.
  EXPECT_TRUE(ui::OpenUrl(nullptr, "HTTPS://example.test/x"));
  EXPECT_FALSE(ui::OpenUrl(nullptr, "file:///etc/passwd"));
  EXPECT_FALSE(ui::OpenUrl(nullptr, "javascript:alert(1)"));
  // The scheme alone, with no host behind it, is not enough.
  EXPECT_FALSE(ui::OpenUrl(nullptr, "http://"));
  EXPECT_FALSE(ui::OpenUrl(nullptr, "/usr/bin/xterm"));
  ASSERT_EQ(opened.size(), 2u);
  EXPECT_EQ(opened[0], "http://10.0.0.1");
  ui::SetOpenUrlHook(nullptr);
}

// Runs the preview program as a process of its own, since grabbing the window also ends the
// program. It is tried with the first window and with one chosen by its template number.
TEST(Shell, AutoGrabSavesTheWindowAndEnds) {
  struct Case {
    const char* name;
    const char* dialogVariable;
  } cases[] = {{"FirstWindow", nullptr}, {"ByTemplateId", "300"}};
  for (const Case& c : cases) {
    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    QString png = dir.filePath("grab.png");
    QProcess p;
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    // Qt's offscreen platform draws without a display, so the child needs no screen.
    env.insert("QT_QPA_PLATFORM", "offscreen");
    env.insert("UI_AUTOGRAB", png);
    env.insert("UI_AUTOGRAB_DELAY", "50");
    if (c.dialogVariable) env.insert("UI_AUTOGRAB_DIALOG", c.dialogVariable);
    p.setProcessEnvironment(env);
    p.start(UI_PREVIEW_PROGRAM, {"--lang", "en", QString(UI_TEST_DATA_DIR) + "/preview", "300"});
    // Waits at most 30 seconds; a program that does not end by itself fails here.
    ASSERT_TRUE(p.waitForFinished(30000)) << c.name;
    EXPECT_EQ(p.exitCode(), 0) << c.name << p.readAllStandardError().toStdString();
    QImage image(png);
    // 120 * 6 / 4 is 180, and 60 * 13 / 8 is 97.5, rounded up to 98.
    EXPECT_EQ(image.size(), QSize(180, 98)) << c.name;  // 120 x 60 units at 6 x 13
  }
}

// A null icon would mean that the conversion to Qt lost the picture.
TEST(Shell, StandardIcons) {
  for (auto which :
       {ui::StandardIcon::Information, ui::StandardIcon::Warning, ui::StandardIcon::Error, ui::StandardIcon::Question})
    EXPECT_FALSE(ui::ToQIcon(ui::LoadStandardIcon(which)).isNull());
}

}  // namespace
