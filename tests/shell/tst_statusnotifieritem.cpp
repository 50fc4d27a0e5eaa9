// The client's own tray item on a private session bus, read as a tray host
// reads it: the attention status and picture while the icon blinks, and the
// menu over dbusmenu (captions, enabling brought up to date as it opens,
// clicks reaching the entries).

#include "shell/statusnotifieritem.h"

#include "waituntil.h"

#include <QAction>
#include <QApplication>
#include <QDBusArgument>
#include <QDBusConnection>
#include <QDBusMessage>
#include <QDBusObjectPath>
#include <QDBusVariant>
#include <QImage>
#include <QMenu>
#include <QPainter>
#include <QPixmap>
#include <QTest>

namespace {
// One solid colour lets firstPixmap identify the picture from its width and a single pixel.
QIcon filled(QColor color)
{
    QPixmap pixmap(16, 16);
    pixmap.fill(color);
    return QIcon(pixmap);
}

// Blocks for up to five seconds. QDBus::Block waits without running the event loop, which the
// click check in menuOverDBusMenu relies on. An error or timeout comes back as a message too, so
// callers read the arguments defensively.
QDBusMessage call(const QString &service, const QString &path, const QString &interface, const QString &method,
                  const QVariantList &arguments)
{
    QDBusMessage message = QDBusMessage::createMethodCall(service, path, interface, method);
    message.setArguments(arguments);
    return QDBusConnection::sessionBus().call(message, QDBus::Block, 5000);
}

// Get wraps the value in a variant, which is unwrapped here. A failed call yields an invalid
// QVariant, so the caller's comparison fails instead of crashing.
QVariant itemProperty(const QString &service, const QString &name)
{
    const QDBusMessage reply = call(service, QStringLiteral("/StatusNotifierItem"),
                                    QStringLiteral("org.freedesktop.DBus.Properties"), QStringLiteral("Get"),
                                    {QStringLiteral("org.kde.StatusNotifierItem"), name});
    return reply.arguments().value(0).value<QDBusVariant>().variant();
}

// The first picture of an a(iiay) property: its width and the colour of its
// first pixel (ARGB in network byte order).
QPair<int, QRgb> firstPixmap(const QVariant &value)
{
    const QDBusArgument arg = value.value<QDBusArgument>();
    // Stays 0,0 when the array is empty or the picture holds less than one pixel, which matches no
    // expected picture.
    QPair<int, QRgb> first{0, 0};
    arg.beginArray();
    if (!arg.atEnd()) {
        int width = 0, height = 0;
        QByteArray bytes;
        arg.beginStructure();
        arg >> width >> height >> bytes;
        arg.endStructure();
        // Each byte goes through quint8 first, since a signed char of 0xFF would widen to all ones
        // and spill into the other channels. Blue arrives as FF 00 00 FF and gives 0xFF0000FF.
        if (bytes.size() >= 4)
            first = {width, QRgb(quint8(bytes[0])) << 24 | QRgb(quint8(bytes[1])) << 16
                                | QRgb(quint8(bytes[2])) << 8 | QRgb(quint8(bytes[3]))};
    }
    // Reads past any further sizes of the icon, so that the array is used up before endArray.
    while (!arg.atEnd()) {
        int w, h;
        QByteArray b;
        arg.beginStructure();
        arg >> w >> h >> b;
        arg.endStructure();
    }
    arg.endArray();
    return first;
}

struct Entry
{
    int id = 0;
    QString label;
    bool enabled = true;
    QString type;
};

// Reads the top level of the menu, in order. Entries inside submenus are not collected.
QList<Entry> layout(const QString &service)
{
    // Asks from the root entry 0, with depth -1 for the whole tree and an empty name list for all
    // properties.
    const QDBusMessage reply = call(service, QStringLiteral("/MenuBar"), QStringLiteral("com.canonical.dbusmenu"),
                                    QStringLiteral("GetLayout"), {0, -1, QStringList()});
    QList<Entry> entries;
    // A good reply holds a revision and the tree. Anything else, an error included, gives an empty
    // list, which the caller's size check catches.
    if (reply.arguments().size() != 2)
        return entries;
    const QDBusArgument root = reply.arguments().at(1).value<QDBusArgument>();
    int id;
    QVariantMap properties;
    root.beginStructure();
    root >> id >> properties;
    root.beginArray();
    while (!root.atEnd()) {
        // Children come as an array of variants, each holding a structure of its own, so every
        // child needs a second argument reader.
        QDBusVariant v;
        root >> v;
        const QDBusArgument child = v.variant().value<QDBusArgument>();
        Entry e;
        QVariantMap p;
        child.beginStructure();
        child >> e.id >> p;
        child.endStructure();
        e.label = p.value(QStringLiteral("label")).toString();
        // dbusmenu leaves out properties that have their default value, so a missing "enabled"
        // means true.
        e.enabled = p.value(QStringLiteral("enabled"), true).toBool();
        e.type = p.value(QStringLiteral("type")).toString();
        entries.append(e);
    }
    root.endArray();
    root.endStructure();
    return entries;
}
} // namespace

