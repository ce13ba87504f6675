#include "platform/wayland/global_shortcuts.h"

#include <QDBusArgument>
#include <QDBusConnection>
#include <QDBusMessage>
#include <QDBusMetaType>
#include <QDBusObjectPath>
#include <QDBusPendingCall>
#include <QDBusPendingCallWatcher>
#include <QDBusServiceWatcher>
#include <QElapsedTimer>
#include <QHash>
#include <QTimer>
#include <algorithm>
#include <vector>

#include "platform/wayland/gnome_keybinding.h"
#include "platform/wayland/portal.h"
#include "platform/x11/key_translation.h"

// From libX11, declared alone: Xlib.h's macros clash with Qt's names. It needs no display.
extern "C" char* XKeysymToString(unsigned long keysym);

namespace {

constexpr char kInterface[] = "org.freedesktop.portal.GlobalShortcuts";
constexpr char kSessionInterface[] = "org.freedesktop.portal.Session";
// Every desktop's portal backend has a name under this one.
constexpr char kBackendPrefix[] = "org.freedesktop.impl.portal.desktop.";
// A backend's name that left is the backend's own restart unless the portal's name leaves
// within this long.
constexpr int kBackendSettleMs = 300;
// The same token every run, so the desktop knows the session (and the key the user gave
// it) again. Where the portal knows no app id (xdg-desktop-portal 1.16 has no Registry),
// Plasma names the shortcut's component after this token in its settings and keeps it
// under that name: it reads as the program's name.
constexpr char kSessionToken[] = "Quorvil";
// Presses of a held key come closer together than this; a new press comes later.
constexpr qint64 kRepeatGapMs = 500;
// A session the portal closes again at once is not opened more often than this.
constexpr int kRebindsPerMinute = 5;

constexpr std::uint32_t kCarbonCommand = 256;
constexpr std::uint32_t kCarbonShift = 512;
constexpr std::uint32_t kCarbonOption = 2048;
constexpr std::uint32_t kCarbonControl = 4096;

}  // namespace

// One shortcut as the portal passes it: an id and its properties, a(sa{sv}).
struct PortalShortcut {
  QString id;
  QVariantMap properties;
};
Q_DECLARE_METATYPE(PortalShortcut)

QDBusArgument& operator<<(QDBusArgument& argument, const PortalShortcut& shortcut) {
  argument.beginStructure();
  argument << shortcut.id << shortcut.properties;
  argument.endStructure();
  return argument;
}
const QDBusArgument& operator>>(const QDBusArgument& argument, PortalShortcut& shortcut) {
  argument.beginStructure();
  argument >> shortcut.id >> shortcut.properties;
  argument.endStructure();
  return argument;
}

QString PortalTrigger(std::uint32_t macKeyCode, std::uint32_t carbonModifiers) {
  const X11KeyChord chord = TranslateMacKey(std::uint16_t(macKeyCode), 0);
  if (chord.key == 0 || !chord.modifiers.empty()) return {};
  const char* name = XKeysymToString(chord.key);
  if (!name) return {};
  QStringList parts;
  if (carbonModifiers & kCarbonCommand) parts << QStringLiteral("CTRL");
  if (carbonModifiers & kCarbonOption) parts << QStringLiteral("ALT");
  if (carbonModifiers & kCarbonShift) parts << QStringLiteral("SHIFT");
  if (carbonModifiers & kCarbonControl) parts << QStringLiteral("LOGO");
  parts << QString::fromLatin1(name);
  return parts.join(u'+');
}

namespace {

QString SessionPath(const QDBusConnection& bus) {
  QString sender = bus.baseService();
  if (sender.startsWith(u':')) sender.remove(0, 1);
  sender.replace(u'.', u'_');
  return QLatin1String(kPortalPath) + QStringLiteral("/session/") + sender + u'/' +
         QLatin1String(kSessionToken);
}

// The portal hands the session back as a string (the documented form) or, in some
// versions, as an object path.
QString HandleText(const QVariant& value) {
  if (value.canConvert<QDBusObjectPath>() && value.userType() == qMetaTypeId<QDBusObjectPath>())
    return value.value<QDBusObjectPath>().path();
  return value.toString();
}

QList<PortalShortcut> ShortcutList(const QVariant& value) {
  QList<PortalShortcut> list;
  if (value.userType() == qMetaTypeId<QDBusArgument>()) value.value<QDBusArgument>() >> list;
  return list;
}

}  // namespace

