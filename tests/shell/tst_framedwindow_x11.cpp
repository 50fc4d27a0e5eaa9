// The frame under a real window manager (openbox) with a tray host
// (trayer), driven with xdotool; run through scripts/with-xvfb.sh.
#include "shell/apitary.h"
#include "shell/captionbutton.h"
#include "shell/framedwindow.h"
#include "shell/shellmenus.h"

#include <QApplication>
#include <QLabel>
#include <QMenu>
#include <QProcess>
#include <QScreen>
#include <QStandardPaths>
#include <QSystemTrayIcon>
#include <QTest>
#include <QTextBrowser>

namespace {

// One xdotool step, then time for the client and the window manager to
// handle what it caused.
void xdo(const QStringList &args, int settleMs = 150)
{
    QCOMPARE(QProcess::execute(QStringLiteral("xdotool"), args), 0);
    QTest::qWait(settleMs);
}

void pointerTo(const QPoint &global)
{
    xdo({"mousemove", QString::number(global.x()), QString::number(global.y())}, 80);
}

// Press, travel in steps with the button held, release.
void drag(const QPoint &from, const QPoint &to, const QString &button = QStringLiteral("1"))
{
    pointerTo(from);
    xdo({"mousedown", button});
    const int steps = 6;
    for (int i = 1; i <= steps; ++i)
        pointerTo(from + (to - from) * i / steps);
    xdo({"mouseup", button}, 300);
}

// A double click: either with the button held for a moment, long enough for
// the window manager to take a move over, or as two quick clicks the given
// time apart with the button released at once.
void doubleClickAt(const QPoint &global, int heldMs, int apartMs)
{
    pointerTo(global);
    if (heldMs > 0) {
        for (int i = 0; i < 2; ++i) {
            xdo({"mousedown", "1"}, heldMs);
            xdo({"mouseup", "1"}, apartMs);
        }
    } else {
        xdo({"click", "--repeat", "2", "--delay", QString::number(apartMs), "1"}, 0);
    }
    QTest::qWait(300);
}

void clickAt(const QPoint &global, const QString &button = QStringLiteral("1"))
{
    pointerTo(global);
    xdo({"click", button}, 300);
}

struct Client {
    FramedWindow window;
    Client()
    {
        window.setContent(new QTextBrowser);
        window.setWindowTitle(QStringLiteral("Quva在线客服系统"));
        window.setShellMode(ShellMode::Normal);
        window.LayoutFrame();
        window.SaveNormalBounds();
        window.UpdateTrayMenu();
        window.SetTrackLimits(400, 570, 8000, 6000);
        window.setBorderWidth(borderWidthForPixels(5));
        window.AddTrayIcon();
        window.SetTrayTip(QStringLiteral("Quva在线客服系统"));
        window.show();
        if (!QTest::qWaitForWindowExposed(&window))
            qWarning("window not exposed");
        QTest::qWait(300);
    }
    QPoint global(QWidget *w, QPoint local) const { return w->mapToGlobal(local); }
};

} // namespace

