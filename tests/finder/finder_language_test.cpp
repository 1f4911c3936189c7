// Scoutra's language comes from the user's locale: Polish (any region)
// gives the Polish texts, anything else the English ones. CTest runs this
// program once per locale setting, with the expected language in
// EXPECT_LANGUAGE.
#include <QtTest>

#include "DeviceListApp.h"
#include "DeviceListDlg.h"
#include "finder_bench.h"
#include "resource.h"

using namespace finder;

class FinderLanguageTest : public QObject {
  Q_OBJECT

 private slots:
  void languageFromLocale() {
    const int expected = qEnvironmentVariableIntValue("EXPECT_LANGUAGE");
    QVERIFY2(expected == ui::LANG_ENGLISH_US || expected == ui::LANG_POLISH, "EXPECT_LANGUAGE not set");
    finder_test::Hooks hooks;
    QStringList texts;
    ui::SetModalHook([&](ui::CDialog& d) {
      auto& main = dynamic_cast<CDeviceListDlg&>(d);
      texts << main.GetDlgItemText(IDC_OPEN_WEB) << main.deviceList.GetItemText(0, 0)
            << main.deviceList.GetColumnHeading(2);
      d.EndDialog(ui::IDCANCEL);
    });
    CDeviceListApp app;
    QCOMPARE(app.InitInstance(), false);
    QCOMPARE(int(app.language), expected);
    QCOMPARE(int(ui::ThreadLanguage()), expected);
    if (expected == ui::LANG_POLISH)
      QCOMPARE(texts, (QStringList{"&Otwórz Interfejs WWW", "Szukam...", "Nazwa HOST'a"}));
    else
      QCOMPARE(texts, (QStringList{"&Open Web Interface", "Searching...", "Host Name"}));
    QVERIFY(app.mainWnd == nullptr);
  }
};

FINDER_TEST_MAIN(FinderLanguageTest, true)
#include "finder_language_test.moc"
#include "ui_test.h"
