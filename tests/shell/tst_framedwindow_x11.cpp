// The frame under a real window manager (openbox) with a tray host
// (trayer), driven with xdotool; run through scripts/with-xvfb.sh.
#include "shell/apitary.h"
#include "shell/captionbutton.h"
#include "shell/framedwindow.h"
#include "shell/shellmenus.h"

#include "waituntil.h"
#include "x11desktop.h"

#include <QApplication>
#include <QLabel>
#include <QMenu>
#include <QMouseEvent>
#include <QProcess>
#include <QRegularExpression>
#include <QScreen>
#include <QStandardPaths>
#include <QSystemTrayIcon>
#include <QTest>
#include <QTextBrowser>

Q_DECLARE_METATYPE(ShellMode)

namespace {

// One xdotool step, then time for the client and the window manager to
// handle what it caused.
void xdo(const QStringList &args, int settleMs = 150)
{
    QCOMPARE(QProcess::execute(QStringLiteral("xdotool"), args), 0);
    QTest::qWait(settleMs);
}

// Global positions are Qt's; xdotool takes device pixels (QT_SCALE_FACTOR).
void pointerTo(const QPoint &global)
{
    const QPoint device = (QPointF(global) * qGuiApp->primaryScreen()->devicePixelRatio()).toPoint();
    xdo({"mousemove", QString::number(device.x()), QString::number(device.y())}, 80);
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

// The last press, move or release of the pointer that reached one of the
// test's windows, with where it was.
struct PointerSeen : QObject {
    QEvent::Type type = QEvent::None;
    QPoint at;
    bool eventFilter(QObject *, QEvent *event) override
    {
        switch (event->type()) {
        case QEvent::MouseMove:
        case QEvent::MouseButtonPress:
        case QEvent::MouseButtonRelease:
            type = event->type();
            at = static_cast<QMouseEvent *>(event)->globalPosition().toPoint();
            break;
        default:
            break;
        }
        return false;
    }
};
PointerSeen *pointerSeen = nullptr;

// Waits until a window of the test has had a pointer event of this type at
// `global`: the moment after which everything the pointer did before it has
// been handled. It also proves that nothing holds the pointer, as a move or
// resize the window manager still ran would.
bool pointerEventSeen(QEvent::Type type, const QPoint &global)
{
    return waitUntil([&] {
        return pointerSeen->type == type && (pointerSeen->at - global).manhattanLength() <= 2;
    }, 5000);
}

QString run(const QString &program, const QStringList &args)
{
    QProcess p;
    p.start(program, args);
    p.waitForFinished(5000);
    return QString::fromLocal8Bit(p.readAllStandardOutput());
}

// Where the X server has the window, in device pixels: what the agent sees,
// whatever Qt believes.
QRect xGeometry(const QWidget &window)
{
    const QString info = run(QStringLiteral("xwininfo"), {"-id", QString::number(window.winId())});
    const auto first = [&](const char *label) { return X11Desktop::numbersAfter(info, QLatin1String(label)).value(0); };
    return QRect(first("Absolute upper-left X:"), first("Absolute upper-left Y:"), first("Width:"),
                 first("Height:"));
}

// The work area the window manager announces (device pixels).
QRect xWorkArea()
{
    const QList<int> area = X11Desktop::numbersAfter(run(QStringLiteral("xprop"), {"-root", "_NET_WORKAREA"}),
                                         QStringLiteral("="));
    return area.size() >= 4 ? QRect(area[0], area[1], area[2], area[3]) : QRect();
}

QRect toDevice(const QRect &r, qreal ratio)
{
    return QRect((QPointF(r.topLeft()) * ratio).toPoint(), (QSizeF(r.size()) * ratio).toSize());
}

struct Client {
    FramedWindow window;
    Client()
    {
        window.setContent(new QTextBrowser);
        window.loadFrame({});
        window.show();
        if (!QTest::qWaitForWindowExposed(&window))
            qWarning("window not exposed");
        QTest::qWait(300);
    }
    QPoint global(QWidget *w, QPoint local) const { return w->mapToGlobal(local); }
};

// Counts the times a widget is drawn.
class PaintCounter : public QObject
{
public:
    explicit PaintCounter(QWidget *widget) { widget->installEventFilter(this); }
    int paints = 0;

protected:
    bool eventFilter(QObject *, QEvent *event) override
    {
        paints += event->type() == QEvent::Paint;
        return false;
    }
};

// The widget Qt draws the tray icon in, embedded in the tray host.
QWidget *trayIconWidget()
{
    for (QWidget *widget : QApplication::allWidgets()) {
        if (qstrcmp(widget->metaObject()->className(), "QSystemTrayIconSys") == 0)
            return widget;
    }
    return nullptr;
}

// Everything a change asked for is drawn by the time this returns.
void drawPending()
{
    QCoreApplication::sendPostedEvents();
    QCoreApplication::processEvents();
}

} // namespace

class TestFramedWindowX11 : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase()
    {
        const QString missing = X11Desktop::whatIsMissing(X11Desktop::Tools);
        QVERIFY2(missing.isEmpty(), qPrintable(missing));
        QTRY_VERIFY(QSystemTrayIcon::isSystemTrayAvailable());
        pointerSeen = new PointerSeen;
        qApp->installEventFilter(pointerSeen);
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
        // Released: further pointer moves leave the size alone, out in the
        // edge's direction and then back over the window.
        pointerTo(from + delta + QPoint(25, 25));
        const QPoint inside = c.window.geometry().center();
        pointerTo(inside);
        QVERIFY(pointerEventSeen(QEvent::MouseMove, inside));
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
        QVERIFY(pointerEventSeen(QEvent::MouseButtonRelease, from + QPoint(distance - 1, 0)));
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
        QVERIFY(pointerEventSeen(QEvent::MouseMove, from + QPoint(220, 170)));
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

