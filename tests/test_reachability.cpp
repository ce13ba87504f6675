// Without a tray icon and without a global shortcut the user is told, once, how to reach
// the program. Without a tray the first start shows the window; a later plain start shows it.
#include <QElapsedTimer>
#include <QtTest>

#include "app/program_events.h"
#include "app/menus.h"
#include "app/reachability.h"
#include "fakes/test_app.h"
#include "ui/identifiers.h"

namespace {

// Runs the application's loop for `milliseconds`, as the program would while the user waits.
void RunFor(TestApp& t, int milliseconds) {
  QElapsedTimer since;
  since.start();
  while (since.elapsed() < milliseconds) {
    t.Pump();
    QTest::qWait(20);
  }
  t.Pump();
}

// Longer than start-up waits for a tray before it shows the window instead.
constexpr int kPastTheTrayWaitMs = 3000;

}  // namespace

class ReachabilityTest : public QObject {
  Q_OBJECT
 private slots:
  void toldOnceWhenNothingReachesTheProgram_data() {
    QTest::addColumn<QString>("shortcut");
    QTest::addColumn<int>("messages");
    QTest::addColumn<QString>("desktop");  // XDG_CURRENT_DESKTOP
    QTest::addColumn<bool>("globalShortcuts");  // the desktop lets programs bind a key
    QTest::newRow("no shortcut set") << "" << 1 << "" << true;
    QTest::newRow("shortcut refused") << "\u2318K!" << 1 << "" << true;
    QTest::newRow("shortcut registered") << "\u2318K" << 0 << "" << true;
    QTest::newRow("Sway: the configuration line, no gear menu") << "" << 1 << "sway" << false;
    QTest::newRow("i3: the configuration line") << "" << 1 << "i3" << true;
  }
  void toldOnceWhenNothingReachesTheProgram() {
    QFETCH(QString, shortcut);
    QFETCH(int, messages);
    QFETCH(QString, desktop);
    QFETCH(bool, globalShortcuts);
    qunsetenv("SWAYSOCK");
    qunsetenv("I3SOCK");
    qputenv("XDG_CURRENT_DESKTOP", desktop.toUtf8());
    TestApp t;
    t.hotKeys.globalShortcuts = globalShortcuts;
    if (shortcut == QString::fromUtf8("⌘K!")) t.hotKeys.registerOutcomes.push_back(FakeHotKeys::Refusal());
    t.WriteSettings({{"NoWelcome", 1}, {"ShortKey1", QString(shortcut).remove('!')}});
    QVERIFY(t.Start());
    QVERIFY(!t.gui.StatusItemExists());  // offscreen: no tray
    WarnIfUnreachable(t.app);
    WarnIfUnreachable(t.app);
    QCOMPARE(int(t.alerts.shown.size()), messages);
    if (messages) {
      QCOMPARE(t.alerts.shown[0].icon, AlertIcon::Note);
      QVERIFY(t.alerts.shown[0].text.contains("quorvil --toggle"));
      QCOMPARE(t.alerts.shown[0].text.contains("bindsym $mod+grave exec quorvil --toggle"),
               !desktop.isEmpty());
      // The gear menu's shortcut is offered only where the desktop can bind one.
      QCOMPARE(t.alerts.shown[0].text.contains("gear menu"), globalShortcuts);
    }
  }

