// The window opens where it was: the real client, each start on a private X
// server of its own (scripts/with-xvfb.sh, window manager and tray host), so
// that a later start can find a smaller screen. The agent moves and sizes
// the window with the pointer, the client ends, and the next start is
// measured where the window system has the window.

#include "waituntil.h"
#include "webenginetest.h"
#include "x11desktop.h"

#include <QFile>
#include <QProcess>
#include <QRegularExpression>
#include <QTemporaryDir>

#include <csignal>
#include <memory>

namespace {

// Numbers that follow a label in a tool's output ("Absolute upper-left X:  12").
// One client on one X server of the given size. The server, its window
// manager and its tray host end with the client.
class XClient
{
public:
    explicit XClient(const QString &screen)
    {
        m_process.setProcessChannelMode(QProcess::ForwardedChannels);
        QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
        env.insert(QStringLiteral("QUVA_AUTO_DIALOGS"), QStringLiteral("yes"));
        env.remove(QStringLiteral("QT_QPA_PLATFORM"));
        m_process.setProcessEnvironment(env);
        // The client learns the display; the test needs it and the client's id.
        const QString report = m_dir.filePath(QStringLiteral("session"));
        // An X server started right after another one ended now and then
        // fails to come up under load; that is not the client's doing.
        for (int attempt = 0; attempt < 3 && !QFile::exists(report); ++attempt) {
            m_process.start(QStringLiteral(QUVA_SOURCE_DIR "/scripts/with-xvfb.sh"),
                            {QStringLiteral("--screen"), screen, QStringLiteral("sh"), QStringLiteral("-c"),
                             QStringLiteral("echo \"$DISPLAY $$\" >\"$0.tmp\" && mv \"$0.tmp\" \"$0\" && exec \"$1\""),
                             report, QStringLiteral(QUVA_CLIENT)});
            // Judged just below: a report, or another attempt.
            (void)waitUntil([&] { return QFile::exists(report) || m_process.state() == QProcess::NotRunning; },
                                  30000);
            if (!QFile::exists(report) && m_process.state() != QProcess::NotRunning) {
                m_process.terminate(); // the script stops what it started
                if (!m_process.waitForFinished(10000))
                    m_process.kill();
                m_process.waitForFinished(5000);
            }
        }
        QFile file(report);
        if (file.open(QIODevice::ReadOnly)) {
            const QStringList parts = QString::fromLatin1(file.readAll()).simplified().split(QLatin1Char(' '));
            m_display = parts.value(0);
            m_pid = parts.value(1).toLongLong();
        }
    }

    ~XClient()
    {
        if (m_process.state() != QProcess::NotRunning) {
            signal(SIGKILL);
            if (!m_process.waitForFinished(10000))
                m_process.kill();
            m_process.waitForFinished(5000);
        }
    }

    void signal(int sig)
    {
        if (m_pid > 0)
            ::kill(pid_t(m_pid), sig);
    }

    bool ended(int timeoutMs = 15000)
    {
        return m_process.state() == QProcess::NotRunning || m_process.waitForFinished(timeoutMs);
    }

    QString tool(const QString &program, const QStringList &args)
    {
        QProcess p;
        QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
        env.insert(QStringLiteral("DISPLAY"), m_display);
        p.setProcessEnvironment(env);
        p.start(program, args);
        p.waitForFinished(10000);
        return QString::fromLocal8Bit(p.readAllStandardOutput());
    }

    void xdo(const QStringList &args, int settleMs = 100)
    {
        tool(QStringLiteral("xdotool"), args);
        QTest::qWait(settleMs);
    }

    // The main window: the client's window that the window manager manages
    // and shows.
    bool findWindow()
    {
        if (m_display.isEmpty())
            return false;
        return waitUntil([&] {
            const QStringList ids = tool(QStringLiteral("xdotool"),
                                         {QStringLiteral("search"), QStringLiteral("--onlyvisible"),
                                          QStringLiteral("--pid"), QString::number(m_pid)})
                                        .split(QLatin1Char('\n'), Qt::SkipEmptyParts);
            for (const QString &id : ids) {
                if (tool(QStringLiteral("xprop"), {QStringLiteral("-id"), id, QStringLiteral("WM_STATE")})
                        .contains(QLatin1String("window state: Normal")))
                    m_window = id;
            }
            return !m_window.isEmpty();
        }, 30000);
    }

