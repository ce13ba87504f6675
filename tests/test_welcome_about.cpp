// The welcome alert and its suppression across starts, the about alert with the real
// dialog answering Return, and the web pages.
#include <QApplication>
#include <QKeyEvent>
#include <QMessageBox>
#include <QProcess>
#include <QTimer>
#include <QtTest>

#include "app/welcome_about.h"
#include "fakes/test_app.h"
#include "platform/linux/desktop_services.h"
#include "ui/identifiers.h"

namespace {
// welcome() compares this with the alert's text character for character, so the \n\r pairs, the
// bullets and the arrows all count. Adjacent literals join with nothing between them, so each
// piece carries its own spaces and line breaks.
const QString kWelcomeText = QString::fromUtf8(
    "By default, all Snippets are copied to the Clipboard\n\rTo have your Snippets automatically "
    "appear in the Terminal, you must do the following:\n\r• Check the 'Always paste Snippet "
    "into Terminal' menu item\n• Click a Snippet's 'copy' button (Return copies the first one, "
    "Ctrl+1 to Ctrl+5 the one of that number): it appears in the Terminal. On some Wayland "
    "desktops the desktop asks once for permission to type\n\rYou can use the ↓ ↑ keys or "
    "Page Down and Page Up to page forward and back\nYou can use the ← → keys or Home and End "
    "to go to the start and end\n");

// A first start, as RunStartup does it, without the suppression TestApp::Start adds.
bool FirstStart(TestApp& t) { return RunStartup(t.app); }
}  // namespace

// Each test builds its own TestApp, whose alerts and workspace record what was asked of them in
// place of a desktop. An answer is queued with AnswerNext before the call that raises the alert;
// the records are read afterwards. Only the Return and Escape test puts up a real dialog.
class WelcomeAboutTest : public QObject {
  Q_OBJECT
 private slots:
  void welcome_data() {
    QTest::addColumn<bool>("ticked");
    QTest::newRow("box ticked") << true;
    QTest::newRow("box not ticked") << false;
  }
  void welcome() {
    QFETCH(bool, ticked);
    // Declared outside the inner block so that the settings outlive the first TestApp and the
    // second start finds them.
    QTemporaryDir home;
    {
      TestApp t;
      // The paths are set before FirstStart, since start-up reads and writes the settings under
      // them.
      t.system.home = home.path();
      t.system.settings = home.path() + "/.config";
      t.system.applicationSupport = home.path() + "/.local/share";
      t.alerts.AnswerNext(0, ticked);
      QVERIFY(FirstStart(t));
      QCOMPARE(t.alerts.shown.size(), size_t(1));
      const AlertRequest& shown = t.alerts.shown[0];
      QCOMPARE(shown.title, QString("Welcome to Quorvil v1.01!"));
      QCOMPARE(shown.text, kWelcomeText);
      QCOMPARE(shown.suppressionText, QString("Don't show this annoying message ever again"));
      QVERIFY(shown.buttons.isEmpty());  // the system's single OK button
      QSettings store(t.SettingsPath(), QSettings::IniFormat);
      QCOMPARE(store.value("NoWelcome").toInt(), ticked ? 1 : 0);  // first run wrote 0
    }
    TestApp next;  // the next start on the same account
    next.system.home = home.path();
    next.system.settings = home.path() + "/.config";
    next.system.applicationSupport = home.path() + "/.local/share";
    QVERIFY(FirstStart(next));
    // A ticked box left NoWelcome at 1, so this start shows 0 alerts; an unticked one left 0, and
    // the welcome comes once more.
    QCOMPARE(next.alerts.shown.size(), size_t(ticked ? 0 : 1));
  }

