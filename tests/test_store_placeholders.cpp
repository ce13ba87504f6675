// Placeholders in a command: which `<...>` are placeholders and which are shell syntax, and
// filling them in so that real shells read each value back byte for byte.
#include <QProcess>
#include <QStandardPaths>
#include <QtTest>

#include "store/choices_command.h"
#include "store/placeholders.h"
#include "store/placeholder_store.h"
#include "store/snippets.h"
#include "store_library.h"

namespace {

// One line per placeholder found: name, then "=default" and "|choice" where there are any.
QString Describe(const std::vector<Placeholder>& found) {
  // An empty default counts as none here, so `<x=>` and `<x>` both read "x". The lines keep the
  // order of the vector, so a comparison checks the order of the placeholders as well as their
  // parts.
  QStringList lines;
  for (const Placeholder& p : found) {
    QString line = p.name;
    if (!p.defaultValue.isEmpty()) line += u'=' + p.defaultValue;
    for (const QString& choice : p.choices) line += u'|' + choice;
    lines << line;
  }
  return lines.join(u'\n');
}

// What `shell -c script` prints, or a failure text starting with "!".
QString RunShell(const QString& shell, const QString& script) {
  QProcess process;
  // The script goes over as one argument, with no second shell in between that would read its
  // quotes first. What the shell reads is exactly the text FillPlaceholders returned.
  process.start(shell, {QStringLiteral("-c"), script});
  // waitForFinished also returns false when the program could not be started, so that case gives
  // the same text. A process still running at this return is killed by QProcess's destructor.
  if (!process.waitForFinished(10000)) return QStringLiteral("!did not finish");
  // A crash or a nonzero exit becomes text as well, so that a failed comparison shows the shell's
  // own error message beside the expected output.
  if (process.exitStatus() != QProcess::NormalExit || process.exitCode() != 0)
    return "!exit " + QString::number(process.exitCode()) + ": " + process.readAllStandardError();
  // Nothing is trimmed: a line feed too many or too few has to show in the comparison.
  return QString::fromUtf8(process.readAllStandardOutput());
}

}  // namespace

// Qt Test runs each private slot as a test. A slot whose name ends in _data is not a test of its
// own: it fills a table, and its namesake runs once per row, fetching the columns by name with
// QFETCH.
class PlaceholdersTest : public QObject {
  Q_OBJECT
 private slots:
  void findsPlaceholdersNotShellSyntax_data();
  void findsPlaceholdersNotShellSyntax();
  void aNameUsedTwiceTakesOneValue();
  void valuesArePutInOnce();
  void everyValueReachesTheShellUnchanged_data();
  void everyValueReachesTheShellUnchanged();
  void secretNames_data();
  void secretNames();
  void rememberedValuesNewestFirstTenAtMost();
  void rememberedValuesGoWithTheirSnippet();
  void rememberedValuesOfOtherSnippets();
  void settingsAreKeptPerSnippetAndName();
  void offeredValuesInOrder_data();
  void offeredValuesInOrder();
  void choicesCommand_data();
  void choicesCommand();
  void choicesCommandIsCutAtTheLimits();
};

