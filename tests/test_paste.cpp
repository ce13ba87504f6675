// Copying a snippet: the clipboard, the sound, and when pasting is on, the terminal and the
// keys it is sent. The terminal and the key poster are recording fakes; the clipboard is real.
#include <QClipboard>
#include <QPointer>
#include <QElapsedTimer>
#include <QGuiApplication>
#include <QTimer>
#include <QtTest>

#include "fakes/test_app.h"
#include "paste/paste.h"
#include "ui/identifiers.h"
#include "platform/x11/key_translation.h"

#include <X11/keysym.h>

using Keys = QList<QList<quint64>>;  // {key code, flags, down}
Q_DECLARE_METATYPE(Keys)
using Chord = QList<quint32>;  // modifier keysyms..., key keysym

class PasteTest : public QObject {
  Q_OBJECT
 private slots:
  void copySnippet_data() {
    QTest::addColumn<int>("alwaysPaste");
    QTest::addColumn<int>("terminal");
    QTest::addColumn<bool>("launches");
    QTest::addColumn<QString>("command");
    QTest::addColumn<QStringList>("launched");
    QTest::addColumn<Keys>("keys");
    const Keys paste = {{9, 0x100000, 1}, {9, 0x100000, 0}, {55, 0, 1}, {55, 0, 0}};
    const QString longCommand = QString("find / -name x ").repeated(300);  // beyond any row
    QTest::newRow("copy only") << 0 << 0 << true << "ls -la" << QStringList{} << Keys{};
    QTest::newRow("paste value 2 copies only") << 2 << 0 << true << "ls" << QStringList{} << Keys{};
    QTest::newRow("Terminal") << 1 << 0 << true << "echo 'a b'" << QStringList{"Terminal"} << paste;
    QTest::newRow("iTerm") << 1 << 1 << true << "top" << QStringList{"iTerm"} << paste;
    QTest::newRow("terminal 2: no paste") << 1 << 2 << true << "ls" << QStringList{} << Keys{};
    QTest::newRow("terminal cannot start: no keys")
        << 1 << 0 << false << "ls" << QStringList{"Terminal"} << Keys{};
    QTest::newRow("long command copied whole")
        << 1 << 0 << true << longCommand << QStringList{"Terminal"} << paste;
    QTest::newRow("empty command") << 0 << 0 << true << "" << QStringList{} << Keys{};
  }
  void copySnippet() {
    QFETCH(int, alwaysPaste);
    QFETCH(int, terminal);
    QFETCH(bool, launches);
    QFETCH(QString, command);
    QFETCH(QStringList, launched);
    QFETCH(Keys, keys);
    TestApp t;
    QVERIFY(t.Start());
    t.gui.Post({HotKeyEvent, 0, 0});
    t.Pump();
    QVERIFY(t.gui.WindowExists(window::Main));
    t.app.state.Preferences.AlwaysPaste = std::uint8_t(alwaysPaste);
    t.app.state.Preferences.TerminalChoice = std::uint8_t(terminal);
    t.workspace.launchResult = launches;
    QGuiApplication::clipboard()->setText("something older");

    CopySnippet(t.app, command);

    // After a paste the window is put away as Escape puts it away, so the next shortcut press
    // opens it; after a copy it stays for another.
    QCOMPARE(t.gui.WindowExists(window::Main), keys.isEmpty());

    QCOMPARE(QGuiApplication::clipboard()->text(), command);
    QCOMPARE(t.sound.played.size(), size_t(1));
    QCOMPARE(QStringList(t.workspace.launched.begin(), t.workspace.launched.end()),
             launched);
    Keys posted;
    for (const auto& k : t.keyPoster.posted) posted.append({k.keyCode, k.flags, quint64(k.down)});
    QCOMPARE(posted, keys);
    // Nothing that would run the command: no Return, no keypad Enter.
    for (const auto& k : t.keyPoster.posted) QVERIFY(k.keyCode != 36 && k.keyCode != 76);
    QCOMPARE(t.alerts.shown.size(), size_t(0));
  }