        // The menu opened now offers what the shown window can do.
        clickAt(icon->geometry().center(), QStringLiteral("3"));
        QTRY_VERIFY(c.window.menus()->mnuTray()->isVisible());
        const auto enabled = [&](const char *name) { return c.window.menus()->action(name)->isEnabled(); };
        QCOMPARE(enabled("mnuTrayRestore"), false);
        QCOMPARE(enabled("mnuTrayHide"), true);
        QCOMPARE(enabled("mnuTrayMinimize"), true);
        QCOMPARE(enabled("mnuTrayMaximize"), true);
        QCOMPARE(enabled("mnuTrayClose"), true);
        xdo({"key", "Escape"});
        QTRY_VERIFY(!c.window.menus()->mnuTray()->isVisible());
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

    void agentsBoundsSurviveHideAndAttentionWhileMaximized()
    {
        Client c;
        const QRect work = xWorkArea();
        QVERIFY(!work.isEmpty());
        // The agent gives the window a size and place of his own.
        const QPoint corner = c.global(&c.window, QPoint(700, 766));
        drag(corner, corner + QPoint(-120, -90));
        QTRY_COMPARE(c.window.size(), QSize(582, 679));
        const QPoint title = c.global(c.window.TT(), QPoint(300, 20));
        drag(title, title + QPoint(-90, 70));
        const QRect own = c.window.geometry();
        QTRY_COMPARE(xGeometry(c.window), own);
        const auto clickButton = [&](int index) { clickAt(c.global(c.window.CMD(index), QPoint(10, 8))); };

        clickButton(1);
        QTRY_COMPARE(xGeometry(c.window), work);
        QCOMPARE(c.window.shellMode(), ShellMode::Maximized);
        clickButton(2);
        QTRY_VERIFY(!c.window.isVisible());

        // A customer waits: the window comes back as it was, spread.
        c.window.RaiseAttention();
        QTRY_VERIFY(c.window.isVisible());
        QTRY_COMPARE(xGeometry(c.window), work);
        QCOMPARE(c.window.shellMode(), ShellMode::Maximized);
        c.window.StopAttention();
        // The maximize button restores the agent's own bounds...
        clickButton(1);
        QTRY_COMPARE(xGeometry(c.window), own);
        QCOMPARE(c.window.shellMode(), ShellMode::Normal);
        QVERIFY(!c.window.menus()->action("mnuTrayRestore")->isEnabled());
        QVERIFY(c.window.menus()->action("mnuTrayMaximize")->isEnabled());

        // ...and so does the tray menu's restore after a hide while spread.
        clickButton(1);
        QTRY_COMPARE(xGeometry(c.window), work);
        clickButton(2);
        QTRY_VERIFY(!c.window.isVisible());
        QSystemTrayIcon *icon = c.window.tray()->trayIcon();
        QTRY_VERIFY(!icon->geometry().isEmpty());
        clickAt(icon->geometry().center(), QStringLiteral("3"));
        QMenu *tray = c.window.menus()->mnuTray();
        QTRY_VERIFY(tray->isVisible());
        QAction *restore = c.window.menus()->action("mnuTrayRestore");
        clickAt(tray->mapToGlobal(tray->actionGeometry(restore).center()));
        QTRY_VERIFY(c.window.isVisible());
        QTRY_COMPARE(xGeometry(c.window), own);
        QCOMPARE(c.window.shellMode(), ShellMode::Normal);
    }

