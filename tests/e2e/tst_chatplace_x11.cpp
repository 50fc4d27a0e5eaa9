// Where chat-room windows open on a desktop of two screens (one wide X
// screen split into two monitors with xrandr, as two monitors side by side
// appear): beside the console on the console's screen, inside it, cascaded,
// at the one size the last chat window had. The place is read back from the
// X server (xwininfo), as the agent sees it.

#include "shell/chatwindowplace.h"

#include "clientfixture.h"
#include "demoserver.h"
#include "x11desktop.h"
#include "webenginetest.h"

#include <QProcess>
#include <QScreen>
#include <QWebEngineView>

class TestChatPlaceX11 : public QObject
{
    Q_OBJECT

    DemoServer server;
    std::unique_ptr<ClientFixture> client;
    const QRect leftScreen{0, 0, 1280, 1024};
    const QRect rightScreen{1280, 0, 1280, 1024};

    QList<QWebEngineView *> chatRooms()
    {
        QList<QWebEngineView *> rooms;
        for (QWidget *w : QApplication::topLevelWidgets()) {
            auto *view = qobject_cast<QWebEngineView *>(w);
            if (view && view->isVisible() && view->title().contains(QStringLiteral("房间")))
                rooms << view;
        }
        return rooms;
    }

    QWebEngineView *openChatRoom(const QString &roomId)
    {
        const int before = int(chatRooms().size());
        if (!client->openWindowWithMouse(QStringLiteral("QuvaServer.asp?roomid=%1&kfid=1001").arg(roomId),
                                         QStringLiteral("width=500,height=400")))
            return nullptr;
        QWebEngineView *room = nullptr;
        waitUntil([&] {
            for (QWebEngineView *view : chatRooms()) {
                if (view->title().endsWith(QStringLiteral("房间 ") + roomId))
                    room = view;
            }
            return room && chatRooms().size() > before;
        }, 15000);
        return room;
    }

    // The window's outer bounds as the X server has them.
    static QRect xBounds(QWidget *window)
    {
        const QString info = X11Desktop::run(QStringLiteral("xwininfo"), {"-id", QString::number(window->winId())});
        const auto number = [&](const QString &label) {
            const QList<int> found = X11Desktop::numbersAfter(info, label);
            return found.isEmpty() ? -1 : found.first();
        };
        return QRect(number(QStringLiteral("Absolute upper-left X:")), number(QStringLiteral("Absolute upper-left Y:")),
                     number(QStringLiteral("Width:")), number(QStringLiteral("Height:")));
    }

    void placeConsole(const QRect &bounds)
    {
        client->form->setGeometry(bounds);
        QTRY_VERIFY(bounds.contains(xBounds(client->form.get()).center()));
    }

private slots:
    void initTestCase()
    {
        const QString missing = X11Desktop::whatIsMissing({QStringLiteral("xdotool"), QStringLiteral("xwininfo")});
        QVERIFY2(missing.isEmpty(), qPrintable(missing));
        QCOMPARE(QGuiApplication::screens().size(), 2);
        QVERIFY(server.start());
        QJsonArray rooms;
        for (const char *id : {"3001", "3002", "3003"})
            rooms.append(QJsonObject{{"id", id}, {"created", "2026-12-20 10:11:12"}, {"ip", "10.1.2.3"},
                                     {"guests", QJsonArray{"g1"}}, {"agents", QJsonArray{"1001"}}});
        server.setState({{"rooms", rooms}, {"visitors", QJsonArray{}}});
        ClientFixture::clearSettings();
        client = std::make_unique<ClientFixture>();
        QVERIFY(client->startLoggedIn(server.domain(), server.folder(), {.windowExposed = true}));
    }
    void cleanupTestCase() { client.reset(); }
    void cleanup()
    {
        for (QWebEngineView *room : chatRooms())
            room->close();
        QTRY_VERIFY(chatRooms().isEmpty());
    }

    void besideTheConsoleOnItsScreen_data()
    {
        QTest::addColumn<QRect>("console");
        QTest::addColumn<QRect>("screen");
        QTest::addColumn<bool>("rightOfIt");
        QTest::newRow("left screen") << QRect(100, 100, 600, 700) << leftScreen << true;
        QTest::newRow("right screen") << QRect(1300, 100, 600, 700) << rightScreen << true;
        QTest::newRow("right screen, no room right") << QRect(1900, 100, 600, 700) << rightScreen << false;
    }
    void besideTheConsoleOnItsScreen()
    {
        QFETCH(QRect, console);
        QFETCH(QRect, screen);
        QFETCH(bool, rightOfIt);
        placeConsole(console);
        const QRect consoleOnX = xBounds(client->form.get());
        QWebEngineView *first = openChatRoom(QStringLiteral("3001"));
        QVERIFY(first);
        QWebEngineView *second = openChatRoom(QStringLiteral("3002"));
        QVERIFY(second);
        QRect one, two;
        QVERIFY(waitUntil([&] {
            one = xBounds(first);
            two = xBounds(second);
            return one.width() > 0 && two.width() > 0;
        }, 10000));
        QVERIFY2(screen.contains(one) && screen.contains(two), qPrintable(QStringLiteral("%1,%2 %3x%4")
                     .arg(one.x()).arg(one.y()).arg(one.width()).arg(one.height())));
        if (rightOfIt)
            QVERIFY(one.left() >= consoleOnX.right());
        else
            QVERIFY(one.right() <= consoleOnX.left());
        // Cascaded: the second one step on, never on top of the first.
        QVERIFY(two.topLeft() != one.topLeft());
        QCOMPARE(qAbs(two.top() - one.top()), ChatWindowPlace::CascadeStep);
    }

    void oneSizeRemembered()
    {
        placeConsole(QRect(100, 100, 600, 700));
        QWebEngineView *room = openChatRoom(QStringLiteral("3001"));
        QVERIFY(room);
        // The agent makes it bigger (through the window manager) and closes it.
        X11Desktop::run(QStringLiteral("xdotool"), {"windowsize", "--sync", QString::number(room->winId()), "640", "520"});
        QTRY_COMPARE(room->size(), QSize(640, 520));
        room->close();
        QTRY_VERIFY(chatRooms().isEmpty());
        QCOMPARE(ChatWindowPlace::readSize(), std::optional<QSize>(QSize(640, 520)));
        // Another room opens at that size, whatever the page asks for.
        QWebEngineView *next = openChatRoom(QStringLiteral("3002"));
        QVERIFY(next);
        QTRY_COMPARE(xBounds(next).size(), QSize(640, 520));
    }
};

int main(int argc, char *argv[])
{
    // Two monitors on the one wide X screen, before Qt reads the screens.
    QProcess::execute(QStringLiteral("xrandr"), {"--setmonitor", "left", "1280/338x1024/270+0+0", "default"});
    QProcess::execute(QStringLiteral("xrandr"), {"--setmonitor", "right", "1280/338x1024/270+1280+0", "none"});
    QTemporaryDir home;
    pointUserFoldersAt(home.path());
    prepareWebEngine();
    QApplication app(argc, argv);
    QApplication::setQuitOnLastWindowClosed(false);
    TestChatPlaceX11 test;
    return QTest::qExec(&test, argc, argv);
}
#include "tst_chatplace_x11.moc"