void PlaceholdersTest::findsPlaceholdersNotShellSyntax_data() {
  QTest::addColumn<QString>("command");
  // What Describe gives for the placeholders found. An empty text means that the command has none.
  QTest::addColumn<QString>("found");
  // The longest name that is still taken; one more letter, as in the row "name too long", and the
  // text is no placeholder. It is all letters, so that length alone decides.
  const QString longest(kPlaceholderNameCapacity, u'n');
  QTest::newRow("plain") << "ssh <host>" << "host";
  // The default ends at the first '>', so the slash after it belongs to the command and not to the
  // value.
  QTest::newRow("default") << "curl localhost:<port=8080>/" << "port=8080";
  QTest::newRow("dotted and dashed names") << "<db.host-1> <_x>" << "db.host-1\n_x";
  // Pet writes choices as `|_x_|`, one after another. The first one doubles as the default, which
  // is why "pods" stands here twice: after the '=' and again as a choice.
  QTest::newRow("pet's choices") << "kubectl get <kind=|_pods_||_svc_|>" << "kind=pods|pods|svc";
  // One piece out of form, here the bare `x` at the end, and the whole text after the '=' is an
  // ordinary default with no choices.
  QTest::newRow("broken choices stay a default") << "<k=|_a_|x>" << "k=|_a_|x";
  // Quotes are not followed while looking for placeholders: the apostrophe in "it's" does not end
  // the first one, though it would close the shell's quotes. Spaces are fine in a default.
  QTest::newRow("quotes inside a default") << "echo '<msg=it's fine>' <b>" << "msg=it's fine\nb";
  // Spaces keep these apart from placeholders: one follows the first '<', and `<in >` has one
  // before its '>'.
  QTest::newRow("redirections") << "sort < in > out; cat <in >out" << "";
  QTest::newRow("process substitution") << "diff <(ls a) <(ls b)" << "";
  QTest::newRow("here document") << "cat <<EOF\nx\nEOF" << "";
  QTest::newRow("here string") << "cat <<<word" << "";
  QTest::newRow("duplicated descriptor") << "exec 0<&3 3<file>" << "";
  QTest::newRow("comparison") << "[[ a <= b ]] && [[ a<b ]]" << "";
  // A digit right before the '<' rules a placeholder out, since `2<name` redirects a descriptor.
  // The digit that ends the word `x1` has the same effect.
  QTest::newRow("after a digit") << "cmd 2<name> x1<y>" << "";
  QTest::newRow("escaped by the shell") << R"(echo \<host>)" << "";
  QTest::newRow("digit first") << "<1abc>" << "";
  // A space rules out a name, even just before the '='. After the '=' it is allowed, as "it's
  // fine" above shows.
  QTest::newRow("space inside") << "<a b> <a =b>" << "";
  // A line break ends the attempt both in a name and in a default, so an unclosed '<' cannot reach
  // for a '>' on a later line.
  QTest::newRow("across a line break") << "<ho\nst> <port=80\n80>" << "";
  // The second '<' ends the attempt at x, and the search goes on from that same '<'. Going on
  // after the next '>' instead would miss `<b>`.
  QTest::newRow("a '<' in the default") << "<x=a<b>" << "b";
  QTest::newRow("longest name") << "<" + longest + ">" << longest;
  QTest::newRow("name too long") << "<" + longest + "n>" << "";
  // `</b>` fails on its slash and `<a href=x>` on its space, but `<b>` has the form of a
  // placeholder and is taken for one, inside quotes too.
  QTest::newRow("markup") << R"(echo "<b>bold</b>" <a href=x>)" << "b";
  QTest::newRow("unclosed") << "<host" << "";
  // Describe leaves out an empty default, so this row checks that x is found and that the '=' does
  // not end up in its name.
  QTest::newRow("empty default") << "<x=>" << "x";
}

void PlaceholdersTest::findsPlaceholdersNotShellSyntax() {
  QFETCH(QString, command);
  QFETCH(QString, found);
  QCOMPARE(Describe(FindPlaceholders(command)), found);
}

void PlaceholdersTest::aNameUsedTwiceTakesOneValue() {
  // `host` has its default at the second use and `dir` at the first, so both ways round are
  // covered.
  const QString command = QStringLiteral("scp <file> <host>:<dir=/tmp> && ssh <host=db1> ls <dir>");
  // One entry a name, in the order of first use. `host` comes second although its `=db1` stands
  // further back than `dir`, so a default is picked up from a later use without moving the name.
  QCOMPARE(Describe(DistinctPlaceholders(FindPlaceholders(command))),
           QStringLiteral("file\nhost=db1\ndir=/tmp"));
  // Values go by name and not by their order in the list, and they replace the uses with a default
  // as well as those without. `a b` needs quotes for its space, while `db2` and `/srv` go in bare.
  QCOMPARE(FillPlaceholders(command, {{"host", {"db2"}}, {"dir", {"/srv"}}, {"file", {"a b"}}}),
           QStringLiteral("scp 'a b' db2:/srv && ssh db2 ls /srv"));
}

