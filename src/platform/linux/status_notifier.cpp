/*
 * Puts the program's tray icon on the session bus as a StatusNotifierItem, with its menu beside it
 * as a com.canonical.dbusmenu object. The item converts the icon once, exports the menu and then
 * itself, and only then gives the watcher its bus name, again whenever a watcher appears. After
 * that the hosts ask: they read properties, fetch the layout and send clicks, which run the
 * caller's callbacks or trigger menu actions. Menu ids are places in the current menu, so a change
 * of its actions is announced with a new revision. Free functions tell whether a host is there and
 * watch for changes.
 */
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
#include <QEvent>
#include <QImage>
#include <QMenu>
#include <QPointer>
#include <QTimer>
#include <QtEndian>

#include "store/identity.h"

namespace {

// Serves both as the bus name and as the interface name in the calls to the watcher.
constexpr char kWatcherService[] = "org.kde.StatusNotifierWatcher";
constexpr char kWatcherPath[] = "/StatusNotifierWatcher";
// Register sends only a bus name, so the item has to be at this path, where hosts look for it.
constexpr char kItemPath[] = "/StatusNotifierItem";
// Hosts learn this path from the item's Menu property; the constructor must export the menu at the
// same one.
constexpr char kMenuPath[] = "/MenuBar";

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
  // The order of the fields is the wire format, (iiay), and must stay the same as in operator>>.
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
  // On the wire this is (sa(iiay)ss); the pictures go through the SniPixmap operator, one by one.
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

// The tray menu over com.canonical.dbusmenu, which the hosts read through the item's Menu
// property (GNOME's AppIndicator drops an item without one): a node is an id, its
// properties and its children, (ia{sv}av), each child wrapped in a variant.
struct DBusMenuLayout {
  int id = 0;
  QVariantMap properties;
  QList<DBusMenuLayout> children;
};
Q_DECLARE_METATYPE(DBusMenuLayout)

QDBusArgument& operator<<(QDBusArgument& argument, const DBusMenuLayout& node) {
  argument.beginStructure();
  argument << node.id << node.properties;
  // The element type is named so that a node without children still sends a properly typed empty
  // array. Each child comes back to this operator when its variant is marshalled.
  argument.beginArray(QMetaType::fromType<QDBusVariant>());
  for (const DBusMenuLayout& child : node.children)
    argument << QDBusVariant(QVariant::fromValue(child));
  argument.endArray();
  argument.endStructure();
  return argument;
}
const QDBusArgument& operator>>(const QDBusArgument& argument, DBusMenuLayout& node) {
  argument.beginStructure();
  argument >> node.id >> node.properties;
  argument.beginArray();
  while (!argument.atEnd()) {
    QDBusVariant child;
    argument >> child;
    // The cast runs this operator again on what the variant holds, so a tree is read depth first
    // and ends at nodes whose array is empty.
    node.children << qdbus_cast<DBusMenuLayout>(child.variant());
  }
  argument.endArray();
  argument.endStructure();
  return argument;
}

// One item's properties, (ia{sv}).
struct DBusMenuItem {
  int id = 0;
  QVariantMap properties;
};
Q_DECLARE_METATYPE(DBusMenuItem)
using DBusMenuItems = QList<DBusMenuItem>;
Q_DECLARE_METATYPE(DBusMenuItems)

QDBusArgument& operator<<(QDBusArgument& argument, const DBusMenuItem& item) {
  argument.beginStructure();
  argument << item.id << item.properties;
  argument.endStructure();
  return argument;
}
const QDBusArgument& operator>>(const QDBusArgument& argument, DBusMenuItem& item) {
  argument.beginStructure();
  argument >> item.id >> item.properties;
  argument.endStructure();
  return argument;
}

// One event of EventGroup, (isvu).
struct DBusMenuEvent {
  int id = 0;
  QString eventId;
  // Read because the signature has it; Event uses neither this nor the timestamp.
  QDBusVariant data;
  uint timestamp = 0;
};
Q_DECLARE_METATYPE(DBusMenuEvent)
using DBusMenuEvents = QList<DBusMenuEvent>;
Q_DECLARE_METATYPE(DBusMenuEvents)

QDBusArgument& operator<<(QDBusArgument& argument, const DBusMenuEvent& event) {
  argument.beginStructure();
  argument << event.id << event.eventId << event.data << event.timestamp;
  argument.endStructure();
  return argument;
}
const QDBusArgument& operator>>(const QDBusArgument& argument, DBusMenuEvent& event) {
  argument.beginStructure();
  argument >> event.id >> event.eventId >> event.data >> event.timestamp;
  argument.endStructure();
  return argument;
}

namespace {

// A menu text as dbusmenu writes it: '_' marks the mnemonic where Qt has '&', a literal
// underscore is doubled; the key hint after a tab is not part of the label.
QString DBusMenuLabel(const QString& text) {
  // For example "Copy &All\tCtrl+A" becomes "Copy _All", and "Cut && paste_it" becomes "Cut &
  // paste__it".
  const QString label = text.section(u'\t', 0, 0);
  QString out;
  for (qsizetype i = 0; i < label.size(); ++i) {
    const QChar c = label.at(i);
    if (c == u'_') {
      out += QStringLiteral("__");
    } else if (c == u'&' && i + 1 < label.size()) {
      // Of a doubled '&' one is written and the second skipped. A single one becomes '_' and the
      // letter after it is copied on the next round. An '&' at the very end marks no letter and is
      // kept.
      out += label.at(i + 1) == u'&' ? QStringLiteral("&") : QStringLiteral("_");
      if (label.at(i + 1) == u'&') ++i;
    } else {
      out += c;
    }
  }
  return out;
}

}  // namespace

// The exporter: item ids are the actions' places in the menu plus one; 0 is the root.
class DBusMenuExporter : public QObject {
  Q_OBJECT
  Q_CLASSINFO("D-Bus Interface", "com.canonical.dbusmenu")
  Q_PROPERTY(uint Version READ Version)
  Q_PROPERTY(QString TextDirection READ TextDirection)
  Q_PROPERTY(QString Status READ Status)
  Q_PROPERTY(QStringList IconThemePath READ IconThemePath)