class TestFramedWindowX11 : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase()
    {
        if (QGuiApplication::platformName() != QLatin1String("xcb"))
            QSKIP("needs an X server (scripts/with-xvfb.sh)");
        if (QStandardPaths::findExecutable(QStringLiteral("xdotool")).isEmpty())
            QSKIP("xdotool is not installed");
        QTRY_VERIFY(QSystemTrayIcon::isSystemTrayAvailable());
    }

    void edgeResizeFollowsThePointer_data()
    {
        QTest::addColumn<QPoint>("press"); // in window coordinates
        QTest::addColumn<QPoint>("delta");
        QTest::addColumn<QMargins>("change");
        QTest::newRow("right") << QPoint(700, 400) << QPoint(60, 0) << QMargins(0, 0, 60, 0);
        QTest::newRow("left") << QPoint(1, 400) << QPoint(-50, 0) << QMargins(50, 0, 0, 0);
        QTest::newRow("bottom") << QPoint(350, 766) << QPoint(0, 40) << QMargins(0, 0, 0, 40);
        QTest::newRow("bottom-right") << QPoint(700, 766) << QPoint(30, 20) << QMargins(0, 0, 30, 20);
        QTest::newRow("right to minimum") << QPoint(700, 400) << QPoint(-500, 0) << QMargins(0, 0, -302, 0);
    }

    void edgeResizeFollowsThePointer()
    {
        QFETCH(QPoint, press);
        QFETCH(QPoint, delta);
        QFETCH(QMargins, change);
        Client c;
        const QRect before = c.window.geometry();
        const QPoint from = c.global(&c.window, press);
        drag(from, from + delta);
        QTRY_COMPARE(c.window.geometry(), before.marginsAdded(change));
        QCOMPARE(c.window.shellMode(), ShellMode::Normal);
        // Released: further pointer moves leave the size alone.
        pointerTo(from + delta + QPoint(25, 25));
        QTest::qWait(200);
        QCOMPARE(c.window.geometry(), before.marginsAdded(change));
    }

    void titleDragMovesAndLetsGo()
    {
        Client c;
        const QRect before = c.window.geometry();
        const QPoint from = c.global(c.window.TT(), QPoint(400, 20));
        const int distance = QApplication::startDragDistance();
        QVERIFY(distance > 1);

        // A press that travels less than the drag distance is a click.
        drag(from, from + QPoint(distance - 1, 0));
        QTest::qWait(300);
        QCOMPARE(c.window.geometry(), before);

        // The window manager takes over where the pointer reached the drag
        // distance, and the window follows the pointer from there.
        pointerTo(from);
        xdo({"mousedown", "1"});
        pointerTo(from + QPoint(distance, 0));
        const QPoint to = from + QPoint(120, 60);
        for (int i = 1; i <= 5; ++i)
            pointerTo(from + QPoint(distance, 0) + (to - from - QPoint(distance, 0)) * i / 5);
        xdo({"mouseup", "1"}, 300);
        const QRect moved = before.translated(QPoint(120, 60) - QPoint(distance, 0));
        QTRY_COMPARE(c.window.geometry(), moved);
        // Released: the window must not keep following the pointer.
        pointerTo(from + QPoint(200, 150));
        pointerTo(from + QPoint(220, 170));
        QTest::qWait(300);
        QCOMPARE(c.window.geometry(), moved);
        // And the caption buttons get the pointer again.
        CaptionButton *minimize = c.window.CMD(0);
        pointerTo(c.global(minimize, QPoint(10, 8)));
        pointerTo(c.global(minimize, QPoint(12, 8)));
        QTRY_COMPARE(minimize->state(), Form3::State::Hover);
    }

    void titleDoubleClickMaximizesAndRestores_data()
    {
        QTest::addColumn<int>("heldMs");
        QTest::addColumn<int>("apartMs");
        QTest::newRow("quick clicks 80 ms apart") << 0 << 80;
        QTest::newRow("button held 60 ms") << 60 << 80;
    }

    void titleDoubleClickMaximizesAndRestores()
    {
        QFETCH(int, heldMs);
        QFETCH(int, apartMs);
        Client c;
        const QRect before = c.window.geometry();
        doubleClickAt(c.global(c.window.TT(), QPoint(400, 20)), heldMs, apartMs);
        QTRY_COMPARE(c.window.shellMode(), ShellMode::Maximized);
        QTRY_COMPARE(c.window.geometry(), QGuiApplication::primaryScreen()->availableGeometry());
        QVERIFY(!(c.window.windowState() & Qt::WindowMaximized));
        doubleClickAt(c.global(c.window.TT_caption(), QPoint(40, 8)), heldMs, apartMs);
        QTRY_COMPARE(c.window.shellMode(), ShellMode::Normal);
        QTRY_COMPARE(c.window.geometry(), before);
    }

    void minimizeAndRestoreFromTheWindowManager()
    {
        Client c;
        const QRect saved = c.window.geometry();
        clickAt(c.global(c.window.CMD(0), QPoint(10, 8)));
        QTRY_COMPARE(c.window.shellMode(), ShellMode::Minimized);
        QTest::qWait(500);
        // The state reported later by the window manager does not undo it.
        QCOMPARE(c.window.shellMode(), ShellMode::Minimized);
        QVERIFY(c.window.windowState() & Qt::WindowMinimized);
        // The taskbar's restore: the window manager activates the window.
        xdo({"windowactivate", QString::number(c.window.winId())}, 500);
        QTRY_COMPARE(c.window.shellMode(), ShellMode::Normal);
        QTRY_COMPARE(c.window.geometry(), saved);
        QCOMPARE(c.window.menus()->action("mnuTrayRestore")->isEnabled(), false);
    }

    void trayIconBringsTheWindowBack()
    {
        Client c;
        QSystemTrayIcon *icon = c.window.tray()->trayIcon();
        QTRY_VERIFY(!icon->geometry().isEmpty());
        clickAt(c.global(c.window.CMD(2), QPoint(10, 8)));
        QTRY_COMPARE(c.window.shellMode(), ShellMode::Hidden);
        QTRY_VERIFY(!c.window.isVisible()); // really hidden: the tray can bring it back

        clickAt(icon->geometry().center(), QStringLiteral("3"));
        QTRY_VERIFY(c.window.menus()->mnuTray()->isVisible());
        QCOMPARE(c.window.shellMode(), ShellMode::Hidden);
        xdo({"key", "Escape"});
        QTRY_VERIFY(!c.window.menus()->mnuTray()->isVisible());

        clickAt(icon->geometry().center());
        QTRY_COMPARE(c.window.shellMode(), ShellMode::Normal);
        QTRY_VERIFY(c.window.isVisible());
        QTRY_VERIFY(c.window.isForegroundWindow());
        // The tray menu still shows the hidden window's entries.
        QVERIFY(c.window.menus()->action("mnuTrayRestore")->isEnabled());
        QVERIFY(!c.window.menus()->action("mnuTrayHide")->isEnabled());
    }

    void hiddenAfterMinimizeComesBackNormal()
    {
        // Minimized by us, restored by the window manager, hidden, then
        // brought back from the tray: not minimized again.
        Client c;
        clickAt(c.global(c.window.CMD(0), QPoint(10, 8)));
        QTRY_VERIFY(c.window.windowState() & Qt::WindowMinimized);
        xdo({"windowactivate", QString::number(c.window.winId())}, 500);
        QTRY_COMPARE(c.window.shellMode(), ShellMode::Normal);
        clickAt(c.global(c.window.CMD(2), QPoint(10, 8)));
        QTRY_VERIFY(!c.window.isVisible());
        QSystemTrayIcon *icon = c.window.tray()->trayIcon();
        QTRY_VERIFY(!icon->geometry().isEmpty());
        clickAt(icon->geometry().center());
        QTRY_VERIFY(c.window.isVisible());
        QTest::qWait(500);
        QVERIFY(!(c.window.windowState() & Qt::WindowMinimized));
        QTRY_VERIFY(c.window.isForegroundWindow());
    }

    void attentionLiftsTheWindow()
    {
        Client c;
        QWidget other;
        other.setWindowTitle(QStringLiteral("other"));
        other.setGeometry(c.window.geometry().adjusted(-20, -20, 20, 20));
        other.show();
        QVERIFY(QTest::qWaitForWindowExposed(&other));
        other.activateWindow();
        QTRY_VERIFY(other.isActiveWindow());
        QVERIFY(!c.window.isForegroundWindow());

        c.window.RaiseAttention();
        QTRY_VERIFY(c.window.isForegroundWindow());
        QVERIFY(c.window.isAttentionOn());
        // Once lifted, it does not stay on top.
        QVERIFY(!(c.window.windowFlags() & Qt::WindowStaysOnTopHint));
        other.activateWindow();
        QTRY_VERIFY(other.isActiveWindow());
        c.window.StopAttention();
    }
};

QTEST_MAIN(TestFramedWindowX11)
#include "tst_framedwindow_x11.moc"
