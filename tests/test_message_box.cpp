// The one message box: icon precedence, buttons and their localized titles, results; and
// the real Qt alert behind it, answered by clicking its buttons.
#include <QLabel>
#include <QMessageBox>
#include <QPushButton>
#include <QtTest>
#include <csignal>

#include "app/message_box.h"
#include "fakes/test_app.h"
#include "platform/linux/desktop_services.h"

class MessageBoxTest : public QObject {
  Q_OBJECT
 private slots:
  void flagsChooseIconButtonsAndResult_data();
  void flagsChooseIconButtonsAndResult();
  void buttonTitlesFollowTheFirstLanguage_data();
  void buttonTitlesFollowTheFirstLanguage();
  void realAlertShowsAndAnswers_data();
  void realAlertShowsAndAnswers();
  void realAlertShowsMarkupLiterally();
  // Last: the termination it asks for holds for the rest of the process.
  void noAlertOpensOnceTerminationIsAsked();
};

void MessageBoxTest::flagsChooseIconButtonsAndResult_data() {
  QTest::addColumn<int>("flags");
  QTest::addColumn<int>("pressed");
  QTest::addColumn<int>("icon");
  QTest::addColumn<int>("buttons");
  QTest::addColumn<int>("result");
  const int app = int(AlertIcon::Application), note = int(AlertIcon::Note),
            stop = int(AlertIcon::Stop), caution = int(AlertIcon::Caution);
  QTest::newRow("0: one button, application icon") << 0 << 0 << app << 0 << 0;
  QTest::newRow("1: Yes") << 1 << 0 << app << 2 << 6;
  QTest::newRow("1: No") << 1 << 1 << app << 2 << 7;
  QTest::newRow("2: Cancel without bit 1") << 2 << 2 << app << 3 << 2;
  QTest::newRow("3: three buttons, No") << 3 << 1 << app << 3 << 7;
  QTest::newRow("4: note") << 4 << 0 << note << 0 << 0;
  QTest::newRow("8: stop") << 8 << 0 << stop << 0 << 0;
  QTest::newRow("17: caution, Yes") << 17 << 0 << caution << 2 << 6;
  QTest::newRow("17: caution, No") << 17 << 1 << caution << 2 << 7;
  QTest::newRow("12: note wins over stop") << 12 << 0 << note << 0 << 0;
  QTest::newRow("28: caution wins over both") << 28 << 0 << caution << 0 << 0;
}

void MessageBoxTest::flagsChooseIconButtonsAndResult() {
  QFETCH(int, flags);
  QFETCH(int, pressed);
  QFETCH(int, icon);
  QFETCH(int, buttons);
  QFETCH(int, result);
  TestApp t;
  t.alerts.AnswerNext(pressed);
  QCOMPARE(ShowMessageBox(t.app, "Title", "Text", flags), result);
  QCOMPARE(t.alerts.shown.size(), size_t(1));
  const AlertRequest& r = t.alerts.shown[0];
  QCOMPARE(r.title, QString("Title"));
  QCOMPARE(r.text, QString("Text"));
  QCOMPARE(int(r.icon), icon);
  QCOMPARE(int(r.buttons.size()), buttons);
  QVERIFY(r.suppressionText.isEmpty());
}

void MessageBoxTest::buttonTitlesFollowTheFirstLanguage_data() {
  QTest::addColumn<QStringList>("languages");
  QTest::addColumn<QStringList>("titles");
  QTest::newRow("French") << QStringList{"fr-FR", "en-US"} << QStringList{"Oui", "Non", "Annuler"};
  QTest::newRow("German") << QStringList{"de-DE"} << QStringList{"Ja", "Nein", "Abbrechen"};
  QTest::newRow("Swiss German") << QStringList{"de-CH"} << QStringList{"Ja", "Nein", "Abbrechen"};
  QTest::newRow("Italian") << QStringList{"it"} << QStringList{"S\u00CC", "NO", "Annulla"};
  QTest::newRow("Spanish") << QStringList{"es-MX"} << QStringList{"S\u00ED", "No", "Cancelar"};
  QTest::newRow("only the first counts") << QStringList{"pt-BR", "de"}
                                         << QStringList{"Yes", "No", "Cancel"};
  QTest::newRow("no languages") << QStringList{} << QStringList{"Yes", "No", "Cancel"};
}

void MessageBoxTest::buttonTitlesFollowTheFirstLanguage() {
  QFETCH(QStringList, languages);
  QFETCH(QStringList, titles);
  TestApp t;
  t.system.preferredLanguages = languages;
  ShowMessageBox(t.app, "Q", "?", 2);
  QCOMPARE(t.alerts.shown[0].buttons, titles);
}

