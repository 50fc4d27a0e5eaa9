// What a logged-in client keeps running while the agent works: renderer
// processes counted in the process tree, against the demo web system.

#include "browser/pagewindowrecovery.h"

#include "clientfixture.h"
#include "demoserver.h"
#include "webenginetest.h"

#include <QDirIterator>
#include <QInputMethodEvent>
#include <QMultiHash>
#include <QPointer>
#include <QWebEngineView>

#include <csignal>
#include <unistd.h>

class TestRenderersE2E : public QObject
{
    Q_OBJECT

    DemoServer server;
    std::unique_ptr<ClientFixture> client;

    // The engine's renderer processes below this process: children of the
    // zygote that starts renderers (not the one for utility processes), which
    // keep the zygote's command line unless they retitle themselves.
    static QList<qint64> rendererProcesses()
    {
        QMultiHash<qint64, qint64> children;
        QDirIterator entries(QStringLiteral("/proc"), QDir::Dirs | QDir::NoDotAndDotDot);
        while (entries.hasNext()) {
            entries.next();
            bool isPid = false;
            const qint64 pid = entries.fileName().toLongLong(&isPid);
            if (!isPid)
                continue;
            QFile stat(entries.filePath() + QStringLiteral("/stat"));
            if (!stat.open(QIODevice::ReadOnly))
                continue;
            // "pid (name) state ppid ...": the name may hold blanks and parentheses.
            const QByteArray line = stat.readAll();
            const QList<QByteArray> fields = line.mid(line.lastIndexOf(')') + 2).split(' ');
            if (fields.size() > 1)
                children.insert(fields.at(1).toLongLong(), pid);
        }
        QList<qint64> renderers;
        QList<qint64> pending{qint64(::getpid())};
        while (!pending.isEmpty()) {
            const qint64 parent = pending.takeLast();
            const QList<QByteArray> parentArgs = commandLine(parent);
            const bool rendererZygote = parentArgs.contains("--type=zygote") && !parentArgs.contains("--no-zygote-sandbox");
            for (qint64 child : children.values(parent)) {
                pending << child;
                if (rendererZygote || commandLine(child).contains("--type=renderer"))
                    renderers << child;
            }
        }
        return renderers;
    }

    // The words of the command line. The engine's helpers may rewrite theirs
    // into one string joined by blanks (they do when a session bus address is
    // set), so both separators count.
    static QList<QByteArray> commandLine(qint64 pid)
    {
        QFile file(QStringLiteral("/proc/%1/cmdline").arg(pid));
        if (!file.open(QIODevice::ReadOnly))
            return {};
        QList<QByteArray> words = file.readAll().replace('\0', ' ').split(' ');
        words.removeAll(QByteArray());
        return words;
    }

    // Script text in a page, answered or failing the test.
    static QString pageScript(QWebEnginePage *page, const QString &source)
    {
        auto answer = std::make_shared<std::optional<QVariant>>();
        page->runJavaScript(source, [answer](const QVariant &v) { *answer = v; });
        if (!waitUntil([&] { return answer->has_value(); }, 5000))
            return QStringLiteral("(no answer)");
        return (*answer)->toString();
    }

    // The chat room's window, wherever the client keeps its view.
    static QWebEngineView *chatWindow(const QString &roomPage)
    {
        for (QWidget *top : QApplication::topLevelWidgets()) {
            QList<QWebEngineView *> views = top->findChildren<QWebEngineView *>();
            if (auto *view = qobject_cast<QWebEngineView *>(top))
                views.prepend(view);
            for (QWebEngineView *view : views) {
                if (top->isVisible() && view->url().toString().startsWith(roomPage))
                    return view;
            }
        }
        return nullptr;
    }

    static QString restartNotice(QWebEnginePage *page)
    {
        return pageScript(page, QStringLiteral(
            "(function(){var n=document.getElementById('quvaRestartNotice');return n ? n.innerText : '';})()"));
    }

    int logouts()
    {
        const auto count = server.countRequests(QStringLiteral("quvasyspage/quvalogout.asp"));
        return count.withSession + 2 * count.without;
    }

private slots:
    void initTestCase()
    {
        QVERIFY(server.start());
    }

    void init()
    {
        server.setState({{"rooms", QJsonArray{}}, {"visitors", QJsonArray{}}});
        ClientFixture::clearSettings();
        client = std::make_unique<ClientFixture>();
        QVERIFY(client->startLoggedIn(server.domain(), server.folder()));
        server.clearRequests();
    }
    void cleanup() { client.reset(); }

