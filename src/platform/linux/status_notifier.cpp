#include "platform/linux/status_notifier.h"

#include "platform/desktop_tray.h"

#include <QDBusArgument>
#include <QDBusConnection>
#include <QDBusConnectionInterface>
#include <QDBusMessage>
#include <QDBusMetaType>
#include <QDBusObjectPath>
#include <QDBusServiceWatcher>
#include <QDBusVariant>
#include <QImage>
#include <QtEndian>

#include "store/identity.h"

namespace {

constexpr char kWatcherService[] = "org.kde.StatusNotifierWatcher";
constexpr char kWatcherPath[] = "/StatusNotifierWatcher";
constexpr char kItemPath[] = "/StatusNotifierItem";

}  // namespace

// One picture of the icon, as the protocol carries it: ARGB32 in network byte order.
struct SniPixmap {
  int width = 0, height = 0;
  QByteArray data;
};
Q_DECLARE_METATYPE(SniPixmap)
using SniPixmaps = QList<SniPixmap>;
Q_DECLARE_METATYPE(SniPixmaps)

QDBusArgument& operator<<(QDBusArgument& argument, const SniPixmap& pixmap) {
  argument.beginStructure();
  argument << pixmap.width << pixmap.height << pixmap.data;
  argument.endStructure();
  return argument;
}
const QDBusArgument& operator>>(const QDBusArgument& argument, SniPixmap& pixmap) {
  argument.beginStructure();
  argument >> pixmap.width >> pixmap.height >> pixmap.data;
  argument.endStructure();
  return argument;
}

// The tool tip: icon name, icon pictures, title, text.
struct SniToolTip {
  QString iconName;
  SniPixmaps pixmaps;
  QString title, text;
};
Q_DECLARE_METATYPE(SniToolTip)

QDBusArgument& operator<<(QDBusArgument& argument, const SniToolTip& tip) {
  argument.beginStructure();
  argument << tip.iconName << tip.pixmaps << tip.title << tip.text;
  argument.endStructure();
  return argument;
}
const QDBusArgument& operator>>(const QDBusArgument& argument, SniToolTip& tip) {
  argument.beginStructure();
  argument >> tip.iconName >> tip.pixmaps >> tip.title >> tip.text;
  argument.endStructure();
  return argument;
}

bool StatusNotifierHostPresent() {
  QDBusConnection bus = QDBusConnection::sessionBus();
  if (!bus.isConnected() || !bus.interface()->isServiceRegistered(QLatin1String(kWatcherService)))
    return false;
  QDBusMessage get = QDBusMessage::createMethodCall(
      QLatin1String(kWatcherService), QLatin1String(kWatcherPath),
      QStringLiteral("org.freedesktop.DBus.Properties"), QStringLiteral("Get"));
  get << QLatin1String(kWatcherService) << QStringLiteral("IsStatusNotifierHostRegistered");
  const QDBusMessage reply = bus.call(get, QDBus::Block, 2000);
  return reply.type() == QDBusMessage::ReplyMessage && !reply.arguments().isEmpty() &&
         reply.arguments().first().value<QDBusVariant>().variant().toBool();
}

StatusNotifierHostWatch::StatusNotifierHostWatch(std::function<void()> changed)
    : changed_(std::move(changed)) {
  QDBusConnection bus = QDBusConnection::sessionBus();
  if (!bus.isConnected()) return;
  watcher_ = new QDBusServiceWatcher(QLatin1String(kWatcherService), bus,
                                     QDBusServiceWatcher::WatchForOwnerChange, this);
  connect(watcher_, &QDBusServiceWatcher::serviceOwnerChanged, this, [this] { changed_(); });
  bus.connect(QLatin1String(kWatcherService), QLatin1String(kWatcherPath),
              QLatin1String(kWatcherService), QStringLiteral("StatusNotifierHostRegistered"), this,
              SLOT(HostRegistered()));
}

void StatusNotifierHostWatch::HostRegistered() { changed_(); }

