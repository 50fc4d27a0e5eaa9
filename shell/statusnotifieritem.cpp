/*
 * Puts a tray icon and its context menu on the session bus, for desktops that draw the tray in
 * another process. start() exports two objects, one for the item and one for the menu, claims a
 * service name and then registers with the tray's watcher whenever one is present. The setters
 * store new state first and then signal the change, after which the tray reads the properties back
 * through the adaptor. For the menu, GetLayout hands out ids for the entries and Event turns an id
 * back into a click. Clicks coming from the bus are passed on through the event loop, so the bus
 * call returns before a handler runs.
 */
#include "shell/statusnotifieritem.h"

#include "shell/shelllog.h"

#include <QAction>
#include <QActionEvent>
#include <QActionGroup>
#include <QCoreApplication>
#include <QDBusAbstractAdaptor>
#include <QDBusArgument>
#include <QDBusConnection>
#include <QDBusConnectionInterface>
#include <QDBusMessage>
#include <QDBusMetaType>
#include <QDBusObjectPath>
#include <QDBusPendingCallWatcher>
#include <QDBusServiceWatcher>
#include <QDBusVariant>
#include <QEvent>
#include <QHash>
#include <QImage>
#include <QMenu>
#include <QPointer>
#include <QTimer>
#include <QtEndian>

namespace {
// Doubles as the interface name in the registration call.
const QString WatcherService = QStringLiteral("org.kde.StatusNotifierWatcher");
const QString WatcherPath = QStringLiteral("/StatusNotifierWatcher");
const QString ItemPath = QStringLiteral("/StatusNotifierItem");
// Used both to register the menu object and to announce it in the item's Menu property; the two
// must match or the tray finds no menu.
const QString MenuPath = QStringLiteral("/MenuBar");
} // namespace

// The item's pictures: ARGB32 in network byte order, one per size.
struct SniIconPixmap
{
    int width = 0;
    int height = 0;
    // Four bytes a pixel, rows packed without padding: a 16 x 16 picture takes 1024 bytes.
    QByteArray bytes;
};
using SniIconPixmapList = QList<SniIconPixmap>;

// Travels as (sa(iiay)ss), so the order of the fields in the stream operators is part of the
// protocol.
struct SniToolTip
{
    QString iconName;
    SniIconPixmapList pixmaps;
    QString title;
    QString description;
};

// One entry of the exported menu with its sub-entries: (ia{sv}av).
struct DBusMenuLayoutItem
{
    int id = 0;
    QVariantMap properties;
    // On the bus each child is wrapped in a variant, because a D-Bus signature cannot contain
    // itself.
    QList<DBusMenuLayoutItem> children;
};

struct DBusMenuItemProperties
{
    int id = 0;
    QVariantMap properties;
};
using DBusMenuItemPropertiesList = QList<DBusMenuItemProperties>;

struct DBusMenuItemKeys
{
    int id = 0;
    QStringList names;
};
using DBusMenuItemKeysList = QList<DBusMenuItemKeys>;

// One click or other event from the tray, (isvu). All four fields have to be read even where the
// handler needs only the first two, or the structure would not match its signature.
struct DBusMenuEvent
{
    int id = 0;
    QString eventId;
    QDBusVariant data;
    uint timestamp = 0;
};
using DBusMenuEventList = QList<DBusMenuEvent>;

// These have to stand before the first use of the types in a QVariant or in the registration
// below.
Q_DECLARE_METATYPE(SniIconPixmap)
Q_DECLARE_METATYPE(SniToolTip)
Q_DECLARE_METATYPE(DBusMenuLayoutItem)
Q_DECLARE_METATYPE(DBusMenuItemProperties)
Q_DECLARE_METATYPE(DBusMenuItemKeys)
Q_DECLARE_METATYPE(DBusMenuEvent)

