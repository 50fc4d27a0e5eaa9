// A desktop without a tray host, on which one appears later; run through
// scripts/with-xvfb.sh with WITH_XVFB_TRAY=0.
#include "shell/apitary.h"
#include "shell/framedwindow.h"
#include "x11desktop.h"

#include <QProcess>
#include <QStandardPaths>
#include <QSystemTrayIcon>
#include <QTest>
#include <QTextBrowser>

class TestFramedWindowNoTray : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase()
    {
        const QString missing = X11Desktop::whatIsMissing({QStringLiteral("xdotool"), QStringLiteral("trayer")});
        QVERIFY2(missing.isEmpty(), qPrintable(missing));
        // The runner leaves the tray host out for this test (WITH_XVFB_TRAY=0).
        QVERIFY2(!QSystemTrayIcon::isSystemTrayAvailable(),
                 "a tray host is running: run the test through scripts/with-xvfb.sh --no-tray, as ctest does");
    }

    void hidingKeepsAWayBackUntilATrayAppears()
    {
        FramedWindow window;
        window.setContent(new QTextBrowser);
        window.loadFrame({});
        window.show();
        QVERIFY(QTest::qWaitForWindowExposed(&window));

        // No tray: hiding leaves the window on the taskbar, minimized.
        window.HideWindow();
        QCOMPARE(window.shellMode(), ShellMode::Hidden);
        QVERIFY(window.isVisible());
        QTRY_VERIFY(window.windowState() & Qt::WindowMinimized);
        QTest::qWait(300);
        // The window manager's restore brings it back like a restore of ours.
        QCOMPARE(QProcess::execute("xdotool", {"windowactivate", QString::number(window.winId())}), 0);
        QTRY_COMPARE(window.shellMode(), ShellMode::Normal);
        QVERIFY(!(window.windowState() & Qt::WindowMinimized));

        // A tray host starts: the icon moves in and hiding really hides.
        const QString trayer = QStandardPaths::findExecutable(QStringLiteral("trayer"));
        QProcess tray;
        tray.start(trayer, {"--edge", "bottom", "--align", "right", "--widthtype", "request",
                            "--height", "24"});
        QVERIFY(tray.waitForStarted());
        QTRY_VERIFY_WITH_TIMEOUT(QSystemTrayIcon::isSystemTrayAvailable(), 10000);
        QTRY_VERIFY_WITH_TIMEOUT(!window.tray()->trayIcon()->geometry().isEmpty(), 10000);
        window.HideWindow();
        QTRY_VERIFY(!window.isVisible());
        emit window.tray()->trayIcon()->activated(QSystemTrayIcon::Trigger);
        QTRY_VERIFY(window.isVisible());
        QCOMPARE(window.shellMode(), ShellMode::Normal);

        window.RemoveTrayIcon();
        tray.terminate();
        QVERIFY(tray.waitForFinished(5000));
    }
};

QTEST_MAIN(TestFramedWindowNoTray)
#include "tst_framedwindow_notray.moc"