 public:
  // `menu` is called at each request and may return null, which counts as an empty menu. The types
  // are registered here because Qt D-Bus can marshal only registered ones, so this must come
  // before the object is exported.
  explicit DBusMenuExporter(std::function<QMenu*()> menu) : menu_(std::move(menu)) {
    qDBusRegisterMetaType<DBusMenuLayout>();
    qDBusRegisterMetaType<DBusMenuItem>();
    qDBusRegisterMetaType<DBusMenuItems>();
    qDBusRegisterMetaType<DBusMenuEvent>();
    qDBusRegisterMetaType<DBusMenuEvents>();
  }

  uint Version() const { return 3; }
  QString TextDirection() const { return QStringLiteral("ltr"); }
  QString Status() const { return QStringLiteral("normal"); }
  QStringList IconThemePath() const { return {}; }

  // Sees the events of the menu that Watch chose. The signal waits for the next turn of the event
  // loop, when the menu has finished its change, and parent 0 makes the host read the whole layout
  // again. The event itself goes on to the menu.
  bool eventFilter(QObject* watched, QEvent* event) override {
    const QEvent::Type type = event->type();
    if (type == QEvent::ActionAdded || type == QEvent::ActionChanged || type == QEvent::ActionRemoved)
      QTimer::singleShot(0, this, [this] { emit LayoutUpdated(++revision_, 0); });
    return QObject::eventFilter(watched, event);
  }

 public slots:
  // Qt D-Bus sends the return value first and `layout` after it, so the reply is the revision
  // followed by the node. Depth and names are ignored: the answer holds the full properties and
  // the one level of items there is.
  uint GetLayout(int parentId, int /*recursionDepth*/, const QStringList& /*names*/,
                 DBusMenuLayout& layout) {
    // Changes are signalled from the first layout read on; a menu that has been exchanged is
    // noticed here as well.
    Watch();
    layout = {};
    // The id is echoed even if no action has it; such a node comes back without properties or
    // children rather than as an error.
    layout.id = parentId;
    if (parentId == 0) {
      layout.properties.insert(QStringLiteral("children-display"), QStringLiteral("submenu"));
      const QList<QAction*> actions = Actions();
      for (qsizetype i = 0; i < actions.size(); ++i)
        layout.children << DBusMenuLayout{int(i) + 1, Properties(actions[i]), {}};
    } else if (QAction* action = Action(parentId)) {
      layout.properties = Properties(action);
    }
    return revision_;
  }