  // The desktop refuses the shortcut after start-up: the same note, once, and only when the
  // wait for a tray is over (its end looks again).
  void toldWhenTheDesktopRefusesTheShortcutLater_data() {
    QTest::addColumn<bool>("trayAwaited");
    QTest::addColumn<QString>("reports");      // what the desktop says in turn: - lost, + back
    QTest::addColumn<int>("messagesAtOnce");
    QTest::addColumn<int>("messagesAfterWait");
    QTest::newRow("lost after the tray wait: told at once") << false << "-" << 1 << 1;
    QTest::newRow("lost, back, lost again: told once") << false << "-+-" << 1 << 1;
    QTest::newRow("lost again and again on rebinds: told once") << false << "---" << 1 << 1;
    QTest::newRow("lost during the tray wait: told when it ends") << true << "-" << 0 << 1;
    QTest::newRow("lost and back during the tray wait: not told") << true << "-+" << 0 << 0;
    QTest::newRow("never lost: not told") << false << "" << 0 << 0;
  }
  void toldWhenTheDesktopRefusesTheShortcutLater() {
    QFETCH(bool, trayAwaited);
    QFETCH(QString, reports);
    QFETCH(int, messagesAtOnce);
    QFETCH(int, messagesAfterWait);
    qunsetenv("SWAYSOCK");
    qunsetenv("I3SOCK");
    qputenv("XDG_CURRENT_DESKTOP", "sway");
    TestApp t;
    // Offscreen there is no tray: start-up waits for one unless told not to.
    if (trayAwaited) t.app.state.TrayWaitMs = kTrayWaitMs;
    t.WriteSettings({{"NoWelcome", 1}, {"ShortKey1", QString::fromUtf8("⌥⌘K")}});
    QVERIFY(t.Start());
    QCOMPARE(t.hotKeys.registered.size(), std::size_t(1));
    QVERIFY(t.hotKeys.reach);
    QCOMPARE(AwaitingTray(t.app), trayAwaited);
    for (const QChar report : reports) t.hotKeys.Reach(report == u'+');
    QCOMPARE(int(t.alerts.shown.size()), messagesAtOnce);
    WarnIfUnreachable(t.app);  // what the end of the tray wait does
    QCOMPARE(int(t.alerts.shown.size()), messagesAfterWait);
    if (messagesAfterWait) {
      QVERIFY(t.alerts.shown[0].text.contains("quorvil --toggle"));
      QVERIFY(t.alerts.shown[0].text.contains("bindsym $mod+grave exec quorvil --toggle"));
    }
  }

  // On GNOME the note offers to add the key to GNOME's own shortcuts; No is the default.
  void gnomeOffer_data() {
    QTest::addColumn<QString>("shortcut");  // ShortKey1
    QTest::addColumn<int>("answer");        // button: 0 Yes, 1 No
    QTest::addColumn<bool>("bindFails");
    QTest::addColumn<uint>("keyCode");
    QTest::addColumn<uint>("modifiers");
    QTest::addColumn<QString>("keyLabel");
    QTest::addColumn<QString>("reply");     // the second message's title; empty: none
    QTest::newRow("No: nothing written") << "" << 1 << false << 40u << 2304u << "Ctrl+Alt+K" << "";
    QTest::newRow("Yes, nothing stored: Ctrl+Alt+K")
        << "" << 0 << false << 40u << 2304u << "Ctrl+Alt+K" << "Shortcut Added";
    QTest::newRow("Yes, stored shortcut refused by the desktop: its key")
        << "\u21e7\u2318J" << 0 << false << 38u << 768u << "Ctrl+Shift+J" << "Shortcut Added";
    QTest::newRow("Yes, a bare key stored: Ctrl+Alt+K instead")
        << "K" << 0 << false << 40u << 2304u << "Ctrl+Alt+K" << "Shortcut Added";
    QTest::newRow("Yes, GNOME's settings refuse: told why")
        << "" << 0 << true << 40u << 2304u << "Ctrl+Alt+K" << "Error!";
  }
  void gnomeOffer() {
    QFETCH(QString, shortcut);
    QFETCH(int, answer);
    QFETCH(bool, bindFails);
    QFETCH(uint, keyCode);
    QFETCH(uint, modifiers);
    QFETCH(QString, keyLabel);
    QFETCH(QString, reply);
    qunsetenv("SWAYSOCK");
    qunsetenv("I3SOCK");
    qputenv("XDG_CURRENT_DESKTOP", "GNOME");
    TestApp t;
    t.hotKeys.commandKeyDesktop = "GNOME";
    if (bindFails)
      t.hotKeys.commandKeyOutcome = Outcome::Failure("GNOME's keyboard settings could not be changed: denied");
    if (!shortcut.isEmpty()) t.hotKeys.registerOutcomes.push_back(FakeHotKeys::Refusal());  // no portal
    t.WriteSettings({{"NoWelcome", 1}, {"ShortKey1", shortcut}});
    QVERIFY(t.Start());
    t.alerts.AnswerNext(answer);
    WarnIfUnreachable(t.app);
    WarnIfUnreachable(t.app);
    QCOMPARE(int(t.alerts.shown.size()), reply.isEmpty() ? 1 : 2);
    const AlertRequest& offer = t.alerts.shown[0];
    QCOMPARE(offer.buttons, (QStringList{"Yes", "No"}));
    QCOMPARE(offer.defaultButton, 1);
    QCOMPARE(offer.escapeButton, 1);
    QVERIFY2(offer.text.contains(keyLabel + " runs \"/usr/bin/quorvil --toggle\""), qPrintable(offer.text));
    QVERIFY(!offer.text.contains("bindsym"));
    if (reply.isEmpty()) {
      QVERIFY(t.hotKeys.commandKeys.empty());
      return;
    }
    QCOMPARE(t.hotKeys.commandKeys.size(), std::size_t(1));
    QCOMPARE(t.hotKeys.commandKeys[0].keyCode, keyCode);
    QCOMPARE(t.hotKeys.commandKeys[0].modifiers, modifiers);
    QCOMPARE(t.hotKeys.commandKeys[0].command, QString("/usr/bin/quorvil --toggle"));
    QCOMPARE(t.alerts.shown[1].title, reply);
    QVERIFY(t.alerts.shown[1].text.contains(bindFails ? "denied" : keyLabel));
  }

