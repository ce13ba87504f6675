#include "login/start_at_login.h"

#include <QDir>
#include <QFileInfo>
#include <QSaveFile>

#include "app/app.h"
#include "app/menu_items.h"
#include "app/message_box.h"
#include "app/preferences.h"

namespace {

QString XmlEscaped(QString text) {
  text.replace(u'&', QLatin1String("&amp;"));
  text.replace(u'<', QLatin1String("&lt;"));
  text.replace(u'>', QLatin1String("&gt;"));
  return text;
}

// One argument of an Exec line: quoted, with the characters the quoting reserves escaped,
// then escaped again as a string value, which the reader undoes first.
QString ExecArgument(const QString& argument) {
  QString quoted;
  for (QChar c : argument) {
    if (c == u'"' || c == u'`' || c == u'$' || c == u'\\') quoted += u'\\';
    if (c == u'%') quoted += u'%';  // a literal percent is doubled, never a field code
    quoted += c;
  }
  quoted = u'"' + quoted + u'"';
  QString value;
  for (QChar c : quoted) {
    if (c == u'\\') value += QLatin1String("\\\\");
    else if (c == u'\n') value += QLatin1String("\\n");
    else if (c == u'\t') value += QLatin1String("\\t");
    else if (c == u'\r') value += QLatin1String("\\r");
    else value += c;
  }
  return value;
}

struct Outcome {
  bool ok = true;
  QString problem;
};

Outcome Install(const QString& path, const QString& appPath) {
  if (appPath.isEmpty()) return {false, QStringLiteral("The program's own path is unknown.")};
  const QFileInfo folder(QFileInfo(path).absolutePath());
  if (!folder.isDir()) {
    if (folder.exists() || !QDir().mkpath(folder.absoluteFilePath()))
      return {false, QStringLiteral("Cannot create the folder ") + folder.absoluteFilePath()};
    QFile::setPermissions(folder.absoluteFilePath(),
                          QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
  }
  QSaveFile file(path);
  if (!file.open(QIODevice::WriteOnly)) return {false, file.errorString()};
  file.write(RenderAutostartEntry(appPath).toUtf8());
  if (!file.commit()) return {false, file.errorString()};
  return {};
}

Outcome Remove(const QString& path) {
  const QFileInfo entry(path);
  if (!entry.exists() && !entry.isSymLink()) return {};  // already gone: nothing to undo
  QFile file(path);
  if (!file.remove()) return {false, file.errorString()};
  return {};
}

}  // namespace

QString AutostartEntryPath(App& app) {
  return app.os.system.SettingsFolder() + QStringLiteral("/autostart/") +
         QLatin1String(kBundleIdentifier) + QStringLiteral(".desktop");
}

QString RenderAutostartEntry(const QString& appPath) {
  return QStringLiteral("[Desktop Entry]\n"
                        "Type=Application\n"
                        "Name=Quorvil\n"
                        "Comment=Terminal command snippets\n"
                        "Exec=") +
         ExecArgument(appPath) +
         QStringLiteral("\n"
                        "Terminal=false\n"
                        "X-GNOME-Autostart-enabled=true\n");
}

QString RenderLaunchAgent(const QString& appId, const QString& appPath) {
  QString text = QStringLiteral(
      "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n"
      "<!DOCTYPE plist PUBLIC \"-//Apple//DTD PLIST 1.0//EN\" "
      "\"http://www.apple.com/DTDs/PropertyList-1.0.dtd\">\n"
      "<plist version=\"1.0\">\n"
      "<dict>\n"
      "\t<key>Label</key>\n"
      "\t<string>{appid}</string>\n"
      "\t<key>ProgramArguments</key>\n"
      "\t<array>\n"
      "\t\t<string>/usr/bin/open</string>\n"
      "\t\t<string>{apppath}</string>\n"
      "\t</array>\n"
      "\t<key>RunAtLoad</key>\n"
      "\t<true/>\n"
      "\t<key>KeepAlive</key>\n"
      "\t<false/>\n"
      "\t<key>LimitLoadToSessionType</key>\n"
      "\t<string>Aqua</string></dict>\n"
      "</plist>");
  text.replace(QLatin1String("{appid}"), XmlEscaped(appId));
  text.replace(QLatin1String("{apppath}"), XmlEscaped(appPath));
  return text;
}

void ToggleStartAtLogin(App& app) {
  std::uint8_t& login = app.state.Preferences.StartAtLogin;
  const std::uint8_t previous = login;
  const QString path = AutostartEntryPath(app);
  const Outcome outcome =
      previous == 1 ? Remove(path) : Install(path, app.os.system.ApplicationPath());
  // A check mark that says on while nothing was installed would be a failure shown as success.
  if (outcome.ok) login = std::uint8_t(1 - previous);
  StoreIntegerPreference(app, QStringLiteral("Login"), login);
  app.gui.SetMenuItemMark(menu_item::GearMenu, menu_item::StartAtLogin, login != 0);
  if (!outcome.ok) {
    ShowMessageBox(app, QStringLiteral("Error!"),
                   QStringLiteral("The login item could not be changed.\n") + outcome.problem,
                   kMessageStopIcon);
  }
}
