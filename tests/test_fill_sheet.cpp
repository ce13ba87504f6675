// Copying a snippet with placeholders: the sheet asks for each value, shows the final command
// as it is typed, and copies (or pastes) that; Escape and the close button cancel it.
#include <QClipboard>
#include <QComboBox>
#include <QGuiApplication>
#include <QLineEdit>
#include <QtTest>

#include "app/preferences.h"
#include "paste/fill_sheet.h"
#include "store/csv.h"
#include "store/placeholder_store.h"
#include "paste/paste.h"
#include "ui/editor.h"
#include "snippet_window_fixture.h"

namespace {

QComboBox* Field(SnippetWindow& t, int position) {
  return qobject_cast<QComboBox*>(ControlWidget(t.gui, control::FillField + position));
}

// A key on the sheet itself, where its shortcuts are read.
void SheetKey(SnippetWindow& t, Qt::Key key) {
  QTest::keyClick(WindowWidget(t.gui, window::FillSheet), key);
  t.Pump();
}

}  // namespace

class FillSheetTest : public QObject {
  Q_OBJECT
 private slots:
  void init() { QGuiApplication::clipboard()->setText(QStringLiteral("something older")); }

  // Each row: the command, what the user types into each field in turn (nothing: the field
  // keeps what it offers first), the choice taken in a field (-1: none), and the result.
  void valuesMakeTheCommand_data() {
    QTest::addColumn<QString>("command");
    QTest::addColumn<QStringList>("typed");
    QTest::addColumn<int>("choice");
    QTest::addColumn<QStringList>("names");
    QTest::addColumn<QString>("copied");
    QTest::newRow("a value and a default")
        << "ssh <host> -p <port=22>" << QStringList{"db1", ""} << -1
        << QStringList{"host", "port"} << "ssh db1 -p 22";
    QTest::newRow("a name used twice takes one value")
        << "ssh <h> && ping <h>" << QStringList{"a"} << -1 << QStringList{"h"}
        << "ssh a && ping a";
    QTest::newRow("a choice") << "kubectl get <kind=|_pods_||_svc_|>" << QStringList{""} << 1
                              << QStringList{"kind"} << "kubectl get svc";
    QTest::newRow("a value that needs quoting")
        << "echo <msg>" << QStringList{"it's $HOME"} << -1 << QStringList{"msg"}
        << R"(echo 'it'\''s $HOME')";
    QTest::newRow("inside double quotes")
        << R"(git commit -m "<message>")" << QStringList{"fix `x`"} << -1
        << QStringList{"message"} << R"(git commit -m ""'fix `x`'"")";
    QTest::newRow("shell syntax is no field")
        << "sort < <file> > out" << QStringList{"in.txt"} << -1 << QStringList{"file"}
        << "sort < in.txt > out";
  }
  void valuesMakeTheCommand() {
    QFETCH(QString, command);
    QFETCH(QStringList, typed);
    QFETCH(int, choice);
    QFETCH(QStringList, names);
    QFETCH(QString, copied);
    SnippetWindow t;
    t.Open();
    CopySnippet(t.app, command);
    t.Pump();
    QVERIFY(t.gui.WindowVisible(window::FillSheet));
    QCOMPARE(QGuiApplication::clipboard()->text(), QStringLiteral("something older"));
    QCOMPARE(int(t.app.state.FillState.placeholders.size()), names.size());
    for (int i = 0; i < names.size(); ++i)
      QCOMPARE(t.app.state.FillState.placeholders[std::size_t(i)].name, names[i]);
    QVERIFY(!Field(t, names.size()));
    for (int i = 0; i < typed.size(); ++i) {
      if (typed[i].isEmpty()) continue;
      Field(t, i)->lineEdit()->selectAll();
      QTest::keyClicks(Field(t, i)->lineEdit(), typed[i]);
    }
    if (choice >= 0) {
      Field(t, 0)->setCurrentIndex(choice);
      emit Field(t, 0)->activated(choice);
    }
    t.Pump();
    // The preview follows every edit.
    QCOMPARE(t.gui.Text(control::FillPreview), copied);
    SheetKey(t, Qt::Key_Return);
    QVERIFY(!t.gui.WindowExists(window::FillSheet));
    QCOMPARE(QGuiApplication::clipboard()->text(), copied);
    QCOMPARE(t.sound.played.size(), std::size_t(1));
  }