class PortalHotKeys : public QObject, public HotKeys {
  Q_OBJECT
 public:
  PortalHotKeys(const QDBusConnection& bus, const PortalHotKeyOptions& options)
      : bus_(bus), gnome_(options.gnomeCustomShortcuts) {
    qDBusRegisterMetaType<PortalShortcut>();
    qDBusRegisterMetaType<QList<PortalShortcut>>();
    version_ = PortalInterfaceVersion(bus_, QLatin1String(kInterface));
    bus_.connect(QLatin1String(kPortalService), QLatin1String(kPortalPath),
                 QLatin1String(kInterface), QStringLiteral("Activated"), this,
                 SLOT(Activated(QDBusObjectPath, QString, qulonglong, QVariantMap)));
    bus_.connect(QLatin1String(kPortalService), QLatin1String(kPortalPath),
                 QLatin1String(kInterface), QStringLiteral("Deactivated"), this,
                 SLOT(Deactivated(QDBusObjectPath, QString, qulonglong, QVariantMap)));
    bus_.connect(QLatin1String(kPortalService), QLatin1String(kPortalPath),
                 QLatin1String(kInterface), QStringLiteral("ShortcutsChanged"), this,
                 SLOT(ShortcutsChanged(QDBusObjectPath, QDBusMessage)));
    bus_.connect(QLatin1String(kPortalService), SessionPath(bus_),
                 QLatin1String(kSessionInterface), QStringLiteral("Closed"), this,
                 SLOT(SessionClosed()));
    watcher_ = new QDBusServiceWatcher(QLatin1String(kPortalService), bus_,
                                       QDBusServiceWatcher::WatchForOwnerChange, this);
    connect(watcher_, &QDBusServiceWatcher::serviceOwnerChanged, this,
            [this](const QString&, const QString&, const QString& owner) { PortalRestarted(owner); });
    // The desktop's backend behind the portal (…desktop.kde, …desktop.gnome) may restart
    // alone: the portal then forgets the session without a Closed signal. Its name is not
    // known beforehand, and a service watcher takes whole names only.
    bus_.connect(QStringLiteral("org.freedesktop.DBus"), QStringLiteral("/org/freedesktop/DBus"),
                 QStringLiteral("org.freedesktop.DBus"), QStringLiteral("NameOwnerChanged"), this,
                 SLOT(NameOwnerChanged(QString, QString, QString)));
    returnTimer_ = new QTimer(this);
    returnTimer_->setSingleShot(true);
    returnTimer_->setInterval(options.portalReturnMs);
    connect(returnTimer_, &QTimer::timeout, this, &PortalHotKeys::PortalStayedAway);
    rebindClock_.start();
    backendGone_ = new QTimer(this);
    backendGone_->setSingleShot(true);
    backendGone_->setInterval(kBackendSettleMs);
    connect(backendGone_, &QTimer::timeout, this, &PortalHotKeys::BackendGone);
  }

  ~PortalHotKeys() override { CloseSession(); }

  Outcome InstallHandler(std::function<void(const HotKeyIdentifier*)> handler) override {
    handler_ = std::move(handler);
    return Outcome::Success();
  }

  Outcome Register(std::uint32_t keyCode, std::uint32_t modifiers, const QString& /*keyName*/,
                   HotKeyIdentifier identifier, std::uintptr_t* reference) override {
    if (version_ == 0) {  // the note naming --toggle takes over
      if (gnome_)
        return Outcome::Failure(QStringLiteral(
            "GNOME offers no global shortcuts to programs: Save puts this key in GNOME's own "
            "keyboard shortcuts, as \"Quorvil\", to show and dismiss the window."));
      return Outcome::Failure(QStringLiteral(
          "This desktop offers no global shortcuts to programs: bind \"quorvil --toggle\" to a "
          "key in its own settings (on Sway: bindsym $mod+grave exec quorvil --toggle)."));
    }
    const QString trigger = PortalTrigger(keyCode, modifiers);
    if (trigger.isEmpty())
      return Outcome::Failure(QStringLiteral("The desktop has no name for this shortcut's key."));
    Binding binding{nextReference_++, identifier, trigger};
    bindings_.push_back(binding);
    *reference = binding.reference;
    Bind();
    return Outcome::Success();
  }