void PlaceholdersTest::valuesArePutInOnce() {
  // `a` is given the text `<b>` while `b` has the value x. If filled text were searched again, the
  // result would be `echo x x <c>`.
  const QString command = QStringLiteral("echo <a> <b> <c>");
  // A value that looks like a placeholder is text; one without a value stays as written.
  QCOMPARE(FillPlaceholders(command, {{"a", {"<b>", ValueQuoting::Literal}}, {"b", {"x"}}}),
           QStringLiteral("echo <b> x <c>"));
  // Literal puts the text in as it is, so a shell would run this `$(id)`. With the default quoting
  // the same value is printed as text, which everyValueReachesTheShellUnchanged checks.
  QCOMPARE(FillPlaceholders(command, {{"a", {"$(id)", ValueQuoting::Literal}}}),
           QStringLiteral("echo $(id) <b> <c>"));
}

void PlaceholdersTest::everyValueReachesTheShellUnchanged_data() {
  QTest::addColumn<QString>("shell");
  QTest::addColumn<QString>("command");
  QTest::addColumn<QString>("value");
  // The output expected for the whole command: the value with the place's own text around it, less
  // what a command substitution strips from the end.
  QTest::addColumn<QString>("printed");
  // Values that a shell changes or acts on when they are not quoted for their place: expansions,
  // quotes, backslashes, globs, braces, zsh's `=ls`. Those with `touch` would leave a file behind
  // if they were run, and the test looks for that file.
  const QStringList values = {
      "db1", "", "two words", "it's", R"(say "hi")", "$HOME", "`id`", "$(id)", R"(back\slash)",
      R"(\\)", R"(a\'b)", "line\nbreak", "tab\there", "🚀 emoji", "!!", "*", "~", "=ls", "-n",
      "'; touch /tmp/quorvil-pwned; '", R"("; touch /tmp/quorvil-pwned; ")",
      "`touch /tmp/quorvil-pwned`", "a,b", "{a,b}", "#x", "x;y|z&", "ends\\"};
  // Each place a placeholder can stand, with what the shell prints around the value.
  struct Place {
    // Used in the row's name, so that a failure tells which place it was.
    const char* name;
    QString command;
    // The fixed text that the command itself has beside the placeholder, for instance "a" and "b"
    // for `'a<v>b'`.
    QString before, after;
    bool substitution = false;  // strips trailing line feeds, as the shell does
  };
  // Each place needs its own writing of the value: in '...' an apostrophe has to leave the quotes,
  // in "..." the `$` and the backquote still expand, and backquotes take off a level of
  // backslashes first. The space in `$( (` keeps it from being read as the arithmetic `$((`. The
  // raw strings with an x hold `)"`, which would end a plain one.
  const std::vector<Place> places = {
      {"bare", "printf %s <v>", "", ""},
      {"single", "printf %s '<v>'", "", ""},
      {"single inside text", "printf %s 'a<v>b'", "a", "b"},
      {"double", R"(printf %s "<v>")", "", ""},
      {"double inside text", R"(printf %s "a<v>b")", "a", "b"},
      {"ansi-c", "printf %s $'<v>'", "", ""},
      {"substitution", R"x(printf %s "$(printf %s <v>)")x", "", "", true},
      {"double in substitution", R"x(printf %s "$(printf %s "<v>")")x", "", "", true},
      {"parentheses in substitution", R"x(printf %s "$( (printf %s <v>) )")x", "", "", true},
      {"backquotes", "printf %s \"`printf %s <v>`\"", "", "", true},
      {"single in backquotes", "printf %s \"`printf %s '<v>'`\"", "", "", true},
  };
  // The names are char pointers, which `==` would compare by address; QLatin1String below compares
  // the text.
  for (const char* shell : {"bash", "zsh", "sh"}) {
    for (const Place& place : places) {
      // dash has no $'...'
      if (QLatin1String(shell) == QLatin1String("sh") && place.command.contains("$'")) continue;
      // Rows are named by the value's index, since the values hold quotes and line breaks: "bash
      // bare 3" is `it's` in the first place.
      for (qsizetype i = 0; i < values.size(); ++i) {
        QString printed = place.before + values[i] + place.after;
        // `$(...)` and backquotes drop all line feeds at the end of what they read; one in the
        // middle, as in "line\nbreak", stays.
        if (place.substitution) {
          while (printed.endsWith(u'\n')) printed.chop(1);
        }
        QTest::addRow("%s %s %lld", shell, place.name, qlonglong(i))
            << QString::fromLatin1(shell) << place.command << values[i] << printed;
      }
    }
  }
}