  // GNOME runs the command its settings hold by itself, without the user's PATH: the
  // running program's absolute path, quoted as a shell reads it. A key that runs it already
  // (said Yes at an earlier start, or made by hand) reaches the program: no note, no offer.
  void gnomeCommand_data() {
    QTest::addColumn<QString>("applicationPath");
    QTest::addColumn<QStringList>("bound");  // commands GNOME's settings run on a key
    QTest::addColumn<QString>("command");    // in the offer; empty: no note at all
    QTest::newRow("installed") << "/usr/bin/quorvil" << QStringList{} << "/usr/bin/quorvil --toggle";
    QTest::newRow("a build run from its folder")
        << "/home/ann/src/quorvil/build/quorvil" << QStringList{}
        << "/home/ann/src/quorvil/build/quorvil --toggle";
    QTest::newRow("a path with a space and a quote")
        << "/home/ann/my tools/ann's/quorvil" << QStringList{}
        << "'/home/ann/my tools/ann'\\''s/quorvil' --toggle";
    QTest::newRow("path unknown") << "" << QStringList{} << "quorvil --toggle";
    QTest::newRow("our key there from an earlier start")
        << "/usr/bin/quorvil" << QStringList{"/usr/bin/quorvil --toggle"} << "";
    QTest::newRow("a key for another command does not count")
        << "/usr/bin/quorvil" << QStringList{"gnome-terminal"} << "/usr/bin/quorvil --toggle";
  }
  void gnomeCommand() {
    QFETCH(QString, applicationPath);
    QFETCH(QStringList, bound);
    QFETCH(QString, command);
    qunsetenv("SWAYSOCK");
    qunsetenv("I3SOCK");
    qputenv("XDG_CURRENT_DESKTOP", "GNOME");
    TestApp t;
    t.system.applicationPath = applicationPath;
    t.hotKeys.commandKeyDesktop = "GNOME";
    t.hotKeys.boundCommands = bound;
    t.WriteSettings({{"NoWelcome", 1}});
    QVERIFY(t.Start());
    t.alerts.AnswerNext(0);
    WarnIfUnreachable(t.app);
    if (command.isEmpty()) {
      QCOMPARE(int(t.alerts.shown.size()), 0);
      return;
    }
    QVERIFY(t.alerts.shown.size() >= 1);
    QVERIFY2(t.alerts.shown[0].text.contains("runs \"" + command + "\""),
             qPrintable(t.alerts.shown[0].text));
    QCOMPARE(t.hotKeys.commandKeys.size(), std::size_t(1));
    QCOMPARE(t.hotKeys.commandKeys[0].command, command);
  }

