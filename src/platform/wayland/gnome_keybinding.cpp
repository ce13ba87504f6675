#include "platform/wayland/gnome_keybinding.h"

#include <QProcess>

#include "platform/x11/key_translation.h"

// From libX11, declared alone: Xlib.h's macros clash with Qt's names. It needs no display.
extern "C" char* XKeysymToString(unsigned long keysym);

namespace {

const QString kListSchema = QStringLiteral("org.gnome.settings-daemon.plugins.media-keys");
const QString kListKey = QStringLiteral("custom-keybindings");
const QString kEntrySchema =
    QStringLiteral("org.gnome.settings-daemon.plugins.media-keys.custom-keybinding");
// GNOME's own entries are custom0/, custom1/, ...: a name of our own never meets them.
const QString kOwnPath =
    QStringLiteral("/org/gnome/settings-daemon/plugins/media-keys/custom-keybindings/quorvil/");
constexpr int kGsettingsLimitMs = 10000;

constexpr std::uint32_t kCarbonCommand = 256;
constexpr std::uint32_t kCarbonShift = 512;
constexpr std::uint32_t kCarbonOption = 2048;
constexpr std::uint32_t kCarbonControl = 4096;

struct GsettingsResult {
  bool ok = false;
  QString output;  // stdout, trimmed
  QString error;   // why it failed, for the user
};

// Runs gsettings with an argument vector: no shell ever reads the values.
GsettingsResult RunGsettings(const QString& program, const QStringList& arguments) {
  QProcess process;
  process.start(program, arguments);
  if (!process.waitForStarted(kGsettingsLimitMs))
    return {false, {}, QStringLiteral("gsettings could not be started (%1)").arg(process.errorString())};
  if (!process.waitForFinished(kGsettingsLimitMs)) {
    process.kill();
    process.waitForFinished();
    return {false, {}, QStringLiteral("gsettings did not finish")};
  }
  GsettingsResult result;
  result.output = QString::fromUtf8(process.readAllStandardOutput()).trimmed();
  const QString error = QString::fromUtf8(process.readAllStandardError()).trimmed();
  result.ok = process.exitStatus() == QProcess::NormalExit && process.exitCode() == 0;
  if (!result.ok)
    result.error = error.isEmpty() ? QStringLiteral("gsettings failed (status %1)").arg(process.exitCode())
                                   : error;
  return result;
}

// Reads one quoted string at `i` (at its opening quote); advances past the closing quote.
bool ReadQuoted(const QString& text, qsizetype& i, QString* value) {
  if (i >= text.size() || (text[i] != u'\'' && text[i] != u'"')) return false;
  const QChar quote = text[i++];
  QString out;
  while (i < text.size() && text[i] != quote) {
    QChar c = text[i++];
    if (c != u'\\') {
      out += c;
      continue;
    }
    if (i >= text.size()) return false;
    c = text[i++];
    switch (c.unicode()) {
      case 'n': out += u'\n'; break;
      case 't': out += u'\t'; break;
      case 'r': out += u'\r'; break;
      case 'b': out += u'\b'; break;
      case 'f': out += u'\f'; break;
      case 'v': out += u'\v'; break;
      case 'u':
      case 'U': {
        const int digits = c == u'u' ? 4 : 8;
        if (i + digits > text.size()) return false;
        bool ok = false;
        const char32_t code = text.mid(i, digits).toUInt(&ok, 16);
        if (!ok) return false;
        out += QString::fromUcs4(&code, 1);
        i += digits;
        break;
      }
      default: out += c;  // \\, \', \" and any other character stand for themselves
    }
  }
  if (i >= text.size()) return false;
  ++i;  // the closing quote
  *value = out;
  return true;
}

void SkipSpaces(const QString& text, qsizetype& i) {
  while (i < text.size() && text[i].isSpace()) ++i;
}

// A GVariant text of one string, as gsettings prints a key of type "s".
bool ParseGVariantString(const QString& text, QString* value) {
  qsizetype i = 0;
  SkipSpaces(text, i);
  if (!ReadQuoted(text, i, value)) return false;
  SkipSpaces(text, i);
  return i == text.size();
}

QString ListLiteral(const QStringList& items) {
  QStringList quoted;
  for (const QString& item : items) quoted << GVariantStringLiteral(item);
  return u'[' + quoted.join(QStringLiteral(", ")) + u']';
}

}  // namespace

QString GnomeAccelerator(std::uint32_t macKeyCode, std::uint32_t carbonModifiers) {
  const X11KeyChord chord = TranslateMacKey(std::uint16_t(macKeyCode), 0);
  if (chord.key == 0 || !chord.modifiers.empty()) return {};
  const char* name = XKeysymToString(chord.key);
  if (!name) return {};
  QString accelerator;
  if (carbonModifiers & kCarbonCommand) accelerator += QStringLiteral("<Control>");
  if (carbonModifiers & kCarbonOption) accelerator += QStringLiteral("<Alt>");
  if (carbonModifiers & kCarbonShift) accelerator += QStringLiteral("<Shift>");
  if (carbonModifiers & kCarbonControl) accelerator += QStringLiteral("<Super>");
  return accelerator + QString::fromLatin1(name);
}

bool IsGnomeDesktop() {
  const QStringList desktops = qEnvironmentVariable("XDG_CURRENT_DESKTOP").split(u':');
  for (const QString& desktop : desktops)
    if (desktop.compare(QLatin1String("GNOME"), Qt::CaseInsensitive) == 0) return true;
  return false;
}