void PlaceholdersTest::everyValueReachesTheShellUnchanged() {
  QFETCH(QString, shell);
  QFETCH(QString, command);
  QFETCH(QString, value);
  QFETCH(QString, printed);
  // Looked up in the PATH. A shell that is not there fails the row instead of skipping it, so a
  // missing shell cannot pass for a tested one.
  const QString path = QStandardPaths::findExecutable(shell);
  QVERIFY2(!path.isEmpty(), qPrintable(shell + " is not installed (scripts/setup.sh installs it)"));
  // A file left by an earlier row or run would fail this one for nothing it did.
  QFile::remove(QStringLiteral("/tmp/quorvil-pwned"));
  const QString filled = FillPlaceholders(command, {{"v", {value}}});
  QCOMPARE(RunShell(path, filled), printed);
  // `touch` prints nothing, so its file is looked for besides the output. The message shows the
  // filled command, which is what the shell read.
  QVERIFY2(!QFile::exists(QStringLiteral("/tmp/quorvil-pwned")), qPrintable(filled));
}

void PlaceholdersTest::secretNames_data() {
  QTest::addColumn<QString>("name");
  QTest::addColumn<bool>("secret");
  // Case does not count, and `_`, `-` and `.` part a name into words: `db.pass` is secret by its
  // second word.
  for (const char* name : {"password", "DB_PASSWORD", "api_token", "db.pass", "pwd", "client-secret",
                           "passphrase", "otp", "apikey"}) {
    QTest::newRow(name) << QString::fromLatin1(name) << true;
  }
  // "passenger" and "compass" hold "pass" only as a piece of a longer word, and "key" alone does
  // not count although "apikey" does.
  for (const char* name : {"host", "port", "passenger", "compass", "path", "user", "key", "ping"})
    QTest::newRow(name) << QString::fromLatin1(name) << false;
}

void PlaceholdersTest::secretNames() {
  QFETCH(QString, name);
  QFETCH(bool, secret);
  QCOMPARE(IsSecretName(name), secret);
}

void PlaceholdersTest::rememberedValuesNewestFirstTenAtMost() {
  TempLibrary library;
  Snippet snippet;
  snippet.command = QStringLiteral("ssh <host>");
  snippet.description = QStringLiteral("in");
  QVERIFY(InsertSnippet(library.db, snippet).ok);
  const std::optional<qint64> id = SnippetIdOf(library.db, snippet.command);
  // QVERIFY returns from the test when it fails, so `*id` below is not reached with an empty
  // optional.
  QVERIFY(id);
  // The whole command has to match; the start of a stored one finds nothing.
  QVERIFY(!SnippetIdOf(library.db, QStringLiteral("ssh")));
  // Twelve values at the times 1000 to 1011, two more than are kept, so h0 and h1 have to go.
  for (int i = 0; i < 12; ++i)
    QVERIFY(RememberValues(library.db, *id, {{"host", QString("h%1").arg(i)}}, 1000 + i).ok);
  // One used again moves to the front; an empty value is not kept; another name is apart.
  QVERIFY(RememberValues(library.db, *id, {{"host", "h5"}, {"port", ""}, {"user", "me"}}, 2000).ok);
  // h5 comes first for its use at 2000. The rest follow by time without a second h5, and h2 is
  // still there because reusing a value takes up no further place.
  QCOMPARE(RememberedValues(library.db, *id, "host"),
           QStringList({"h5", "h11", "h10", "h9", "h8", "h7", "h6", "h4", "h3", "h2"}));
  QCOMPARE(RememberedValues(library.db, *id, "port"), QStringList());
  QCOMPARE(RememberedValues(library.db, *id, "user"), QStringList({"me"}));
  // Ten for host and one for user. The count shows that h0 and h1 were deleted and not just left
  // out when reading, and that the empty port took no row.
  QCOMPARE(library.Scalar("SELECT COUNT(*) FROM placeholder_values"), 11);
  QVERIFY(ForgetRememberedValues(library.db, *id).ok);
  QCOMPARE(RememberedValues(library.db, *id, "host"), QStringList());
}

