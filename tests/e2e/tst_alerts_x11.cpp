// The desktop notification for waiting customers on a real desktop (X
// server, window manager, tray host) with a notification service of the
// test's own on a private session bus: one notification per rise of the
// waiting rooms, updated in place, withdrawn when the rooms are taken, and
// its default action brings the client to the front.

#include "shell/alerts/alertsettings.h"
#include "shell/alerts/alertsettingsdialog.h"
#include "core/clientalerts.h"
#include "shell/apitary.h"
#include "shell/desktopidentity.h"
#include "shell/x11activation.h"

#include "clientfixture.h"
#include "demoserver.h"
#include "webenginetest.h"
#include "x11desktop.h"

#include <QDBusConnection>
#include <QDBusConnectionInterface>
#include <QDBusMessage>
#include <QDateTime>
#include <QScreen>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QCheckBox>
#include <QProcess>
#include <QPushButton>
#include <QScopeGuard>
#include <QSystemTrayIcon>

#ifndef QUVA_FAKE_NOTIFICATIONS
#error "QUVA_FAKE_NOTIFICATIONS must name the fake notification service"
#endif

// The launcher entry's Update signals as a dock would read them.
class LauncherRecorder : public QObject
{
    Q_OBJECT
public:
    QString app;
    qint64 count = -1;
    bool urgent = false;

public slots:
    void update(const QString &appUri, const QVariantMap &properties)
    {
        app = appUri;
        count = properties.value(QStringLiteral("count")).toLongLong();
        urgent = properties.value(QStringLiteral("urgent")).toBool();
    }
};

// Pixels of the screen, as the X server shows them, whose colour is not a grey.
int colouredPixels(const QRect &area)
{
    const QImage image = QGuiApplication::primaryScreen()->grabWindow(0, area.x(), area.y(), area.width(), area.height()).toImage();
    int coloured = 0;
    for (int y = 0; y < image.height(); ++y) {
        for (int x = 0; x < image.width(); ++x) {
            const QColor c = image.pixelColor(x, y);
            coloured += qAbs(c.red() - c.green()) + qAbs(c.green() - c.blue()) > 40;
        }
    }
    return coloured;
}

class TestAlertsX11 : public QObject
{
    Q_OBJECT

    DemoServer server;
    QProcess service;
    std::unique_ptr<ClientFixture> client;
    std::unique_ptr<X11Desktop::OtherProgram> other;

    static QJsonObject room(const QString &id, const QString &created, const QString &ip, bool waiting)
    {
        return {{"id", id}, {"created", created}, {"ip", ip}, {"ipNote", "&nbsp"}, {"askedFor", "_none"},
                {"guests", QJsonArray{"g" + id}}, {"agents", waiting ? QJsonArray{} : QJsonArray{"1001"}}};
    }
    void setRooms(const QJsonArray &rooms) { server.setState({{"rooms", rooms}, {"visitors", QJsonArray{}}}); }

    bool startService()
    {
        service.setProcessChannelMode(QProcess::ForwardedErrorChannel);
        service.start(QStringLiteral("/usr/bin/python3"), {QStringLiteral(QUVA_FAKE_NOTIFICATIONS)});
        return service.waitForStarted(5000) && service.waitForReadyRead(10000)
            && service.readLine().trimmed() == "ready";
    }
    void stopService()
    {
        service.terminate();
        service.waitForFinished(5000);
    }

    QDBusMessage control(const QString &method, const QVariantList &arguments = {})
    {
        QDBusMessage call = QDBusMessage::createMethodCall(
            QStringLiteral("org.freedesktop.Notifications"), QStringLiteral("/org/freedesktop/Notifications"),
            QStringLiteral("org.quva.test.Notifications"), method);
        call.setArguments(arguments);
        return QDBusConnection::sessionBus().call(call, QDBus::Block, 5000);
    }