QStringList ParseGVariantStrings(const QString& text, bool* ok) {
  *ok = false;
  qsizetype i = 0;
  SkipSpaces(text, i);
  // An empty array carries its type: "@as []".
  if (text.mid(i, 3) == QLatin1String("@as")) {
    i += 3;
    SkipSpaces(text, i);
  }
  if (i >= text.size() || text[i] != u'[') return {};
  ++i;
  QStringList items;
  SkipSpaces(text, i);
  if (i < text.size() && text[i] == u']') {
    ++i;
  } else {
    for (;;) {
      QString item;
      SkipSpaces(text, i);
      if (!ReadQuoted(text, i, &item)) return {};
      items << item;
      SkipSpaces(text, i);
      if (i < text.size() && text[i] == u',') {
        ++i;
        continue;
      }
      if (i < text.size() && text[i] == u']') {
        ++i;
        break;
      }
      return {};
    }
  }
  SkipSpaces(text, i);
  if (i != text.size()) return {};
  *ok = true;
  return items;
}

QString GVariantStringLiteral(const QString& text) {
  QString out = QStringLiteral("'");
  for (const QChar c : text) {
    if (c == u'\\' || c == u'\'') {
      out += u'\\';
      out += c;
    } else if (c.unicode() < 0x20 || c.unicode() == 0x7f) {
      out += QStringLiteral("\\u%1").arg(c.unicode(), 4, 16, QLatin1Char('0'));
    } else {
      out += c;
    }
  }
  return out + u'\'';
}

namespace {

// The command of the entry at `path`; empty when it cannot be read.
QString EntryCommand(const QString& gsettings, const QString& path) {
  const GsettingsResult command = RunGsettings(
      gsettings, {QStringLiteral("get"), kEntrySchema + u':' + path, QStringLiteral("command")});
  QString value;
  return command.ok && ParseGVariantString(command.output, &value) ? value : QString();
}

// An entry runs the program's toggle when its command is `command` or the bare form an
// earlier release wrote (and users type by hand).
bool RunsToggle(const QString& entryCommand, const QString& command) {
  return !entryCommand.isEmpty() &&
         (entryCommand == command || entryCommand == QLatin1String("quorvil --toggle"));
}

// The program's own entry among `paths`: at its own path, or an entry the user made by hand
// for the same command. Empty when there is none.
QString OwnEntry(const QString& gsettings, const QStringList& paths, const QString& command) {
  if (paths.contains(kOwnPath)) return kOwnPath;
  for (const QString& path : paths)
    if (RunsToggle(EntryCommand(gsettings, path), command)) return path;
  return {};
}

}  // namespace

bool GnomeCustomShortcutPresent(const QString& command, const QString& gsettings) {
  const GsettingsResult listed = RunGsettings(gsettings, {QStringLiteral("get"), kListSchema, kListKey});
  bool parsed = false;
  const QStringList paths = listed.ok ? ParseGVariantStrings(listed.output, &parsed) : QStringList();
  if (!parsed) return false;
  const QString path = OwnEntry(gsettings, paths, command);
  if (path.isEmpty() || EntryCommand(gsettings, path).isEmpty()) return false;
  // An entry whose key was cleared in GNOME's settings runs nothing.
  const GsettingsResult binding = RunGsettings(
      gsettings, {QStringLiteral("get"), kEntrySchema + u':' + path, QStringLiteral("binding")});
  if (!binding.ok) return false;
  const QString value = binding.output;
  return !value.isEmpty() && value != QLatin1String("''") && value != QLatin1String("@as []") &&
         value != QLatin1String("[]") && value != QLatin1String("['']");
}

Outcome SetGnomeCustomShortcut(const GnomeShortcut& shortcut, const QString& gsettings) {
  const GsettingsResult listed = RunGsettings(gsettings, {QStringLiteral("get"), kListSchema, kListKey});
  if (!listed.ok)
    return Outcome::Failure(QStringLiteral("GNOME's keyboard settings could not be read: ") + listed.error);
  bool parsed = false;
  QStringList paths = ParseGVariantStrings(listed.output, &parsed);
  if (!parsed)
    return Outcome::Failure(QStringLiteral("GNOME's list of custom shortcuts could not be read: ") +
                            listed.output);

  // The program's own entry is updated where it is: at its own path, or an entry the user
  // made by hand for the same command. Anything else belongs to someone else.
  QString path = OwnEntry(gsettings, paths, shortcut.command);
  const bool append = path.isEmpty();
  if (append) path = kOwnPath;
  const QString entry = kEntrySchema + u':' + path;

  // Some GNOME releases keep the binding as a list of accelerators.
  const GsettingsResult range =
      RunGsettings(gsettings, {QStringLiteral("range"), entry, QStringLiteral("binding")});
  if (!range.ok)
    return Outcome::Failure(QStringLiteral("GNOME's custom shortcuts are not available: ") + range.error);
  const QString binding = range.output.startsWith(QLatin1String("type as"))
                              ? ListLiteral({shortcut.binding})
                              : GVariantStringLiteral(shortcut.binding);

  // The entry first, the list after: GNOME never sees an entry half made.
  const std::pair<QString, QString> values[] = {
      {QStringLiteral("name"), GVariantStringLiteral(shortcut.name)},
      {QStringLiteral("command"), GVariantStringLiteral(shortcut.command)},
      {QStringLiteral("binding"), binding}};
  for (const auto& [key, value] : values) {
    const GsettingsResult set = RunGsettings(gsettings, {QStringLiteral("set"), entry, key, value});
    if (!set.ok)
      return Outcome::Failure(QStringLiteral("GNOME's keyboard settings could not be changed: ") + set.error);
  }
  if (!append) return Outcome::Success();
  paths << path;
  const GsettingsResult set =
      RunGsettings(gsettings, {QStringLiteral("set"), kListSchema, kListKey, ListLiteral(paths)});
  if (!set.ok)
    return Outcome::Failure(QStringLiteral("GNOME's keyboard settings could not be changed: ") + set.error);
  return Outcome::Success();
}