  Outcome Unregister(std::uintptr_t reference) override {
    const auto before = bindings_.size();
    std::erase_if(bindings_, [&](const Binding& b) { return b.reference == reference; });
    if (bindings_.size() == before)
      return Outcome::Failure(QStringLiteral("This shortcut is not registered."));
    Bind();
    return Outcome::Success();
  }

  bool DesktopChoosesKeys() override { return version_ >= 2 && !session_.isEmpty(); }

  void ChooseKeys() override {
    if (!DesktopChoosesKeys()) return;
    QDBusMessage call = QDBusMessage::createMethodCall(QLatin1String(kPortalService),
                                                       QLatin1String(kPortalPath),
                                                       QLatin1String(kInterface),
                                                       QStringLiteral("ConfigureShortcuts"));
    call << QVariant::fromValue(QDBusObjectPath(session_)) << QString() << QVariantMap();
    bus_.asyncCall(call);  // the desktop's answer comes as ShortcutsChanged
  }

  void WatchKeyDescription(std::function<void(const QString&)> watcher) override {
    describe_ = std::move(watcher);
  }

  void WatchReach(std::function<void(bool)> watcher) override { reach_ = std::move(watcher); }

  QString CommandKeyDesktop() override { return gnome_ ? QStringLiteral("GNOME") : QString(); }

  bool GlobalShortcutsAvailable() override { return version_ != 0; }

  bool CommandKeyBound(const QString& command) override {
    return gnome_ && GnomeCustomShortcutPresent(command);
  }

  Outcome BindCommandKey(std::uint32_t keyCode, std::uint32_t modifiers,
                         const QString& command) override {
    if (!gnome_) return HotKeys::BindCommandKey(keyCode, modifiers, command);
    const QString binding = GnomeAccelerator(keyCode, modifiers);
    if (binding.isEmpty())
      return Outcome::Failure(QStringLiteral("GNOME has no name for this key."));
    return SetGnomeCustomShortcut({QStringLiteral("Quorvil"), command, binding});
  }

 private slots:
  void Activated(const QDBusObjectPath& session, const QString& id, qulonglong,
                 const QVariantMap&) {
    if (session.path() != session_ || !handler_) return;
    const Binding* binding = Find(id);
    if (!binding) return;
    // Some portals repeat Activated while the key is held: the key was pressed once.
    const qint64 now = clock_.isValid() ? clock_.elapsed() : 0;
    if (!clock_.isValid()) clock_.start();
    const bool repeat = held_.contains(id) && now - held_.value(id) < kRepeatGapMs;
    held_.insert(id, now);
    if (repeat) return;
    const HotKeyIdentifier identifier = binding->identifier;
    handler_(&identifier);
  }

  void Deactivated(const QDBusObjectPath& session, const QString& id, qulonglong,
                   const QVariantMap&) {
    if (session.path() == session_) held_.remove(id);
  }

  void ShortcutsChanged(const QDBusObjectPath& session, const QDBusMessage& message) {
    if (session.path() != session_ || message.arguments().size() < 2) return;
    const QList<PortalShortcut> shortcuts = ShortcutList(message.arguments().at(1));
    // The user gave the shortcut a key in the desktop's settings, or took it away.
    Reach(AllBound(shortcuts));
    Describe(shortcuts);
  }

  void NameOwnerChanged(const QString& name, const QString&, const QString& owner) {
    // A backend that went with the portal itself is the portal's restart, which its own
    // watch handles: the rebind waits a moment to see whether the portal goes too.
    if (owner.isEmpty() && name.startsWith(QLatin1String(kBackendPrefix))) backendGone_->start();
  }

  void SessionClosed() {
    if (session_.isEmpty()) return;
    session_.clear();
    held_.clear();
    ++generation_;  // an answer still on its way was about the closed session
    // The desktop ended the session (or the user removed it): bind again, unless it keeps
    // closing it at once.
    if (bindings_.empty()) return;
    if (AllowRebind()) QTimer::singleShot(0, this, [this] { Bind(); });
    else Reach(false);
  }

