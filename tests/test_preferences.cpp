// The five settings: defaults written on a first run, values read back on later runs
// (malformed ones as 0), each change written at once.
#include <QtTest>

#include "app/preferences.h"
#include "fakes/test_app.h"

// Checks how settings pass between the ini file at the test app's settings path and the
// preferences held in memory. Each test builds its own TestApp, puts the path into some state
// (untouched, a handwritten file, or a folder), calls LoadPreferences, then compares the fields in
// memory with what is on disk. The stored keys differ from the field names: PasteSnippit fills
// AlwaysPaste, and ShortKey1 fills ShortcutText.
class PreferencesTest : public QObject {
  Q_OBJECT
 private slots:
  void firstRunWritesTheDefaults();
  // Qt Test pairs this with laterRunsReadTheStore by the _data suffix and runs that test once per
  // row.
  void laterRunsReadTheStore_data();
  void laterRunsReadTheStore();
  void folderInPlaceOfTheFileIsNotAFirstRun();
  void changesAreWrittenAtOnce();
};

void PreferencesTest::firstRunWritesTheDefaults() {
  TestApp t;
  // A nonzero start shows that loading assigns the field even when no file exists yet.
  t.app.state.Preferences.AlwaysPaste = 9;  // whatever was in memory
  LoadPreferences(t.app);
  const PreferenceValues& p = t.app.state.Preferences;
  QCOMPARE(int(p.AlwaysPaste), 0);
  QCOMPARE(int(p.TerminalChoice), 0);
  QCOMPARE(int(p.StartAtLogin), 0);
  QCOMPARE(p.ShortcutText, QString());
  QCOMPARE(p.WelcomeSuppressed, 0);
  QSettings store(t.SettingsPath(), QSettings::IniFormat);
  // The lookups below cannot reveal an extra key; the count does.
  QCOMPARE(store.allKeys().size(), 5);
  for (const char* key : {"PasteSnippit", "Terminal", "Login", "NoWelcome"})
    QCOMPARE(store.value(key).toString(), QString("0"));
  QCOMPARE(store.value("ShortKey1").toString(), QString(""));
}

void PreferencesTest::laterRunsReadTheStore_data() {
  QTest::addColumn<QString>("file");
  QTest::addColumn<int>("alwaysPaste");
  QTest::addColumn<int>("terminal");
  QTest::addColumn<int>("login");
  QTest::addColumn<QString>("shortcut");
  QTest::addColumn<qint64>("noWelcome");
  QTest::newRow("stored values") << "PasteSnippit=1\nTerminal=1\nLogin=1\nShortKey1=\u2318K\nNoWelcome=1\n"
                                 << 1 << 1 << 1 << QString::fromUtf8("⌘K") << qint64(1);
  // The comma key written without quotes, as a user writes it by hand.
  QTest::newRow("comma key, unquoted") << "ShortKey1=\u2318,\n" << 0 << 0 << 0 << QString::fromUtf8("⌘,")
                                       << qint64(0);
  // QSettings splits an unquoted value at commas into a list, while quotes keep it one string;
  // both spellings must load alike.
  QTest::newRow("comma key, quoted") << "ShortKey1=\"\u2318,\"\n" << 0 << 0 << 0
                                     << QString::fromUtf8("⌘,") << qint64(0);
  QTest::newRow("terminal 2 is kept") << "Terminal=2\n" << 0 << 2 << 0 << "" << qint64(0);
  QTest::newRow("missing keys read 0 / empty") << "Other=5\n" << 0 << 0 << 0 << "" << qint64(0);
  QTest::newRow("malformed values read 0") << "PasteSnippit=yes\nLogin=\nNoWelcome=x\n"
                                           << 0 << 0 << 0 << "" << qint64(0);
  // 257 is 256 + 1 and loads as 1; 258 is 256 + 2 and loads as 2.
  QTest::newRow("8-bit fields keep the low bits") << "PasteSnippit=257\nTerminal=258\n"
                                                  << 1 << 2 << 0 << "" << qint64(0);
  // This is 2 to the power 33, whose low 32 bits are all zero, so narrowing to 32 bits anywhere
  // would give 0.
  QTest::newRow("64-bit welcome flag") << "NoWelcome=8589934592\n" << 0 << 0 << 0 << ""
                                       << qint64(8589934592LL);
}

void PreferencesTest::laterRunsReadTheStore() {
  QFETCH(QString, file);
  QFETCH(int, alwaysPaste);
  QFETCH(int, terminal);
  QFETCH(int, login);
  QFETCH(QString, shortcut);
  QFETCH(qint64, noWelcome);
  TestApp t;
  // QFile creates the file but not its parent folders.
  QDir().mkpath(QFileInfo(t.SettingsPath()).absolutePath());
  QFile f(t.SettingsPath());
  QVERIFY(f.open(QIODevice::WriteOnly));
  f.write("[General]\n" + file.toUtf8());
  // Closing flushes the text to disk before the load, and lets the same object be reopened for
  // reading.
  f.close();
  LoadPreferences(t.app);
  const PreferenceValues& p = t.app.state.Preferences;
  QCOMPARE(int(p.AlwaysPaste), alwaysPaste);
  QCOMPARE(int(p.TerminalChoice), terminal);
  QCOMPARE(int(p.StartAtLogin), login);
  QCOMPARE(p.ShortcutText, shortcut);
  QCOMPARE(p.WelcomeSuppressed, noWelcome);
  // Reading writes nothing back.
  QVERIFY(f.open(QIODevice::ReadOnly));
  // Comparing the whole text shows that missing keys are not filled in and malformed values are
  // not rewritten.
  QCOMPARE(QString::fromUtf8(f.readAll()), "[General]\n" + file);
}

void PreferencesTest::folderInPlaceOfTheFileIsNotAFirstRun() {
  TestApp t;
  // Makes a directory at the file's own path, so the path exists but holds no settings.
  QVERIFY(QDir().mkpath(t.SettingsPath()));
  LoadPreferences(t.app);
  QVERIFY(QFileInfo(t.SettingsPath()).isDir());
  QCOMPARE(t.app.state.Preferences.ShortcutText, QString());
  QCOMPARE(t.app.state.Preferences.WelcomeSuppressed, 0);
}

void PreferencesTest::changesAreWrittenAtOnce() {
  TestApp t;
  LoadPreferences(t.app);
  StoreIntegerPreference(t.app, "PasteSnippit", 1);
  StoreShortcutText(t.app, QString::fromUtf8("⌃⌥⇧⌘F5"));
  // Another reader (the next start) sees both without the program quitting.
  QSettings other(t.SettingsPath(), QSettings::IniFormat);
  QCOMPARE(other.value("PasteSnippit").toInt(), 1);
  QCOMPARE(other.value("ShortKey1").toString(), QString::fromUtf8("⌃⌥⇧⌘F5"));
  // Loading again checks the fields as read back from the store.
  LoadPreferences(t.app);
  QCOMPARE(int(t.app.state.Preferences.AlwaysPaste), 1);
  QCOMPARE(t.app.state.Preferences.ShortcutText, QString::fromUtf8("⌃⌥⇧⌘F5"));
}

QTEST_MAIN(PreferencesTest)
#include "test_preferences.moc"
