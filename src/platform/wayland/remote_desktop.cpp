#include "platform/wayland/remote_desktop.h"

#include <QDBusMessage>
#include <QDBusObjectPath>
#include <QDBusServiceWatcher>
#include <QEventLoop>
#include <QTimer>
#include <map>
#include <memory>
#include <vector>

#include "platform/wayland/portal.h"
#include "platform/x11/key_translation.h"

namespace {

constexpr char kInterface[] = "org.freedesktop.portal.RemoteDesktop";
constexpr uint kKeyboard = 1;
constexpr uint kPersistUntilRevoked = 2;
// The user may take a while to answer the desktop's dialog.
constexpr int kConsentWaitMs = 120 * 1000;
// One key event's answer; a desktop that takes longer has stopped taking keys.
constexpr int kKeyReplyMs = 3000;
// GNOME answers Start as the user clicks Share, while its dialog still has the keyboard: keys
// sent at once went to the closing dialog and the first paste was lost. The terminal gets
// the keyboard back within this time.
constexpr int kDialogCloseMs = 500;

QString HandleText(const QVariant& value) {
  if (value.userType() == qMetaTypeId<QDBusObjectPath>()) return value.value<QDBusObjectPath>().path();
  return value.toString();
}

class RemoteDesktopPoster : public QObject, public KeyPoster {
  Q_OBJECT
 public:
  RemoteDesktopPoster(const QDBusConnection& bus, uint version, RemoteDesktopTokenStore tokens,
                      int idleCloseMs)
      : bus_(bus), version_(version), tokens_(std::move(tokens)) {
    // A portal that restarts ends the session with it.
    auto* watcher = new QDBusServiceWatcher(QLatin1String(kPortalService), bus_,
                                            QDBusServiceWatcher::WatchForOwnerChange, this);
    connect(watcher, &QDBusServiceWatcher::serviceOwnerChanged, this, [this] { session_.clear(); });
    // The desktop's backend behind the portal (…desktop.kde, …desktop.gnome) may restart
    // alone. The portal keeps the session; the new backend does not know it, and Plasma
    // 5.27's answers each key sent to it with success while dropping it. The next paste
    // opens a new session.
    bus_.connect(QStringLiteral("org.freedesktop.DBus"), QStringLiteral("/org/freedesktop/DBus"),
                 QStringLiteral("org.freedesktop.DBus"), QStringLiteral("NameOwnerChanged"), this,
                 SLOT(NameOwnerChanged(QString, QString, QString)));
    // While a session is open GNOME shows its remote-desktop indicator: the session is
    // closed when no paste has needed it for a while, and opened again by the next one.
    idle_.setSingleShot(true);
    idle_.setInterval(idleCloseMs);
    connect(&idle_, &QTimer::timeout, this, [this] {
      if (held_.empty()) CloseSession();
    });
  }

  ~RemoteDesktopPoster() override {
    for (auto& [code, keysyms] : held_) Release(keysyms);
    CloseSession();
  }

  bool Post(std::uint16_t keyCode, std::uint64_t flags, bool keyDown) override {
    idle_.start();
    if (!keyDown) {
      auto it = held_.find(keyCode);
      if (it == held_.end()) return true;
      const bool released = Release(it->second);
      held_.erase(it);
      return released;
    }
    const X11KeyChord chord = TranslateMacKey(keyCode, flags);
    if (chord.key == 0) {
      failure_ = QStringLiteral("The key has no name on this desktop.");
      return false;
    }
    std::vector<std::uint32_t> keysyms = chord.modifiers;
    keysyms.push_back(chord.key);
    const bool fresh = session_.isEmpty();
    if (fresh && !StartSessionAndSettle()) return false;
    bool pressed = Press(keysyms);
    // A session the desktop no longer knows (its portal backend restarted, which ends no
    // session the program hears of) took none of the keys: one new session, once.
    if (!pressed && !fresh && !pressedAny_) {
      CloseSession();
      if (!StartSessionAndSettle()) return false;
      pressed = Press(keysyms);
    }
    if (pressed) held_[keyCode] = keysyms;
    return pressed;
  }

  QString LastFailure() override { return failure_; }

 private slots:
  void NameOwnerChanged(const QString& name, const QString&, const QString& owner) {
    if (!owner.isEmpty() || !name.startsWith(QLatin1String("org.freedesktop.impl.portal.desktop.")))
      return;
    held_.clear();  // the backend that held them is gone
    CloseSession();
  }

 private:
  // Presses the keys in order, each once the desktop took the one before: keys sent all at
  // once were seen to arrive out of order or not at all on a session just started. On a
  // failure every key already down goes up again, so none stays held.
  bool Press(const std::vector<std::uint32_t>& keysyms) {
    std::vector<std::uint32_t> down;
    pressedAny_ = false;
    for (std::uint32_t keysym : keysyms) {
      if (!Key(keysym, true)) {
        Release(down);
        return false;
      }
      down.push_back(keysym);
      pressedAny_ = true;
    }
    return true;
  }

