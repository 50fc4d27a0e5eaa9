// How the desktop recognises the client on a real X server: the class of
// the running client's window is the one the installed desktop entry names
// (StartupWMClass), and the main window and the windows a page opens carry
// the program icon at every size.

#include "browser/webenginebrowser.h"
#include "shell/desktopidentity.h"

#include "waituntil.h"
#include "webenginetest.h"
#include "x11desktop.h"

#include <QFileInfo>
#include <QProcess>
#include <QRegularExpression>
#include <QWebEnginePage>

namespace {

const QList<QSize> AllIconSizes{{16, 16}, {22, 22}, {24, 24}, {32, 32}, {48, 48}, {64, 64}, {128, 128}, {256, 256}};

QString runTool(const QString &program, const QStringList &args)
{
    // xprop writes a UTF8_STRING such as the caption in the caller's locale,
    // as octal escapes under C or POSIX; the caption must reach us as UTF-8
    // whatever locale the test machine runs in.
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.insert(QStringLiteral("LC_ALL"), QStringLiteral("C.UTF-8"));
    QProcess process;
    process.setProcessEnvironment(env);
    process.start(program, args);
    if (!process.waitForFinished(20000))
        return {};
    return QString::fromUtf8(process.readAllStandardOutput());
}

QString xprop(const QString &windowId, const QString &property)
{
    // -len: xprop cuts long properties (the 256-pixel icon) otherwise.
    return runTool(QStringLiteral("xprop"), {QStringLiteral("-len"), QStringLiteral("4000000"), QStringLiteral("-id"),
                                             windowId, property});
}

// The sizes of _NET_WM_ICON, as the window manager reads them.
QList<QSize> iconSizes(const QString &windowId)
{
    QList<QSize> sizes;
    static const QRegularExpression header(QStringLiteral("Icon \\((\\d+) x (\\d+)\\)"));
    auto it = header.globalMatch(xprop(windowId, QStringLiteral("_NET_WM_ICON")));
    while (it.hasNext()) {
        const auto m = it.next();
        sizes << QSize(m.captured(1).toInt(), m.captured(2).toInt());
    }
    return sizes;
}

QString desktopEntryValue(const QString &key)
{
    QFile file(QStringLiteral(QUVA_DESKTOP_FILE));
    if (!file.open(QIODevice::ReadOnly))
        return {};
    const QRegularExpression line(QStringLiteral("^%1=(.*)$").arg(key), QRegularExpression::MultilineOption);
    return line.match(QString::fromUtf8(file.readAll())).captured(1);
}

} // namespace

class TestDesktopIdentityX11 : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase()
    {
        const QString missing = X11Desktop::whatIsMissing({QStringLiteral("xdotool"), QStringLiteral("xprop")});
        QVERIFY2(missing.isEmpty(), qPrintable(missing));
    }

    void runningClientWindow()
    {
        QProcess client;
        QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
        env.insert(QStringLiteral("QUVA_AUTO_DIALOGS"), QStringLiteral("yes"));  // the first-run message
        client.setProcessEnvironment(env);
        client.setProcessChannelMode(QProcess::ForwardedErrorChannel);
        client.start(QStringLiteral(QUVA_CLIENT), {});
        QVERIFY(client.waitForStarted());
        const QString pid = QString::number(client.processId());

        // The window manager's windows of the client: those it has put a
        // WM_STATE on (the tray icon's window is the tray host's, not its).
        QString window;
        QVERIFY(waitUntil([&] {
            const QStringList ids = runTool(QStringLiteral("xdotool"),
                                            {QStringLiteral("search"), QStringLiteral("--onlyvisible"),
                                             QStringLiteral("--pid"), pid})
                                        .split(QLatin1Char('\n'), Qt::SkipEmptyParts);
            for (const QString &id : ids) {
                if (xprop(id, QStringLiteral("WM_STATE")).contains(QLatin1String("window state:")))
                    window = id;
            }
            return !window.isEmpty();
        }, 30000));
        QVERIFY(xprop(window, QStringLiteral("_NET_WM_NAME")).contains(QStringLiteral("Quva在线客服系统")));

        // WM_CLASS is "instance", "class"; the desktop matches the class.
        const QRegularExpression wmClass(QStringLiteral("WM_CLASS\\(STRING\\) = \"([^\"]*)\", \"([^\"]*)\""));
        const auto m = wmClass.match(xprop(window, QStringLiteral("WM_CLASS")));
        QVERIFY(m.hasMatch());
        QCOMPARE(m.captured(2), desktopEntryValue(QStringLiteral("StartupWMClass")));

        QCOMPARE(iconSizes(window), AllIconSizes);

        client.kill();
        client.waitForFinished(10000);
    }

    void windowOpenedByThePage()
    {
        DesktopIdentity::apply();
        // The installed entry's name without ".desktop" (Wayland's application id).
        QCOMPARE(QGuiApplication::desktopFileName() + QStringLiteral(".desktop"),
                 QFileInfo(QStringLiteral(QUVA_DESKTOP_FILE)).fileName());

        // The session logic sends the window to a window of the client (a chat room).
        struct OwnWindows : BrowserEvents
        {
            void documentComplete(const QString &) override {}
            bool beforeNavigate(const QString &) override { return false; }
            void titleChange(const QString &) override {}
            WindowRoute newWindow(const QString &) override { return WindowRoute::OwnWindow; }
        } events;
        BrowserSession session;
        WebEngineBrowser browser(&session, WebEngineBrowser::Kind::Visible);
        browser.setEvents(&events);
        browser.view()->resize(600, 400);
        browser.view()->show();
        QSignalSpy loaded(&browser, &WebEngineBrowser::loadEnded);
        // Pages open windows only from the agent's click.
        browser.page()->setHtml(QStringLiteral("<body style='margin:0'><a href='#' style='display:block;height:200px'"
                                               " onclick=\"this.onclick = null; window.open('about:blank', '_blank', 'width=400, height=300');"
                                               " return false\">room</a></body>"),
                                QUrl(QStringLiteral("http://127.0.0.1:9/main.asp")));
        QVERIFY(loaded.wait(10000));
        QVERIFY(QTest::qWaitForWindowExposed(browser.view()));

        const QWidgetList before = QApplication::topLevelWidgets();
        QWidget *room = nullptr;
        // Clicked again until the page on the screen has taken the click;
        // the link opens its window once.
        QTRY_VERIFY_WITH_TIMEOUT(room = [&]() -> QWidget * {
            for (QWidget *w : QApplication::topLevelWidgets())
                if (!before.contains(w) && w->isVisible())
                    return w;
            if (QWidget *surface = browser.view()->focusProxy())
                QTest::mouseClick(surface, Qt::LeftButton, {}, QPoint(100, 100));
            return nullptr;
        }(), 10000);
        QVERIFY(QTest::qWaitForWindowExposed(room));
        QCOMPARE(iconSizes(QString::number(room->winId())), AllIconSizes);
        // Its page goes before the profile does.
        QPointer<QWidget> closing(room);
        room->close();
        QTRY_VERIFY(!closing);
    }
};

QUVA_WEBENGINE_TEST_MAIN(TestDesktopIdentityX11)
#include "tst_desktopidentity_x11.moc"
