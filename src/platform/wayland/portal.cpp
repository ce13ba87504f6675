#include "platform/wayland/portal.h"

#include <QDBusMessage>
#include <QDBusPendingCallWatcher>
#include <QDBusVariant>
#include <QPointer>
#include <QTimer>

namespace {

constexpr char kConnectionName[] = "quorvil-portal";
constexpr char kRequestInterface[] = "org.freedesktop.portal.Request";
// A request the portal never answers (a dialog left open for good, a portal that hung)
// ends after this long, so its caller can go on.
constexpr int kRequestLimitMs = 10 * 60 * 1000;

}  // namespace

// One pending request: waits for its Response signal, or for the call's own error.
class PortalRequestWaiter : public QObject {
  Q_OBJECT
 public:
  PortalRequestWaiter(QDBusConnection bus, QString path, QObject* context,
                      std::function<void(const PortalResponse&)> done)
      : bus_(std::move(bus)), path_(std::move(path)), context_(context), done_(std::move(done)) {
    // Only the portal's answer counts: any other client of the session bus can send a
    // Response on the same path, and would otherwise answer for the portal (a session
    // handle of its choosing, a key, a restore token).
    bus_.connect(QLatin1String(kPortalService), path_, QLatin1String(kRequestInterface),
                 QStringLiteral("Response"), this, SLOT(Response(uint, QVariantMap)));
    QTimer::singleShot(kRequestLimitMs, this, [this] { Finish({2, {}, QStringLiteral("timeout")}); });
  }

  void Failed(const QString& error) { Finish({2, {}, error}); }

 public slots:
  void Response(uint code, const QVariantMap& results) { Finish({code, results, {}}); }

 private:
  void Finish(const PortalResponse& response) {
    if (finished_) return;
    finished_ = true;
    bus_.disconnect(QLatin1String(kPortalService), path_, QLatin1String(kRequestInterface),
                    QStringLiteral("Response"), this, SLOT(Response(uint, QVariantMap)));
    if (context_ && done_) done_(response);
    deleteLater();
  }

  QDBusConnection bus_;
  QString path_;
  QPointer<QObject> context_;
  std::function<void(const PortalResponse&)> done_;
  bool finished_ = false;
};

QDBusConnection PortalBus() {
  const QString name = QLatin1String(kConnectionName);
  QDBusConnection existing(name);
  if (existing.isConnected()) return existing;
  QDBusConnection bus = QDBusConnection::connectToBus(QDBusConnection::SessionBus, name);
  if (bus.isConnected()) RegisterApplicationId(bus, QLatin1String(kApplicationId));
  return bus;
}

QDBusConnection OpenPortalBus(const QString& address, const QString& name) {
  QDBusConnection bus = QDBusConnection::connectToBus(address, name);
  if (bus.isConnected()) RegisterApplicationId(bus, QLatin1String(kApplicationId));
  return bus;
}

void RegisterApplicationId(QDBusConnection bus, const QString& appId) {
  QDBusMessage call = QDBusMessage::createMethodCall(
      QLatin1String(kPortalService), QLatin1String(kPortalPath),
      QStringLiteral("org.freedesktop.host.portal.Registry"), QStringLiteral("Register"));
  call << appId << QVariantMap();
  // Sent without waiting: the bus keeps the order of one connection's messages, so every
  // later portal call arrives after it. The answer only matters to say why it failed.
  auto* watcher = new QDBusPendingCallWatcher(bus.asyncCall(call));
  QObject::connect(watcher, &QDBusPendingCallWatcher::finished, watcher,
                   [](QDBusPendingCallWatcher* w) {
                     const QString error = w->error().name();
                     if (w->isError() && error != QLatin1String("org.freedesktop.DBus.Error.UnknownMethod") &&
                         error != QLatin1String("org.freedesktop.DBus.Error.ServiceUnknown"))
                       qWarning("quorvil: the portal did not register the application id: %s",
                                qPrintable(w->error().message()));
                     w->deleteLater();
                   });
}

QString RequestPath(const QDBusConnection& bus, const QString& token) {
  QString sender = bus.baseService();
  if (sender.startsWith(u':')) sender.remove(0, 1);
  sender.replace(u'.', u'_');
  return QLatin1String(kPortalPath) + QStringLiteral("/request/") + sender + u'/' + token;
}

QString NewHandleToken() {
  static quint64 counter = 0;
  return QStringLiteral("quorvil%1").arg(++counter);
}

void CallPortal(QDBusConnection bus, const QString& interface, const QString& method,
                QVariantList arguments, QObject* context,
                std::function<void(const PortalResponse&)> done) {
  const QString token = NewHandleToken();
  QVariantMap options = arguments.isEmpty() ? QVariantMap() : arguments.takeLast().toMap();
  options.insert(QStringLiteral("handle_token"), token);
  arguments << options;
  auto* waiter = new PortalRequestWaiter(bus, RequestPath(bus, token), context, std::move(done));
  QDBusMessage call = QDBusMessage::createMethodCall(QLatin1String(kPortalService),
                                                     QLatin1String(kPortalPath), interface, method);
  call.setArguments(arguments);
  auto* watcher = new QDBusPendingCallWatcher(bus.asyncCall(call), waiter);
  QObject::connect(watcher, &QDBusPendingCallWatcher::finished, waiter,
                   [waiter](QDBusPendingCallWatcher* w) {
                     if (w->isError()) waiter->Failed(w->error().name());
                     w->deleteLater();
                   });
}

uint PortalInterfaceVersion(QDBusConnection bus, const QString& interface) {
  QDBusMessage get = QDBusMessage::createMethodCall(
      QLatin1String(kPortalService), QLatin1String(kPortalPath),
      QStringLiteral("org.freedesktop.DBus.Properties"), QStringLiteral("Get"));
  get << interface << QStringLiteral("version");
  const QDBusMessage reply = bus.call(get, QDBus::Block, 3000);
  if (reply.type() != QDBusMessage::ReplyMessage || reply.arguments().isEmpty()) return 0;
  return reply.arguments().first().value<QDBusVariant>().variant().toUInt();
}

#include "portal.moc"
