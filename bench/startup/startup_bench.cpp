// Start-up cost of the client: time from launch until the login page has been
// requested and loaded, and the memory the client and its engine processes
// hold once it has settled. Prints figures; it is not a test.

#include "demoserver.h"

#include "settings/settingsstore.h"

#include <QCoreApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QJsonObject>
#include <QProcess>
#include <QTemporaryDir>
#include <QThread>
#include <algorithm>
#include <cstdio>

static qint64 residentKiB(qint64 pid)
{
    QFile status(QStringLiteral("/proc/%1/status").arg(pid));
    if (!status.open(QIODevice::ReadOnly))
        return 0;
    for (const QByteArray &line : status.readAll().split('\n')) {
        if (line.startsWith("VmRSS:"))
            return line.mid(6).trimmed().split(' ').value(0).toLongLong();
    }
    return 0;
}

// The client and every process below it (the engine's renderer and helpers).
static qint64 treeResidentKiB(qint64 root)
{
    qint64 total = residentKiB(root);
    for (const QString &entry : QDir(QStringLiteral("/proc")).entryList(QDir::Dirs)) {
        bool isPid = false;
        const qint64 pid = entry.toLongLong(&isPid);
        if (!isPid || pid == root)
            continue;
        QFile stat(QStringLiteral("/proc/%1/stat").arg(pid));
        if (!stat.open(QIODevice::ReadOnly))
            continue;
        const QByteArray text = stat.readAll();
        const QList<QByteArray> fields = text.mid(text.lastIndexOf(')') + 2).split(' ');
        qint64 parent = fields.value(1).toLongLong();
        // Walk up to see whether the client is an ancestor.
        for (int depth = 0; parent > 1 && depth < 8; ++depth) {
            if (parent == root) {
                total += residentKiB(pid);
                break;
            }
            QFile up(QStringLiteral("/proc/%1/stat").arg(parent));
            if (!up.open(QIODevice::ReadOnly))
                break;
            const QByteArray upText = up.readAll();
            parent = upText.mid(upText.lastIndexOf(')') + 2).split(' ').value(1).toLongLong();
        }
    }
    return total;
}

int main(int argc, char *argv[])
{
    QCoreApplication app(argc, argv);
    QTemporaryDir home;
    for (const char *name : {"XDG_CONFIG_HOME", "XDG_DATA_HOME", "XDG_CACHE_HOME", "XDG_RUNTIME_DIR"}) {
        const QString path = home.path() + QLatin1Char('/') + QString::fromLatin1(name);
        QDir().mkpath(path);
        QFile::setPermissions(path, QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
        qputenv(name, path.toUtf8());
    }
    DemoServer server;
    if (!server.start()) {
        std::fprintf(stderr, "demo server did not start\n");
        return 1;
    }
    APIREG::WriteSetting(APIREG::MainKey, QStringLiteral("Domain"), server.domain());
    APIREG::WriteSetting(APIREG::MainKey, QStringLiteral("QuvaFilePath"), server.folder());

    const int runs = argc > 1 ? std::max(1, atoi(argv[1])) : 5;
    QList<qint64> times;
    qint64 memory = 0;
    for (int run = 0; run < runs; ++run) {
        server.clearRequests();
        QProcess client;
        QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
        env.insert(QStringLiteral("QT_QPA_PLATFORM"), QStringLiteral("offscreen"));
        env.insert(QStringLiteral("QUVA_AUTO_DIALOGS"), QStringLiteral("yes"));
        client.setProcessEnvironment(env);
        client.setProcessChannelMode(QProcess::ForwardedErrorChannel);
        QElapsedTimer clock;
        clock.start();
        client.start(QStringLiteral(QUVA_CLIENT), {});
        // Loaded once the login page's style sheet has been asked for.
        bool loaded = false;
        while (!loaded && clock.elapsed() < 30000) {
            for (const QJsonValue &r : server.requests())
                loaded |= r.toObject().value(QStringLiteral("page")).toString() == QLatin1String("css/quva.css");
            if (!loaded)
                QThread::msleep(5);
        }
        times << clock.elapsed();
        QThread::msleep(1500);
        memory = std::max(memory, treeResidentKiB(client.processId()));
        client.terminate();
        client.waitForFinished(10000);
    }
    std::sort(times.begin(), times.end());
    std::printf("start-up to login page loaded: median %lld ms, min %lld ms, max %lld ms over %d runs\n",
                times.at(times.size() / 2), times.first(), times.last(), runs);
    std::printf("resident memory after start-up (client and engine processes): %lld MiB\n", memory / 1024);
    return 0;
}