QDBusArgument &operator<<(QDBusArgument &arg, const SniIconPixmap &p)
{
    // Written as (iiay). Order and types must mirror the reading operator and the protocol.
    arg.beginStructure();
    arg << p.width << p.height << p.bytes;
    arg.endStructure();
    return arg;
}
// Qt's D-Bus registration needs both directions for each type, so reading operators exist even for
// types this process only sends.
const QDBusArgument &operator>>(const QDBusArgument &arg, SniIconPixmap &p)
{
    arg.beginStructure();
    arg >> p.width >> p.height >> p.bytes;
    arg.endStructure();
    return arg;
}
QDBusArgument &operator<<(QDBusArgument &arg, const SniToolTip &t)
{
    arg.beginStructure();
    arg << t.iconName << t.pixmaps << t.title << t.description;
    arg.endStructure();
    return arg;
}
const QDBusArgument &operator>>(const QDBusArgument &arg, SniToolTip &t)
{
    arg.beginStructure();
    arg >> t.iconName >> t.pixmaps >> t.title >> t.description;
    arg.endStructure();
    return arg;
}
QDBusArgument &operator<<(QDBusArgument &arg, const DBusMenuLayoutItem &item)
{
    arg.beginStructure();
    arg << item.id << item.properties;
    // The element type is given explicitly so that an entry without children still sends a
    // well-formed empty "av".
    arg.beginArray(qMetaTypeId<QDBusVariant>());
    for (const DBusMenuLayoutItem &child : item.children)
        arg << QDBusVariant(QVariant::fromValue(child));
    arg.endArray();
    arg.endStructure();
    return arg;
}
const QDBusArgument &operator>>(const QDBusArgument &arg, DBusMenuLayoutItem &item)
{
    arg.beginStructure();
    arg >> item.id >> item.properties;
    arg.beginArray();
    while (!arg.atEnd()) {
        QDBusVariant v;
        arg >> v;
        // The variant holds a nested structure still in bus form; the cast runs this operator
        // again for it, one level deeper each time.
        item.children.append(qdbus_cast<DBusMenuLayoutItem>(v.variant()));
    }
    arg.endArray();
    arg.endStructure();
    return arg;
}
QDBusArgument &operator<<(QDBusArgument &arg, const DBusMenuItemProperties &item)
{
    arg.beginStructure();
    arg << item.id << item.properties;
    arg.endStructure();
    return arg;
}
const QDBusArgument &operator>>(const QDBusArgument &arg, DBusMenuItemProperties &item)
{
    arg.beginStructure();
    arg >> item.id >> item.properties;
    arg.endStructure();
    return arg;
}
QDBusArgument &operator<<(QDBusArgument &arg, const DBusMenuItemKeys &item)
{
    arg.beginStructure();
    arg << item.id << item.names;
    arg.endStructure();
    return arg;
}
const QDBusArgument &operator>>(const QDBusArgument &arg, DBusMenuItemKeys &item)
{
    arg.beginStructure();
    arg >> item.id >> item.names;
    arg.endStructure();
    return arg;
}
QDBusArgument &operator<<(QDBusArgument &arg, const DBusMenuEvent &e)
{
    arg.beginStructure();
    arg << e.id << e.eventId << e.data << e.timestamp;
    arg.endStructure();
    return arg;
}
const QDBusArgument &operator>>(const QDBusArgument &arg, DBusMenuEvent &e)
{
    arg.beginStructure();
    arg >> e.id >> e.eventId >> e.data >> e.timestamp;
    arg.endStructure();
    return arg;
}

