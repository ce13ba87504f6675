// The login item: the autostart entry and its removal, the LaunchAgent text of the macOS
// form, and what `Login` and the check mark show when the entry cannot be changed.
#include <QFile>
#include <QtTest>

#include "app/menu_items.h"
#include "fakes/test_app.h"
#include "login/start_at_login.h"
#include "platform/login_item.h"

namespace {
// A file that cannot be opened reads as "<missing>", so a failed comparison names the cause and an
// empty file is not taken for an absent one.
QByteArray ReadAll(const QString& path) {
  QFile f(path);
  return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray("<missing>");
}
// Reads the setting through a QSettings of its own instead of the program's state. An absent key
// gives an invalid QVariant, whose toInt() is 0, the same as for a stored 0.
QVariant StoredLogin(TestApp& t) {
  QSettings store(t.SettingsPath(), QSettings::IniFormat);
  return store.value("Login");
}
// The gear menu as the menus build it, so the check mark can be seen.
void AddGearMenu(TestApp& t) {
  t.gui.CreatePopupMenu(menu_item::GearMenu);
  t.gui.AddMenuItem(menu_item::GearMenu, menu_item::StartAtLogin, "Start at Login");
}
}  // namespace

// Qt Test runs the private slots as tests; a slot whose name ends in _data fills the table for its
// namesake, which then runs once for each row.
class LoginItemTest : public QObject {
  Q_OBJECT
 private slots:
  void launchAgent_data() {
    QTest::addColumn<QString>("appPath");
    QTest::addColumn<QString>("written");
    QTest::newRow("plain") << "/Applications/Quorvil.app" << "/Applications/Quorvil.app";
    // The ampersand and both brackets must come out as XML entities, or the plist would not parse;
    // the space stays as it is.
    QTest::newRow("ampersand and brackets")
        << "/Applications/R&D <new>.app" << "/Applications/R&amp;D &lt;new&gt;.app";
  }
  void launchAgent() {
    QFETCH(QString, appPath);
    QFETCH(QString, written);
    const QString text = RenderLaunchAgent("com.olmek.Quorvil", appPath);
    // The whole text is compared, so the order of keys, the tabs and the closing dict tag on the
    // same line as Aqua all count.
    const QString expected =
        "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n"
        "<!DOCTYPE plist PUBLIC \"-//Apple//DTD PLIST 1.0//EN\" \"http://www.apple.com/DTDs/PropertyList-1.0.dtd\">\n"
        "<plist version=\"1.0\">\n<dict>\n"
        "\t<key>Label</key>\n\t<string>com.olmek.Quorvil</string>\n"
        "\t<key>ProgramArguments</key>\n\t<array>\n"
        "\t\t<string>/usr/bin/open</string>\n\t\t<string>" + written + "</string>\n"
        "\t</array>\n\t<key>RunAtLoad</key>\n\t<true/>\n\t<key>KeepAlive</key>\n\t<false/>\n"
        "\t<key>LimitLoadToSessionType</key>\n\t<string>Aqua</string></dict>\n</plist>";
    // The length check further down works back to the bare template: for the plain path the text
    // has 487 characters, less 25 for the path and 17 for the identifier, plus 16 for the two
    // placeholders, which makes 461.
    QCOMPARE(text, expected);
    QCOMPARE(text.count('\n'), 17);  // 18 lines, none after the last
    // The template itself is 461 characters before the placeholders are filled.
    QCOMPARE(text.size() - written.size() - QString("com.olmek.Quorvil").size() +
                 QString("{appid}{apppath}").size(),
             461);
  }

  void autostartEntry_data() {
    QTest::addColumn<QString>("appPath");
    QTest::addColumn<QString>("exec");
    QTest::newRow("plain") << "/usr/bin/quorvil" << "Exec=\"/usr/bin/quorvil\"";
    QTest::newRow("space") << "/opt/my apps/quorvil" << "Exec=\"/opt/my apps/quorvil\"";
    // Two rules apply in turn: quoting puts a backslash before the quote, backtick and dollar,
    // then the string rule of desktop entries doubles that backslash. Each of the three ends up
    // behind two backslashes.
    QTest::newRow("shell characters") << "/opt/a\"b`c$d/q" << "Exec=\"/opt/a\\\\\"b\\\\`c\\\\$d/q\"";
    // One backslash becomes two by quoting and four by the string rule.
    QTest::newRow("backslash") << "/opt/a\\b/q" << "Exec=\"/opt/a\\\\\\\\b/q\"";
    // A percent sign starts a field code in an Exec line, so a literal one is doubled.
    QTest::newRow("percent") << "/opt/100%/q" << "Exec=\"/opt/100%%/q\"";
  }
  void autostartEntry() {
    QFETCH(QString, appPath);
    QFETCH(QString, exec);
    const QString entry = RenderAutostartEntry(appPath);
    QCOMPARE(entry, "[Desktop Entry]\nType=Application\nName=Quorvil\n"
                    "Comment=Terminal command snippets\n" + exec +
                    "\nTerminal=false\nX-GNOME-Autostart-enabled=true\n");
  }

