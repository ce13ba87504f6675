// GNOME's custom shortcuts written through the real gsettings, with its keyfile backend in a
// temporary home and the schemas GNOME ships (Debian: gnome-settings-daemon-common).
#include <QProcess>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <QtTest>

#include "needed_programs.h"
#include "platform/wayland/gnome_keybinding.h"

namespace {

// Checks the shortcut code against a store kept by gsettings itself: a case prepares entries with
// SetEntry and SetList, calls the function under test, then reads the result back through List and
// Value. All of them meet in one keyfile, chosen by the environment: initMain sets the backend
// once, and init moves the configuration folder before each case. The helpers quote and parse with
// GVariantStringLiteral and ParseGVariantStrings, so a mistake in those two can also surface in
// the cases about writing and finding entries.
const QString kList = "org.gnome.settings-daemon.plugins.media-keys";
// The trailing colon is gsettings syntax: this schema has no fixed place, so the path of one entry
// is appended, as in kEntry + kOwn.
const QString kEntry = "org.gnome.settings-daemon.plugins.media-keys.custom-keybinding:";
const QString kFolder = "/org/gnome/settings-daemon/plugins/media-keys/custom-keybindings/";
const QString kOwn = kFolder + "quorvil/";
constexpr std::uint32_t kKeyK = 40, kKeyF9 = 101;
// Each modifier is one bit, so they combine with |: Command and Option give 256 + 2048 = 2304.
constexpr std::uint32_t kCommand = 256, kShift = 512, kOption = 2048, kControl = 4096;

// gsettings as GNOME's own tools run it, on the keyfile in the test's home.
QString Gsettings(const QStringList& arguments, bool* ok = nullptr) {
  QProcess process;
  process.start("gsettings", arguments);
  // A program that cannot be started makes waitForFinished return false, so a failed start, a
  // timeout and a non-zero exit status all count as failure.
  const bool done = process.waitForFinished(10000) && process.exitCode() == 0;
  if (ok) *ok = done;
  // Trimming takes off the newline gsettings prints; spaces belonging to a string value lie inside
  // its quotes and stay.
  return QString::fromUtf8(process.readAllStandardOutput()).trimmed();
}

QStringList List() {
  // This tells whether the text parsed, not how gsettings exited. Unparsed text gives a marker
  // instead of an empty list, because empty is a result that init and the failure cases expect.
  bool ok = false;
  const QStringList list = ParseGVariantStrings(Gsettings({"get", kList, "custom-keybindings"}), &ok);
  return ok ? list : QStringList{"(unreadable)"};
}

QString Value(const QString& path, const QString& key) {
  bool ok = false;
  // gsettings prints one quoted string, and the parser reads lists, so brackets are put around it:
  // 'x' becomes ['x'], a list of one whose item has its quoting undone.
  const QStringList one = ParseGVariantStrings('[' + Gsettings({"get", kEntry + path, key}) + ']', &ok);
  return ok && one.size() == 1 ? one[0] : QString("(unreadable)");
}

void SetEntry(const QString& path, const QString& name, const QString& command, const QString& binding) {
  // Writing values at a path does not put the path in GNOME's list; that takes SetList. An entry
  // can therefore hold values and still be unlisted, which several cases rely on.
  Gsettings({"set", kEntry + path, "name", GVariantStringLiteral(name)});
  Gsettings({"set", kEntry + path, "command", GVariantStringLiteral(command)});
  Gsettings({"set", kEntry + path, "binding", GVariantStringLiteral(binding)});
}

void SetList(const QStringList& paths) {
  QStringList quoted;
  for (const QString& p : paths) quoted << GVariantStringLiteral(p);
  // No paths give "[]", which gsettings accepts without a type mark because the schema already
  // says what the key holds.
  Gsettings({"set", kList, "custom-keybindings", '[' + quoted.join(", ") + ']'});
}

}  // namespace

// The temporary home belongs to the test object, so the configuration folders of all cases stay
// until the object is destroyed.
class GnomeKeybindingTest : public QObject {
  Q_OBJECT
  QTemporaryDir home_;

 public:
  static void initMain() {
    StopUnlessPresent(MissingPrograms({"gsettings"}));
    // Child processes inherit this by default. Without it gsettings could use the desktop's usual
    // backend and so the settings of whoever runs the tests.
    qputenv("GSETTINGS_BACKEND", "keyfile");
    bool ok = false;
    // Listing the keys fails when the schema is not installed, so the exit status answers whether
    // it is there.
    Gsettings({"list-keys", kEntry + kOwn}, &ok);
    if (!ok) StopUnlessPresent({"GNOME's media-keys schema (gnome-settings-daemon-common)"});
  }

 private slots:
  // Every case starts from GNOME's defaults in a home of its own.
  void init() {
    // init runs before each row of a table too, so the counter gives every row a new folder:
    // config1, config2 and so on.
    static int n = 0;
    const QString config = home_.path() + QString("/config%1").arg(++n);
    qputenv("XDG_CONFIG_HOME", config.toUtf8());
    // This also proves the store readable, since the marker from List would differ. When init
    // fails, Qt Test does not run the case.
    QCOMPARE(List(), QStringList{});
  }