namespace {
// Makes the types known to Qt's D-Bus layer, which derives signatures from them. This has to
// happen before the objects are exported, hence the call in the item's constructor. Repeated calls
// return at once.
void registerTypes()
{
    static bool done = false;
    if (done)
        return;
    done = true;
    qDBusRegisterMetaType<SniIconPixmap>();
    qDBusRegisterMetaType<SniIconPixmapList>();
    qDBusRegisterMetaType<SniToolTip>();
    qDBusRegisterMetaType<DBusMenuLayoutItem>();
    qDBusRegisterMetaType<DBusMenuItemProperties>();
    qDBusRegisterMetaType<DBusMenuItemPropertiesList>();
    qDBusRegisterMetaType<DBusMenuItemKeys>();
    qDBusRegisterMetaType<DBusMenuItemKeysList>();
    qDBusRegisterMetaType<DBusMenuEvent>();
    qDBusRegisterMetaType<DBusMenuEventList>();
    qDBusRegisterMetaType<QList<int>>();
}

// Renders the icon at four sizes so the tray can pick the closest. A null icon gives an empty
// list.
SniIconPixmapList pixmapsOf(const QIcon &icon)
{
    SniIconPixmapList list;
    if (icon.isNull())
        return list;
    for (int size : {16, 22, 32, 48}) {
        // ARGB32 makes each pixel one 32-bit value with alpha on top and colours not
        // premultiplied, which the byte swap below relies on.
        QImage image = icon.pixmap(size, size).toImage().convertToFormat(QImage::Format_ARGB32);
        if (image.isNull())
            continue;
        SniIconPixmap p;
        // Taken from the image and not from the requested size, because an icon may deliver a
        // picture of another size.
        p.width = image.width();
        p.height = image.height();
        p.bytes.resize(qsizetype(image.width()) * image.height() * 4);
        auto *out = reinterpret_cast<quint32 *>(p.bytes.data());
        for (int y = 0; y < image.height(); ++y) {
            const auto *line = reinterpret_cast<const quint32 *>(image.constScanLine(y));
            // A half-transparent red 0x80FF0000 goes out as the bytes 80 FF 00 00, whatever the
            // byte order of this machine.
            for (int x = 0; x < image.width(); ++x)
                *out++ = qToBigEndian(line[x]);
        }
        list.append(p);
    }
    return list;
}

// An entry's caption as dbusmenu writes mnemonics: "_" marks the key, a
// literal underscore is doubled; Qt's "&&" is a plain ampersand.
QString dbusMenuLabel(const QString &text)
{
    // "E_xit" becomes "E__xit", "(&X)" becomes "(_X)" and "A && B" becomes "A & B".
    QString label;
    label.reserve(text.size());
    for (qsizetype i = 0; i < text.size(); ++i) {
        const QChar c = text.at(i);
        if (c == u'_') {
            label += QStringLiteral("__");
        } else if (c == u'&') {
            if (i + 1 < text.size() && text.at(i + 1) == u'&') {
                label += u'&';
                // Skips the second ampersand of the pair, which would otherwise be taken for a
                // mnemonic mark.
                ++i;
            } else {
                label += u'_';
            }
        } else {
            label += c;
        }
    }
    return label;
}
} // namespace

// com.canonical.dbusmenu for one QMenu and its sub-menus. Ids are handed out
// as entries are first seen; 0 is the menu itself.
class DBusMenuExporter : public QDBusAbstractAdaptor
{
    Q_OBJECT
    Q_CLASSINFO("D-Bus Interface", "com.canonical.dbusmenu")
    Q_PROPERTY(uint Version READ version)
    Q_PROPERTY(QString TextDirection READ textDirection)
    Q_PROPERTY(QString Status READ status)
    Q_PROPERTY(QStringList IconThemePath READ iconThemePath)
public:
    // The host is the object exported on the bus; the adaptor belongs to it and is deleted with
    // it.
    DBusMenuExporter(QObject *host, QMenu *menu)
        : QDBusAbstractAdaptor(host)
        , m_menu(menu)
    {
        // A single shot of zero length gathers the changes made in one pass of the event loop into
        // one LayoutUpdated, for example when four entries are enabled in a row.
        m_layoutChanged.setSingleShot(true);
        m_layoutChanged.setInterval(0);
        // The revision goes up before it is sent, so a GetLayout that follows returns the same
        // number. Parent 0 means the whole menu is to be read again.
        connect(&m_layoutChanged, &QTimer::timeout, this, [this] { emit LayoutUpdated(++m_revision, 0); });
        watch(menu);
    }

    uint version() const { return 3; }
    QString textDirection() const { return QStringLiteral("ltr"); }
    QString status() const { return QStringLiteral("normal"); }
    QStringList iconThemePath() const { return {}; }

    // Sees the action events of each watched menu. They are only observed: the base class's answer
    // is returned, so the menu still handles them itself.
    bool eventFilter(QObject *watched, QEvent *event) override
    {
        switch (event->type()) {
        case QEvent::ActionAdded:
        case QEvent::ActionChanged:
        case QEvent::ActionRemoved:
            // A sub-menu that arrives later has to be watched too, or changes inside it would go
            // unnoticed.
            if (auto *added = static_cast<QActionEvent *>(event)->action(); added && added->menu())
                watch(added->menu());
            m_layoutChanged.start();
            break;
        default:
            break;
        }
        return QDBusAbstractAdaptor::eventFilter(watched, event);
    }

public slots:
    // Returns two values over the bus: the revision and, through the reference, the layout.
    // Properties are sent in full whatever names were asked for.
    uint GetLayout(int parentId, int recursionDepth, const QStringList &propertyNames, DBusMenuLayoutItem &layout)
    {
        Q_UNUSED(propertyNames);
        layout = layoutOf(parentId, recursionDepth);
        return m_revision;
    }