    // The calls the service received, of one method.
    QList<QJsonObject> calls(const QString &method)
    {
        const QDBusMessage reply = control(QStringLiteral("Calls"));
        QList<QJsonObject> found;
        if (reply.type() != QDBusMessage::ReplyMessage)
            return found;
        for (const QJsonValue &call : QJsonDocument::fromJson(reply.arguments().value(0).toString().toUtf8()).array()) {
            if (call[QStringLiteral("method")].toString() == method)
                found << call.toObject();
        }
        return found;
    }
    qsizetype notifies() { return calls(QStringLiteral("Notify")).size(); }
    qsizetype closes() { return calls(QStringLiteral("CloseNotification")).size(); }

    // Another program's window has the focus: the agent is busy elsewhere.
    void focusAnotherProgram()
    {
        other = std::make_unique<X11Desktop::OtherProgram>(QRect(0, 0, 900, 900));
        QVERIFY(other->window());
        QTRY_COMPARE(X11Desktop::activeWindow(), other->window());
        QTRY_VERIFY(QApplication::activeWindow() == nullptr);
    }

    void startClient(const AlertSettings &settings = {})
    {
        setRooms({});
        ClientFixture::clearSettings();
        QVERIFY(settings.write());
        client = std::make_unique<ClientFixture>();
        QVERIFY(client->startLoggedIn(server.domain(), server.folder(), {.windowExposed = true}));
    }

    // Waits for the console to show the list the server answers now, and
    // for the alerts to have read it: the second poll after this call gets
    // that list, and the page asks the third only once it has shown it and
    // said so in its title; the alerts' read of the title is a page read
    // asked before the two of ours, which come back after it.
    void waitForCycle()
    {
        server.clearRequests();
        QTRY_VERIFY_WITH_TIMEOUT(server.countRequests(QStringLiteral("quvasyspage/quvaroomlist.asp")).withSession >= 3,
                                 15000);
        QVERIFY(client->run(DomBatch()).ok());
        QVERIFY(client->run(DomBatch()).ok());
    }

private slots:
    void initTestCase()
    {
        // The runner provides the bus; without it this test cannot say anything.
        QVERIFY2(QDBusConnection::sessionBus().isConnected(), "no session bus: run under with-xvfb.sh --session-bus");
        QVERIFY(server.start());
        QVERIFY(waitUntil([] { return QSystemTrayIcon::isSystemTrayAvailable(); }, 10000));
    }

    void init()
    {
        QVERIFY(startService());
    }

    void cleanup()
    {
        setRooms({});
        client.reset();
        other.reset();
        stopService();
    }

    void oneNotificationUpdatedThenWithdrawn()
    {
        startClient();
        focusAnotherProgram();
        setRooms({room("3001", "2026-12-20 10:11:12", "10.1.2.3", true)});
        QTRY_COMPARE_WITH_TIMEOUT(notifies(), 1, 8000);
        const QJsonObject first = calls(QStringLiteral("Notify")).at(0);
        QCOMPARE(first["summary"].toString(), QStringLiteral("有客户等待接待"));
        QCOMPARE(first["body"].toString(), QStringLiteral("1 个房间等待接待\n最新: 10:11:12  客户IP 10.1.2.3"));
        QCOMPARE(first["replaces_id"].toInt(), 0);
        QCOMPARE(first["hints"]["urgency"].toInt(), 2);
        QCOMPARE(first["hints"]["category"].toString(), QStringLiteral("im.received"));
        QCOMPARE(first["hints"]["desktop-entry"].toString(), DesktopIdentity::desktopFileName());
        QCOMPARE(first["expire_timeout"].toInt(), 0);
        QVERIFY(first["actions"].toArray().contains(QStringLiteral("default")));
        QVERIFY(!first["app_icon"].toString().isEmpty());
        const int id = first["id"].toInt();

        // Cycles that bring the same rooms send nothing more.
        waitForCycle();
        waitForCycle();
        QCOMPARE(notifies(), 1);

        setRooms({room("3001", "2026-12-20 10:11:12", "10.1.2.3", true),
                  room("3002", "2026-12-20 10:13:14", "10.1.2.4", true)});
        QTRY_COMPARE_WITH_TIMEOUT(notifies(), 2, 8000);
        const QJsonObject second = calls(QStringLiteral("Notify")).at(1);
        QCOMPARE(second["replaces_id"].toInt(), id);
        QCOMPARE(second["id"].toInt(), id);
        QCOMPARE(second["body"].toString(), QStringLiteral("2 个房间等待接待\n最新: 10:13:14  客户IP 10.1.2.4"));
        QCOMPARE(closes(), 0);

        // Both rooms taken.
        setRooms({room("3001", "2026-12-20 10:11:12", "10.1.2.3", false),
                  room("3002", "2026-12-20 10:13:14", "10.1.2.4", false)});
        QTRY_COMPARE_WITH_TIMEOUT(closes(), 1, 8000);
        QCOMPARE(calls(QStringLiteral("CloseNotification")).at(0)["id"].toInt(), id);
        QCOMPARE(notifies(), 2);
    }