void PlaceholdersTest::rememberedValuesGoWithTheirSnippet() {
  TempLibrary library;
  for (const char* command : {"ssh <host>", "ping <host>"}) {
    Snippet snippet;
    snippet.command = QString::fromLatin1(command);
    snippet.description = QStringLiteral("in");
    QVERIFY(InsertSnippet(library.db, snippet).ok);
    QVERIFY(RememberValues(library.db, *SnippetIdOf(library.db, snippet.command),
                           {{"host", "db1"}}, 1).ok);
  }
  QVERIFY(DeleteSnippetRow(library.db, QStringLiteral("ssh <host>")).ok);
  // The row that is left is the one of `ping <host>`: the same name and value under another
  // snippet is a row of its own.
  QCOMPARE(library.Scalar("SELECT COUNT(*) FROM placeholder_values"), 1);
  // Deleting everything deletes what was typed into placeholders too.
  QVERIFY(DeleteAllRows(library.db).rows.ok);
  QCOMPARE(library.Scalar("SELECT COUNT(*) FROM placeholder_values"), 0);
}

// Offered across snippets: the same name's values of the others, newest first, each once;
// none of the snippet's own.
void PlaceholdersTest::rememberedValuesOfOtherSnippets() {
  TempLibrary library;
  QList<qint64> ids;
  for (const char* command : {"ssh <host>", "ping <host>", "dig <host>"}) {
    Snippet snippet;
    snippet.command = QString::fromLatin1(command);
    snippet.description = QStringLiteral("in");
    QVERIFY(InsertSnippet(library.db, snippet).ok);
    ids << *SnippetIdOf(library.db, snippet.command);
  }
  // The times do not follow the order of the snippets or of the calls, so only sorting by time
  // gives the lists below.
  QVERIFY(RememberValues(library.db, ids[0], {{"host", "own"}}, 50).ok);
  QVERIFY(RememberValues(library.db, ids[1], {{"host", "a"}, {"port", "22"}}, 10).ok);
  QVERIFY(RememberValues(library.db, ids[2], {{"host", "b"}}, 20).ok);
  QVERIFY(RememberValues(library.db, ids[2], {{"host", "a"}}, 30).ok);
  // The others hold a at 10, b at 20 and a at 30. The a counts once, by its newest use, and so
  // comes before b.
  QCOMPARE(RememberedValuesElsewhere(library.db, ids[0], "host"), QStringList({"a", "b"}));
  // Its own a, from time 10, is left out, but the same text was also used by the third snippet at
  // 30 and is offered for that.
  QCOMPARE(RememberedValuesElsewhere(library.db, ids[1], "host"), QStringList({"own", "a", "b"}));
  QCOMPARE(RememberedValuesElsewhere(library.db, ids[0], "port"), QStringList({"22"}));
}