  void accelerator_data() {
    QTest::addColumn<uint>("key");
    QTest::addColumn<uint>("modifiers");
    QTest::addColumn<QString>("accelerator");
    QTest::newRow("Command-Option-K") << kKeyK << (kCommand | kOption) << "<Control><Alt>k";
    // The order of the names is fixed, whatever the order of the bits: Command comes out as
    // Control, and Control as Super.
    QTest::newRow("all four") << kKeyK << (kCommand | kShift | kOption | kControl)
                              << "<Control><Alt><Shift><Super>k";
    QTest::newRow("function key") << kKeyF9 << kCommand << "<Control>F9";
    QTest::newRow("grave") << 50u << kControl << "<Super>grave";
    // An unknown key gives an empty text, not a lone "<Control>".
    QTest::newRow("no such key") << 200u << kCommand << "";
  }
  void accelerator() {
    QFETCH(uint, key);
    QFETCH(uint, modifiers);
    QFETCH(QString, accelerator);
    QCOMPARE(GnomeAccelerator(key, modifiers), accelerator);
  }

  // How gsettings prints a list, read back as the list it is; anything else is refused.
  void parseList_data() {
    QTest::addColumn<QString>("text");
    QTest::addColumn<bool>("ok");
    QTest::addColumn<QStringList>("items");
    // An empty list says nothing about its item type, so GVariant text puts the type in front.
    QTest::newRow("empty, typed") << "@as []" << true << QStringList{};
    QTest::newRow("empty") << "[]" << true << QStringList{};
    QTest::newRow("two") << "['/a/', '/b/']" << true << QStringList{"/a/", "/b/"};
    QTest::newRow("double quotes around a quote") << "[\"it's\", 'x']" << true
                                                  << QStringList{"it's", "x"};
    QTest::newRow("escapes") << "['a\\'b\\\\c\\u00e9\\n']" << true
                             << QStringList{QString::fromUtf8("a'b\\c\u00e9\n")};
    // Refused text yields no items, even though /a/ could already have been read.
    QTest::newRow("not closed") << "['/a/'" << false << QStringList{};
    QTest::newRow("not a list") << "'/a/'" << false << QStringList{};
    QTest::newRow("something after it") << "['/a/'] x" << false << QStringList{};
  }
  void parseList() {
    QFETCH(QString, text);
    QFETCH(bool, ok);
    QFETCH(QStringList, items);
    // Starting from the opposite of the expected value makes the case fail if the parser leaves
    // the flag alone.
    bool parsed = !ok;
    QCOMPARE(ParseGVariantStrings(text, &parsed), items);
    QCOMPARE(parsed, ok);
  }

  // The program's entry is added beside the others or updated where it already is; no other
  // entry changes.
  void write_data() {
    QTest::addColumn<QStringList>("before");  // paths in the list; custom* entries are set up
    QTest::addColumn<QString>("userEntryCommand");  // command of .../custom3/, if listed
    QTest::addColumn<QStringList>("after");
    QTest::addColumn<QString>("written");  // the path written
    const QString other = kFolder + "custom0/";
    const QString user = kFolder + "custom3/";
    QTest::newRow("no shortcuts yet: appended") << QStringList{} << "" << QStringList{kOwn} << kOwn;
    QTest::newRow("another program's entry kept, ours appended")
        << QStringList{other} << "" << QStringList{other, kOwn} << kOwn;
    QTest::newRow("ours already listed: updated in place")
        << QStringList{other, kOwn} << "" << QStringList{other, kOwn} << kOwn;
    // The entry is found by its command, not its path, and the program's own path is not added
    // beside it.
    QTest::newRow("the user's own entry for the command: updated")
        << QStringList{other, user} << "quorvil --toggle" << QStringList{other, user} << user;
    QTest::newRow("an entry running something like it is someone else's")
        << QStringList{user} << "quorvil --toggle --quit" << QStringList{user, kOwn} << kOwn;
  }
  void write() {
    QFETCH(QStringList, before);
    QFETCH(QString, userEntryCommand);
    QFETCH(QStringList, after);
    QFETCH(QString, written);
    SetEntry(kFolder + "custom0/", "Terminal", "gnome-terminal", "<Super>t");
    SetEntry(kFolder + "custom3/", "Snippets", userEntryCommand, "<Super>s");
    // Its values exist in each row, but only "before" decides whether it is listed. A path with
    // leftover values and no place in the list still has to be appended.
    SetEntry(kOwn, "Quorvil", "quorvil --toggle", "<Super>q");  // left from an earlier run
    SetList(before);

    const Outcome outcome = SetGnomeCustomShortcut({"Quorvil", "quorvil --toggle", "<Control><Alt>k"});
    QVERIFY2(outcome.ok, qPrintable(outcome.error));
    QCOMPARE(List(), after);
    QCOMPARE(Value(written, "name"), QString("Quorvil"));
    QCOMPARE(Value(written, "command"), QString("quorvil --toggle"));
    QCOMPARE(Value(written, "binding"), QString("<Control><Alt>k"));
    // The other program's entry is untouched.
    QCOMPARE(Value(kFolder + "custom0/", "command"), QString("gnome-terminal"));
    QCOMPARE(Value(kFolder + "custom0/", "binding"), QString("<Super>t"));
    // In the row where custom3 is the entry written, its binding is meant to change.
    if (written != kFolder + "custom3/")
      QCOMPARE(Value(kFolder + "custom3/", "binding"), QString("<Super>s"));

    // Once more: the same entry, no second one.
    QVERIFY(SetGnomeCustomShortcut({"Quorvil", "quorvil --toggle", "<Control>F9"}).ok);
    QCOMPARE(List(), after);
    QCOMPARE(Value(written, "binding"), QString("<Control>F9"));
  }