  // Offscreen there is no tray: start-up waits a moment for one, then shows the window, with
  // the note when no shortcut reaches the program either. A window the user opened or closed
  // meanwhile (`quorvil --toggle`, the shortcut) is left as it is, without the note.
  void windowAtAStartWithoutTray_data() {
    QTest::addColumn<QString>("shortcut");
    QTest::addColumn<QString>("meanwhile");  // "", "opened", "opened and closed"
    QTest::addColumn<bool>("shown");
    QTest::addColumn<int>("notes");
    QTest::newRow("nothing reaches it") << "" << "" << true << 1;
    QTest::newRow("a shortcut reaches it") << "⌘K" << "" << true << 0;
    QTest::newRow("opened by --toggle") << "" << "opened" << true << 0;
    QTest::newRow("opened and closed meanwhile") << "" << "opened and closed" << false << 0;
  }
  void windowAtAStartWithoutTray() {
    QFETCH(QString, shortcut);
    QFETCH(QString, meanwhile);
    QFETCH(bool, shown);
    QFETCH(int, notes);
    TestApp t;
    t.app.state.TrayWaitMs = kTrayWaitMs;
    t.WriteSettings({{"NoWelcome", 1}, {"ShortKey1", shortcut}});
    QVERIFY(t.Start());
    QVERIFY(!t.gui.StatusItemExists());
    // Not at once: a panel starting with the session may still bring a tray.
    t.Pump();
    QVERIFY(!t.gui.WindowExists(window::Main));
    if (!meanwhile.isEmpty()) {
      t.gui.Post({HotKeyEvent, 0, 0});
      t.Pump();
      QVERIFY(t.gui.WindowVisible(window::Main));
    }
    if (meanwhile == "opened and closed") {
      t.gui.Post({HotKeyEvent, 0, 0});
      t.Pump();
      QVERIFY(!t.gui.WindowExists(window::Main));
    }
    RunFor(t, kPastTheTrayWaitMs);
    QCOMPARE(t.gui.WindowExists(window::Main) && t.gui.WindowVisible(window::Main), shown);
    QCOMPARE(int(t.alerts.shown.size()), notes);
    if (notes) QVERIFY(t.alerts.shown[0].text.contains("quorvil --toggle"));
    // Once: the window dismissed now stays dismissed, and the note is not repeated.
    if (shown) {
      t.gui.Post({HotKeyEvent, 0, 0});
      RunFor(t, 1200);
      QVERIFY(!t.gui.WindowExists(window::Main));
      QCOMPARE(int(t.alerts.shown.size()), notes);
    }
  }

  // The first start, by `quorvil --toggle` with no tray: the welcome stays up past the tray
  // wait. The window shown for want of a tray and the one --toggle asked for are one window,
  // left shown.
  void toggleStartWithoutTray() {
    TestApp t;
    t.app.state.TrayWaitMs = kTrayWaitMs;
    t.WriteSettings({{"NoWelcome", 0}});
    bool held = false;
    t.alerts.whileShown = [&] {
      if (held) return;
      held = true;
      QTest::qWait(kPastTheTrayWaitMs);  // the user reads the welcome
    };
    QVERIFY(RunStartup(t.app, true));
    QVERIFY(held);
    RunFor(t, 500);
    QVERIFY(t.gui.WindowExists(window::Main));
    QVERIFY(t.gui.WindowVisible(window::Main));
  }

  // A later plain start shows the window, and raises it without toggling where it is shown.
  void laterStartShowsTheWindow_data() {
    QTest::addColumn<bool>("shownBefore");
    QTest::newRow("window dismissed") << false;
    QTest::newRow("window shown") << true;
  }
  void laterStartShowsTheWindow() {
    QFETCH(bool, shownBefore);
    TestApp t;
    t.WriteSettings({{"NoWelcome", 1}, {"ShortKey1", "⌘K"}});
    QVERIFY(t.Start());
    if (shownBefore) {
      t.gui.Post({HotKeyEvent, 0, 0});
      t.Pump();
      t.gui.SetText(control::SearchField, "dock");
    }
    for (int start = 0; start < 2; ++start) {
      t.gui.Post({ProgramEvent, program_event::LaterStart, 0});
      t.Pump();
      QVERIFY(t.gui.WindowVisible(window::Main));
    }
    // Raised as it was, not opened afresh: what the user typed is still there.
    if (shownBefore) QCOMPARE(t.gui.Text(control::SearchField), QString("dock"));
    QVERIFY(t.alerts.shown.empty());
  }
};

QTEST_MAIN(ReachabilityTest)
#include "test_reachability.moc"