  // Every way out but Return and Copy leaves the clipboard alone and the window open.
  void cancelling_data() {
    QTest::addColumn<int>("way");
    QTest::addColumn<QString>("clipboard");
    QTest::newRow("Escape") << 0 << "something older";
    QTest::newRow("Cancel") << 1 << "something older";
    QTest::newRow("the window manager's close") << 2 << "something older";
    QTest::newRow("Copy Template") << 3 << "ssh <host=db1>";
  }
  void cancelling() {
    QFETCH(int, way);
    QFETCH(QString, clipboard);
    SnippetWindow t;
    t.Open();
    CopySnippet(t.app, QStringLiteral("ssh <host=db1>"));
    t.Pump();
    QVERIFY(t.gui.WindowVisible(window::FillSheet));
    switch (way) {
      case 0: SheetKey(t, Qt::Key_Escape); break;
      case 1: t.Click(control::FillCancelButton); break;
      case 2:
        WindowWidget(t.gui, window::FillSheet)->close();
        t.Pump();
        break;
      case 3: t.Click(control::FillTemplateButton); break;
    }
    QVERIFY(!t.gui.WindowExists(window::FillSheet));
    QVERIFY(t.gui.WindowVisible(window::Main));
    QCOMPARE(QGuiApplication::clipboard()->text(), clipboard);
    QCOMPARE(t.keyPoster.posted.size(), std::size_t(0));
  }

  // The values given last time come first; a secret is masked, never offered and never
  // written anywhere the library keeps (the file and its journal are read as bytes).
  void valuesAreRememberedSecretsNever() {
    SnippetWindow t;
    const QString command = QStringLiteral("mysql -h <host> -p<db_password>");
    t.Add(command);
    t.Open();
    for (const QString& host : {QStringLiteral("db1"), QStringLiteral("db2")}) {
      CopySnippet(t.app, command);
      t.Pump();
      QVERIFY(Field(t, 1)->lineEdit()->echoMode() == QLineEdit::Password);
      Field(t, 0)->setEditText(host);
      Field(t, 1)->setEditText(QStringLiteral("hunter2-secret"));
      emit Field(t, 1)->lineEdit()->textEdited(QString());
      t.Pump();
      QCOMPARE(t.gui.Text(control::FillPreview), "mysql -h " + host + " -p<db_password>");
      SheetKey(t, Qt::Key_Return);
      QCOMPARE(QGuiApplication::clipboard()->text(), "mysql -h " + host + " -phunter2-secret");
    }
    CopySnippet(t.app, command);
    t.Pump();
    QCOMPARE(Field(t, 0)->currentText(), QStringLiteral("db2"));
    QCOMPARE(Field(t, 0)->count(), 2);
    QCOMPARE(Field(t, 0)->itemText(1), QStringLiteral("db1"));
    QCOMPARE(Field(t, 1)->currentText(), QString());
    QCOMPARE(Field(t, 1)->count(), 0);
    SheetKey(t, Qt::Key_Escape);
    Close(t.app.state.Database);
    for (const QString& file : QDir(t.system.applicationSupport).entryList(QDir::Files | QDir::Hidden)) {
      QFile bytes(t.system.applicationSupport + '/' + file);
      QVERIFY(bytes.open(QIODevice::ReadOnly));
      QVERIFY2(!bytes.readAll().contains("hunter2"), qPrintable(file));
    }
  }

