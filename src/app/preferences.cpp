#include "app/preferences.h"

#include <QFileInfo>
#include <QSettings>

#include "app/app.h"
#include "store/files.h"
#include "store/identity.h"

namespace {

QSettings Store(App& app) { return QSettings(PreferencesFilePath(app), QSettings::IniFormat); }

// Writes the settings out, readable by the user alone.
void Save(App& app, QSettings& store) {
  store.sync();
  MakeOwnerOnly(PreferencesFilePath(app));
}

// A missing or malformed value reads as 0, like the defaults.
long long ReadInteger(QSettings& store, const char* key) {
  bool ok = false;
  const long long value = store.value(QLatin1String(key)).toLongLong(&ok);
  return ok ? value : 0;
}

}  // namespace

QString PreferencesFilePath(App& app) {
  return SettingsPath(app.os.system.SettingsFolder());
}

void LoadPreferences(App& app) {
  PreferenceValues& prefs = app.state.Preferences;
  QSettings store = Store(app);
  if (!QFileInfo::exists(PreferencesFilePath(app))) {
    prefs = PreferenceValues{};
    store.setValue("PasteSnippit", 0);
    store.setValue("Terminal", 0);
    store.setValue("Login", 0);
    store.setValue("ShortKey1", QString(""));
    store.setValue("NoWelcome", 0);
    Save(app, store);
    return;
  }
  prefs.StartAtLogin = std::uint8_t(ReadInteger(store, "Login"));
  prefs.AlwaysPaste = std::uint8_t(ReadInteger(store, "PasteSnippit"));
  prefs.TerminalChoice = std::uint8_t(ReadInteger(store, "Terminal"));
  const QVariant shortcut = store.value("ShortKey1");
  // Written by hand without quotes, "⌘," reads as a list split at the comma: it is the key
  // the user wrote all the same.
  if (shortcut.typeId() == QMetaType::QString)
    prefs.ShortcutText = shortcut.toString();
  else if (shortcut.typeId() == QMetaType::QStringList)
    prefs.ShortcutText = shortcut.toStringList().join(u',');
  else
    prefs.ShortcutText.clear();
  prefs.WelcomeSuppressed = ReadInteger(store, "NoWelcome");
  // Added later than the five above, so missing in most files: off.
  prefs.BestMatchesFirst = ReadInteger(store, "BestMatchesFirst") != 0 ? 1 : 0;
  prefs.MostUsedFirst = ReadInteger(store, "MostUsedFirst") != 0 ? 1 : 0;
  prefs.OfferValuesFromOtherSnippets = ReadInteger(store, "OfferValuesFromOtherSnippets") != 0;
}

void StoreIntegerPreference(App& app, const QString& key, long long value) {
  QSettings store = Store(app);
  store.setValue(key, value);
  Save(app, store);
}

void StoreShortcutText(App& app, const QString& text) {
  QSettings store = Store(app);
  store.setValue("ShortKey1", text);
  Save(app, store);
}