    DBusMenuItemPropertiesList GetGroupProperties(const QList<int> &ids, const QStringList &propertyNames)
    {
        Q_UNUSED(propertyNames);
        DBusMenuItemPropertiesList list;
        for (int id : ids) {
            // Id 0 has no action but is valid. Ids that are unknown or whose entry has been
            // deleted are left out of the answer.
            if (id == 0 || m_actions.value(id))
                list.append({id, propertiesOf(id)});
        }
        return list;
    }

    QDBusVariant GetProperty(int id, const QString &name) { return QDBusVariant(propertiesOf(id).value(name)); }

    void Event(int id, const QString &eventId, const QDBusVariant &data, uint timestamp)
    {
        Q_UNUSED(data);
        Q_UNUSED(timestamp);
        handleEvent(id, eventId);
    }

    // Handles the events it can and returns the ids it does not know, so one stale id does not
    // stop the others.
    QList<int> EventGroup(const DBusMenuEventList &events)
    {
        QList<int> errors;
        for (const DBusMenuEvent &e : events) {
            // Id 0 is no error, but an event on it has no effect, since handleEvent() finds no
            // action for it.
            if (e.id != 0 && !m_actions.value(e.id))
                errors.append(e.id);
            else
                handleEvent(e.id, e.eventId);
        }
        return errors;
    }

    // Called by the tray before it opens a menu. True tells it to fetch the layout again, as the
    // entries have changed.
    bool AboutToShow(int id)
    {
        QMenu *menu = menuOf(id);
        if (!menu)
            return false;
        const uint before = m_revision;
        // The menu's owner brings its entries' enabling up to date here.
        emit menu->aboutToShow();
        // Changes made by the handlers have started the timer through the event filter. They are
        // announced now instead of later, so the answer counts them: revision 4 becomes 5 and the
        // result is true. With nothing pending it stays 4 and the result is false.
        if (m_layoutChanged.isActive()) {
            m_layoutChanged.stop();
            emit LayoutUpdated(++m_revision, 0);
        }
        return m_revision != before;
    }

    QList<int> AboutToShowGroup(const QList<int> &ids, QList<int> &idErrors)
    {
        QList<int> updates;
        for (int id : ids) {
            // An id without a menu, such as a plain entry, is reported as an error rather than as
            // unchanged.
            if (!menuOf(id))
                idErrors.append(id);
            else if (AboutToShow(id))
                updates.append(id);
        }
        return updates;
    }

signals:
    void LayoutUpdated(uint revision, int parent);
    void ItemsPropertiesUpdated(const DBusMenuItemPropertiesList &updatedProps,
                                const DBusMenuItemKeysList &removedProps);
    void ItemActivationRequested(int id, uint timestamp);

private:
    // Goes down through the sub-menus present now; later ones come in through eventFilter(). A
    // menu already listed is skipped with everything below it.
    void watch(QMenu *menu)
    {
        if (!menu || m_watched.contains(menu))
            return;
        m_watched.append(menu);
        menu->installEventFilter(this);
        for (QAction *a : menu->actions())
            if (a->menu())
                watch(a->menu());
    }

    // Gives an action the same id on each call. Ids start at 1, because 0 stands for the root menu
    // and is also what the hash returns for an unknown action.
    int idOf(QAction *action)
    {
        int id = m_ids.value(action);
        if (!id) {
            id = ++m_lastId;
            m_ids.insert(action, id);
            m_actions.insert(id, action);
        }
        return id;
    }

    // Null for a plain entry, an unknown id or an entry deleted since; callers treat the three
    // alike.
    QMenu *menuOf(int id) const
    {
        if (id == 0)
            return m_menu;
        QAction *a = m_actions.value(id);
        return a ? a->menu() : nullptr;
    }