  // Settings given in the editor for each name shape the sheet: a description, a default and
  // choices offered, remembering off, a name made secret, a value inserted as typed. After
  // the fill the secret's bytes are nowhere: not in the library, its journal or WAL, the
  // settings file, nor the CSV export.
  void settingsFromTheEditor() {
    SnippetWindow t;
    const QString command = QStringLiteral("deploy --to <target> --key <signing> <files>");
    t.Open();
    OpenEditorToAdd(t.app);
    t.Pump();
    QVERIFY(!t.gui.Visible(control::PlaceholderNameSelector));
    FillEditor(t, command, "deploy", "");
    t.Pump();
    auto* names = qobject_cast<QComboBox*>(ControlWidget(t.gui, control::PlaceholderNameSelector));
    QVERIFY(names && t.gui.Visible(control::PlaceholderNameSelector));
    QCOMPARE(names->count(), 3);
    QCOMPARE(names->itemText(0), QStringLiteral("target"));
    const auto type = [&t](int field, const QString& text) {
      auto* edit = qobject_cast<QLineEdit*>(ControlWidget(t.gui, field));
      edit->selectAll();
      edit->insert(text);
    };
    const auto choose = [&](int index) {
      names->setCurrentIndex(index);
      emit names->activated(index);
      t.Pump();
    };
    type(control::PlaceholderDescriptionField, QStringLiteral("where it goes"));
    type(control::PlaceholderDefaultField, QStringLiteral("staging"));
    type(control::PlaceholderChoicesField, QStringLiteral("prod | qa|"));
    t.gui.SetState(control::PlaceholderRememberBox, 0);
    choose(1);  // signing: not a secret by its name, made one here
    QCOMPARE(t.gui.Text(control::PlaceholderDescriptionField), QString());
    QCOMPARE(t.gui.State(control::PlaceholderSecretBox), 0);
    t.gui.SetState(control::PlaceholderSecretBox, 1);
    choose(2);  // files: a glob the shell is to expand
    t.gui.SetState(control::PlaceholderLiteralBox, 1);
    choose(0);  // back: what was typed for it is kept
    QCOMPARE(t.gui.Text(control::PlaceholderDefaultField), QStringLiteral("staging"));
    QCOMPARE(t.gui.State(control::PlaceholderRememberBox), 0);
    t.Click(control::SaveButton);
    if (!t.gui.WindowExists(window::Main)) t.Open();

    for (int round = 0; round < 2; ++round) {
      CopySnippet(t.app, command);
      t.Pump();
      QVERIFY(t.gui.WindowVisible(window::FillSheet));
      QCOMPARE(Field(t, 0)->currentText(), QStringLiteral("staging"));
      QStringList offered;
      for (int i = 0; i < Field(t, 0)->count(); ++i) offered << Field(t, 0)->itemText(i);
      QCOMPARE(offered, QStringList({"staging", "prod", "qa"}));  // nothing remembered
      QCOMPARE(Field(t, 0)->toolTip(), QStringLiteral("where it goes"));
      QVERIFY(Field(t, 1)->lineEdit()->echoMode() == QLineEdit::Password);
      QCOMPARE(Field(t, 1)->count(), 0);
      Field(t, 0)->setEditText(QStringLiteral("qa"));
      Field(t, 1)->setEditText(QStringLiteral("s3cr3t-K3Y"));
      Field(t, 2)->setEditText(QStringLiteral("*.tar $HOME"));
      emit Field(t, 2)->lineEdit()->textEdited(QString());
      t.Pump();
      QCOMPARE(t.gui.Text(control::FillPreview),
               QStringLiteral("deploy --to qa --key <signing> *.tar $HOME"));
      SheetKey(t, Qt::Key_Return);
      QCOMPARE(QGuiApplication::clipboard()->text(),
               QStringLiteral("deploy --to qa --key s3cr3t-K3Y *.tar $HOME"));
    }
    t.app.state.Remembering->Finish();
    QCOMPARE(t.Count("SELECT COUNT(*) FROM placeholder_values WHERE name IN ('target', 'signing')"), 0);
    QCOMPARE(t.Count("SELECT COUNT(*) FROM placeholder_values WHERE name = 'files'"), 1);

    const QString csv = t.home.filePath("all.csv");
    QVERIFY(WriteCsvFile(t.app.state.Database, csv));
    StoreIntegerPreference(t.app, QStringLiteral("PasteSnippit"), 0);  // the settings file written
    Close(t.app.state.Database);
    QStringList files = {csv, PreferencesFilePath(t.app)};
    for (const QString& file : QDir(t.system.applicationSupport).entryList(QDir::Files | QDir::Hidden))
      files << t.system.applicationSupport + '/' + file;
    QVERIFY(files.size() > 2);
    for (const QString& path : files) {
      QFile bytes(path);
      QVERIFY2(bytes.open(QIODevice::ReadOnly), qPrintable(path));
      const QByteArray read = bytes.readAll();
      // As UTF-8 and as the UTF-16 a QString holds, in case one was written raw.
      const QByteArray utf16(reinterpret_cast<const char*>(u"s3cr3t"), 12);
      QVERIFY2(!read.contains("s3cr3t") && !read.contains(utf16), qPrintable(path));
    }
  }

