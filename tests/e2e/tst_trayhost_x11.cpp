// The tray icon of the real client process on a desktop whose tray is a
// StatusNotifierWatcher on the session bus: one that starts well after the
// client (a panel that comes after the autostart, or restarts) gets the item
// at once, and the item carries the tray menu over dbusmenu.

#include "demoserver.h"
#include "waituntil.h"
#include "webenginetest.h"

#include "settings/settingsstore.h"

#include <QDBusArgument>
#include <QDBusConnection>
#include <QDBusMessage>
#include <QDBusObjectPath>
#include <QDBusVariant>
#include <QElapsedTimer>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QProcess>

#ifndef QUVA_FAKE_SNI_WATCHER
#error "QUVA_FAKE_SNI_WATCHER must name the fake tray watcher"
#endif

// Starts the client and a fake StatusNotifierWatcher as separate processes, in either order, and
// reads the outcome over the session bus. The demo server's request count tells when the client is
// up, and the watcher's list tells which item it was given. The item's properties then lead to its
// menu, which is compared entry by entry. The address is stored once for both rows, and cleanup()
// stops both processes, so each row begins with neither running.
class TestTrayHostX11 : public QObject
{
    Q_OBJECT

    DemoServer server;
    // Both process objects serve every row. A QProcess can be started again only after it has
    // ended, which the stop methods wait for.
    QProcess watcher;
    QProcess client;
    // Started with the client, so the ten seconds count from its launch and not from its first
    // request.
    QElapsedTimer clientAge;

    bool startWatcher()
    {
        // Only the script's errors go to the test's output; its standard output stays here, where
        // the ready line is read.
        watcher.setProcessChannelMode(QProcess::ForwardedErrorChannel);
        watcher.start(QStringLiteral("/usr/bin/python3"), {QStringLiteral(QUVA_FAKE_SNI_WATCHER)});
        // A running process is not enough: the script has to say ready before a test may count on
        // it. The chain stops at the first step that fails, and trimmed() takes off the line end
        // that readLine() keeps.
        return watcher.waitForStarted(5000) && watcher.waitForReadyRead(10000)
            && watcher.readLine().trimmed() == "ready";
    }
    void stopWatcher()
    {
        // A test may fail before the watcher was started, and then there is nothing to stop.
        if (watcher.state() != QProcess::NotRunning) {
            watcher.terminate();
            watcher.waitForFinished(5000);
        }
    }
    void startClient()
    {
        // The client needs the test's whole environment, display and session bus among it, so the
        // variable is added to a copy of that.
        QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
        env.insert(QStringLiteral("QUVA_AUTO_DIALOGS"), QStringLiteral("yes"));
        client.setProcessEnvironment(env);
        client.setProcessChannelMode(QProcess::ForwardedChannels);
        client.start(QStringLiteral(QUVA_CLIENT), {});
        clientAge.start();
    }
    void stopClient()
    {
        if (client.state() != QProcess::NotRunning) {
            // kill() cannot be held up by the client, as terminate() could.
            client.kill();
            client.waitForFinished(5000);
        }
    }

    QJsonArray registered()
    {
        QDBusMessage call = QDBusMessage::createMethodCall(QStringLiteral("org.kde.StatusNotifierWatcher"),
                                                           QStringLiteral("/StatusNotifierWatcher"),
                                                           QStringLiteral("org.quva.test.Watcher"),
                                                           QStringLiteral("Registered"));
        // The watcher answers with a JSON array in one string. An error or a timeout gives nothing
        // that parses as one, so the result is an empty array and callers can simply poll.
        const QDBusMessage reply = QDBusConnection::sessionBus().call(call, QDBus::Block, 5000);
        return QJsonDocument::fromJson(reply.arguments().value(0).toString().toUtf8()).array();
    }

    static QVariant itemProperty(const QString &service, const QString &name)
    {
        QDBusMessage call = QDBusMessage::createMethodCall(service, QStringLiteral("/StatusNotifierItem"),
                                                           QStringLiteral("org.freedesktop.DBus.Properties"),
                                                           QStringLiteral("Get"));
        call << QStringLiteral("org.kde.StatusNotifierItem") << name;
        const QDBusMessage reply = QDBusConnection::sessionBus().call(call, QDBus::Block, 5000);
        // Get returns its value wrapped in a variant, which is unwrapped here. A failed call gives
        // an invalid QVariant, which reads as an empty string in the checks.
        return reply.arguments().value(0).value<QDBusVariant>().variant();
    }