  // The portal left and did not come back by itself. A portal the bus starts on demand is
  // started by the question; one that cannot be started is gone.
  void PortalStayedAway() {
    QDBusMessage get = QDBusMessage::createMethodCall(
        QLatin1String(kPortalService), QLatin1String(kPortalPath),
        QStringLiteral("org.freedesktop.DBus.Properties"), QStringLiteral("Get"));
    get << QLatin1String(kInterface) << QStringLiteral("version");
    auto* watcher = new QDBusPendingCallWatcher(bus_.asyncCall(get), this);
    connect(watcher, &QDBusPendingCallWatcher::finished, this,
            [this, generation = generation_](QDBusPendingCallWatcher* call) {
              call->deleteLater();
              // A portal that answers is back, and its arrival binds the shortcut again.
              if (call->isError() && generation == generation_) Reach(false);
            });
  }

 private:
  struct Binding {
    std::uintptr_t reference;
    HotKeyIdentifier identifier;
    QString trigger;
  };

  // Each binding's shortcut id stays the same from run to run, so the desktop keeps what
  // the user chose for it.
  static QString ShortcutId(std::size_t index) {
    return index == 0 ? QStringLiteral("toggle-window")
                      : QStringLiteral("toggle-window-%1").arg(index + 1);
  }

  const Binding* Find(const QString& id) const {
    for (std::size_t i = 0; i < bindings_.size(); ++i)
      if (ShortcutId(i) == id) return &bindings_[i];
    return nullptr;
  }

  // Tells the watcher when the shortcut stops or starts reaching the program again.
  void Reach(bool reaches) {
    if (bindings_.empty() || reaches == reaches_) return;
    reaches_ = reaches;
    if (reach_) reach_(reaches);
  }

  bool AllowRebind() {
    if (rebindClock_.elapsed() > 60000) {
      rebindClock_.restart();
      rebinds_ = 0;
    }
    return ++rebinds_ <= kRebindsPerMinute;
  }

  void CloseSession() {
    if (session_.isEmpty()) return;
    bus_.call(QDBusMessage::createMethodCall(QLatin1String(kPortalService), session_,
                                             QLatin1String(kSessionInterface),
                                             QStringLiteral("Close")),
              QDBus::NoBlock);
    session_.clear();
    held_.clear();
  }

  // What the program asks the desktop to bind, in the portal's form.
  QList<PortalShortcut> Shortcuts() const {
    QList<PortalShortcut> shortcuts;
    for (std::size_t i = 0; i < bindings_.size(); ++i) {
      PortalShortcut shortcut{ShortcutId(i), {}};
      shortcut.properties.insert(QStringLiteral("description"),
                                 QStringLiteral("Show or hide the snippet window"));
      shortcut.properties.insert(QStringLiteral("preferred_trigger"), bindings_[i].trigger);
      shortcuts << shortcut;
    }
    return shortcuts;
  }

  // An answer binds the shortcuts only when it names each of them with a key: a desktop
  // that answers success with an empty list (Plasma 5.27's BindShortcuts) or with no key
  // (the key is taken) has bound nothing a press could reach.
  bool AllBound(const QList<PortalShortcut>& answered) const {
    for (std::size_t i = 0; i < bindings_.size(); ++i) {
      const auto it = std::find_if(answered.begin(), answered.end(),
                                   [&](const PortalShortcut& s) { return s.id == ShortcutId(i); });
      if (it == answered.end() ||
          it->properties.value(QStringLiteral("trigger_description")).toString().isEmpty())
        return false;
    }
    return !bindings_.empty();
  }