    void pageTextIsEscapedForTheMarkup()
    {
        startClient();
        setRooms({room("3003", "2026-12-20 10:11:12", "<b>10.0.0.1</b>&", true)});
        QTRY_COMPARE_WITH_TIMEOUT(notifies(), 1, 8000);
        QCOMPARE(calls(QStringLiteral("Notify")).at(0)["body"].toString(),
                 QStringLiteral("1 个房间等待接待\n最新: 10:11:12  客户IP &lt;b&gt;10.0.0.1&lt;/b&gt;&amp;"));
    }

    void normalUrgencyWhenChosen()
    {
        AlertSettings settings;
        settings.urgent = false;
        startClient(settings);
        setRooms({room("3004", "2026-12-20 10:11:12", "10.1.2.3", true)});
        QTRY_COMPARE_WITH_TIMEOUT(notifies(), 1, 8000);
        QCOMPARE(calls(QStringLiteral("Notify")).at(0)["hints"]["urgency"].toInt(), 1);
        QCOMPARE(calls(QStringLiteral("Notify")).at(0)["expire_timeout"].toInt(), 0);
    }

    void defaultActionBringsTheWindowToTheFront_data()
    {
        QTest::addColumn<bool>("hidden");
        QTest::newRow("hidden in the tray") << true;
        QTest::newRow("behind another program") << false;
    }
    void defaultActionBringsTheWindowToTheFront()
    {
        QFETCH(bool, hidden);
        // The window stays where it is on its own, so only the notification
        // can bring it back.
        AlertSettings settings;
        settings.liftWindow = false;
        startClient(settings);
        if (hidden) {
            client->form->HideWindow();
            QTRY_VERIFY(!client->form->isVisible());
        }
        focusAnotherProgram();
        setRooms({room("3005", "2026-12-20 10:11:12", "10.1.2.3", true)});
        QTRY_COMPARE_WITH_TIMEOUT(notifies(), 1, 8000);
        waitForCycle();
        QCOMPARE(client->form->isVisible(), !hidden);
        // The agent clicks into the other program: the window manager has
        // seen his input there after anything the client saw.
        X11Desktop::run(QStringLiteral("xdotool"), {"mousemove", "450", "450", "click", "1"});
        QTRY_COMPARE(X11Desktop::activeWindow(), other->window());
        // ...and typed there since, which a program marks in its user time.
        QTest::qWait(20);
        const quint32 typed = X11Activation::serverTime();
        QVERIFY(typed != 0);
        X11Desktop::run(QStringLiteral("xprop"), {"-id", QString::number(other->window()), "-f", "_NET_WM_USER_TIME",
                                                  "32c", "-set", "_NET_WM_USER_TIME", QString::number(typed)});

        QCOMPARE(control(QStringLiteral("InvokeDefault"), {calls(QStringLiteral("Notify")).at(0)["id"].toVariant().toUInt()}).type(),
                 QDBusMessage::ReplyMessage);
        // What the window manager did: the agent types in the client now.
        QTRY_COMPARE_WITH_TIMEOUT(X11Desktop::activeWindow(), client->form->winId(), 2000);
        QTRY_COMPARE(X11Desktop::inputFocus(), client->form->winId());
        QVERIFY(X11Desktop::isAbove(client->form->winId(), other->window()));
        QCOMPARE(client->form->shellMode(), ShellMode::Normal);
    }