    void startAndRestoreFitTheScreen()
    {
        // Registered a second time on a screen shorter than the start size
        // and at scale factor 2; on the ordinary screen the window simply
        // starts centred at its start size.
        const QRect work = xWorkArea();
        QVERIFY(!work.isEmpty());
        Client c;
        const qreal ratio = c.window.devicePixelRatioF();
        const QRect start = xGeometry(c.window);
        QVERIFY2(work.contains(start), qPrintable(QStringLiteral("window %1,%2 %3x%4")
                                                       .arg(start.x()).arg(start.y())
                                                       .arg(start.width()).arg(start.height())));
        QCOMPARE(start.size(), (QSizeF(FramedWindow::StartSize) * ratio).toSize().boundedTo(work.size()));
        QVERIFY(qAbs(start.center().x() - work.center().x()) <= 2);
        // Not grown back out of the screen by the tracking limits.
        c.window.SetTrackLimits(400, 570, 8000, 6000);
        QTest::qWait(300);
        QCOMPARE(xGeometry(c.window), start);

        // The window manager moves the title bar off the screen (as the agent
        // could with Alt and a drag); the next restore brings it back.
        xdo({"windowmove", QString::number(c.window.winId()), QString::number(start.x()),
             QString::number(work.top() - 150)},
            300);
        QTRY_VERIFY(xGeometry(c.window).top() < work.top());
        c.window.menus()->action("mnuTrayMaximize")->trigger();
        QTRY_COMPARE(xGeometry(c.window), toDevice(c.window.screen()->availableGeometry(), ratio));
        clickAt(c.global(c.window.CMD(1), QPoint(10, 8)));
        QTRY_COMPARE(c.window.shellMode(), ShellMode::Normal);
        QTRY_VERIFY(xGeometry(c.window).top() == work.top());
        QVERIFY(work.contains(xGeometry(c.window)));
    }