  // An empty list of ids means all items. Otherwise ids without an action, the root's 0 among
  // them, are left out of the answer.
  DBusMenuItems GetGroupProperties(const QList<int>& ids, const QStringList& /*names*/) {
    DBusMenuItems items;
    const QList<QAction*> actions = Actions();
    if (ids.isEmpty()) {
      for (qsizetype i = 0; i < actions.size(); ++i) items << DBusMenuItem{int(i) + 1, Properties(actions[i])};
    }
    for (int id : ids)
      if (QAction* action = Action(id)) items << DBusMenuItem{id, Properties(action)};
    return items;
  }

  QDBusVariant GetProperty(int id, const QString& name) {
    QAction* action = Action(id);
    // An unknown id is answered with an empty string, since an invalid QVariant cannot be sent
    // over D-Bus.
    return QDBusVariant(action ? Properties(action).value(name) : QVariant(QString()));
  }

  void Event(int id, const QString& eventId, const QDBusVariant&, uint) {
    // Hosts also report hovering, opening and closing; only a click has an effect.
    if (eventId != QLatin1String("clicked")) return;
    // After the host's call has been answered: the item may open a window or end the program.
    if (QAction* action = Action(id)) QTimer::singleShot(0, action, &QAction::trigger);
  }

  // Handles the known ids one by one as Event does and returns the others, so one outdated id does
  // not stop the rest.
  QList<int> EventGroup(const DBusMenuEvents& events) {
    QList<int> unknown;
    for (const DBusMenuEvent& e : events) {
      if (!Action(e.id)) unknown << e.id;
      else Event(e.id, e.eventId, e.data, e.timestamp);
    }
    return unknown;
  }

  // False tells the host that its layout is still good: changes are announced by LayoutUpdated,
  // not prepared when the menu opens.
  bool AboutToShow(int) { return false; }
  QList<int> AboutToShowGroup(const QList<int>&, QList<int>& idErrors) {
    idErrors.clear();
    return {};
  }

 signals:
  void LayoutUpdated(uint revision, int parent);
  void ItemActivationRequested(int id, uint timestamp);

 private:
  // Moves the event filter to the menu in use now. Without the early return each layout request
  // would install it anew.
  void Watch() {
    QMenu* menu = menu_ ? menu_() : nullptr;
    if (menu == watched_) return;
    if (watched_) watched_->removeEventFilter(this);
    watched_ = menu;
    if (menu) menu->installEventFilter(this);
  }

  QList<QAction*> Actions() const {
    QMenu* menu = menu_ ? menu_() : nullptr;
    return menu ? menu->actions() : QList<QAction*>();
  }

  // With three actions the ids 1 to 3 give actions[0] to actions[2]; 0 and 4 give null. An id
  // holds only as long as the list of actions is unchanged.
  QAction* Action(int id) const {
    const QList<QAction*> actions = Actions();
    return id >= 1 && id <= actions.size() ? actions[id - 1] : nullptr;
  }

  // A separator has no label or check mark. Hidden actions are sent too, with visible false, so
  // the ids keep matching the places in the menu.
  static QVariantMap Properties(QAction* action) {
    QVariantMap properties;
    if (action->isSeparator()) {
      properties.insert(QStringLiteral("type"), QStringLiteral("separator"));
    } else {
      properties.insert(QStringLiteral("label"), DBusMenuLabel(action->text()));
      if (action->isCheckable()) {
        properties.insert(QStringLiteral("toggle-type"), QStringLiteral("checkmark"));
        properties.insert(QStringLiteral("toggle-state"), action->isChecked() ? 1 : 0);
      }
    }
    properties.insert(QStringLiteral("enabled"), action->isEnabled());
    properties.insert(QStringLiteral("visible"), action->isVisible());
    return properties;
  }