    QVariantMap propertiesOf(int id) const
    {
        QVariantMap p;
        if (id == 0) {
            p.insert(QStringLiteral("children-display"), QStringLiteral("submenu"));
            return p;
        }
        QAction *a = m_actions.value(id);
        // An unknown or deleted entry gives an empty map instead of an error.
        if (!a)
            return p;
        if (a->isSeparator()) {
            p.insert(QStringLiteral("type"), QStringLiteral("separator"));
        } else {
            p.insert(QStringLiteral("label"), dbusMenuLabel(a->text()));
            if (a->menu())
                p.insert(QStringLiteral("children-display"), QStringLiteral("submenu"));
            if (a->isCheckable()) {
                p.insert(QStringLiteral("toggle-type"),
                         a->actionGroup() && a->actionGroup()->isExclusive() ? QStringLiteral("radio")
                                                                             : QStringLiteral("checkmark"));
                p.insert(QStringLiteral("toggle-state"), a->isChecked() ? 1 : 0);
            }
        }
        p.insert(QStringLiteral("enabled"), a->isEnabled());
        p.insert(QStringLiteral("visible"), a->isVisible());
        return p;
    }

    // Depth 0 gives the entry alone, 1 adds its direct children, and a negative depth goes all the
    // way down. With 2, children are called with 1 and grandchildren with 0, so those are listed
    // without their own entries.
    DBusMenuLayoutItem layoutOf(int id, int depth)
    {
        DBusMenuLayoutItem item;
        item.id = id;
        item.properties = propertiesOf(id);
        QMenu *menu = menuOf(id);
        if (menu && depth != 0) {
            for (QAction *a : menu->actions())
                item.children.append(layoutOf(idOf(a), depth < 0 ? -1 : depth - 1));
        }
        return item;
    }

    void handleEvent(int id, const QString &eventId)
    {
        // Other events, such as opening or hovering, need no action.
        if (eventId != QLatin1String("clicked"))
            return;
        QPointer<QAction> action = m_actions.value(id);
        // The entry's handler may open a modal box: from the event loop,
        // not inside the bus's call.
        QTimer::singleShot(0, this, [action] {
            // Checked when the call runs, not when the click arrived: by then the entry may have
            // been deleted or greyed. A sub-menu's own action is never triggered.
            if (action && action->isEnabled() && !action->menu())
                action->trigger();
        });
    }

    // Guarded pointers, as the menus belong to the caller and may be deleted while this object is
    // still exported.
    QPointer<QMenu> m_menu;
    QList<QPointer<QMenu>> m_watched;
    // The two directions of the id table; idOf() fills both together.
    QHash<QAction *, int> m_ids;
    QHash<int, QPointer<QAction>> m_actions;
    // The last id handed out. It only goes up, so an id is not given to a second entry.
    int m_lastId = 0;
    uint m_revision = 1;
    QTimer m_layoutChanged;
};

// org.kde.StatusNotifierItem over the item's own state.
class StatusNotifierItemAdaptor : public QDBusAbstractAdaptor
{
    Q_OBJECT
    Q_CLASSINFO("D-Bus Interface", "org.kde.StatusNotifierItem")
    Q_PROPERTY(QString Category READ category)
    Q_PROPERTY(QString Id READ id)
    Q_PROPERTY(QString Title READ title)
    Q_PROPERTY(QString Status READ status)
    Q_PROPERTY(int WindowId READ windowId)
    Q_PROPERTY(QString IconThemePath READ empty)
    Q_PROPERTY(QString IconName READ empty)
    Q_PROPERTY(SniIconPixmapList IconPixmap READ iconPixmap)
    Q_PROPERTY(QString OverlayIconName READ empty)
    Q_PROPERTY(SniIconPixmapList OverlayIconPixmap READ noPixmap)
    Q_PROPERTY(QString AttentionIconName READ empty)
    Q_PROPERTY(SniIconPixmapList AttentionIconPixmap READ attentionIconPixmap)
    Q_PROPERTY(QString AttentionMovieName READ empty)
    Q_PROPERTY(SniToolTip ToolTip READ toolTip)
    Q_PROPERTY(bool ItemIsMenu READ itemIsMenu)
    Q_PROPERTY(QDBusObjectPath Menu READ menu)
public:
    // The host is a plain object that carries the adaptor on the bus, while the values come from
    // the item.
    StatusNotifierItemAdaptor(QObject *host, StatusNotifierItem *item)
        : QDBusAbstractAdaptor(host)
        , m_item(item)
    {
        setAutoRelaySignals(false);
    }

