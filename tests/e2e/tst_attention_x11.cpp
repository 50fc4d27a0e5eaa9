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
#include <QWebEngineView>

class TestAttentionX11 : public QObject
{
    Q_OBJECT

    DemoServer server;
    std::unique_ptr<ClientFixture> client;

    static QJsonObject room(const QString &id, bool waiting)
    {
        return {{"id", id}, {"created", "2026-12-20 10:11:12"}, {"ip", "10.1.2.3"}, {"ipNote", "&nbsp"},
                {"askedFor", "_none"}, {"guests", QJsonArray{"g1"}},
                {"agents", waiting ? QJsonArray{} : QJsonArray{"1001"}}};
    }
    void setRoom(bool waiting)
    {
        server.setState({{"rooms", QJsonArray{room(QStringLiteral("2001"), waiting)}}, {"visitors", QJsonArray{}}});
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
    bool liftedAbove(WId other)
    {
        return shown() && X11Desktop::isAbove(client->form->winId(), other)
            && X11Desktop::activeWindow() == other;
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
        X11Desktop::OtherProgram other(client->form->geometry().adjusted(-20, -20, 20, 20));
        QVERIFY(other.window());
        QTRY_COMPARE(X11Desktop::activeWindow(), other.window());
        QTRY_VERIFY(!client->form->isActiveWindow());

        setRoom(true);
        QTRY_VERIFY_WITH_TIMEOUT(blinking(), 8000);
        QTRY_VERIFY_WITH_TIMEOUT(liftedAbove(other.window()), 3000);
        QTRY_VERIFY(X11Desktop::demandsAttention(client->form->winId()));
        QCOMPARE(X11Desktop::activeWindow(), other.window());
        QVERIFY(!client->form->windowFlags().testFlag(Qt::WindowStaysOnTopHint));

        // Every cycle repeats the signal: put behind again, it comes back.
        X11Desktop::activate(other.window());
        QTRY_VERIFY(X11Desktop::isAbove(other.window(), client->form->winId()));
        QTRY_VERIFY_WITH_TIMEOUT(liftedAbove(other.window()), 8000);
        QCOMPARE(X11Desktop::activeWindow(), other.window());

        noRooms();
        QTRY_VERIFY_WITH_TIMEOUT(!blinking(), 8000);
        // Nobody waits: the taskbar no longer marks the window either.
        QTRY_VERIFY(!X11Desktop::demandsAttention(client->form->winId()));
    }

    // The agent types to a customer in a chat room of the client while
    // another customer waits: the console stays behind the chat, which
    // keeps the keyboard, cycle after cycle.
    void waitingCustomerWhileInAChatRoom()
    {
        setRoom(true);
        const QString enter = QStringLiteral("a[data-console='enter'][data-room='2001']");
        QVERIFY(waitUntil([&] {
            return client->script(QStringLiteral("String(!!document.querySelector(\"%1\"))").arg(enter))
                == QLatin1String("true");
        }, 10000));
        const QWidgetList before = QApplication::topLevelWidgets();
        QVERIFY(client->clickWithMouse(enter));
        QWidget *chat = nullptr;
        QVERIFY(waitUntil([&] {
            for (QWidget *w : QApplication::topLevelWidgets()) {
                if (!before.contains(w) && w->isVisible() && qobject_cast<QWebEngineView *>(w))
                    chat = w;
            }
            return chat != nullptr;
        }, 5000));
        X11Desktop::activate(chat->winId());
        QTRY_COMPARE(X11Desktop::activeWindow(), chat->winId());
        QTRY_VERIFY(X11Desktop::isAbove(chat->winId(), client->form->winId()));

        // The agent took room 2001 by entering it; another customer waits
        // in 2002: three more cycles, each saying "HaveKF" again.
        server.setState({{"rooms", QJsonArray{room(QStringLiteral("2001"), false), room(QStringLiteral("2002"), true)}}, {"visitors", QJsonArray{}}});
        const int polls = roomListPolls();
        QTRY_VERIFY_WITH_TIMEOUT(roomListPolls() >= polls + 4, 15000);
        QVERIFY(X11Desktop::isAbove(chat->winId(), client->form->winId()));
        QCOMPARE(X11Desktop::activeWindow(), chat->winId());
        QCOMPARE(X11Desktop::inputFocus(), chat->winId());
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