  // A snippet a shell would run in part, or a terminal would take as keys, is copied and
  // never typed: no terminal raised, no key posted, one note saying why.
  void unsafeSnippetsAreCopiedNotTyped_data() {
    QTest::addColumn<QString>("command");
    QTest::addColumn<bool>("typed");
    QTest::addColumn<QString>("why");
    QTest::newRow("one line") << "ls -la /tmp" << true << "";
    QTest::newRow("tab is kept") << "printf 'a\tb'" << true << "";
    QTest::newRow("unicode text") << QString::fromUtf8("echo h\xc3\xa9 \xf0\x9f\x98\x80") << true << "";
    QTest::newRow("line feed") << "echo a\nrm -rf ~/x" << false << "more than one line";
    QTest::newRow("trailing line feed") << "ls\n" << false << "more than one line";
    QTest::newRow("carriage return") << "ls\rrm x" << false << "more than one line";
    QTest::newRow("CRLF") << "ls\r\n" << false << "more than one line";
    QTest::newRow("vertical tab") << "ls\x0bx" << false << "more than one line";
    QTest::newRow("form feed") << "ls\x0cx" << false << "more than one line";
    QTest::newRow("next line (C1)") << QString("ls") + QChar(0x85) + "x" << false << "more than one line";
    QTest::newRow("line separator") << QString("ls") + QChar(0x2028) + "x" << false << "more than one line";
    QTest::newRow("paragraph separator") << QString("ls") + QChar(0x2029) << false << "more than one line";
    QTest::newRow("escape sequence") << "echo \x1b[201~; id" << false << "control character";
    QTest::newRow("ctrl-c") << "sleep 1\x03" << false << "control character";
    QTest::newRow("NUL") << QString("ls") + QChar(0) + "x" << false << "control character";
    QTest::newRow("DEL") << "ls\x7f" << false << "control character";
    QTest::newRow("C1 CSI") << QString("ls") + QChar(0x9b) + "0m" << false << "control character";
    QTest::newRow("break and escape: the break is named")
        << "a\x1b\nb" << false << "more than one line";
  }
  void unsafeSnippetsAreCopiedNotTyped() {
    QFETCH(QString, command);
    QFETCH(bool, typed);
    QFETCH(QString, why);
    TestApp t;
    QVERIFY(t.Start());
    t.app.state.Preferences.AlwaysPaste = 1;
    t.app.state.Preferences.TerminalChoice = 0;

    CopySnippet(t.app, command);

    QCOMPARE(QGuiApplication::clipboard()->text(), command);  // copied whole in every case
    QCOMPARE(ReasonNotToType(command).isEmpty(), typed);
    if (typed) {
      QCOMPARE(t.workspace.launched.size(), size_t(1));
      QCOMPARE(t.keyPoster.posted.size(), size_t(4));
      QCOMPARE(t.alerts.shown.size(), size_t(0));
      return;
    }
    QCOMPARE(t.workspace.launched.size(), size_t(0));
    QCOMPARE(t.keyPoster.posted.size(), size_t(0));
    QCOMPARE(t.alerts.shown.size(), size_t(1));
    const AlertRequest& note = t.alerts.shown.front();
    QCOMPARE(note.title, QString("Copied, not pasted"));
    QVERIFY2(note.text.contains(why), qPrintable(note.text));
    QVERIFY(note.text.contains("clipboard"));
    QCOMPARE(note.icon, AlertIcon::Note);
  }

  void unsafeSnippetWithPastingOffCopiesQuietly() {
    TestApp t;
    QVERIFY(t.Start());
    t.app.state.Preferences.AlwaysPaste = 0;
    CopySnippet(t.app, "a\nb");
    QCOMPARE(QGuiApplication::clipboard()->text(), QString("a\nb"));
    QCOMPARE(t.alerts.shown.size(), size_t(0));
    QCOMPARE(t.keyPoster.posted.size(), size_t(0));
  }

  // Wayland: the terminal cannot be raised, so the window goes first and the terminal gets
  // the keys; where nothing can type, the snippet stays on the clipboard with a note.
  void waylandPaste_data() {
    QTest::addColumn<bool>("canType");
    QTest::addColumn<bool>("windowOpen");
    QTest::addColumn<int>("keys");
    QTest::addColumn<int>("notes");
    QTest::addColumn<bool>("refuses");  // the desktop can type but refuses (dialog declined)
    QTest::addColumn<bool>("releaseRefused");  // a key went down, its release was not taken
    QTest::addColumn<QString>("failure");  // the reason the key poster gives
    QTest::newRow("virtual keyboard, window open") << true << true << 4 << 0 << false << false << "";
    QTest::newRow("virtual keyboard, window closed") << true << false << 4 << 0 << false << false << "";
    QTest::newRow("clipboard only") << false << true << 0 << 1 << false << false << "";
    // After a key not taken no other key is posted: each would ask for consent again.
    QTest::newRow("portal consent declined") << true << true << 1 << 1 << true << false << "";
    QTest::newRow("a key not taken: the reason is shown")
        << true << true << 1 << 1 << true << false << "The desktop did not take the keys (gone).";
    QTest::newRow("a release not taken: not reported as pasted")
        << true << true << 2 << 1 << false << true << "The desktop did not take the keys (late).";
  }
  void waylandPaste() {
    QFETCH(bool, canType);
    QFETCH(bool, windowOpen);
    QFETCH(int, keys);
    QFETCH(int, notes);
    QFETCH(bool, refuses);
    QFETCH(bool, releaseRefused);
    QFETCH(QString, failure);
    TestApp t;
    QVERIFY(t.Start());
    t.app.state.Preferences.AlwaysPaste = 1;
    t.workspace.canRaise = false;
    t.keyPoster.canType = canType;
    t.keyPoster.refuses = refuses;
    t.keyPoster.releaseRefused = releaseRefused;
    t.keyPoster.failure = failure;
    if (windowOpen) {
      t.gui.Post({HotKeyEvent, 0, 0});
      t.Pump();
      QVERIFY(t.gui.WindowExists(window::Main));
    }
    bool windowGoneAtFirstKey = true;
    t.keyPoster.onPost = [&] { windowGoneAtFirstKey &= !t.gui.WindowExists(window::Main); };

    CopySnippet(t.app, "uname -a");

    QCOMPARE(QGuiApplication::clipboard()->text(), QString("uname -a"));
    QCOMPARE(int(t.keyPoster.posted.size()), keys);
    QVERIFY(windowGoneAtFirstKey);
    QCOMPARE(int(t.alerts.shown.size()), notes);
    if (notes) {
      const AlertRequest& note = t.alerts.shown.front();
      QCOMPARE(note.title, QString("Copied, not pasted"));
      QVERIFY(note.text.contains("Shift+Insert"));
      QVERIFY2(note.text.startsWith(failure), qPrintable(note.text));
    }
    for (const auto& k : t.keyPoster.posted) QVERIFY(k.keyCode != 36 && k.keyCode != 76);
  }