  bool Key(std::uint32_t keysym, bool down) {
    QDBusMessage call = QDBusMessage::createMethodCall(QLatin1String(kPortalService),
                                                       QLatin1String(kPortalPath),
                                                       QLatin1String(kInterface),
                                                       QStringLiteral("NotifyKeyboardKeysym"));
    call << QVariant::fromValue(QDBusObjectPath(session_)) << QVariantMap() << int(keysym)
         << uint(down ? 1 : 0);
    const QDBusMessage reply = bus_.call(call, QDBus::Block, kKeyReplyMs);
    if (reply.type() == QDBusMessage::ReplyMessage) return true;
    failure_ = QStringLiteral("The desktop did not take the keys (%1).").arg(reply.errorMessage());
    return false;
  }

  // Every key goes up, in reverse order, even after one of them failed.
  bool Release(const std::vector<std::uint32_t>& keysyms) {
    bool all = true;
    for (auto it = keysyms.rbegin(); it != keysyms.rend(); ++it) all = Key(*it, false) && all;
    return all;
  }

  void CloseSession() {
    if (session_.isEmpty()) return;
    bus_.call(QDBusMessage::createMethodCall(QLatin1String(kPortalService), session_,
                                             QStringLiteral("org.freedesktop.portal.Session"),
                                             QStringLiteral("Close")),
              QDBus::NoBlock);
    session_.clear();
  }

  // Runs one request to its Response, keeping the loop going meanwhile.
  PortalResponse Ask(const QString& method, const QVariantList& arguments) {
    struct Wait {
      PortalResponse answer;
      bool done = false;
      QEventLoop* loop = nullptr;
    };
    auto wait = std::make_shared<Wait>();  // outlives this call if the answer comes late
    CallPortal(bus_, QLatin1String(kInterface), method, arguments, this,
               [wait](const PortalResponse& response) {
                 wait->answer = response;
                 wait->done = true;
                 if (wait->loop) wait->loop->quit();
               });
    if (!wait->done) {
      QEventLoop loop;
      wait->loop = &loop;
      QTimer::singleShot(kConsentWaitMs, &loop, &QEventLoop::quit);
      loop.exec();
      wait->loop = nullptr;
    }
    return wait->answer;
  }

  // A new session, then the time its consent dialog takes to hand the keyboard back.
  bool StartSessionAndSettle() {
    if (!StartSession()) return false;
    idle_.stop();  // the session is about to be used
    QEventLoop loop;
    QTimer::singleShot(kDialogCloseMs, &loop, &QEventLoop::quit);
    loop.exec();
    idle_.start();
    return true;
  }

  // The session with a keyboard: with the kept token the desktop may skip its dialog; a
  // token it refuses is dropped and the user asked once more.
  bool StartSession() {
    failure_ = QStringLiteral("The desktop did not allow Quorvil to type (its remote-control "
                              "request was declined or could not be made).");
    const QString kept = tokens_.load ? tokens_.load() : QString();
    if (TryStart(kept)) return true;
    if (kept.isEmpty()) return false;
    if (tokens_.save) tokens_.save(QString());
    return TryStart(QString());
  }

  bool TryStart(const QString& restoreToken) {
    QVariantMap options;
    options.insert(QStringLiteral("session_handle_token"), NewHandleToken());
    const PortalResponse created = Ask(QStringLiteral("CreateSession"), {options});
    if (created.code != 0) return false;
    const QString session = HandleText(created.results.value(QStringLiteral("session_handle")));
    QVariantMap devices;
    devices.insert(QStringLiteral("types"), kKeyboard);
    if (version_ >= 2) {
      devices.insert(QStringLiteral("persist_mode"), kPersistUntilRevoked);
      if (!restoreToken.isEmpty()) devices.insert(QStringLiteral("restore_token"), restoreToken);
    }
    const QVariant handle = QVariant::fromValue(QDBusObjectPath(session));
    if (Ask(QStringLiteral("SelectDevices"), {handle, devices}).code != 0) return false;
    const PortalResponse started = Ask(QStringLiteral("Start"), {handle, QString(), QVariantMap()});
    if (started.code != 0 ||
        !(started.results.value(QStringLiteral("devices")).toUInt() & kKeyboard)) {
      bus_.call(QDBusMessage::createMethodCall(QLatin1String(kPortalService), session,
                                               QStringLiteral("org.freedesktop.portal.Session"),
                                               QStringLiteral("Close")),
                QDBus::NoBlock);
      return false;
    }
    // Each start hands out a new token; the last one is the one that works next time.
    const QString token = started.results.value(QStringLiteral("restore_token")).toString();
    if (!token.isEmpty() && tokens_.save) tokens_.save(token);
    session_ = session;
    return true;
  }

  QDBusConnection bus_;
  uint version_ = 0;
  RemoteDesktopTokenStore tokens_;
  QString session_;
  std::map<std::uint16_t, std::vector<std::uint32_t>> held_;  // mac key -> keysyms held
  bool pressedAny_ = false;  // the last Press took at least one key
  QString failure_;
  QTimer idle_;
};

}  // namespace

std::unique_ptr<KeyPoster> MakeRemoteDesktopPoster(const QDBusConnection& bus,
                                                   RemoteDesktopTokenStore tokens,
                                                   int idleCloseMs) {
  const uint version = PortalInterfaceVersion(bus, QLatin1String(kInterface));
  if (version == 0) return nullptr;
  return std::make_unique<RemoteDesktopPoster>(bus, version, std::move(tokens), idleCloseMs);
}

#include "remote_desktop.moc"