  // A choices command runs only once the user has ticked "Run it" beside its text in the
  // editor, from the home folder; an edit of the text takes the approval back.
  void choicesCommandRunsOnceApproved() {
    SnippetWindow t;
    const QString command = QStringLiteral("cat <f>");
    t.Add(command);
    {
      QFile file(t.system.home + QStringLiteral("/in-the-home-folder"));
      QVERIFY(file.open(QIODevice::WriteOnly));
    }
    const qint64 id = *SnippetIdOf(t.app.state.Database, command);
    PlaceholderSettings listing;
    listing.choicesCommand = QStringLiteral("ls");
    QVERIFY(SavePlaceholderSettings(t.app.state.Database, id, {{"f", listing}}));
    t.Open();
    const auto offered = [&t, &command] {
      if (!t.gui.WindowExists(window::Main)) t.Open();
      CopySnippet(t.app, command);
      t.Pump();
      QStringList items;
      for (int i = 0; i < Field(t, 0)->count(); ++i) items << Field(t, 0)->itemText(i);
      SheetKey(t, Qt::Key_Escape);
      return items;
    };
    QCOMPARE(offered(), QStringList());  // as imported: not run
    Snippet stored;
    stored.command = command;
    stored.description = QStringLiteral("desc");
    const auto edit = [&](const std::function<void()>& change) {
      if (!t.gui.WindowExists(window::Main)) t.Open();
      OpenEditor(t.app, EditorMode::Edit, stored);
      t.Pump();
      QCOMPARE(t.gui.Text(control::PlaceholderCommandField), QStringLiteral("ls"));
      change();
      t.Click(control::SaveButton);
    };
    edit([&t] {
      QCOMPARE(t.gui.State(control::PlaceholderCommandApproval), 0);
      t.gui.SetState(control::PlaceholderCommandApproval, 1);
    });
    QVERIFY(offered().contains(QStringLiteral("in-the-home-folder")));
    // The text edited and back: what is saved is no longer approved.
    edit([&t] {
      QCOMPARE(t.gui.State(control::PlaceholderCommandApproval), 1);
      auto* field = qobject_cast<QLineEdit*>(ControlWidget(t.gui, control::PlaceholderCommandField));
      QTest::keyClick(field, Qt::Key_End);
      QTest::keyClick(field, Qt::Key_Space);
      QTest::keyClick(field, Qt::Key_Backspace);
      t.Pump();
      QCOMPARE(t.gui.State(control::PlaceholderCommandApproval), 0);
    });
    QCOMPARE(offered(), QStringList());
  }

  // Values typed for a name in one snippet are offered in another only once the user asks
  // for that; "Forget Values" in the editor forgets those of the snippet edited alone.
  void valuesOfOtherSnippetsAndForgetting() {
    SnippetWindow t;
    t.Add(QStringLiteral("ssh <host>"));
    t.Add(QStringLiteral("ping <host>"));
    t.Open();
    CopySnippet(t.app, QStringLiteral("ssh <host>"));
    t.Pump();
    Field(t, 0)->setEditText(QStringLiteral("db7"));
    SheetKey(t, Qt::Key_Return);
    const auto offeredForPing = [&t] {
      if (!t.gui.WindowExists(window::Main)) t.Open();
      CopySnippet(t.app, QStringLiteral("ping <host>"));
      t.Pump();
      QStringList offered;
      for (int i = 0; i < Field(t, 0)->count(); ++i) offered << Field(t, 0)->itemText(i);
      SheetKey(t, Qt::Key_Escape);
      return offered;
    };
    QCOMPARE(offeredForPing(), QStringList());
    t.app.state.Preferences.OfferValuesFromOtherSnippets = true;
    QCOMPARE(offeredForPing(), QStringList({"db7"}));

    Snippet ssh;
    ssh.command = QStringLiteral("ssh <host>");
    ssh.description = QStringLiteral("desc");
    OpenEditor(t.app, EditorMode::Edit, ssh);
    t.Pump();
    QVERIFY(t.gui.Enabled(control::ForgetValuesButton));
    t.Click(control::ForgetValuesButton);
    QVERIFY(!t.gui.Enabled(control::ForgetValuesButton));
    QCOMPARE(t.Count("SELECT COUNT(*) FROM placeholder_values"), 0);
    t.Click(control::CancelButton);
    QCOMPARE(offeredForPing(), QStringList());
    // A snippet being added has nothing to forget.
    OpenEditorToAdd(t.app);
    t.Pump();
    QVERIFY(!t.gui.Enabled(control::ForgetValuesButton));
  }