    QString category() const { return QStringLiteral("ApplicationStatus"); }
    QString id() const { return m_item->id(); }
    // Falls back to the id so that the title is not blank before a tooltip is set.
    QString title() const { return m_item->toolTip().isEmpty() ? m_item->id() : m_item->toolTip(); }
    QString status() const { return m_item->status(); }
    int windowId() const { return 0; }
    // Serves the icon name properties: with no name given, the tray draws the pixmaps.
    QString empty() const { return {}; }
    SniIconPixmapList iconPixmap() const { return pixmapsOf(m_item->icon()); }
    SniIconPixmapList noPixmap() const { return {}; }
    SniIconPixmapList attentionIconPixmap() const { return pixmapsOf(m_item->attentionIcon()); }
    SniToolTip toolTip() const { return {QString(), {}, m_item->toolTip(), QString()}; }
    // Tells the tray that a left click is to call Activate rather than open the menu.
    bool itemIsMenu() const { return false; }
    QDBusObjectPath menu() const { return QDBusObjectPath(MenuPath); }

public slots:
    void Activate(int x, int y)
    {
        Q_UNUSED(x);
        Q_UNUSED(y);
        // Deferred so that the bus call is answered first. With the item as context, the call is
        // dropped if the item is destroyed meanwhile.
        QTimer::singleShot(0, m_item, &StatusNotifierItem::activated);
    }
    // Accepted without effect, as is Scroll: the interface includes both, so a tray calling them
    // gets a normal reply.
    void SecondaryActivate(int x, int y)
    {
        Q_UNUSED(x);
        Q_UNUSED(y);
    }
    void ContextMenu(int x, int y)
    {
        const QPoint pos(x, y);
        QTimer::singleShot(0, m_item, [item = m_item, pos] { emit item->contextMenuRequested(pos); });
    }
    void Scroll(int delta, const QString &orientation)
    {
        Q_UNUSED(delta);
        Q_UNUSED(orientation);
    }

signals:
    // These carry no value: the tray answers by reading the property again, so the new state must
    // be stored before one is emitted. NewStatus is the exception and brings the status along.
    void NewTitle();
    void NewIcon();
    void NewAttentionIcon();
    void NewOverlayIcon();
    void NewToolTip();
    void NewStatus(const QString &status);

private:
    // Not owned. The item is the parent of the adaptor's host object.
    StatusNotifierItem *m_item;
};

StatusNotifierItem::StatusNotifierItem(const QString &id, QMenu *menu, QObject *parent)
    : QObject(parent)
    , m_id(id)
    , m_menu(menu)
{
    registerTypes();
}

// Withdraws both objects and the name only after a successful start(); a failed one has already
// cleaned up.
StatusNotifierItem::~StatusNotifierItem()
{
    if (m_exported) {
        QDBusConnection bus = QDBusConnection::sessionBus();
        bus.unregisterObject(ItemPath);
        bus.unregisterObject(MenuPath);
        bus.unregisterService(m_serviceName);
    }
}

bool StatusNotifierItem::watcherPresent()
{
    QDBusConnection bus = QDBusConnection::sessionBus();
    // The order matters: without a connection there is no bus interface to ask.
    return bus.isConnected() && bus.interface() && bus.interface()->isServiceRegistered(WatcherService);
}