  void aboutText() {
    TestApp t;
    QVERIFY(t.Start());
    ShowAboutAlert(t.app);
    // Start suppresses the welcome, so the about alert is the only one recorded.
    QCOMPARE(t.alerts.shown.size(), size_t(1));
    const AlertRequest& shown = t.alerts.shown[0];
    // The machine's architecture as Linux names it.
    QProcess uname;
    uname.start("uname", {"-m"});
    QVERIFY(uname.waitForFinished());
    // uname ends its output with a newline, which would otherwise land inside the title's
    // brackets.
    const QString machine = QString::fromLocal8Bit(uname.readAllStandardOutput()).trimmed();
    QVERIFY(!machine.isEmpty());
    QCOMPARE(shown.title, QString("Quorvil v1.01\n(%1)").arg(machine));
    QCOMPARE(shown.text, "\nA Terminal Command Snippet tool\nmade with great angst\n\n" +
                             QString(QUORVIL_CREDIT_LINE) + "\n" + QString(QUORVIL_CONTACT_LINE) +
                             "\n\r\"Illegitimi non carborundum\"\n");
    QCOMPARE(shown.buttons, (QStringList{"Ok", "See My Other Apps"}));
    QCOMPARE(shown.defaultButton, 0);
  }

  void aboutButtons_data() {
    QTest::addColumn<int>("button");
    QTest::addColumn<QStringList>("opened");
    QTest::newRow("Ok") << 0 << QStringList{};
    QTest::newRow("See My Other Apps") << 1 << QStringList{QUORVIL_OTHER_APPS_PAGE};
  }
  void aboutButtons() {
    QFETCH(int, button);
    QFETCH(QStringList, opened);
    TestApp t;
    QVERIFY(t.Start());
    // Button 1 is "See My Other Apps", the second in the alert's list; it alone should open a
    // page.
    t.alerts.AnswerNext(button);
    ShowAboutAlert(t.app);
    QCOMPARE(QStringList(t.workspace.addresses.begin(), t.workspace.addresses.end()), opened);
  }

  // Return and Escape in the real dialog both mean "Ok": no page is opened.
  void aboutReturnAndEscapeAreOk_data() {
    QTest::addColumn<int>("key");
    QTest::newRow("Return") << int(Qt::Key_Return);
    QTest::newRow("Escape") << int(Qt::Key_Escape);
  }
  void aboutReturnAndEscapeAreOk() {
    QFETCH(int, key);
    TestApp t;
    QVERIFY(t.Start());
    auto alerts = MakeDesktopAlerts();
    // Only the alerts are real here; the workspace is still the recording one, so an opened page
    // would show up in its addresses.
    Services services{*alerts, t.system, t.hotKeys, t.keyPoster, t.workspace, t.sound, *t.loginItem};
    App app{{}, t.gui, services};
    app.state = t.app.state;
    bool pressed = false;
    // The alert blocks until it is answered, so the key press is queued first and runs inside the
    // dialog's own event loop.
    QTimer::singleShot(0, [&] {
      QWidget* box = QApplication::activeModalWidget();
      if (!box) return;
      QKeyEvent press(QEvent::KeyPress, key, Qt::NoModifier);
      QApplication::sendEvent(box, &press);
      pressed = true;
    });
    ShowAboutAlert(app);
    // Without this check, a key that never reached a dialog would pass as well, because no address
    // would be recorded then either.
    QVERIFY(pressed);
    QVERIFY(t.workspace.addresses.empty());
  }

  void aboutFocusesSearchField() {
    TestApp t;
    QVERIFY(t.Start());
    ShowMainWindow(t.app, WindowOrigin::FromStatusItem);
    // A widget reports hasFocus only in the active window, so the test waits for activation first.
    QVERIFY(QTest::qWaitForWindowActive(WindowWidget(t.gui, 1)));
    // Moves the focus off the search field, so that finding it there at the end is the alert's
    // doing.
    t.gui.Focus(control::GearButton);
    ShowAboutAlert(t.app);
    QTRY_VERIFY(ControlWidget(t.gui, control::SearchField)->hasFocus());
  }

  void webPages() {
    TestApp t;
    QVERIFY(t.Start());
    // Post only queues the events; Pump handles them in order, hence feedback before donation in
    // the expected list.
    t.gui.Post({MenuEvent, 10, 0});
    t.gui.Post({MenuEvent, 11, 0});
    t.Pump();
    QCOMPARE(t.workspace.addresses,
             (std::vector<QString>{QUORVIL_FEEDBACK_PAGE, QUORVIL_DONATION_PAGE}));
  }
};

QTEST_MAIN(WelcomeAboutTest)
#include "test_welcome_about.moc"
