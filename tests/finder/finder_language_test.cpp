// Scoutra's language comes from the user's locale: Polish (any region)
// gives the Polish texts, anything else the English ones. CTest runs this
// program once per locale setting, with the expected language in
// EXPECT_LANGUAGE.
#include <QtTest>

#include "DeviceListApp.h"
#include "DeviceListDlg.h"
#include "addp_settings.h"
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
      texts << main.GetDlgItemText(IDC_OPEN_WEB) << main.m_deviceList.GetItemText(0, 0)
            << main.m_deviceList.GetColumnHeading(2);
      d.EndDialog(ui::IDCANCEL);
    });
    CDeviceListApp app;
    QCOMPARE(app.InitInstance(), false);
    QCOMPARE(int(app.m_language), expected);
    QCOMPARE(int(ui::ThreadLanguage()), expected);
    if (expected == ui::LANG_POLISH)
      QCOMPARE(texts, (QStringList{"&Otwórz Interfejs WWW", "Szukam...", "Nazwa HOST'a"}));
    else
      QCOMPARE(texts, (QStringList{"&Open Web Interface", "Searching...", "Host Name"}));
    QVERIFY(app.m_mainWnd == nullptr);
  }

  // A settings file that cannot be used is said at start, in the user's
  // language, naming the file and line but not the value; the program runs.
  void unusableSettingsFileSaidAtStart() {
    const int expected = qEnvironmentVariableIntValue("EXPECT_LANGUAGE");
    // CTest runs this program for several locales at once: each run needs a
    // file of its own, or one run removes the file another is reading.
    QTemporaryDir dir;
    QVERIFY(dir.isValid());
    const QString path = dir.filePath("finder-language-settings.conf");
    {
      QFile f(path);
      QVERIFY(f.open(QIODevice::WriteOnly | QIODevice::Truncate));
      f.write("# broken\ndefault-password s3cret\n");
    }
    qputenv("ADDP_SETTINGS", path.toUtf8());
    finder_test::Hooks hooks;
    int shown = 0;
    ui::SetModalHook([&](ui::CDialog& d) {
      ++shown;
      d.EndDialog(ui::IDCANCEL);
    });
    CDeviceListApp app;
    QCOMPARE(app.InitInstance(), false);
    qunsetenv("ADDP_SETTINGS");
    QFile::remove(path);
    addpsettings::ReadProcessSettings();
    QCOMPARE(shown, 1);
    QCOMPARE(hooks.messageBoxes.size(), 1);
    const QString text = hooks.messageBoxes[0];
    QVERIFY2(text.startsWith(expected == ui::LANG_POLISH ? "Nie można użyć pliku ustawień:\n"
                                                         : "The settings file cannot be used:\n"),
             qPrintable(text));
    QVERIFY2(text.contains(path + ": line 2: not a \"key = value\" line"), qPrintable(text));
    QVERIFY2(!text.contains("s3cret"), qPrintable(text));
  }
};

FINDER_TEST_MAIN(FinderLanguageTest, true)
#include "finder_language_test.moc"
#include "ui_test.h"