    QString info() { return tool(QStringLiteral("xwininfo"), {QStringLiteral("-id"), m_window}); }

    // Where the X server has the window: what the agent sees.
    QRect geometry()
    {
        const QString text = info();
        const auto first = [&](const char *label) { return X11Desktop::numbersAfter(text, QLatin1String(label)).value(0); };
        return QRect(first("Absolute upper-left X:"), first("Absolute upper-left Y:"), first("Width:"),
                     first("Height:"));
    }

    bool isMapped() { return info().contains(QLatin1String("IsViewable")); }

    // The geometry once the window manager has left it alone for a moment.
    QRect settledGeometry()
    {
        QRect last = geometry();
        // A window that never settles is judged by the caller's comparison.
        (void)waitUntil([&] {
            QTest::qWait(300);
            const QRect now = geometry();
            const bool same = now == last;
            last = now;
            return same;
        }, 10000);
        return last;
    }

    QRect workArea()
    {
        const QList<int> area = X11Desktop::numbersAfter(tool(QStringLiteral("xprop"), {QStringLiteral("-root"),
                                                                            QStringLiteral("_NET_WORKAREA")}),
                                             QStringLiteral("="));
        return area.size() >= 4 ? QRect(area[0], area[1], area[2], area[3]) : QRect();
    }

    void pointerTo(const QPoint &p) { xdo({"mousemove", QString::number(p.x()), QString::number(p.y())}, 60); }

    // Press, travel in steps with the button held and hold it there until
    // the window has followed, release. A button let go before the client
    // has even seen the drag start would leave the window manager waiting
    // for a release that already came, holding pointer and keyboard: the
    // agent's hand stays on the button until the window moves.
    bool drag(const QPoint &from, const QPoint &to)
    {
        const QRect before = geometry();
        pointerTo(from);
        xdo({"mousedown", "1"});
        const int steps = 8;
        for (int i = 1; i <= steps; ++i)
            pointerTo(from + (to - from) * i / steps);
        const bool followed = waitUntil([&] { return geometry() != before; }, 15000);
        (void)settledGeometry();
        xdo({"mouseup", "1"}, 400);
        return followed;
    }

    // The agent moves the window by its title bar and sizes it from its
    // bottom-right corner.
    QRect moveAndResize(const QPoint &by, const QSize &grow)
    {
        const QRect start = settledGeometry();
        if (!drag(start.topLeft() + QPoint(200, 12), start.topLeft() + QPoint(200, 12) + by))
            qWarning("the window did not follow the title bar's drag");
        const QRect moved = settledGeometry();
        const QPoint corner = moved.bottomRight() - QPoint(1, 1);
        if (!drag(corner, corner + QPoint(grow.width(), grow.height())))
            qWarning("the window did not follow the corner's drag");
        return settledGeometry();
    }

    QPoint titleBar() { return geometry().topLeft() + QPoint(200, 12); }

private:
    QTemporaryDir m_dir;
    QProcess m_process;
    QString m_display;
    qint64 m_pid = 0;
    QString m_window;
};

const QString LargeScreen = QStringLiteral("1280x1024x24");
const QString SmallScreen = QStringLiteral("1024x600x24");

} // namespace

class TestWindowPlaceX11 : public QObject
{
    Q_OBJECT