  // The editor names what copying would ask for as the command is typed; switched off there,
  // the snippet's <...> is text and copying it asks nothing.
  void theEditorsSwitch() {
    SnippetWindow t;
    t.Open();
    OpenEditorToAdd(t.app);
    t.Pump();
    QVERIFY(!t.gui.Visible(control::PlaceholderSwitch));
    FillEditor(t, QStringLiteral(R"(echo "<b>bold</b>" > <file>)"), "markup", "");
    t.Pump();
    QVERIFY(t.gui.Visible(control::PlaceholderSwitch));
    QCOMPARE(t.gui.Text(control::PlaceholderSwitch), QStringLiteral("Fill in placeholders: b, file"));
    QCOMPARE(t.gui.State(control::PlaceholderSwitch), 1);
    t.gui.SetState(control::PlaceholderSwitch, 0);
    t.Click(control::SaveButton);
    CopySnippet(t.app, QStringLiteral(R"(echo "<b>bold</b>" > <file>)"));
    t.Pump();
    QVERIFY(!t.gui.WindowExists(window::FillSheet));
    QCOMPARE(QGuiApplication::clipboard()->text(), QStringLiteral(R"(echo "<b>bold</b>" > <file>)"));
    // Opened again, the editor shows it off; switched on again, copying asks.
    Snippet stored;
    stored.command = QStringLiteral(R"(echo "<b>bold</b>" > <file>)");
    stored.description = QStringLiteral("markup");
    if (!t.gui.WindowExists(window::Main)) t.Open();
    OpenEditor(t.app, EditorMode::Edit, stored);
    t.Pump();
    QCOMPARE(t.gui.State(control::PlaceholderSwitch), 0);
    t.gui.SetState(control::PlaceholderSwitch, 1);
    t.Click(control::SaveButton);
    if (!t.gui.WindowExists(window::Main)) t.Open();
    CopySnippet(t.app, stored.command);
    t.Pump();
    QVERIFY(t.gui.WindowVisible(window::FillSheet));
  }

  // A command without placeholders is copied at once, as before.
  void noPlaceholdersNoQuestion() {
    SnippetWindow t;
    t.Open();
    CopySnippet(t.app, QStringLiteral("sort < in > out"));
    t.Pump();
    QVERIFY(!t.gui.WindowExists(window::FillSheet));
    QCOMPARE(QGuiApplication::clipboard()->text(), QStringLiteral("sort < in > out"));
  }

  // Pasting works on the final text as on any snippet: one line is typed, a value that
  // brings a line break makes it a snippet that is only copied, with the usual note.
  void pastingTheFinalText_data() {
    QTest::addColumn<QString>("value");
    QTest::addColumn<bool>("typed");
    QTest::newRow("one line") << "db1" << true;
    QTest::newRow("a line break in the value") << "a\nb" << false;
  }
  void pastingTheFinalText() {
    QFETCH(QString, value);
    QFETCH(bool, typed);
    SnippetWindow t;
    t.app.state.Preferences.AlwaysPaste = 1;
    t.Open();
    CopySnippet(t.app, QStringLiteral("ssh <host>"));
    t.Pump();
    QCOMPARE(t.gui.Text(control::FillCopyButton), QStringLiteral("Paste"));
    Field(t, 0)->setEditText(value);
    t.Click(control::FillCopyButton);
    QCOMPARE(QGuiApplication::clipboard()->text(),
             FillPlaceholders(QStringLiteral("ssh <host>"), {{"host", {value}}}));
    QCOMPARE(!t.keyPoster.posted.empty(), typed);
    QCOMPARE(t.alerts.shown.size(), std::size_t(typed ? 0 : 1));
  }
};

QTEST_MAIN(FillSheetTest)
#include "test_fill_sheet.moc"
