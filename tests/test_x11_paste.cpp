// Copy with pasting on, through the real X11 key poster and terminal lookup, into a real
// terminal. CTest runs it through e2e/with_desktop.sh --receiving-terminal, which starts
// Xvfb, a window manager and an xterm writing what it receives to QUORVIL_PASTE_TARGET;
// without them the test fails rather than skip, so it can never pass unrun.
#include <QClipboard>
#include <QFile>
#include <QGuiApplication>
#include <QProcess>
#include <QtTest>

#include "fakes/test_app.h"
#include "paste/paste.h"
#include "platform/linux/desktop_services.h"

class X11PasteTest : public QObject {
  Q_OBJECT
 private slots:
  void pastesIntoTerminalWithoutRunning() {
    const QString target = qEnvironmentVariable("QUORVIL_PASTE_TARGET");
    if (QGuiApplication::platformName() != "xcb" || target.isEmpty())
      QFAIL("needs an X display and a terminal "
            "(run through e2e/with_desktop.sh --receiving-terminal)");
    TestApp t;
    QVERIFY(t.Start());
    auto keyPoster = MakeX11KeyPoster();
    auto workspace = MakeDesktopWorkspace();
    Services services{t.alerts, t.system, t.hotKeys, *keyPoster, *workspace, t.sound, *t.loginItem};
    App app{{}, t.gui, services};
    app.state.Preferences.AlwaysPaste = 1;
    app.state.Preferences.TerminalChoice = 0;
    const QString command = QString::fromUtf8("echo 'it, \"works\"' $HOME; touch ran-\u00e9");

    CopySnippet(app, command);

    // The terminal asks this process for the selection, so events must flow while waiting.
    QFile file(target);
    QByteArray received;
    QTRY_VERIFY_WITH_TIMEOUT(
        (file.open(QIODevice::ReadOnly) ? (received = file.readAll(), file.close(), true) : false) &&
            received.size() >= command.toUtf8().size(),
        10000);
    QTest::qWait(300);  // anything after the text, such as a Return, would arrive by now
    QVERIFY(file.open(QIODevice::ReadOnly));
    QCOMPARE(file.readAll(), command.toUtf8());

    // The clipboard is served by this process while it runs.
    for (const char* selection : {"clipboard", "primary"}) {
      QProcess xclip;
      xclip.start("xclip", {"-o", "-selection", selection});
      QTRY_VERIFY_WITH_TIMEOUT(xclip.state() == QProcess::NotRunning, 5000);
      QCOMPARE(QString::fromUtf8(xclip.readAllStandardOutput()), command);
    }
  }
};

QTEST_MAIN(X11PasteTest)
#include "test_x11_paste.moc"