    // The exported menu's entries: caption (empty for a separator) and
    // whether it is enabled, as a tray host reads them.
    static QList<QPair<QString, bool>> menuEntries(const QString &service, const QString &path)
    {
        QDBusMessage call = QDBusMessage::createMethodCall(service, path, QStringLiteral("com.canonical.dbusmenu"),
                                                           QStringLiteral("GetLayout"));
        // Parent 0 is the root of the menu, depth -1 takes in all levels, and the empty list asks
        // for all properties.
        call << 0 << -1 << QStringList();
        const QDBusMessage reply = QDBusConnection::sessionBus().call(call, QDBus::Block, 5000);
        QList<QPair<QString, bool>> entries;
        // A good reply has a revision and the layout. Anything else leaves the list empty, and the
        // caller's size check reports it.
        if (reply.type() != QDBusMessage::ReplyMessage || reply.arguments().size() != 2)
            return entries;
        const QDBusArgument layout = reply.arguments().at(1).value<QDBusArgument>();
        int id = 0;
        QVariantMap properties;
        // The layout holds an id, properties and an array of children. Reading moves the argument
        // forward, so the steps have to keep that order.
        layout.beginStructure();
        layout >> id >> properties;
        layout.beginArray();
        while (!layout.atEnd()) {
            QDBusVariant childVariant;
            layout >> childVariant;
            // Each child comes inside a variant and has the same three parts. Its own children are
            // left unread, as only the top level is compared.
            const QDBusArgument child = childVariant.variant().value<QDBusArgument>();
            int childId = 0;
            QVariantMap childProperties;
            child.beginStructure();
            child >> childId >> childProperties;
            child.endStructure();
            // dbusmenu leaves out properties that have their default value, so a missing "enabled"
            // means true and a missing label gives an empty caption.
            entries.append({childProperties.value(QStringLiteral("label")).toString(),
                            childProperties.value(QStringLiteral("enabled"), true).toBool()});
        }
        layout.endArray();
        layout.endStructure();
        return entries;
    }

private slots:
    void initTestCase()
    {
        QVERIFY(server.start());
        APIREG::WriteSetting(APIREG::MainKey, QStringLiteral("Domain"), server.domain());
        APIREG::WriteSetting(APIREG::MainKey, QStringLiteral("QuvaFilePath"), server.folder());
    }

    void cleanup()
    {
        // The client goes first, so it does not see its tray vanish while it is being stopped.
        stopClient();
        stopWatcher();
    }

    void itemReachesTheWatcher_data()
    {
        QTest::addColumn<bool>("watcherFirst");
        QTest::newRow("watcher before the client") << true;
        QTest::newRow("watcher 10 s after the client") << false;
    }
    void itemReachesTheWatcher()
    {
        QFETCH(bool, watcherFirst);
        if (watcherFirst)
            QVERIFY(startWatcher());
        startClient();
        QVERIFY(client.waitForStarted(10000));
        // The client is another process whose window the test cannot ask, so its first request for
        // the login page stands for being up.
        QVERIFY(waitUntil([&] { const auto count = server.countRequests(QStringLiteral("login.asp"));
            return count.withSession + count.without >= 1; }, 30000));
        if (!watcherFirst) {
            // The client is up and has settled on having no tray.
            QVERIFY(waitUntil([&] { return clientAge.elapsed() >= 10000; }, 15000));
            QVERIFY(startWatcher());
        }
        QVERIFY(waitUntil([&] { return !registered().isEmpty(); }, 10000));
        const QJsonArray items = registered();
        // Only the late watcher is held to two seconds; with the watcher first, the client's own
        // start would be part of the wait.
        if (!watcherFirst)
            QVERIFY2(items.first().toObject().value("ms").toInt() <= 2000,
                     qPrintable(QStringLiteral("registered after %1 ms").arg(items.first().toObject().value("ms").toInt())));
        // One icon, not Qt's and the client's both.
        QCOMPARE(items.size(), 1);

        const QString service = items.first().toObject().value("service").toString();
        const QString owner = items.first().toObject().value("sender").toString();
        QVERIFY(!service.isEmpty());
        // An item may register with a bus name or with a mere object path. A path names no
        // connection, so "/StatusNotifierItem" sent by ":1.7" is looked up at ":1.7".
        const QString busName = service.startsWith('/') ? owner : service;
        QCOMPARE(itemProperty(busName, QStringLiteral("Status")).toString(), QStringLiteral("Active"));
        QCOMPARE(itemProperty(busName, QStringLiteral("Title")).toString(), QStringLiteral("Quva在线客服系统"));
        const QString menuPath = itemProperty(busName, QStringLiteral("Menu")).value<QDBusObjectPath>().path();
        QVERIFY(!menuPath.isEmpty());
        // An item may give this path to say that it has no such menu, so a path that is not empty
        // proves too little.
        QVERIFY(menuPath != QLatin1String("/NO_DBUSMENU"));

        // The tray menu of a shown window: restore is the one entry that
        // does nothing.
        const QList<QPair<QString, bool>> expected{{QStringLiteral("恢 复(_R)"), false},
                                                   {QStringLiteral("隐 藏(_H)"), true},
                                                   {QStringLiteral("最小化(_N)"), true},
                                                   {QStringLiteral("最大化(_X)"), true},
                                                   {QString(), true},
                                                   {QStringLiteral("退 出(_C)"), true}};
        const auto entries = menuEntries(busName, menuPath);
        // Further entries may follow the expected ones. Fewer must stop the test here, because
        // at() does not allow an index past the end.
        QVERIFY2(entries.size() >= expected.size(), qPrintable(QString::number(entries.size())));
        for (int i = 0; i < expected.size(); ++i) {
            QCOMPARE(entries.at(i).first, expected.at(i).first);
            QCOMPARE(entries.at(i).second, expected.at(i).second);
        }
    }
};

QUVA_WEBENGINE_TEST_MAIN(TestTrayHostX11)
#include "tst_trayhost_x11.moc"