    // The server goes away for a while: the tray says so at a glance (its
    // greyed picture, its tip), one notification tells after 30 s and goes
    // when the lists answer again; the launcher's count follows the rooms.
    void outageAndLauncherCount()
    {
        LauncherRecorder launcher;
        QVERIFY(QDBusConnection::sessionBus().connect(QString(), QString(), QStringLiteral("com.canonical.Unity.LauncherEntry"),
                                                      QStringLiteral("Update"), &launcher,
                                                      SLOT(update(QString, QVariantMap))));
        startClient();
        QSystemTrayIcon *icon = client->form->tray()->trayIcon();
        setRooms({room("3101", "2026-12-20 10:11:12", "10.1.2.3", true),
                  room("3102", "2026-12-20 10:11:13", "10.1.2.4", true)});
        QTRY_COMPARE_WITH_TIMEOUT(launcher.count, 2, 8000);
        QVERIFY(launcher.urgent);
        QCOMPARE(launcher.app, QStringLiteral("application://%1.desktop").arg(DesktopIdentity::desktopFileName()));
        QCOMPARE(icon->toolTip(), QStringLiteral("Quva在线客服系统 - 2 个房间等待接待"));
        setRooms({});
        QTRY_COMPARE_WITH_TIMEOUT(launcher.count, 0, 8000);
        QTRY_COMPARE(icon->toolTip(), QStringLiteral("Quva在线客服系统"));
        const int colouredBefore = colouredPixels(icon->geometry());
        QVERIFY(colouredBefore > 20);
        const qsizetype notifiesBefore = notifies();

        server.stop();
        QTRY_COMPARE_WITH_TIMEOUT(icon->toolTip(), QStringLiteral("Quva在线客服系统 - 连接中断"), 20000);
        // What the tray host shows: the same picture in grey.
        QTRY_VERIFY(colouredPixels(icon->geometry()) < colouredBefore / 10);
        QTRY_COMPARE_WITH_TIMEOUT(notifies(), notifiesBefore + 1, 40000);
        const QJsonObject outage = calls(QStringLiteral("Notify")).last();
        QCOMPARE(outage["summary"].toString(), QStringLiteral("与服务器的连接中断"));
        QCOMPARE(outage["hints"]["urgency"].toInt(), 1);

        const qsizetype closesBefore = closes();
        QVERIFY(server.startOnSamePort());
        QTRY_COMPARE_WITH_TIMEOUT(closes(), closesBefore + 1, 20000);
        QCOMPARE(calls(QStringLiteral("CloseNotification")).last()["id"].toInt(), outage["id"].toInt());
        QTRY_COMPARE(icon->toolTip(), QStringLiteral("Quva在线客服系统"));
        QTRY_VERIFY(colouredPixels(icon->geometry()) > colouredBefore / 2);
        QCOMPARE(notifies(), notifiesBefore + 1);
    }