// Settings live per snippet and name, a name left at the defaults takes no row, and they go
// with their snippet; a name without a row is secret when its name says so.
void PlaceholdersTest::settingsAreKeptPerSnippetAndName() {
  TempLibrary library;
  QList<qint64> ids;
  for (const char* command : {"ssh <host> <api_token>", "ping <host>"}) {
    Snippet snippet;
    snippet.command = QString::fromLatin1(command);
    snippet.description = QStringLiteral("in");
    QVERIFY(InsertSnippet(library.db, snippet).ok);
    ids << *SnippetIdOf(library.db, snippet.command);
  }
  // The choices hold a space and a letter beyond ASCII, so a list joined or encoded wrongly on its
  // way through the table fails the comparison below.
  PlaceholderSettings host;
  host.description = QStringLiteral("the machine");
  host.defaultValue = QStringLiteral("db1");
  host.choices = QStringList({"db1", "db 2", "é"});
  host.choicesCommand = QStringLiteral("cat hosts");
  host.approvedCommand = QStringLiteral("cat hosts");
  host.remember = false;
  host.quoting = ValueQuoting::Literal;
  // api_token is given exactly its defaults, so saving it adds no row and the count below is 1,
  // not 2.
  QHash<QString, PlaceholderSettings> given = {
      {"host", host}, {"api_token", DefaultPlaceholderSettings("api_token")}};
  QVERIFY(SavePlaceholderSettings(library.db, ids[0], given).ok);
  QCOMPARE(library.Scalar("SELECT COUNT(*) FROM placeholder_settings"), 1);
  const auto read = PlaceholderSettingsOf(library.db, ids[0]);
  QCOMPARE(read.size(), 1);
  QVERIFY(read.value("host") == host);
  QVERIFY(read.value("host").CommandApproved());
  // There is no row for either name, so SettingsFor goes by the name alone: api_token is secret
  // and user is not.
  QVERIFY(SettingsFor(read, "api_token").secret);
  QVERIFY(!SettingsFor(read, "user").secret);
  QVERIFY(PlaceholderSettingsOf(library.db, ids[1]).isEmpty());
  // Saving again replaces them; an approval of another text is none.
  host.choicesCommand = QStringLiteral("cat hosts; rm -rf ~");
  // approvedCommand still says `cat hosts`. The new command begins with that text, but an approval
  // holds for the whole text or not at all.
  QVERIFY(SavePlaceholderSettings(library.db, ids[0], {{"host", host}}).ok);
  QVERIFY(!PlaceholderSettingsOf(library.db, ids[0]).value("host").CommandApproved());
  QVERIFY(DeleteSnippetRow(library.db, QStringLiteral("ssh <host> <api_token>")).ok);
  QCOMPARE(library.Scalar("SELECT COUNT(*) FROM placeholder_settings"), 0);
}

void PlaceholdersTest::offeredValuesInOrder_data() {
  QTest::addColumn<QString>("command");
  QTest::addColumn<bool>("remember");
  QTest::addColumn<bool>("secret");
  // Sources in order: remembered values, the set default, what the command itself gives, the set
  // choices, the lines of the choices command. A value met again keeps its first place.
  QTest::addColumn<QStringList>("offered");
  // remembered {r1, d}, set default "s", set choices {c1, r1}, command lines {x, c1}
  QTest::newRow("all, each once") << "<p=d>" << true << false
                                  << QStringList({"r1", "d", "s", "c1", "x"});
  // t1 is the command's default as well as its first choice, and it is offered once.
  QTest::newRow("pet choices after the defaults") << "<p=|_t1_||_t2_|>" << true << false
                                                  << QStringList({"r1", "d", "s", "t1", "t2", "c1", "x"});
  // With remembered values left out, r1 still comes in by the set choices, at its place there. d
  // is gone, as nothing else holds it.
  QTest::newRow("remember off") << "<p>" << false << false << QStringList({"s", "c1", "r1", "x"});
  // Remembering is on here and the list is still the one above: secret alone is enough to keep
  // earlier values out.
  QTest::newRow("a secret offers nothing typed before") << "<p>" << true << true
                                                        << QStringList({"s", "c1", "r1", "x"});
}

void PlaceholdersTest::offeredValuesInOrder() {
  QFETCH(QString, command);
  QFETCH(bool, remember);
  QFETCH(bool, secret);
  QFETCH(QStringList, offered);
  PlaceholderSettings settings;
  settings.remember = remember;
  settings.secret = secret;
  settings.defaultValue = QStringLiteral("s");
  settings.choices = QStringList({"c1", "r1"});
  // at() throws when nothing was found, where an index would read past the end.
  const Placeholder p = FindPlaceholders(command).at(0);
  QCOMPARE(OfferedValues(p, settings, {"r1", "d"}, {"x", "c1"}), offered);
  // The set default wins over the one written in the command, as in `<p=d>`.
  QCOMPARE(DefaultValueOf(p, settings), QStringLiteral("s"));
  // With nothing set the command's own default counts, which is empty for a plain `<p>`.
  QCOMPARE(DefaultValueOf(p, PlaceholderSettings()), p.defaultValue);
}