  // On, off, on again: the entry comes and goes, `Login` and the mark follow.
  void toggles() {
    TestApp t;
    QVERIFY(t.Start());
    AddGearMenu(t);
    const QString path = t.system.settings + "/autostart/com.olmek.Quorvil.desktop";
    // The folder must not exist yet, so that the first toggle has to create it as well as the
    // entry.
    QVERIFY(!QFileInfo::exists(t.system.settings + "/autostart"));

    ToggleStartAtLogin(t.app);
    QCOMPARE(ReadAll(path), RenderAutostartEntry("/usr/bin/quorvil").toUtf8());
    // The mask 0x0077 covers the group and other bits of QFile's permissions; none may be set, so
    // the folder belongs to its owner alone.
    QCOMPARE(QFile::permissions(t.system.settings + "/autostart") & 0x0077, QFile::Permissions());
    QCOMPARE(int(t.app.state.Preferences.StartAtLogin), 1);
    QCOMPARE(StoredLogin(t).toInt(), 1);
    QVERIFY(t.gui.MenuItemMarked(menu_item::GearMenu, menu_item::StartAtLogin));

    ToggleStartAtLogin(t.app);
    QVERIFY(!QFileInfo::exists(path));
    QCOMPARE(StoredLogin(t).toInt(), 0);
    QVERIFY(!t.gui.MenuItemMarked(menu_item::GearMenu, menu_item::StartAtLogin));

    // The program has moved since the first entry was written; the new entry must carry the
    // current path, not the earlier one.
    t.system.applicationPath = "/opt/new place/quorvil";
    ToggleStartAtLogin(t.app);
    QCOMPARE(ReadAll(path), RenderAutostartEntry("/opt/new place/quorvil").toUtf8());
    QVERIFY(t.alerts.shown.empty());
  }

  void offWhenEntryAlreadyGone() {
    TestApp t;
    // `Login` is on although no entry was ever written here, so switching off finds nothing to
    // remove and must still count as done.
    t.WriteSettings({{"NoWelcome", 1}, {"Login", 1}});
    QVERIFY(t.Start());
    AddGearMenu(t);
    // The mark is set by hand to match the stored setting; without it the last check would pass
    // even if the toggle never cleared the mark.
    t.gui.SetMenuItemMark(menu_item::GearMenu, menu_item::StartAtLogin, true);
    ToggleStartAtLogin(t.app);
    QCOMPARE(int(t.app.state.Preferences.StartAtLogin), 0);
    QCOMPARE(StoredLogin(t).toInt(), 0);
    QVERIFY(!t.gui.MenuItemMarked(menu_item::GearMenu, menu_item::StartAtLogin));
    QVERIFY(t.alerts.shown.empty());
  }

  // When the entry cannot be written or removed, nothing claims that it was.
  void failureKeepsOldState_data() {
    QTest::addColumn<QString>("situation");
    QTest::addColumn<int>("before");
    // `situation` picks the obstacle set up below, and `before` is the value of `Login` that must
    // still stand after the failed toggle.
    QTest::newRow("file in place of the folder") << "file" << 0;
    QTest::newRow("program path unknown") << "no path" << 0;
    QTest::newRow("folder not writable") << "read-only" << 0;
    QTest::newRow("entry cannot be removed") << "read-only" << 1;
  }
  void failureKeepsOldState() {
    QFETCH(QString, situation);
    QFETCH(int, before);
    // Root may write to a folder whatever its mode, so the toggle would succeed and the expected
    // failure would not occur.
    if (situation == "read-only" && geteuid() == 0) QSKIP("permissions do not bind root");
    TestApp t;
    t.WriteSettings({{"NoWelcome", 1}, {"Login", before}});
    QVERIFY(t.Start());
    AddGearMenu(t);
    t.gui.SetMenuItemMark(menu_item::GearMenu, menu_item::StartAtLogin, before == 1);
    const QString folder = t.system.settings + "/autostart";
    const QString path = folder + "/com.olmek.Quorvil.desktop";
    // An empty file takes the folder's name, so neither the folder nor an entry inside it can be
    // created.
    if (situation == "file") {
      QFile f(folder);
      QVERIFY(f.open(QIODevice::WriteOnly));
    }
    if (situation == "no path") t.system.applicationPath.clear();
    if (situation == "read-only") {
      QVERIFY(QDir().mkpath(folder));
      if (before == 1) QVERIFY(QFile(path).open(QIODevice::WriteOnly));
      // Creating and removing entries needs write permission on the folder, not on the entry, so
      // one mode blocks both directions.
      QFile::setPermissions(folder, QFile::ReadOwner | QFile::ExeOwner);
    }

    ToggleStartAtLogin(t.app);
    // Write permission comes back before the checks, because a failing QCOMPARE leaves the
    // function at once and the contents of a read-only folder cannot be deleted.
    if (situation == "read-only") QFile::setPermissions(folder, QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);

    QCOMPARE(int(t.app.state.Preferences.StartAtLogin), before);
    QCOMPARE(StoredLogin(t).toInt(), before);
    QCOMPARE(t.gui.MenuItemMarked(menu_item::GearMenu, menu_item::StartAtLogin), before == 1);
    // The count is compared first: a mismatch ends the test here, so the first alert is read only
    // when there is one.
    QCOMPARE(t.alerts.shown.size(), size_t(1));
    QCOMPARE(t.alerts.shown[0].title, QString("Error!"));
    QVERIFY(t.alerts.shown[0].text.startsWith("The login item could not be changed.\n"));
    QCOMPARE(QFileInfo::exists(path), before == 1);
  }
};

QTEST_MAIN(LoginItemTest)
#include "test_login_item.moc"