    // The signal is stopped on every console cycle with nobody waiting: the
    // tray icon is drawn again only when its picture changes.
    void trayIconDrawnOnlyWhenItsPictureChanges()
    {
        Client c;
        QWidget *icon = trayIconWidget();
        QVERIFY(icon);
        QTRY_VERIFY(icon->isVisible());
        PaintCounter counter(icon);
        drawPending();
        counter.paints = 0;
        for (int i = 0; i < 5; ++i) {
            c.window.StopAttention();
            drawPending();
        }
        QCOMPARE(counter.paints, 0);

        // A blink draws each picture; stopping it draws the normal one once.
        c.window.startBlinking();
        QTRY_VERIFY(counter.paints >= 2);
        c.window.StopAttention();
        drawPending();
        QCOMPARE(c.window.tray()->trayIcon()->icon().cacheKey(), FramedWindow::Picture1().cacheKey());
        const int stopped = counter.paints;
        for (int i = 0; i < 5; ++i) {
            c.window.StopAttention();
            drawPending();
        }
        QCOMPARE(counter.paints, stopped);
    }

    void attentionLiftsTheWindowWithoutTheFocus_data()
    {
        QTest::addColumn<ShellMode>("mode");
        QTest::newRow("behind another program") << ShellMode::Normal;
        QTest::newRow("hidden") << ShellMode::Hidden;
        QTest::newRow("minimized") << ShellMode::Minimized;
    }

    void attentionLiftsTheWindowWithoutTheFocus()
    {
        QFETCH(ShellMode, mode);
        using namespace X11Desktop;
        Client c;
        const WId client = c.window.winId();
        // The agent worked in the client before: the window manager knows
        // a time of the agent's last use of it. A click that came before the
        // window manager took the new window on focuses nothing: click again.
        QVERIFY(waitUntil([&] {
            clickAt(c.window.geometry().center());
            return waitUntil([&] { return inputFocus() == client; }, 1000);
        }, 15000));
        const QRect bounds = c.window.geometry();
        if (mode == ShellMode::Hidden)
            c.window.HideWindow();
        if (mode == ShellMode::Minimized) {
            c.window.MinimizeWindow();
            QTRY_VERIFY(wmState(client).contains(QStringLiteral("_NET_WM_STATE_HIDDEN")));
        }
        QTRY_COMPARE(c.window.isVisible() && !c.window.isMinimized(), mode == ShellMode::Normal);

        // The agent types in another program's window over the client.
        OtherProgram other(c.window.geometry().adjusted(-20, -20, 20, 20));
        QVERIFY(other.window());
        QTRY_COMPARE(activeWindow(), other.window());
        QTRY_COMPARE(inputFocus(), other.window());
        QTRY_VERIFY(!c.window.isActiveWindow());

        c.window.RaiseAttention();
        QVERIFY(c.window.isAttentionOn());
        QTRY_VERIFY(c.window.isVisible() && !c.window.isMinimized());
        QTRY_VERIFY(isViewable(client));
        QTRY_VERIFY(isAbove(client, other.window()));
        // The state is asked for after the lift; once it is there, the
        // window manager has dealt with everything the lift asked for.
        QTRY_VERIFY(demandsAttention(client));
        QCOMPARE(activeWindow(), other.window());
        QCOMPARE(inputFocus(), other.window());
        QVERIFY(!c.window.isActiveWindow());
        QCOMPARE(c.window.shellMode(), ShellMode::Normal);
        QCOMPARE(c.window.geometry(), bounds);
        QVERIFY(!(c.window.windowFlags() & Qt::WindowStaysOnTopHint));

        // Activated by the agent, the window no longer asks for attention...
        activate(client);
        QTRY_COMPARE(activeWindow(), client);
        QTRY_VERIFY(!demandsAttention(client));
        QTRY_VERIFY(c.window.isActiveWindow());

        // ...and the next signal asks again.
        activate(other.window());
        QTRY_COMPARE(inputFocus(), other.window());
        QTRY_VERIFY(!c.window.isActiveWindow());
        c.window.RaiseAttention();
        QTRY_VERIFY(demandsAttention(client));
        QTRY_VERIFY(isAbove(client, other.window()));
        QCOMPARE(inputFocus(), other.window());
        c.window.StopAttention();
    }
};

QTEST_MAIN(TestFramedWindowX11)
#include "tst_framedwindow_x11.moc"
