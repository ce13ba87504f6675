// Other programs of the desktop: the terminal, the browser and the file manager. Programs
// are always started with an argument vector, never through a shell.
#include <QDBusConnection>
#include <QDBusMessage>
#include <QDBusPendingCallWatcher>
#include <QFileInfo>
#include <QGuiApplication>
#include <QProcess>
#include <QUrl>

#include "platform/linux/desktop_services.h"
#include "platform/x11/windows.h"

namespace {

class DesktopWorkspace : public Workspace {
 public:
  bool LaunchApplication(const QString& name) override {
    // The only application the program asks for that exists here is a terminal.
    if (name != QLatin1String("Terminal")) return false;
    // Wayland lets no program raise another's window: the terminal the user came from gets
    // the keyboard back once this program's window goes.
    if (!CanRaiseWindows()) return true;
    if (RaiseTerminalWindow()) return true;
    return QProcess::startDetached(QStringLiteral("x-terminal-emulator"), {});
  }

  // Any terminal stands for the one the program knows by name; the others do not exist here.
  bool HasApplication(const QString& name) override { return name == QLatin1String("Terminal"); }

  bool CanRaiseWindows() override {
    return !QGuiApplication::platformName().startsWith(QLatin1String("wayland"));
  }

  void OpenAddress(const QString& address) override {
    QProcess::startDetached(QStringLiteral("xdg-open"), {address});
  }

  void RevealFile(const QString& path) override {
    const QString folder = QFileInfo(path).absolutePath();
    QDBusConnection bus = QDBusConnection::sessionBus();
    if (!bus.isConnected()) {
      OpenFolder(folder);
      return;
    }
    QDBusMessage call = QDBusMessage::createMethodCall(
        QStringLiteral("org.freedesktop.FileManager1"), QStringLiteral("/org/freedesktop/FileManager1"),
        QStringLiteral("org.freedesktop.FileManager1"), QStringLiteral("ShowItems"));
    call << QStringList{QUrl::fromLocalFile(path).toString(QUrl::FullyEncoded)} << QString();
    // Never waits: a file manager that is missing or fails gets the folder opened instead.
    auto* watcher = new QDBusPendingCallWatcher(bus.asyncCall(call));
    QObject::connect(watcher, &QDBusPendingCallWatcher::finished, watcher,
                     [folder](QDBusPendingCallWatcher* w) {
                       if (w->isError()) OpenFolder(folder);
                       w->deleteLater();
                     });
  }

 private:
  static void OpenFolder(const QString& folder) {
    QProcess::startDetached(QStringLiteral("xdg-open"), {folder});
  }
};

}  // namespace

std::unique_ptr<Workspace> MakeDesktopWorkspace() { return std::make_unique<DesktopWorkspace>(); }