  std::function<QMenu*()> menu_;
  // Turns null by itself when the menu is destroyed, so Watch does not remove the filter from a
  // dead menu.
  QPointer<QMenu> watched_;
  // Must grow with each LayoutUpdated: hosts compare it with the revision GetLayout gave them. The
  // first change announces 2.
  uint revision_ = 1;
};

// Asks the watcher whether a host is registered, as a watcher can run with no panel to show items.
// Blocks the caller for up to two seconds; an error or a timeout counts as no host.
bool StatusNotifierHostPresent() {
  QDBusConnection bus = QDBusConnection::sessionBus();
  // The connection is tested first because interface() is null without one.
  if (!bus.isConnected() || !bus.interface()->isServiceRegistered(QLatin1String(kWatcherService)))
    return false;
  QDBusMessage get = QDBusMessage::createMethodCall(
      QLatin1String(kWatcherService), QLatin1String(kWatcherPath),
      QStringLiteral("org.freedesktop.DBus.Properties"), QStringLiteral("Get"));
  get << QLatin1String(kWatcherService) << QStringLiteral("IsStatusNotifierHostRegistered");
  const QDBusMessage reply = bus.call(get, QDBus::Block, 2000);
  // Properties.Get wraps its result in a variant, so the boolean is one level further in.
  return reply.type() == QDBusMessage::ReplyMessage && !reply.arguments().isEmpty() &&
         reply.arguments().first().value<QDBusVariant>().variant().toBool();
}

// Calls `changed` without saying what changed, so the caller has to ask again. It must hold a
// function, as it is called untested. Without a session bus nothing is watched and it is never
// called.
StatusNotifierHostWatch::StatusNotifierHostWatch(std::function<void()> changed)
    : changed_(std::move(changed)) {
  QDBusConnection bus = QDBusConnection::sessionBus();
  if (!bus.isConnected()) return;
  // Covers a watcher that appears, goes away or is replaced.
  watcher_ = new QDBusServiceWatcher(QLatin1String(kWatcherService), bus,
                                     QDBusServiceWatcher::WatchForOwnerChange, this);
  connect(watcher_, &QDBusServiceWatcher::serviceOwnerChanged, this, [this] { changed_(); });
  // The watcher may be up before any panel, so its owner change alone would miss the host that
  // registers later.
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
  Q_PROPERTY(QDBusObjectPath Menu READ Menu)

 public:
  // `activated` must hold a function, while `contextMenu` may be empty. Create an item only after
  // the previous one is gone: both would use the same object paths, and the second could not be
  // exported.
  StatusNotifierItem(const QIcon& icon, std::function<void()> activated,
                     std::function<QMenu*()> menu, std::function<void()> contextMenu)
      : activated_(std::move(activated)), contextMenu_(std::move(contextMenu)), menu_(std::move(menu)) {
    qDBusRegisterMetaType<SniPixmap>();
    qDBusRegisterMetaType<SniPixmaps>();
    qDBusRegisterMetaType<SniToolTip>();
    for (int size : {16, 22, 24, 32, 48, 64}) {
      QImage image = icon.pixmap(size, size).toImage().convertToFormat(QImage::Format_ARGB32);
      if (image.isNull()) continue;
      // The size is taken from the image, since an icon may give a smaller picture than the one
      // asked for.
      SniPixmap pixmap{image.width(), image.height(), {}};
      pixmap.data.resize(qsizetype(image.sizeInBytes()));
      // ARGB32 takes four bytes a pixel, so rows have no padding and one running pointer fills the
      // buffer exactly: 16 by 16 gives 1024 bytes.
      auto* out = reinterpret_cast<quint32*>(pixmap.data.data());
      for (int y = 0; y < image.height(); ++y) {
        const auto* line = reinterpret_cast<const quint32*>(image.constScanLine(y));
        // The pixel 0xFF102030 must go out as the bytes FF 10 20 30, alpha first, whatever the
        // byte order of this machine.
        for (int x = 0; x < image.width(); ++x) *out++ = qToBigEndian(line[x]);
      }
      pixmaps_ << pixmap;
    }
    bus_ = QDBusConnection::sessionBus();
    // The menu is exported before the item, so it can already answer when a host follows the Menu
    // property. Its signals are exported too, or LayoutUpdated would not reach the bus.
    menuExported_ = bus_.registerObject(QLatin1String(kMenuPath), &menu_,
                                        QDBusConnection::ExportAllSlots |
                                            QDBusConnection::ExportAllSignals |
                                            QDBusConnection::ExportAllProperties);
    exported_ = bus_.registerObject(QLatin1String(kItemPath), this,
                                    QDBusConnection::ExportAllSlots |
                                        QDBusConnection::ExportAllProperties);
    // A panel that restarts brings a new watcher, which knows no items yet.
    auto* watcher = new QDBusServiceWatcher(QLatin1String(kWatcherService), bus_,
                                            QDBusServiceWatcher::WatchForRegistration, this);
    connect(watcher, &QDBusServiceWatcher::serviceRegistered, this, [this] { Register(); });
    // Last, since a host may read the properties as soon as it hears of the item.
    Register();
  }
  ~StatusNotifierItem() override {
    // Only what this item registered is taken off; after a failed export the path may belong to
    // another object.
    if (exported_) bus_.unregisterObject(QLatin1String(kItemPath));
    if (menuExported_) bus_.unregisterObject(QLatin1String(kMenuPath));
  }

  QString Category() const { return QStringLiteral("ApplicationStatus"); }
  // The toolkit's own item's Id too: a host keeps the user's choice for an item (shown,
  // hidden) under its Id, which must hold whichever of the two items is up.
  QString Id() const { return QLatin1String(kApplicationName); }
  QString Title() const { return QLatin1String(kApplicationName); }
  QString Status() const { return QStringLiteral("Active"); }
  int WindowId() const { return 0; }
  QString IconName() const { return QString(); }  // the pictures say it all
  SniPixmaps IconPixmap() const { return pixmaps_; }
  // Read for the overlay and attention names, as NoPixmaps is for their pictures: Status stays
  // Active, so there is nothing more to show.
  QString Empty() const { return QString(); }
  SniPixmaps NoPixmaps() const { return {}; }
  SniToolTip ToolTip() const { return {QString(), {}, QStringLiteral("Quorvil"), QString()}; }
  // A left click toggles the window; the menu is for the right click (ContextMenu, or the
  // host's own rendering of Menu).
  bool ItemIsMenu() const { return false; }
  QDBusObjectPath Menu() const { return QDBusObjectPath(QLatin1String(kMenuPath)); }

 public slots:
  // The position is ignored. The callback runs inside the host's call, so the host gets its answer
  // when it returns.
  void Activate(int, int) { activated_(); }
  // Does nothing, like Scroll, but has to exist: a host calling it would otherwise get an
  // unknown-method error.
  void SecondaryActivate(int, int) {}
  // Hosts that draw no menu of their own (swaybar) ask the item to show it.
  void ContextMenu(int, int) {
    // Put off until the host's call is answered, as an open menu could hold up the reply. The
    // timer is dropped if the item goes first.
    if (contextMenu_) QTimer::singleShot(0, this, [this] { contextMenu_(); });
  }
  void Scroll(int, const QString&) {}

 private:
  // Runs at construction and for each new watcher. An item that could not be exported is not
  // announced.
  void Register() {
    if (!exported_) return;
    QDBusMessage call = QDBusMessage::createMethodCall(
        QLatin1String(kWatcherService), QLatin1String(kWatcherPath),
        QLatin1String(kWatcherService), QStringLiteral("RegisterStatusNotifierItem"));
    // The connection's unique name is enough, so the program needs to own no well-known name.
    call << bus_.baseService();
    // Sent without waiting. If no watcher runs yet the call is simply lost, and the service
    // watcher repeats it when one appears.
    bus_.call(call, QDBus::NoBlock);
  }

  std::function<void()> activated_;
  std::function<void()> contextMenu_;
  DBusMenuExporter menu_;
  SniPixmaps pixmaps_;
  // Starts unconnected because QDBusConnection has no default constructor; the constructor body
  // puts the session bus here.
  QDBusConnection bus_{QString()};
  bool exported_ = false;
  bool menuExported_ = false;
};

// The caller owns the item, and destroying it takes icon and menu off the bus. It comes back as a
// plain QObject because its class is known only here.
std::unique_ptr<QObject> MakeStatusNotifierItem(const QIcon& icon, std::function<void()> activated,
                                                std::function<QMenu*()> menu,
                                                std::function<void()> contextMenu) {
  return std::make_unique<StatusNotifierItem>(icon, std::move(activated), std::move(menu),
                                              std::move(contextMenu));
}

#include "status_notifier.moc"

// The desktop's tray protocol on Linux is this one.
bool DesktopTrayHostPresent() { return StatusNotifierHostPresent(); }

// The watch lasts as long as the returned object.
std::unique_ptr<QObject> WatchDesktopTrayHosts(std::function<void()> changed) {
  return std::make_unique<StatusNotifierHostWatch>(std::move(changed));
}

// The same conditions hold as for the item itself: `activated` is required, `contextMenu` is not.
std::unique_ptr<QObject> MakeDesktopTrayItem(const QIcon& icon, std::function<void()> activated,
                                             std::function<QMenu*()> menu,
                                             std::function<void()> contextMenu) {
  return MakeStatusNotifierItem(icon, std::move(activated), std::move(menu), std::move(contextMenu));
}