  // Before warning that nothing reaches the program, the window looks for its own entry.
  void present_data() {
    QTest::addColumn<QStringList>("listed");
    QTest::addColumn<QString>("command");  // of the listed custom3/ entry
    QTest::addColumn<QString>("binding");  // of the listed entry
    QTest::addColumn<bool>("present");
    const QString user = kFolder + "custom3/";
    QTest::newRow("no custom shortcuts") << QStringList{} << "" << "" << false;
    QTest::newRow("ours, with its key") << QStringList{kOwn} << "" << "<Control><Alt>k" << true;
    QTest::newRow("ours, its key cleared in GNOME's settings") << QStringList{kOwn} << "" << "" << false;
    QTest::newRow("the user's, with the absolute command")
        << QStringList{user} << "/opt/q/quorvil --toggle" << "<Super>s" << true;
    QTest::newRow("the user's, with the bare command")
        << QStringList{user} << "quorvil --toggle" << "<Super>s" << true;
    QTest::newRow("another program's") << QStringList{user} << "gnome-terminal" << "<Super>s" << false;
  }
  void present() {
    QFETCH(QStringList, listed);
    QFETCH(QString, command);
    QFETCH(QString, binding);
    QFETCH(bool, present);
    // Both entries get the same binding, so the list and custom3's command decide the answer. The
    // question uses the absolute command, yet an entry with the bare "quorvil --toggle" counts as
    // well.
    SetEntry(kOwn, "Quorvil", "/opt/q/quorvil --toggle", binding);
    SetEntry(kFolder + "custom3/", "Snippets", command, binding);
    SetList(listed);
    QCOMPARE(GnomeCustomShortcutPresent("/opt/q/quorvil --toggle"), present);
  }

  // Values reach GNOME as they are: quotes and backslashes are text, never syntax.
  void valuesWrittenExactly() {
    // The text holds both kinds of quote and a backslash, so choosing the other quote mark is not
    // enough and escaping has to work.
    const QString command = "quorvil --toggle 'a' \"b\" \\ $(x)";
    const QString name = QString::fromUtf8("Quorvil's \"snippets\" \u2318");
    QVERIFY(SetGnomeCustomShortcut({name, command, "<Control><Alt>k"}).ok);
    QCOMPARE(Value(kOwn, "name"), name);
    QCOMPARE(Value(kOwn, "command"), command);
  }

  // GNOME's settings cannot be read or written: said why, and nothing is written.
  void failures_data() {
    QTest::addColumn<QString>("program");
    QTest::addColumn<bool>("noSchemas");
    QTest::addColumn<QString>("error");
    QTest::newRow("gsettings missing") << "/nonexistent/gsettings" << false << "could not be started";
    QTest::newRow("schemas missing") << "gsettings" << true << "could not be read";
  }
  void failures() {
    QFETCH(QString, program);
    QFETCH(bool, noSchemas);
    QFETCH(QString, error);
    QTemporaryDir empty;
    // The variables belong to the whole process, so they are put back before the checks: a failing
    // check returns at once and would leave later cases without schemas.
    const QByteArray dataDirs = qgetenv("XDG_DATA_DIRS");
    if (noSchemas) {
      // gsettings looks for schemas under both the system and the user data folders, so both point
      // at an empty one.
      qputenv("XDG_DATA_DIRS", empty.path().toUtf8());
      qputenv("XDG_DATA_HOME", empty.path().toUtf8());
    }
    const Outcome outcome = SetGnomeCustomShortcut({"Quorvil", "quorvil --toggle", "<Control><Alt>k"}, program);
    qunsetenv("XDG_DATA_HOME");
    if (dataDirs.isEmpty()) qunsetenv("XDG_DATA_DIRS");
    else qputenv("XDG_DATA_DIRS", dataDirs);
    QVERIFY(!outcome.ok);
    QVERIFY2(outcome.error.contains(error), qPrintable(outcome.error));
    // With the environment restored, the real gsettings can read the store and show that the list
    // is still empty.
    QCOMPARE(List(), QStringList{});
  }
};

QTEST_GUILESS_MAIN(GnomeKeybindingTest)
#include "test_gnome_keybinding.moc"