    // "暂停提醒" from the tray menu: quiet, and the tip says until when.
    void pauseFromTheTrayMenu()
    {
        startClient();
        QSystemTrayIcon *icon = client->form->tray()->trayIcon();
        client->form->menuAction(QStringLiteral("mnuTrayPause15"))->trigger();
        const QString until = QDateTime::currentDateTime().addSecs(15 * 60).toString(QStringLiteral("HH:mm"));
        QCOMPARE(icon->toolTip(), QStringLiteral("Quva在线客服系统 - 提醒已暂停至 ") + until);
        QVERIFY(client->form->menuAction(QStringLiteral("mnuTrayResume"))->isEnabled());
        setRooms({room("3201", "2026-12-20 10:11:12", "10.1.2.3", true)});
        QTRY_COMPARE_WITH_TIMEOUT(icon->toolTip(),
                                  QStringLiteral("Quva在线客服系统 - 1 个房间等待接待 - 提醒已暂停至 ") + until, 8000);
        waitForCycle();
        QCOMPARE(notifies(), 0);

        client->form->menuAction(QStringLiteral("mnuTrayResume"))->trigger();
        QTRY_COMPARE_WITH_TIMEOUT(notifies(), 1, 5000);
        QCOMPARE(icon->toolTip(), QStringLiteral("Quva在线客服系统 - 1 个房间等待接待"));
        QVERIFY(!client->form->menuAction(QStringLiteral("mnuTrayResume"))->isEnabled());
    }

    void exitWithdrawsTheNotification()
    {
        startClient();
        setRooms({room("3006", "2026-12-20 10:11:12", "10.1.2.3", true)});
        QTRY_COMPARE_WITH_TIMEOUT(notifies(), 1, 8000);
        client->form->menuAction(QStringLiteral("mnuF_Exit"))->trigger();  // answered Yes
        QTRY_COMPARE_WITH_TIMEOUT(closes(), 1, 5000);
    }

    // Only the agent's own choice changes the lift and the blink; both on
    // (the defaults) are the attention signal as it always was.
    void attentionAsChosen_data()
    {
        QTest::addColumn<bool>("lift");
        QTest::addColumn<bool>("blink");
        QTest::newRow("lift and blink") << true << true;
        QTest::newRow("lift only") << true << false;
        QTest::newRow("blink only") << false << true;
        QTest::newRow("neither") << false << false;
    }
    void attentionAsChosen()
    {
        QFETCH(bool, lift);
        QFETCH(bool, blink);
        AlertSettings settings;
        settings.liftWindow = lift;
        settings.blinkTray = blink;
        startClient(settings);
        client->form->HideWindow();
        QTRY_VERIFY(!client->form->isVisible());
        setRooms({room("3010", "2026-12-20 10:11:12", "10.1.2.3", true)});
        QTRY_COMPARE_WITH_TIMEOUT(notifies(), 1, 8000);  // the console has signalled
        waitForCycle();
        QCOMPARE(client->form->isVisible(), lift);
        QCOMPARE(client->form->isAttentionOn(), blink);
    }

    void settingsDialogStoresAndAppliesAtOnce()
    {
        startClient();
        focusAnotherProgram();
        setRooms({room("3011", "2026-12-20 10:11:12", "10.1.2.3", true)});
        QTRY_COMPARE_WITH_TIMEOUT(notifies(), 1, 8000);
        QTRY_VERIFY(client->form->isAttentionOn());

        QAction *entry = client->form->menuAction(QStringLiteral("mnuH_alert"));
        QVERIFY(entry);
        entry->trigger();
        AlertSettingsDialog *dialog = client->form->alerts().settingsDialog();
        QVERIFY(dialog);
        QTRY_VERIFY(dialog->isVisible());
        QCOMPARE(dialog->settings(), AlertSettings{});

        dialog->findChild<QCheckBox *>(QStringLiteral("notify"))->click();
        QTRY_COMPARE_WITH_TIMEOUT(closes(), 1, 3000);
        QCOMPARE(APIREG::ReadSetting(AlertSettings::Key, QStringLiteral("Notify")), QStringLiteral("0"));
        dialog->findChild<QCheckBox *>(QStringLiteral("blink"))->click();
        QVERIFY(!client->form->isAttentionOn());
        QCOMPARE(AlertSettings::read().blinkTray, false);

        // The test shows what is on: now the notification again, of its own.
        dialog->findChild<QCheckBox *>(QStringLiteral("notify"))->click();
        dialog->findChild<QPushButton *>(QStringLiteral("test"))->click();
        QTRY_COMPARE_WITH_TIMEOUT(notifies(), 2, 3000);
        const QJsonObject test = calls(QStringLiteral("Notify")).at(1);
        QCOMPARE(test["summary"].toString(), QStringLiteral("测试提醒"));
        QVERIFY(test["expire_timeout"].toInt() > 0);

        // A new start reads what was chosen.
        client.reset();
        QVERIFY(client == nullptr);
        AlertSettings expected;
        expected.blinkTray = false;
        QCOMPARE(AlertSettings::read(), expected);
    }

