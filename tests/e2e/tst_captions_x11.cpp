// The captions the window manager shows for the client's windows (the
// client as its own process on a real X desktop): message boxes, the main
// window, the save dialog and the windows a page opens read exactly as given,
// nothing appended. This is the installed program: a QUVA_AUTO_DIALOGS in the
// agent's environment (the test build's switch) changes nothing.

#include "tinyserver.h"
#include "webenginetest.h"
#include "x11desktop.h"
#include "x11windows.h"

#include "settings/settingsstore.h"

#include <QProcess>
#include <QTemporaryDir>
#include <algorithm>

class TestCaptionsX11 : public QObject
{
    Q_OBJECT

    X11Windows x;

    // The installed client with its own settings folder; its message boxes
    // are real, whatever autoDialogs puts into QUVA_AUTO_DIALOGS.
    struct Client
    {
        QTemporaryDir config;
        QProcess process;
        void start(const QString &autoDialogs)
        {
            QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
            env.insert(QStringLiteral("XDG_CONFIG_HOME"), config.path());
            env.remove(QStringLiteral("QUVA_AUTO_DIALOGS"));
            if (!autoDialogs.isEmpty())
                env.insert(QStringLiteral("QUVA_AUTO_DIALOGS"), autoDialogs);
            process.setProcessEnvironment(env);
            process.setProcessChannelMode(QProcess::ForwardedErrorChannel);
            process.start(QStringLiteral(QUVA_INSTALLED_CLIENT), {});
        }
        void storeAddress(const QString &domain, const QString &folder)
        {
            const QByteArray saved = qgetenv("XDG_CONFIG_HOME");
            qputenv("XDG_CONFIG_HOME", config.path().toUtf8());
            APIREG::WriteSetting(APIREG::MainKey, QStringLiteral("Domain"), domain);
            APIREG::WriteSetting(APIREG::MainKey, QStringLiteral("QuvaFilePath"), folder);
            qputenv("XDG_CONFIG_HOME", saved);
        }
        ~Client()
        {
            process.kill();
            process.waitForFinished(5000);
        }
    };

    QStringList captionsOf(const Client &client)
    {
        QStringList captions;
        for (xcb_window_t window : x.managedWindowsOf(client.process.processId()))
            captions << x.caption(window);
        std::sort(captions.begin(), captions.end());
        return captions;
    }

    static QStringList sorted(QStringList list)
    {
        std::sort(list.begin(), list.end());
        return list;
    }

    // The test build's switch, unset and set as an agent might have it.
    static void autoDialogsColumn()
    {
        QTest::addColumn<QString>("autoDialogs");
        QTest::newRow("plain environment") << QString();
        QTest::newRow("QUVA_AUTO_DIALOGS=yes") << QStringLiteral("yes");
        QTest::newRow("QUVA_AUTO_DIALOGS=no") << QStringLiteral("no");
    }

private slots:
    void initTestCase()
    {
        const QString missing = X11Desktop::whatIsMissing({QStringLiteral("xdotool")});
        QVERIFY2(missing.isEmpty(), qPrintable(missing));
        QVERIFY2(x.isOpen(), "no connection to the X server");
    }

    // No settings yet: the first-run message comes before the main window.
    void firstRunMessageAndMainWindow_data() { autoDialogsColumn(); }
    void firstRunMessageAndMainWindow()
    {
        QFETCH(QString, autoDialogs);
        Client client;
        client.start(autoDialogs);
        QTRY_COMPARE_WITH_TIMEOUT(captionsOf(client), QStringList{QStringLiteral("Quva在线客服")}, 15000);
        x.requestClose(x.managedWindowsOf(client.process.processId()).first());
        QTRY_COMPARE_WITH_TIMEOUT(captionsOf(client), QStringList{QStringLiteral("Quva在线客服系统")}, 15000);
    }

