// The attention signal on a real desktop (X server, window manager, tray
// host): a customer waiting with no agent brings the window to the front and
// makes the tray icon blink until the room is taken.

#include "shell/apitary.h"

#include "clientfixture.h"
#include "demoserver.h"
#include "webenginetest.h"
#include "x11desktop.h"

#include <QJsonArray>
#include <QJsonObject>
#include <QSystemTrayIcon>
#include <QTimer>

class TestAttentionX11 : public QObject
{
    Q_OBJECT

    DemoServer server;
    std::unique_ptr<ClientFixture> client;

    void setRoom(bool waiting)
    {
        const QJsonObject room{{"id", "2001"}, {"created", "2026-12-20 10:11:12"}, {"ip", "10.1.2.3"},
                               {"ipNote", "&nbsp"}, {"askedFor", "_none"},
                               {"guests", QJsonArray{"g1"}},
                               {"agents", waiting ? QJsonArray{} : QJsonArray{"1001"}}};
        server.setState({{"rooms", QJsonArray{room}}, {"visitors", QJsonArray{}}});
    }

    void noRooms() { server.setState({{"rooms", QJsonArray{}}, {"visitors", QJsonArray{}}}); }

    bool blinking() { return client->form->Timer2()->isActive(); }
    int roomListPolls()
    {
        const auto count = server.countRequests(QStringLiteral("quvasyspage/quvaroomlist.asp"));
        return count.withSession + count.without;
    }

    bool shown() { return client->form->isVisible() && !client->form->isMinimized(); }
    // Lifted above the window the agent works in, which keeps the keyboard.
    bool liftedAbove(QWidget &other)
    {
        return shown() && X11Desktop::isAbove(client->form->winId(), other.winId())
            && X11Desktop::activeWindow() == other.winId();
    }

private slots:
    void initTestCase()
    {
        const QString missing = X11Desktop::whatIsMissing(X11Desktop::Tools);
        QVERIFY2(missing.isEmpty(), qPrintable(missing));
        QVERIFY(server.start());
        QVERIFY(waitUntil([] { return QSystemTrayIcon::isSystemTrayAvailable(); }, 10000));
    }

    void init()
    {
        noRooms();
        ClientFixture::clearSettings();
        client = std::make_unique<ClientFixture>();
        QVERIFY(client->startLoggedIn(server.domain(), server.folder(), {.windowExposed = true}));
        QVERIFY(client->form->tray()->isPresent());
    }
    void cleanup()
    {
        noRooms();
        client.reset();
    }

    void waitingCustomerWhileHidden()
    {
        client->form->HideWindow();
        QTRY_VERIFY(!client->form->isVisible());
        setRoom(true);
        QTRY_VERIFY_WITH_TIMEOUT(client->form->isVisible(), 8000);
        QCOMPARE(client->form->shellMode(), ShellMode::Normal);
        QVERIFY(blinking());
        QTRY_VERIFY(X11Desktop::stacking().contains(client->form->winId()));
        QTRY_VERIFY(X11Desktop::demandsAttention(client->form->winId()));
        QVERIFY(!client->form->isActiveWindow());

        setRoom(false);  // an agent takes the room
        QTRY_VERIFY_WITH_TIMEOUT(!blinking(), 8000);
    }

    void waitingCustomerWhileBehind()
    {
        QWidget other;
        other.setWindowTitle(QStringLiteral("another program"));
        other.resize(800, 800);
        other.show();
        other.activateWindow();
        QVERIFY(QTest::qWaitForWindowActive(&other));
        QVERIFY(!client->form->isActiveWindow());

        setRoom(true);
        QTRY_VERIFY_WITH_TIMEOUT(blinking(), 8000);
        QTRY_VERIFY_WITH_TIMEOUT(liftedAbove(other), 3000);
        QTRY_VERIFY(X11Desktop::demandsAttention(client->form->winId()));
        QVERIFY(other.isActiveWindow());
        QVERIFY(!client->form->windowFlags().testFlag(Qt::WindowStaysOnTopHint));

        // Every cycle repeats the signal: put behind again, it comes back.
        other.raise();
        QTRY_VERIFY(X11Desktop::isAbove(other.winId(), client->form->winId()));
        QTRY_VERIFY_WITH_TIMEOUT(liftedAbove(other), 8000);
        QVERIFY(other.isActiveWindow());

        noRooms();
        QTRY_VERIFY_WITH_TIMEOUT(!blinking(), 8000);
    }

    void trayIconGoesBeforeTheLogout()
    {
        server.clearRequests();
        client->form->menuAction(QStringLiteral("mnuF_Exit"))->trigger();  // answered Yes
        QVERIFY(!client->form->tray()->isPresent());
        QCOMPARE(server.countRequests(QStringLiteral("quvasyspage/quvalogout.asp")).withSession, 0);
        QTRY_VERIFY_WITH_TIMEOUT(client->unloaded, 5000);
        QTRY_COMPARE(server.countRequests(QStringLiteral("quvasyspage/quvalogout.asp")).withSession, 1);
    }

    void waitingCustomerWhileInFront()
    {
        client->form->activateWindow();
        QVERIFY(QTest::qWaitForWindowActive(client->form.get()));
        setRoom(true);
        QTRY_VERIFY_WITH_TIMEOUT(client->script(QStringLiteral("document.title")) == QLatin1String("HaveKF"), 8000);
        // A further cycle said "HaveKF" again: its answer was handled before
        // the cycle after it asked the server.
        const int polls = roomListPolls();
        QTRY_VERIFY_WITH_TIMEOUT(roomListPolls() >= polls + 2, 10000);
        QVERIFY(!blinking());
        QVERIFY(shown() && client->form->isActiveWindow());
    }
};

QUVA_WEBENGINE_TEST_MAIN(TestAttentionX11)
#include "tst_attention_x11.moc"
