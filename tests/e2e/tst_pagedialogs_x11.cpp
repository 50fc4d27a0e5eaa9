// A page that keeps asking (an alert loop, a confirm loop) on a real desktop
// (X server, window manager, tray host): the agent still opens the tray menu
// and leaves the client with it, and the server hears the agent go.

#include "shell/apitary.h"
#include "shell/shellmenus.h"

#include "clientfixture.h"
#include "demoserver.h"
#include "webenginetest.h"
#include "x11desktop.h"

#include <QElapsedTimer>
#include <QMenu>
#include <QSystemTrayIcon>
#include <QTimer>

class TestPageDialogsX11 : public QObject
{
    Q_OBJECT

    DemoServer server;
    std::unique_ptr<ClientFixture> client;

    int requestsFor(const QString &page, const QString &state = QString())
    {
        const auto count = server.countRequests(page, state);
        return count.withSession + 2 * count.without;
    }

    static QList<QWidget *> shownBoxes(const QString &name)
    {
        QList<QWidget *> boxes;
        for (QWidget *w : QApplication::topLevelWidgets()) {
            if (w->isVisible() && w->objectName() == name)
                boxes << w;
        }
        return boxes;
    }

    // xdotool takes device pixels.
    static bool clickAt(const QPoint &global, const QString &button)
    {
        const QPoint device = global * qApp->devicePixelRatio();
        return QProcess::execute(QStringLiteral("xdotool"),
                                 {"mousemove", QString::number(device.x()), QString::number(device.y()), "click",
                                  button}) == 0;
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
        ClientFixture::clearSettings();
        client = std::make_unique<ClientFixture>();
        QVERIFY(client->startLoggedIn(server.domain(), server.folder(), {.windowExposed = true}));
        server.clearRequests();
    }
    void cleanup() { client.reset(); }

    void trayMenuLeavesWhateverThePageShows_data()
    {
        QTest::addColumn<QString>("loop");
        QTest::addColumn<QString>("box");   // what shows while the agent goes to the tray
        QTest::newRow("alert loop")
            << "setInterval(function () { alert('又一个提醒'); }, 100);" << "quvaPageAlert";
        QTest::newRow("confirm loop")
            << "setTimeout(function () { while (confirm('再来一次?')) {} }, 0);" << "quvaPageQuestion";
    }
    void trayMenuLeavesWhateverThePageShows()
    {
        QFETCH(QString, loop);
        QFETCH(QString, box);
        QSystemTrayIcon *icon = client->form->tray()->trayIcon();
        QTRY_VERIFY(!icon->geometry().isEmpty());
        QMenu *tray = client->form->menus()->mnuTray();
        QAction *exit = client->form->menus()->action(QStringLiteral("mnuTrayClose"));

        // A question box runs until it is answered, and the page's script
        // waits in it: the agent's steps come from a timer meanwhile.
        int step = 0;
        QStringList boxState;
        QTimer agent;
        QElapsedTimer clock;
        clock.start();
        connect(&agent, &QTimer::timeout, this, [&] {
            // A box that holds the whole client would hold this test as
            // well: after the time the steps take, it is closed, for the
            // test to fail.
            if (clock.elapsed() > 15000 && QApplication::activeModalWidget()) {
                QApplication::activeModalWidget()->close();
                return;
            }
            const QList<QWidget *> shown = shownBoxes(box);
            if (step == 0 && shown.size() == 1) {
                boxState = X11Desktop::wmState(shown.first()->winId());
                step = clickAt(icon->geometry().center(), QStringLiteral("3")) ? 1 : -1;
            } else if (step == 1 && tray->isVisible()) {
                step = clickAt(tray->mapToGlobal(tray->actionGeometry(exit).center()), QStringLiteral("1")) ? 2 : -1;
            }
        });
        agent.start(100);
        client->script(loop + QStringLiteral(" 'started'"));
        QTRY_VERIFY_WITH_TIMEOUT(client->unloaded, 20000);
        agent.stop();
        QCOMPARE(step, 2);
        if (box == QLatin1String("quvaPageQuestion"))
            QVERIFY2(boxState.contains(QStringLiteral("_NET_WM_STATE_MODAL")), qPrintable(boxState.join(' ')));
        QCOMPARE(client->dialogs.texts(), QStringList{QStringLiteral("确定要退出Quva在线客服系统吗?")});
        QTRY_COMPARE(requestsFor(QStringLiteral("quvasyspage/quvalogout.asp")), 1);
        QCOMPARE(requestsFor(QStringLiteral("quvasyspage/quvasetserveroffonline.asp"), QStringLiteral("0")), 1);
    }
};

QUVA_WEBENGINE_TEST_MAIN(TestPageDialogsX11)
#include "tst_pagedialogs_x11.moc"