void MessageBoxTest::realAlertShowsAndAnswers_data() {
  QTest::addColumn<int>("flags");
  QTest::addColumn<QString>("click");  // button text to click; empty: press Escape
  QTest::addColumn<int>("icon");
  QTest::addColumn<int>("result");
  QTest::newRow("Yes") << 17 << "Yes" << int(QMessageBox::Warning) << 6;
  QTest::newRow("No") << 1 << "No" << int(QMessageBox::NoIcon) << 7;
  QTest::newRow("Escape is never Yes") << 1 << "" << int(QMessageBox::NoIcon) << 7;
  QTest::newRow("Cancel") << 2 << "Cancel" << int(QMessageBox::NoIcon) << 2;
  QTest::newRow("OK") << 8 << "OK" << int(QMessageBox::Critical) << 0;
  QTest::newRow("note") << 4 << "OK" << int(QMessageBox::Information) << 0;
}

void MessageBoxTest::realAlertShowsAndAnswers() {
  QFETCH(int, flags);
  QFETCH(QString, click);
  QFETCH(int, icon);
  QFETCH(int, result);
  TestApp t;
  auto alerts = MakeDesktopAlerts();
  Services services{*alerts, t.system, t.hotKeys, t.keyPoster, t.workspace, t.sound, *t.loginItem};
  App app{{}, t.gui, services};
  QString seenTitle, seenText;
  int seenIcon = -1;
  QTimer::singleShot(0, [&] {
    auto* box = qobject_cast<QMessageBox*>(QApplication::activeModalWidget());
    QVERIFY(box);
    seenTitle = box->text();
    seenText = box->informativeText();
    seenIcon = box->icon();
    if (click.isEmpty()) {
      QTest::keyClick(box, Qt::Key_Escape);
      return;
    }
    for (QAbstractButton* b : box->buttons()) {
      if (b->text().remove('&') == click) {
        b->click();
        return;
      }
    }
    QFAIL("button not found");
  });
  QCOMPARE(ShowMessageBox(app, "Confirm", "Are you sure?\n", flags), result);
  QCOMPARE(seenTitle, QString("Confirm"));
  QCOMPARE(seenText, QString("Are you sure?\n"));
  if (icon != int(QMessageBox::NoIcon)) QCOMPARE(seenIcon, icon);
}

// A command such as echo "<b>hi</b>" is quoted in confirmations: every label of the box must
// show it as typed, never bold, and a link in a command must not become clickable.
void MessageBoxTest::realAlertShowsMarkupLiterally() {
  TestApp t;
  auto alerts = MakeDesktopAlerts();
  const QString title = QStringLiteral("<i>Confirm</i>");
  const QString text = QStringLiteral("echo \"<b>hi</b>\" <a href=\"https://example.org\">x</a>");
  QStringList shown;
  bool rich = false, links = false;
  QTimer::singleShot(0, [&] {
    auto* box = qobject_cast<QMessageBox*>(QApplication::activeModalWidget());
    QVERIFY(box);
    for (QLabel* label : box->findChildren<QLabel*>()) {
      if (label->text().isEmpty() || !label->isVisibleTo(box)) continue;
      shown << label->text();
      rich |= label->textFormat() != Qt::PlainText && Qt::mightBeRichText(label->text());
      links |= label->openExternalLinks();
    }
    box->reject();
  });
  AlertRequest request;
  request.title = title;
  request.text = text;
  alerts->Run(request);
  QVERIFY(shown.contains(title));
  QVERIFY(shown.contains(text));
  QVERIFY2(!rich, "a label reads the text as markup");
  QVERIFY2(!links, "a label opens links");
}

// A termination asked for while no alert was open (at first start, during the wait for a
// tray) must not wait behind an alert opened afterwards, such as the note that no tray and
// no shortcut reach the program: every later alert answers as dismissed without showing.
void MessageBoxTest::noAlertOpensOnceTerminationIsAsked() {
  TestApp t;
  auto alerts = MakeDesktopAlerts();
  Services services{*alerts, t.system, t.hotKeys, t.keyPoster, t.workspace, t.sound, *t.loginItem};
  App app{{}, t.gui, services};
  t.gui.WatchTerminationRequests();
  QCOMPARE(::raise(SIGTERM), 0);
  QCoreApplication::processEvents();
  bool shown = false;
  // Were a box to open, it is closed after a while so the test fails rather than hangs.
  QTimer::singleShot(2000, [&] {
    if (QWidget* box = QApplication::activeModalWidget()) {
      shown = true;
      box->close();
    }
  });
  QElapsedTimer clock;
  clock.start();
  QCOMPARE(ShowMessageBox(app, "Quorvil is running", "no tray, no shortcut", kMessageNoteIcon), 0);
  QCOMPARE(ShowMessageBox(app, "Confirm", "Delete?", kMessageYesNo | kMessageDefaultNo), 7);
  QCOMPARE(ShowMessageBox(app, "Save", "Save?", kMessageYesNoCancel), 2);
  QVERIFY(!shown);
  QVERIFY(clock.elapsed() < 1000);
}

QTEST_MAIN(MessageBoxTest)
#include "test_message_box.moc"