    // The server or a proxy in front of it answers the room list with an
    // error page while customers wait: the agent keeps being told, as for
    // any outage, and the console says that its list is old.
    void errorPagesKeepTheAlertsOn_data()
    {
        QTest::addColumn<QString>("fault");
        QTest::newRow("500") << "status500";
        QTest::newRow("404") << "status404";
        QTest::newRow("502") << "status502";
    }
    void errorPagesKeepTheAlertsOn()
    {
        QFETCH(QString, fault);
        startClient();
        focusAnotherProgram();
        setRooms({room("3012", "2026-12-20 10:11:12", "10.1.2.3", true)});
        QTRY_COMPARE_WITH_TIMEOUT(notifies(), 1, 8000);
        QTRY_VERIFY(client->form->isAttentionOn());

        const QString roomList = QStringLiteral("quvasyspage/quvaroomlist.asp");
        server.setFault(roomList, fault);
        auto faultCleared = qScopeGuard([&] { server.setFault(roomList, QStringLiteral("none")); });
        const auto outageShown = [&] {
            return client->script(QStringLiteral(
                "String(!!document.getElementById('quvaConnection')"
                " && document.getElementById('online').classList.contains('quva-stale'))")) == QLatin1String("true");
        };
        QTRY_VERIFY_WITH_TIMEOUT(outageShown(), 15000);
        // Two error pages more after the notice: each would have been read
        // as a list without a waiting room.
        server.clearRequests();
        QTRY_VERIFY_WITH_TIMEOUT(server.countRequests(roomList).withSession >= 2, 20000);
        QVERIFY(client->run(DomBatch()).ok());
        QCOMPARE(client->script(QStringLiteral("document.title")), QStringLiteral("HaveKF"));
        QVERIFY(client->script(QStringLiteral("document.getElementById('online').textContent")).contains(QStringLiteral("3012")));
        QCOMPARE(closes(), 0);
        QCOMPARE(notifies(), 1);
        QVERIFY(client->form->isAttentionOn());

        faultCleared.dismiss();
        server.setFault(roomList, QStringLiteral("none"));
        QTRY_VERIFY_WITH_TIMEOUT(!outageShown(), 20000);
        waitForCycle();
        QCOMPARE(closes(), 0);
        QVERIFY(client->form->isAttentionOn());
    }

    void trayBalloonWithoutTheService()
    {
        stopService();
        startClient();
        QVERIFY(client->form->tray()->isUsable());
        // The balloon's own show counts, whenever the chain to it (a poll,
        // the list shown, the alerts' decision, the failed call) ends on a
        // busy machine: also one that came and went before a look at the
        // windows would have found it.
        struct BalloonWatch : QObject {
            bool shown = false;
            bool eventFilter(QObject *watched, QEvent *event) override
            {
                if (event->type() == QEvent::Show && QLatin1String(watched->metaObject()->className()) == "QBalloonTip")
                    shown = true;
                return false;
            }
        } watch;
        qApp->installEventFilter(&watch);
        setRooms({room("3007", "2026-12-20 10:11:12", "10.1.2.3", true)});
        QVERIFY(waitUntil([&] { return watch.shown; }, 30000));
        qApp->removeEventFilter(&watch);
        QVERIFY(startService());  // for cleanup's stop
    }
};

QUVA_WEBENGINE_TEST_MAIN(TestAlertsX11)
#include "tst_alerts_x11.moc"