    // Ends the client the given way and waits for its end.
    void end(XClient &client, const QString &way)
    {
        if (way == QLatin1String("tray menu")) {
            // The title bar's right-button menu, entry "退 出(&C)"; the
            // question is answered Yes.
            client.pointerTo(client.titleBar());
            client.xdo({"click", "3"}, 500);
            client.xdo({"key", "c"});
        } else if (way == QLatin1String("session end")) {
            client.signal(SIGTERM);
        } else if (way == QLatin1String("hidden, then killed")) {
            // The window manager's close hides the window to the tray; the
            // client is then killed, so nothing of the exit runs.
            client.xdo({"key", "alt+F4"}, 300);
            QTRY_VERIFY_WITH_TIMEOUT(!client.isMapped(), 5000);
            client.signal(SIGKILL);
        }
        QVERIFY2(client.ended(), qPrintable(way));
    }

private slots:
    void initTestCase()
    {
        // Each start brings its own X server through scripts/with-xvfb.sh.
        const QString missing = X11Desktop::whatIsMissing(
            QStringList{QStringLiteral("Xvfb"), QStringLiteral("openbox"), QStringLiteral("trayer")} + X11Desktop::Tools,
            false);
        QVERIFY2(missing.isEmpty(), qPrintable(missing));
    }

    void init()
    {
        QDir(qEnvironmentVariable("XDG_CONFIG_HOME") + QStringLiteral("/QuvaKF")).removeRecursively();
    }

    void opensWhereItWas_data()
    {
        QTest::addColumn<QString>("way");
        QTest::addColumn<bool>("spread");
        QTest::newRow("tray menu") << "tray menu" << false;
        QTest::newRow("session end") << "session end" << false;
        QTest::newRow("hidden, then killed") << "hidden, then killed" << false;
        QTest::newRow("spread over the work area, tray menu") << "tray menu" << true;
    }

    void opensWhereItWas()
    {
        QFETCH(QString, way);
        QFETCH(bool, spread);
        QRect placed;
        {
            XClient client(LargeScreen);
            QVERIFY(client.findWindow());
            const QRect start = client.settledGeometry();
            placed = client.moveAndResize(QPoint(150, -60), QSize(100, 80));
            QCOMPARE(placed.size(), start.size() + QSize(100, 80));
            QVERIFY(placed.topLeft() != start.topLeft());
            if (spread) {
                client.pointerTo(client.titleBar());
                client.xdo({"click", "--repeat", "2", "--delay", "80", "1"}, 300);
                QTRY_COMPARE_WITH_TIMEOUT(client.geometry(), client.workArea(), 5000);
            }
            end(client, way);
        }
        XClient again(LargeScreen);
        QVERIFY(again.findWindow());
        QCOMPARE(again.settledGeometry(), placed);
        // Opened as a normal window: the maximize button spreads it.
        again.pointerTo(again.titleBar());
        again.xdo({"click", "--repeat", "2", "--delay", "80", "1"}, 300);
        QTRY_COMPARE_WITH_TIMEOUT(again.geometry(), again.workArea(), 5000);
        end(again, QStringLiteral("session end"));
    }

    void smallerScreenFitsTheWindow()
    {
        QRect placed;
        {
            XClient client(LargeScreen);
            QVERIFY(client.findWindow());
            placed = client.moveAndResize(QPoint(150, -60), QSize(100, 80));
            end(client, QStringLiteral("session end"));
        }
        {
            XClient small(SmallScreen);
            QVERIFY(small.findWindow());
            const QRect area = small.workArea();
            QVERIFY(area.height() < placed.height());
            const QRect fitted = small.settledGeometry();
            // The whole window on the screen, title bar first; no smaller
            // than the screen makes it.
            QVERIFY2(area.contains(fitted), qPrintable(QStringLiteral("%1,%2 %3x%4")
                                                           .arg(fitted.x()).arg(fitted.y())
                                                           .arg(fitted.width()).arg(fitted.height())));
            QCOMPARE(fitted.size(), placed.size().boundedTo(area.size()));
            // Left alone on the small screen, the place kept stays the agent's.
            end(small, QStringLiteral("session end"));
        }
        XClient back(LargeScreen);
        QVERIFY(back.findWindow());
        QCOMPARE(back.settledGeometry(), placed);
        end(back, QStringLiteral("session end"));
    }
};

QUVA_WEBENGINE_TEST_MAIN(TestWindowPlaceX11)
#include "tst_windowplace_x11.moc"