  // The terminal's moment to come forward used to be a sleep that froze the window: a
  // repaint asked for meanwhile waited for the keys. Now the window is drawn during it, the
  // keys still come after the whole pause, and the queue is left for the loop.
  void windowIsDrawnWhileTheTerminalComesForward() {
    TestApp t;
    QVERIFY(t.Start());
    t.app.state.Preferences.AlwaysPaste = 1;
    t.gui.Post({HotKeyEvent, 0, 0});
    t.Pump();
    // The window goes once pasted (as Escape sends it): held so as not to be used after that.
    QPointer<QWidget> window = WindowWidget(t.gui, window::Main);
    QVERIFY(window && window->isVisible());
    int paints = 0;
    struct PaintCount : QObject {
      int& paints;
      explicit PaintCount(int& p) : paints(p) {}
      bool eventFilter(QObject*, QEvent* event) override {
        paints += event->type() == QEvent::Paint;
        return false;
      }
    } count(paints);
    window->installEventFilter(&count);
    int asked = -1, paintsAtFirstKey = -1;
    QTimer::singleShot(30, window, [&] {
      asked = paints;
      window->update();
      t.gui.Post({StatusItemEvent, 0, 0});  // a click while the terminal comes forward
    });
    t.keyPoster.onPost = [&] {
      if (paintsAtFirstKey < 0) paintsAtFirstKey = paints;
    };
    QElapsedTimer pasting;
    pasting.start();
    CopySnippet(t.app, "uname -a");
    QVERIFY(pasting.elapsed() >= 149);  // the pause itself stays
    if (window) window->removeEventFilter(&count);
    QVERIFY(asked >= 0);
    QVERIFY(paintsAtFirstKey > asked);
    QCOMPARE(t.keyPoster.posted.size(), size_t(4));
    Event waiting;
    QVERIFY(t.gui.TakeEvent(waiting));
    QCOMPARE(waiting.kind, int(StatusItemEvent));
  }

  void silentSoundStillCopies() {
    TestApp t;
    QVERIFY(t.Start());
    t.sound.playing = false;
    CopySnippet(t.app, "uptime");
    QCOMPARE(QGuiApplication::clipboard()->text(), QString("uptime"));
  }

  void quickPressesStartASoundEach() {
    TestApp t;
    QVERIFY(t.Start());
    for (const char* c : {"a", "b", "c"}) CopySnippet(t.app, c);
    QCOMPARE(t.sound.played.size(), size_t(3));
    QCOMPARE(QGuiApplication::clipboard()->text(), QString("c"));
  }

  // How mac key presses are played on X: Command-V must paste, not insert a literal ^V.
  void translation_data() {
    QTest::addColumn<int>("code");
    QTest::addColumn<quint64>("flags");
    QTest::addColumn<Chord>("expected");
    QTest::newRow("Command-V is Shift+Insert") << 9 << quint64(0x100000) << Chord{XK_Shift_L, XK_Insert};
    QTest::newRow("Command-V with caps lock bit") << 9 << quint64(0x110000) << Chord{XK_Shift_L, XK_Insert};
    QTest::newRow("bare Command key is Control") << 55 << quint64(0) << Chord{XK_Control_L};
    QTest::newRow("plain V") << 9 << quint64(0) << Chord{XK_v};
    QTest::newRow("Shift-Command-V stays a chord")
        << 9 << quint64(0x120000) << Chord{XK_Control_L, XK_Shift_L, XK_v};
    QTest::newRow("Option-A") << 0 << quint64(0x80000) << Chord{XK_Alt_L, XK_a};
    QTest::newRow("unknown key") << 200 << quint64(0x100000) << Chord{0};
  }
  void translation() {
    QFETCH(int, code);
    QFETCH(quint64, flags);
    QFETCH(Chord, expected);
    const X11KeyChord chord = TranslateMacKey(std::uint16_t(code), flags);
    Chord got(chord.modifiers.begin(), chord.modifiers.end());
    if (chord.key == 0) got.clear();
    got.append(chord.key);
    QCOMPARE(got, expected);
  }
};

QTEST_MAIN(PasteTest)
#include "test_paste.moc"