  // A session's shortcuts can be bound once: every change opens a new session. The list
  // goes in CreateSession's options too: Plasma 5.27 registers only that one and ignores
  // BindShortcuts' list; a desktop that binds them there answers with their keys, and then
  // BindShortcuts is not asked (Plasma opens its settings at every BindShortcuts).
  void Bind() {
    const int generation = ++generation_;
    CloseSession();
    if (describe_) describe_(QString());
    if (bindings_.empty()) return;
    QVariantMap options;
    options.insert(QStringLiteral("session_handle_token"), QLatin1String(kSessionToken));
    options.insert(QStringLiteral("shortcuts"), QVariant::fromValue(Shortcuts()));
    CallPortal(bus_, QLatin1String(kInterface), QStringLiteral("CreateSession"), {options}, this,
               [this, generation](const PortalResponse& response) {
                 if (generation != generation_) return;
                 if (response.code != 0) {
                   qWarning("quorvil: the desktop refused a shortcut session (%u %s)",
                            response.code, qPrintable(response.error));
                   Reach(false);
                   return;
                 }
                 session_ = HandleText(response.results.value(QStringLiteral("session_handle")));
                 const QList<PortalShortcut> bound =
                     ShortcutList(response.results.value(QStringLiteral("shortcuts")));
                 if (AllBound(bound)) {
                   Reach(true);
                   Describe(bound);
                   return;
                 }
                 BindShortcuts(generation);
               });
  }

  void BindShortcuts(int generation) {
    const QVariantList arguments = {QVariant::fromValue(QDBusObjectPath(session_)),
                                    QVariant::fromValue(Shortcuts()), QString(), QVariantMap()};
    CallPortal(bus_, QLatin1String(kInterface), QStringLiteral("BindShortcuts"), arguments, this,
               [this, generation](const PortalResponse& response) {
                 if (generation != generation_) return;
                 const QList<PortalShortcut> bound =
                     ShortcutList(response.results.value(QStringLiteral("shortcuts")));
                 if (response.code != 0 || !AllBound(bound)) {
                   qWarning("quorvil: the desktop did not bind the shortcut (%u %s)",
                            response.code, qPrintable(response.error));
                   Reach(false);
                   return;
                 }
                 Reach(true);
                 Describe(bound);
               });
  }

  void Describe(const QList<PortalShortcut>& shortcuts) {
    if (!describe_) return;
    for (const PortalShortcut& s : shortcuts) {
      if (s.id == ShortcutId(0)) {
        describe_(s.properties.value(QStringLiteral("trigger_description")).toString());
        return;
      }
    }
  }

  // A new session, bound again; the portal starts a new backend for it. The portal itself
  // still holds the old session, which only the backend forgot, and refuses a new one with
  // the same token until that one is closed.
  void BackendGone() {
    CloseSession();
    ++generation_;
    if (bindings_.empty()) return;
    if (AllowRebind()) QTimer::singleShot(0, this, [this] { Bind(); });
    else Reach(false);
  }

  void PortalRestarted(const QString& owner) {
    backendGone_->stop();
    // The sessions ended with the old portal.
    session_.clear();
    held_.clear();
    ++generation_;
    if (owner.isEmpty()) {
      returnTimer_->start();
      return;
    }
    returnTimer_->stop();
    RegisterApplicationId(bus_, QLatin1String(kApplicationId));
    version_ = PortalInterfaceVersion(bus_, QLatin1String(kInterface));
    if (bindings_.empty()) return;
    if (version_ != 0) Bind();
    else Reach(false);  // back without the shortcuts interface
  }

  QDBusConnection bus_;
  QDBusServiceWatcher* watcher_ = nullptr;
  QTimer* returnTimer_ = nullptr;
  QTimer* backendGone_ = nullptr;
  bool gnome_ = false;
  std::function<void(bool)> reach_;
  bool reaches_ = true;
  uint version_ = 0;
  std::function<void(const HotKeyIdentifier*)> handler_;
  std::function<void(const QString&)> describe_;
  std::vector<Binding> bindings_;
  std::uintptr_t nextReference_ = 1;
  QString session_;  // the open session's handle; empty when none
  int generation_ = 0;
  QHash<QString, qint64> held_;  // shortcut id -> time of its last Activated
  QElapsedTimer clock_;
  QElapsedTimer rebindClock_;
  int rebinds_ = 0;
};

std::unique_ptr<HotKeys> MakePortalHotKeys(const QDBusConnection& bus, PortalHotKeyOptions options) {
  return std::make_unique<PortalHotKeys>(bus, options);
}

#include "global_shortcuts.moc"