    // A server page that opens a chat room window and then asks the client to
    // log out: the exit question and the page's window next to the main window.
    void pageWindowAndExitQuestion_data() { autoDialogsColumn(); }
    void pageWindowAndExitQuestion()
    {
        QFETCH(QString, autoDialogs);
        TinyServer server;
        server.body = QByteArrayLiteral(
            "<html><head><title>登录</title></head><body style='margin:0'><input id='admin'>"
            "<div style='position:fixed;left:0;top:0;right:0;bottom:0'></div><script>"
            "if (window.opener) { document.title = '聊天室 2001'; } else {"
            " document.onmousedown = function () { document.onmousedown = null;"
            "  window.open('QuvaServer.asp?roomid=2001', '_blank', 'width=400,height=300');"
            "  setTimeout(function () { document.title = 'loginout'; }, 300); }; }"
            "</script></body></html>");
        Client client;
        client.storeAddress(server.url(QString()), QStringLiteral("/Quvaserver/"));
        client.start(autoDialogs);
        // The page opens its window on the agent's click, as pages may.
        xcb_window_t main = 0;
        QTRY_VERIFY_WITH_TIMEOUT((main = x.findByCaption(client.process.processId(), QStringLiteral("Quva在线客服系统")))
                                     != XCB_WINDOW_NONE, 15000);
        const QString window = QString::number(main);
        // Clicked again until the page has loaded and taken the click.
        QTRY_VERIFY_WITH_TIMEOUT((X11Desktop::run(QStringLiteral("xdotool"),
                                                  {"mousemove", "--window", window, "300", "300", "click", "1"}),
                                  captionsOf(client).size() > 1), 15000);
        const QStringList expected = sorted({QStringLiteral("Quva在线客服系统"), QStringLiteral("聊天室 2001"),
                                             QStringLiteral("提示")});
        QTRY_COMPARE_WITH_TIMEOUT(captionsOf(client), expected, 15000);

        // The pages are asked for in Chinese.
        QVERIFY(!server.received.isEmpty());
        QVERIFY2(server.received.first().contains("\r\nAccept-Language: zh-CN"), server.received.first().constData());
    }

    // A file the agent clicks on in a server page: he is asked where it goes,
    // in the desktop's save dialog, never answered by the environment.
    void saveDialogOfAFileClicked_data() { autoDialogsColumn(); }
    void saveDialogOfAFileClicked()
    {
        QFETCH(QString, autoDialogs);
        TinyServer server;
        server.body = QByteArrayLiteral(
            "<html><head><title>登录</title></head><body style='margin:0'><input id='admin'>"
            "<a id='file' download='hello.txt' style='position:fixed;left:0;top:0;right:0;bottom:0'>文件</a><script>"
            "document.getElementById('file').href = URL.createObjectURL(new Blob(['hello'], {type: 'text/plain'}));"
            "fetch('ready.asp');"
            "</script></body></html>");
        Client client;
        client.storeAddress(server.url(QString()), QStringLiteral("/Quvaserver/"));
        client.start(autoDialogs);
        QTRY_VERIFY_WITH_TIMEOUT(std::any_of(server.received.cbegin(), server.received.cend(),
                                             [](const QByteArray &r) { return r.contains("/ready.asp"); }), 15000);
        const xcb_window_t window = x.findByCaption(client.process.processId(), QStringLiteral("Quva在线客服系统"));
        QVERIFY(window != XCB_WINDOW_NONE);
        // Over the link, below the title bar: the agent's click.
        QCOMPARE(QProcess::execute(QStringLiteral("xdotool"),
                                   {QStringLiteral("mousemove"), QStringLiteral("--window"), QString::number(window),
                                    QStringLiteral("300"), QStringLiteral("300"), QStringLiteral("click"),
                                    QStringLiteral("1")}),
                 0);
        QTRY_VERIFY_WITH_TIMEOUT(captionsOf(client).contains(QStringLiteral("另存为")), 15000);
    }
};

int main(int argc, char *argv[])
{
    // The clients' browser data goes into the test's folders too.
    QTemporaryDir home;
    pointUserFoldersAt(home.path());
    QApplication app(argc, argv);
    TestCaptionsX11 test;
    return QTest::qExec(&test, argc, argv);
}
#include "tst_captions_x11.moc"