class StatusNotifierItem : public QObject {
  Q_OBJECT
  Q_CLASSINFO("D-Bus Interface", "org.kde.StatusNotifierItem")
  Q_PROPERTY(QString Category READ Category)
  Q_PROPERTY(QString Id READ Id)
  Q_PROPERTY(QString Title READ Title)
  Q_PROPERTY(QString Status READ Status)
  Q_PROPERTY(int WindowId READ WindowId)
  Q_PROPERTY(QString IconName READ IconName)
  Q_PROPERTY(SniPixmaps IconPixmap READ IconPixmap)
  Q_PROPERTY(QString OverlayIconName READ Empty)
  Q_PROPERTY(SniPixmaps OverlayIconPixmap READ NoPixmaps)
  Q_PROPERTY(QString AttentionIconName READ Empty)
  Q_PROPERTY(SniPixmaps AttentionIconPixmap READ NoPixmaps)
  Q_PROPERTY(SniToolTip ToolTip READ ToolTip)
  Q_PROPERTY(bool ItemIsMenu READ ItemIsMenu)

 public:
  StatusNotifierItem(const QIcon& icon, std::function<void()> activated)
      : activated_(std::move(activated)) {
    qDBusRegisterMetaType<SniPixmap>();
    qDBusRegisterMetaType<SniPixmaps>();
    qDBusRegisterMetaType<SniToolTip>();
    for (int size : {16, 22, 24, 32, 48, 64}) {
      QImage image = icon.pixmap(size, size).toImage().convertToFormat(QImage::Format_ARGB32);
      if (image.isNull()) continue;
      SniPixmap pixmap{image.width(), image.height(), {}};
      pixmap.data.resize(qsizetype(image.sizeInBytes()));
      auto* out = reinterpret_cast<quint32*>(pixmap.data.data());
      for (int y = 0; y < image.height(); ++y) {
        const auto* line = reinterpret_cast<const quint32*>(image.constScanLine(y));
        for (int x = 0; x < image.width(); ++x) *out++ = qToBigEndian(line[x]);
      }
      pixmaps_ << pixmap;
    }
    bus_ = QDBusConnection::sessionBus();
    exported_ = bus_.registerObject(QLatin1String(kItemPath), this,
                                    QDBusConnection::ExportAllSlots |
                                        QDBusConnection::ExportAllProperties);
    // A panel that restarts brings a new watcher, which knows no items yet.
    auto* watcher = new QDBusServiceWatcher(QLatin1String(kWatcherService), bus_,
                                            QDBusServiceWatcher::WatchForRegistration, this);
    connect(watcher, &QDBusServiceWatcher::serviceRegistered, this, [this] { Register(); });
    Register();
  }
  ~StatusNotifierItem() override {
    if (exported_) bus_.unregisterObject(QLatin1String(kItemPath));
  }

  QString Category() const { return QStringLiteral("ApplicationStatus"); }
  QString Id() const { return QLatin1String(kApplicationId); }
  QString Title() const { return QLatin1String(kApplicationName); }
  QString Status() const { return QStringLiteral("Active"); }
  int WindowId() const { return 0; }
  QString IconName() const { return QString(); }  // the pictures say it all
  SniPixmaps IconPixmap() const { return pixmaps_; }
  QString Empty() const { return QString(); }
  SniPixmaps NoPixmaps() const { return {}; }
  SniToolTip ToolTip() const { return {QString(), {}, QStringLiteral("Quorvil"), QString()}; }
  bool ItemIsMenu() const { return false; }

 public slots:
  void Activate(int, int) { activated_(); }
  void SecondaryActivate(int, int) {}
  void ContextMenu(int, int) {}
  void Scroll(int, const QString&) {}

 private:
  void Register() {
    if (!exported_) return;
    QDBusMessage call = QDBusMessage::createMethodCall(
        QLatin1String(kWatcherService), QLatin1String(kWatcherPath),
        QLatin1String(kWatcherService), QStringLiteral("RegisterStatusNotifierItem"));
    call << bus_.baseService();
    bus_.call(call, QDBus::NoBlock);
  }

  std::function<void()> activated_;
  SniPixmaps pixmaps_;
  QDBusConnection bus_{QString()};
  bool exported_ = false;
};

std::unique_ptr<QObject> MakeStatusNotifierItem(const QIcon& icon, std::function<void()> activated) {
  return std::make_unique<StatusNotifierItem>(icon, std::move(activated));
}

#include "status_notifier.moc"

// The desktop's tray protocol on Linux is this one.
bool DesktopTrayHostPresent() { return StatusNotifierHostPresent(); }

std::unique_ptr<QObject> WatchDesktopTrayHosts(std::function<void()> changed) {
  return std::make_unique<StatusNotifierHostWatch>(std::move(changed));
}

std::unique_ptr<QObject> MakeDesktopTrayItem(const QIcon& icon, std::function<void()> activated) {
  return MakeStatusNotifierItem(icon, std::move(activated));
}