    // The hidden browser that sends the logout holds no renderer all day; its
    // page comes at exit, on `WB1`'s session.
    void oneRendererWhileIdleAndTheLogoutStillArrives()
    {
        // Two console cycles: whatever starts with the client has started.
        QTRY_VERIFY_WITH_TIMEOUT(server.countRequests(QStringLiteral("quvasyspage/quvaroomlist.asp")).withSession >= 2,
                                 15000);
        const qint64 consoleRenderer = client->wb1().page()->renderProcessPid();
        QVERIFY(consoleRenderer > 0);
        QCOMPARE(rendererProcesses(), QList<qint64>{consoleRenderer});

        client->action("mnuF_Exit")->trigger();
        QTRY_VERIFY_WITH_TIMEOUT(client->unloaded, 5000);
        QTRY_COMPARE(logouts(), 1);
    }

    // Chat windows share the main page's renderer, so its end takes them
    // along. Each window comes back by itself and says so, with what the
    // agent had typed in it; the main window does the same.
    void chatWindowKeepsWhatWasTypedThroughARendererEnd()
    {
        server.setState({{"rooms", QJsonArray{QJsonObject{{"id", "2001"}, {"created", "2026-12-20 10:11:12"},
                                                          {"ip", "10.1.2.3"}, {"guests", QJsonArray{"g1"}},
                                                          {"agents", QJsonArray{}}}}},
                         {"visitors", QJsonArray{}}});
        const QString enter = QStringLiteral("a[data-console='enter'][data-room='2001']");
        QTRY_VERIFY_WITH_TIMEOUT(client->script(QStringLiteral("String(!!document.querySelector(\"%1\"))").arg(enter))
                                     == QLatin1String("true"), 10000);
        QVERIFY(client->clickWithMouse(enter));
        const QString roomPage = server.baseUrl() + QStringLiteral("QuvaServer.asp?roomid=2001");
        QPointer<QWebEngineView> chat;
        QTRY_VERIFY_WITH_TIMEOUT((chat = chatWindow(roomPage)) != nullptr, 10000);
        const QString message = QStringLiteral("document.getElementById('message')");
        QTRY_VERIFY_WITH_TIMEOUT(pageScript(chat->page(), QStringLiteral("String(!!%1)").arg(message))
                                     == QLatin1String("true"), 10000);

        // The agent types an answer, the Chinese through the input method,
        // and has not sent it yet.
        const QString typed = QStringLiteral("one moment, 您好,请稍等");
        pageScript(chat->page(), message + QStringLiteral(".focus()"));
        QTest::keyClicks(chat->focusProxy(), QStringLiteral("one moment, "));
        QInputMethodEvent composed;
        composed.setCommitString(QStringLiteral("您好,请稍等"));
        QApplication::sendEvent(chat->focusProxy(), &composed);
        QTRY_COMPARE_WITH_TIMEOUT(pageScript(chat->page(), message + QStringLiteral(".value")), typed, 5000);
        // The client has read it (at most 2 s after the typing).
        auto *recovery = chat->findChild<PageWindowRecovery *>();
        QVERIFY(recovery);
        QTRY_COMPARE_WITH_TIMEOUT(recovery->draft().fields(),
                                  (QList<DraftField>{{QStringLiteral("id:message"), typed}}), 5000);

        QWebEnginePage *before = chat->page();
        const qint64 renderer = before->renderProcessPid();
        QVERIFY(renderer > 0);
        QCOMPARE(client->wb1().page()->renderProcessPid(), renderer);
        QVERIFY(::kill(pid_t(renderer), SIGKILL) == 0);

        // The same window, a new page on the room, the answer back in its box.
        QTRY_VERIFY_WITH_TIMEOUT(chat && chat->page() != before && chat->url().toString().startsWith(roomPage)
                                     && restartNotice(chat->page()).contains(QStringLiteral("已恢复您之前输入的内容")),
                                 20000);
        QVERIFY(chat->isVisible());
        QCOMPARE(pageScript(chat->page(), message + QStringLiteral(".value")), typed);
        QVERIFY(restartNotice(chat->page()).startsWith(QStringLiteral("显示此页面的进程意外结束,页面已重新加载。")));
        // The room was loaded again by the window itself, and the main page too.
        QTRY_VERIFY_WITH_TIMEOUT(client->has(QStringLiteral("checkJS")), 20000);
        QVERIFY(restartNotice(client->wb1().page()).startsWith(QStringLiteral("显示此页面的进程意外结束,页面已重新加载。")));
        QVERIFY(!restartNotice(client->wb1().page()).contains(QStringLiteral("已恢复")));
    }
};

QUVA_WEBENGINE_TEST_MAIN(TestRenderersE2E)
#include "tst_renderers_e2e.moc"