void PlaceholdersTest::choicesCommand_data() {
  QTest::addColumn<QString>("command");
  QTest::addColumn<QStringList>("lines");
  QTest::addColumn<bool>("problem");
  // The line breaks are real ones inside the shell's quotes. The empty line is dropped and " b "
  // loses its spaces.
  QTest::newRow("lines, blanks dropped") << "printf 'a\n\n b \nc'" << QStringList({"a", "b", "c"})
                                         << false;
  // ls prints one name a line when its output is not a terminal, and a name with a space stays one
  // choice.
  QTest::newRow("run in the folder given") << "ls" << QStringList({"one.txt", "two words.txt"})
                                           << false;
  QTest::newRow("the shell's own syntax") << "for i in 1 2; do echo $i; done | sort -r"
                                          << QStringList({"2", "1"}) << false;
  // `read` meets the end of its input at once and leaves x empty. With an input left open it would
  // wait until the time limit, and the row would report a problem.
  QTest::newRow("nothing read from the terminal") << "read x; echo got:$x"
                                                   << QStringList({"got:"}) << false;
  // ls fails here as the last command, so neither the text on standard error nor the failing exit
  // code counts as a problem.
  QTest::newRow("errors not taken as choices") << "echo ok; ls /nonexistent-folder"
                                               << QStringList({"ok"}) << false;
  // Holds while the limit is shorter than the five seconds of the sleep; the lines read before it
  // are kept and the problem is reported beside them.
  QTest::newRow("too slow: what came before the limit") << "echo early; sleep 5; echo late"
                                                        << QStringList({"early"}) << true;
}

void PlaceholdersTest::choicesCommand() {
  QFETCH(QString, command);
  QFETCH(QStringList, lines);
  QFETCH(bool, problem);
  QTemporaryDir folder;
  for (const char* name : {"one.txt", "two words.txt"}) {
    QFile file(folder.filePath(QString::fromLatin1(name)));
    // Opening for writing creates the file, and QFile closes it at the end of the loop's body.
    QVERIFY(file.open(QIODevice::WriteOnly));
  }
  QElapsedTimer timer;
  timer.start();
  const CommandChoices choices = RunChoicesCommand(command, folder.path());
  QCOMPARE(choices.lines, lines);
  QCOMPARE(!choices.problem.isEmpty(), problem);
  // The limit holds: a command that runs on is stopped (checked loosely: a loaded machine).
  QVERIFY(timer.elapsed() < kChoicesCommandTimeLimitMs + 2000);
}

// The first 1,000 lines are read and the command is not waited for beyond them; what it
// started in the background ends with it at the limit.
void PlaceholdersTest::choicesCommandIsCutAtTheLimits() {
  QTemporaryDir folder;
  const CommandChoices many = RunChoicesCommand(QStringLiteral("seq 1 5000"), folder.path());
  QCOMPARE(many.lines.size(), kChoicesCommandLineLimit);
  QCOMPARE(many.lines.first(), QStringLiteral("1"));
  // Written out, so it has to change together with kChoicesCommandLineLimit.
  QCOMPARE(many.lines.last(), QStringLiteral("1000"));
  // `yes` never ends by itself, so coming back at all shows that the command is stopped once
  // enough lines are read.
  const CommandChoices endless = RunChoicesCommand(QStringLiteral("yes"), folder.path());
  QCOMPARE(endless.lines.size(), kChoicesCommandLineLimit);
  const QString marker = folder.filePath("still-running");
  // The subshell runs in the background while `wait` keeps the main shell there. Stopping just the
  // main shell would leave the subshell to finish its sleep and create the marker.
  const CommandChoices hanging = RunChoicesCommand(
      QStringLiteral("(sleep 3; touch '%1') & echo started; wait").arg(marker), folder.path());
  QCOMPARE(hanging.lines, QStringList({"started"}));
  QVERIFY(!hanging.problem.isEmpty());
  // The marker would appear three seconds after the start. The run has already used up the time
  // limit, so the wait has to bring the total past three seconds; a much shorter limit needs a
  // longer wait here.
  QTest::qWait(2500);
  QVERIFY2(!QFile::exists(marker), "the command's children outlived the limit");
}

// Runs with a QCoreApplication, so no display is needed. The moc file below is included because
// the Q_OBJECT class stands in a .cpp file.
QTEST_GUILESS_MAIN(PlaceholdersTest)
#include "test_store_placeholders.moc"
