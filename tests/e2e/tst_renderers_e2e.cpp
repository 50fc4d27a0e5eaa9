// What a logged-in client keeps running while the agent works: renderer
// processes counted in the process tree, against the demo web system.

#include "clientfixture.h"
#include "demoserver.h"
#include "webenginetest.h"

#include <QDirIterator>
#include <QMultiHash>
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
};

QUVA_WEBENGINE_TEST_MAIN(TestRenderersE2E)
#include "tst_renderers_e2e.moc"