class TestStatusNotifierItem : public QObject
{
    Q_OBJECT
private slots:
    void attentionStatusAndPicture()
    {
        // Declared before the item that is given its address, so it is destroyed after it.
        QMenu menu;
        StatusNotifierItem item(QStringLiteral("org.quva.client"), &menu);
        item.setIcon(filled(Qt::blue));
        QVERIFY(item.start());
        const QString service = item.serviceName();

        QStringList statuses;
        // Connected before attention is first raised, so the first change of status is not missed.
        QVERIFY(QDBusConnection::sessionBus().connect(service, QStringLiteral("/StatusNotifierItem"),
                                                      QStringLiteral("org.kde.StatusNotifierItem"),
                                                      QStringLiteral("NewStatus"), this,
                                                      SLOT(recordStatus(QString))));
        m_statuses = &statuses;

        QCOMPARE(itemProperty(service, QStringLiteral("Status")).toString(), QStringLiteral("Active"));
        QCOMPARE(firstPixmap(itemProperty(service, QStringLiteral("IconPixmap"))),
                 qMakePair(16, QColor(Qt::blue).rgba()));

        item.setAttention(true, filled(Qt::red));
        QCOMPARE(itemProperty(service, QStringLiteral("Status")).toString(), QStringLiteral("NeedsAttention"));
        QCOMPARE(firstPixmap(itemProperty(service, QStringLiteral("AttentionIconPixmap"))),
                 qMakePair(16, QColor(Qt::red).rgba()));
        // Each tick raises attention again: one status change, not one a tick.
        item.setAttention(true, filled(Qt::red));
        // Property reads are answered within the call, but the signal is delivered by the event
        // loop, so the test has to wait for it.
        QVERIFY(waitUntil([&] { return !statuses.isEmpty(); }, 5000));

        item.setAttention(false);
        QCOMPARE(itemProperty(service, QStringLiteral("Status")).toString(), QStringLiteral("Active"));
        QVERIFY(waitUntil([&] { return statuses.size() >= 2; }, 5000));
        // Signals arrive in order, so a second NeedsAttention from the repeated call would sit
        // before Active and break this comparison.
        QCOMPARE(statuses, (QStringList{QStringLiteral("NeedsAttention"), QStringLiteral("Active")}));
        m_statuses = nullptr;
    }

    void menuOverDBusMenu()
    {
        QMenu menu;
        QAction *restore = menu.addAction(QStringLiteral("恢 复(&R)"));
        // Covers the escapes both ways: Qt's "&&" is a plain ampersand and becomes "&", while a
        // plain underscore is doubled because dbusmenu marks the access key with one. "(&R)" above
        // becomes "(_R)".
        QAction *hide = menu.addAction(QStringLiteral("A && B_c"));
        menu.addSeparator();
        QAction *exit = menu.addAction(QStringLiteral("退 出(&C)"));
        restore->setEnabled(false);
        // The owner brings the enabling up to date as the menu opens.
        connect(&menu, &QMenu::aboutToShow, &menu, [restore] { restore->setEnabled(true); });
        int exits = 0;
        connect(exit, &QAction::triggered, &menu, [&exits] { ++exits; });

        StatusNotifierItem item(QStringLiteral("org.quva.client"), &menu);
        QVERIFY(item.start());
        const QString service = item.serviceName();
        QCOMPARE(itemProperty(service, QStringLiteral("Menu")).value<QDBusObjectPath>().path(), QStringLiteral("/MenuBar"));

        QList<Entry> entries = layout(service);
        QCOMPARE(entries.size(), 4);
        QCOMPARE(entries.at(0).label, QStringLiteral("恢 复(_R)"));
        // Still off, so reading the layout alone must not have fired aboutToShow.
        QVERIFY(!entries.at(0).enabled);
        QCOMPARE(entries.at(1).label, QStringLiteral("A & B__c"));
        QCOMPARE(entries.at(2).type, QStringLiteral("separator"));
        QCOMPARE(entries.at(3).label, QStringLiteral("退 出(_C)"));

        const QDBusMessage shown = call(service, QStringLiteral("/MenuBar"), QStringLiteral("com.canonical.dbusmenu"),
                                        QStringLiteral("AboutToShow"), {0});
        // True tells the host that the menu changed and its copy of the layout is stale; the next
        // line fetches it again and finds the entry enabled.
        QCOMPARE(shown.arguments().value(0).toBool(), true);
        QVERIFY(layout(service).at(0).enabled);

        // A click reaches the entry from the event loop, not inside the call.
        call(service, QStringLiteral("/MenuBar"), QStringLiteral("com.canonical.dbusmenu"), QStringLiteral("Event"),
             {entries.at(3).id, QStringLiteral("clicked"), QVariant::fromValue(QDBusVariant(QString())), 0u});
        // The call has returned but the event loop has not run since, so the count is still 0. The
        // wait below runs the loop and lets the click through.
        QCOMPARE(exits, 0);
        QVERIFY(waitUntil([&] { return exits == 1; }, 5000));
        Q_UNUSED(hide);
    }

public slots:
    // Sits among the public slots because Qt Test looks for test functions among the private ones.
    // A status that arrives while m_statuses is null is dropped.
    void recordStatus(const QString &status)
    {
        if (m_statuses)
            m_statuses->append(status);
    }

private:
    QStringList *m_statuses = nullptr;
};

// QMenu and QPixmap need a full QApplication, so the guiless main would not do.
QTEST_MAIN(TestStatusNotifierItem)
#include "tst_statusnotifieritem.moc"