// True means the item is on the bus, not that a tray shows it; that is told by
// registrationChanged. False leaves nothing behind, so it may be called again later. A call after
// success changes nothing.
bool StatusNotifierItem::start()
{
    if (m_exported)
        return true;
    QDBusConnection bus = QDBusConnection::sessionBus();
    if (!bus.isConnected())
        return false;

    auto *itemObject = new QObject(this);
    m_adaptor = new StatusNotifierItemAdaptor(itemObject, this);
    auto *menuObject = new QObject(this);
    m_menuExporter = new DBusMenuExporter(menuObject, m_menu);
    // The process id keeps instances apart: process 4711 gets "org.kde.StatusNotifierItem-4711-1".
    m_serviceName = QStringLiteral("org.kde.StatusNotifierItem-%1-1").arg(QCoreApplication::applicationPid());
    // The objects come before the name, so whoever sees the name appear also finds the objects.
    if (!bus.registerObject(ItemPath, itemObject, QDBusConnection::ExportAdaptors)
        || !bus.registerObject(MenuPath, menuObject, QDBusConnection::ExportAdaptors)
        || !bus.registerService(m_serviceName)) {
        // Logged before the clean-up, as further bus calls could replace the last error.
        qCWarning(lcShell) << "the tray item could not be put on the session bus:" << bus.lastError().message();
        bus.unregisterObject(ItemPath);
        bus.unregisterObject(MenuPath);
        // Deletes the adaptor along with its host, so both pointers are cleared below; the setters
        // test m_adaptor before emitting.
        delete itemObject;
        delete menuObject;
        m_adaptor = nullptr;
        m_menuExporter = nullptr;
        return false;
    }
    m_exported = true;

    // Follows the watcher both coming and going, so the item registers again after the desktop's
    // tray restarts.
    m_watcher = new QDBusServiceWatcher(WatcherService, bus,
                                        QDBusServiceWatcher::WatchForOwnerChange, this);
    connect(m_watcher, &QDBusServiceWatcher::serviceOwnerChanged, this,
            [this](const QString &, const QString &, const QString &newOwner) {
                if (newOwner.isEmpty())
                    watcherGone();
                else
                    registerWithWatcher();
            });
    // Asked only after the owner signal is connected, so a watcher that appears in between is not
    // missed.
    if (watcherPresent())
        registerWithWatcher();
    return true;
}

// Asynchronous, so a slow watcher does not block the window. The outcome arrives in the lambda,
// and only a success marks the item as registered.
void StatusNotifierItem::registerWithWatcher()
{
    QDBusMessage call = QDBusMessage::createMethodCall(WatcherService, WatcherPath, WatcherService,
                                                       QStringLiteral("RegisterStatusNotifierItem"));
    call << m_serviceName;
    auto *pending = new QDBusPendingCallWatcher(QDBusConnection::sessionBus().asyncCall(call), this);
    connect(pending, &QDBusPendingCallWatcher::finished, this, [this](QDBusPendingCallWatcher *w) {
        // Deferred deletion, because the reply is still read below.
        w->deleteLater();
        if (w->isError()) {
            qCWarning(lcShell) << "the tray's watcher refused the item:" << w->error().message();
            return;
        }
        qCDebug(lcShell) << "tray item registered with the watcher as" << m_serviceName;
        // Registering again while already registered does not repeat the signal.
        if (!m_registered) {
            m_registered = true;
            emit registrationChanged(true);
        }
    });
}

void StatusNotifierItem::watcherGone()
{
    qCDebug(lcShell) << "the tray's watcher left the session bus";
    if (m_registered) {
        m_registered = false;
        emit registrationChanged(false);
    }
}

void StatusNotifierItem::setIcon(const QIcon &icon)
{
    // Compares identity, not pixels: a copy of the same icon is skipped, while the same picture
    // drawn anew counts as a change.
    if (icon.cacheKey() == m_icon.cacheKey())
        return;
    m_icon = icon;
    // Before start() there is no adaptor; the icon is only stored and read once the tray asks for
    // it.
    if (m_adaptor)
        emit m_adaptor->NewIcon();
}

void StatusNotifierItem::setToolTip(const QString &text)
{
    if (text == m_toolTip)
        return;
    m_toolTip = text;
    if (m_adaptor) {
        emit m_adaptor->NewToolTip();
        // The title is taken from the tooltip, so it changes with it.
        emit m_adaptor->NewTitle();
    }
}

void StatusNotifierItem::setAttention(bool attention, const QIcon &attentionIcon)
{
    // The picture is taken over only when attention is switched on; when switching off the
    // argument is ignored and the old one stays.
    if (attention && attentionIcon.cacheKey() != m_attentionIcon.cacheKey()) {
        m_attentionIcon = attentionIcon;
        // Sent before the status, so the new picture is already in place when the tray switches to
        // it.
        if (m_adaptor)
            emit m_adaptor->NewAttentionIcon();
    }
    // A new picture during running attention ends here: NewAttentionIcon was sent, and the status
    // has not changed.
    if (attention == m_attention)
        return;
    m_attention = attention;
    if (m_adaptor)
        emit m_adaptor->NewStatus(status());
}

#include "statusnotifieritem.moc"
