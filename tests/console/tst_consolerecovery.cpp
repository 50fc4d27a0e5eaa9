#include "consolefixture.h"
#include "webenginetest.h"

// The console when the server misbehaves: replies that never end, a server
// that cannot be reached, a session the server no longer knows, and a
// machine that wakes from sleep. Each case gets a fresh server and page.
class TestConsoleRecovery : public QObject
{
    Q_OBJECT

    std::unique_ptr<ConsoleFixture> f;

    static QString roomList() { return QStringLiteral("quvasyspage/quvaroomlist.asp"); }
    static QString visitorList() { return QStringLiteral("quvasyspage/quvainvitation.asp"); }

    int count(const QString &page) { return int(f->requestsFor(page).size()); }
    QString notice()
    {
        return f->js(QStringLiteral("(function(){var n=document.getElementById('quvaConnection');"
                                    "return n ? n.textContent : '';})()")).toString();
    }
    bool stale(const QString &list)
    {
        return f->js(QStringLiteral("document.getElementById(%1).classList.contains('quva-stale')")
                         .arg(ConsoleFixture::json(list))).toBool();
    }
    static QJsonObject visitor()
    {
        return QJsonObject{{"ip", "5.6.7.8"}, {"label", "访客"}, {"ipClass", "常规IP"}, {"ipInfo", "某地"},
                           {"visits", 2}, {"page", "/"}, {"invitation", 0}};
    }

private slots:
    void init()
    {
        f = std::make_unique<ConsoleFixture>();
        QVERIFY(f->start(QJsonObject{{"rooms", QJsonArray{}}, {"visitors", QJsonArray{visitor()}}}));
        f->server.clearRequests();
    }
    void cleanup() { f.reset(); }

    void hungListLeavesTheOtherListAndCommandsGoing()
    {
        f->server.setFault(roomList(), QStringLiteral("hang"));
        QVERIFY(waitUntil([&] { return count(roomList()) >= 1; }, 5000));
        // Three cycles more: hung requests of every cycle would take all of
        // the engine's connections to the server.
        QVERIFY(waitUntil([&] { return count(visitorList()) >= 3; }, 15000));
        QCOMPARE(count(roomList()), 1);
        // An agent-state command goes out at once.
        f->js(QStringLiteral("enough_line()"));
        QVERIFY(waitUntil([&] {
            return !f->requestsFor(QStringLiteral("quvasyspage/quvasetserveroffonline.asp")).isEmpty();
        }, 2000));
        // The hung request is given up after its time; two of them in a row
        // mark the room list old, and only that one.
        QVERIFY(waitUntil([&] { return !notice().isEmpty(); }, 20000));
        QVERIFY(notice().startsWith(QStringLiteral("与服务器的连接中断，正在重试…")));
        QVERIFY(stale(QStringLiteral("online")));
        QVERIFY(!stale(QStringLiteral("invite")));
        QCOMPARE(count(roomList()), 2);

        f->server.setFault(roomList(), QStringLiteral("none"));
        QVERIFY(waitUntil([&] { return notice().isEmpty(); }, 8000));
        QVERIFY(!stale(QStringLiteral("online")));
    }

    // A command the server never answers is given up after the polls' time.
    // Hung commands that were kept would take all of the engine's
    // connections to the server, and the next command would wait behind
    // them for as long as the server holds them (here 60 s).
    void hungCommandsDoNotHoldTheNextOne()
    {
        const QString command = QStringLiteral("quvasyspage/quvasetserveroffonline.asp");
        // By state: the console's own on-line command from its start may
        // still reach the server among these.
        const auto sentWithState = [&](const QString &state, double since) {
            QList<QJsonObject> found;
            for (const QJsonObject &request : f->requestsFor(command, since)) {
                if (request.value(QStringLiteral("params")).toObject().value(QStringLiteral("sta")).toString() == state)
                    found << request;
            }
            return found;
        };
        f->server.setFault(command, QStringLiteral("hang"));
        // As many as the engine opens connections to one server.
        const int connections = 6;
        for (int i = 0; i < connections; ++i)
            f->call(QStringLiteral("SendCommand"), {QStringLiteral("QuvaSysPage/QuvaSetServerOffOnLine.asp?sta=4")});
        QVERIFY(waitUntil([&] { return sentWithState(QStringLiteral("4"), -1).size() >= connections; },
                                          5000));
        const double lastHung = sentWithState(QStringLiteral("4"), -1).last().value(QStringLiteral("time_ms")).toDouble();
        f->call(QStringLiteral("SendCommand"), {QStringLiteral("QuvaSysPage/QuvaSetServerOffOnLine.asp?sta=1")});
        QVERIFY(waitUntil([&] { return !sentWithState(QStringLiteral("1"), lastHung).isEmpty(); },
                                          10000 + 5000));
        // It did wait for a connection: the hung ones held them all until given up.
        const double waited =
            sentWithState(QStringLiteral("1"), lastHung).first().value(QStringLiteral("time_ms")).toDouble() - lastHung;
        QVERIFY2(waited > 8000, qPrintable(QString::number(waited)));
    }

    void unreachableServerNoticeBackOffAndReturn()
    {
        for (const QString &page : {roomList(), visitorList()})
            f->server.setFault(page, QStringLiteral("reset"));
        QVERIFY(waitUntil([&] { return !notice().isEmpty(); }, 8000));
        QVERIFY(notice().startsWith(QStringLiteral("与服务器的连接中断，正在重试…（最后一次收到答复：")));
        QVERIFY(stale(QStringLiteral("online")));
        QVERIFY(stale(QStringLiteral("invite")));
        // The rows are still there to read.
        QVERIFY(f->js(QStringLiteral("document.getElementById('invite').textContent")).toString()
                    .contains(QStringLiteral("5.6.7.8")));
        // Cycles come further apart while the server stays away: once both
        // lists are out, each failed cycle arms the next one later than the
        // one before. (A cycle that went out before the second fault was set
        // may have found that list still answering: the first longer wait is
        // looked for, not counted in cycles.)
        QVERIFY(waitUntil([&] { return f->pendingCycles().value(0) > 3000; }, 30000));
        const QList<int> first = f->pendingCycles();
        QCOMPARE(first.size(), 1);
        const qsizetype firedSoFar = f->firedCycles().size();
        QVERIFY(waitUntil([&] { return f->firedCycles().size() > firedSoFar; }, 20000));
        const QList<int> next = f->pendingCycles();
        QCOMPARE(next.size(), 1);
        QVERIFY2(next.first() > first.first(),
                 qPrintable(QString::number(first.first()) + QLatin1Char(' ') + QString::number(next.first())));

        for (const QString &page : {roomList(), visitorList()})
            f->server.setFault(page, QStringLiteral("none"));
        QVERIFY(waitUntil([&] { return notice().isEmpty(); }, 15000));
        QVERIFY(!stale(QStringLiteral("online")));
        QVERIFY(!stale(QStringLiteral("invite")));
        // The usual cadence at once after the first good answer, and on.
        QCOMPARE(f->pendingCycles(), QList<int>{3000});
        const qsizetype fired = f->firedCycles().size();
        QVERIFY(waitUntil([&] { return f->firedCycles().size() > fired; }, 8000));
        QCOMPARE(f->pendingCycles(), QList<int>{3000});
    }

    void loginPageAnswerHandsOver_data()
    {
        QTest::addColumn<QString>("how");
        QTest::addColumn<bool>("lost");
        QTest::newRow("session ended: redirect to the login page") << "end sessions" << true;
        QTest::newRow("login form in place of the list") << "login form" << true;
        QTest::newRow("a visitor on a page named like a form") << "visitor" << false;
    }
    void loginPageAnswerHandsOver()
    {
        QFETCH(QString, how);
        QFETCH(bool, lost);
        const qsizetype navigated = f->navigations.size();
        if (how == QLatin1String("end sessions")) {
            f->server.endSessions();
        } else if (how == QLatin1String("login form")) {
            f->server.setRaw(QStringLiteral("roomlist"),
                             QStringLiteral("<html><body><form method='post'><input name='admin'>"
                                            "<input type='password' name='userpassword'></form></body></html>"));
        } else {
            QJsonObject odd = visitor();
            odd.insert("page", "<html><input id='admin'>");
            f->server.setState(QJsonObject{{"visitors", QJsonArray{odd}}});
        }
        const QString login = f->server.baseUrl() + QStringLiteral("Login.asp");
        if (lost) {
            QVERIFY(waitUntil([&] { return f->navigations.mid(navigated).contains(login); }, 5000));
            QVERIFY(waitUntil([&] {
                return f->browser().currentAddress() == login; }, 5000));
            // The controller took over: the login page filled and the agent told.
            QVERIFY(waitUntil([&] {
                return f->dialogs.texts().filter(QStringLiteral("与服务器的登录已失效")).size() == 1; }, 10000));
            // Nothing polls any more: the document that polled is gone, and
            // the login page carries no console.
            QVERIFY(!f->consoleRunning());
            QCOMPARE(f->js(QStringLiteral("typeof SendTimer + ' ' + typeof main")).toString(),
                     QStringLiteral("undefined undefined"));
            const QList<QJsonObject> login = f->requestsFor(QStringLiteral("login.asp"));
            QVERIFY(!login.isEmpty());
            QCOMPARE(f->requestsFor(roomList(), login.last()["time_ms"].toDouble()).size(), 0);
        } else {
            // The odd answer and two more cycles handled, the console still on its page.
            QVERIFY(waitUntil([&] { return count(roomList()) >= 3; }, 20000));
            QVERIFY(!f->navigations.mid(navigated).contains(login));
            QVERIFY(f->consoleRunning());
            QVERIFY(count(roomList()) >= 2);
            QVERIFY(notice().isEmpty());
        }
    }

    // An error page is no list: read as one it said that nobody waits while
    // customers did. It is an outage like any other: the notice, the rows
    // greyed, the cycles further apart, and the last good list with its
    // waiting room (and its title signal) kept until the server answers again.
    void errorAnswersAreOutages_data()
    {
        QTest::addColumn<QString>("fault");
        QTest::addColumn<QString>("raw");
        QTest::newRow("server error 500") << "status500" << QString();
        QTest::newRow("not found 404") << "status404" << QString();
        QTest::newRow("proxy's bad gateway 502") << "status502" << QString();
        QTest::newRow("error page with status 200") << QString()
            << "<html><body><h1>Service Unavailable</h1><script>var a = b || c;</script></body></html>";
        QTest::newRow("error text with status 200") << QString()
            << "Microsoft OLE DB Provider for ODBC Drivers error '80004005'";
    }
    void errorAnswersAreOutages()
    {
        QFETCH(QString, fault);
        QFETCH(QString, raw);
        const QJsonObject waiting{{"id", "3001"}, {"created", "2026-12-20 10:11:12"}, {"ip", "10.1.2.3"},
                                  {"ipNote", "&nbsp"}, {"askedFor", "_none"}, {"guests", QJsonArray{"g1"}},
                                  {"agents", QJsonArray{}}};
        f->server.setState(QJsonObject{{"rooms", QJsonArray{waiting}}});
        QVERIFY(waitUntil([&] { return f->js(QStringLiteral("document.title")).toString() == QLatin1String("HaveKF"); },
                          10000));
        const QString rooms = QStringLiteral("document.getElementById('online').textContent");
        QVERIFY(f->js(rooms).toString().contains(QStringLiteral("无客服")));
        const qsizetype titlesBefore = f->titles.size();

        for (const QString &page : {roomList(), visitorList()}) {
            if (!fault.isEmpty())
                f->server.setFault(page, fault);
        }
        if (!raw.isEmpty()) {
            f->server.setRaw(QStringLiteral("roomlist"), raw);
            f->server.setRaw(QStringLiteral("invitation"), raw);
        }
        QVERIFY(waitUntil([&] { return !notice().isEmpty(); }, 15000));
        QVERIFY(notice().startsWith(QStringLiteral("与服务器的连接中断，正在重试…（最后一次收到答复：")));
        QVERIFY(stale(QStringLiteral("online")));
        QVERIFY(stale(QStringLiteral("invite")));
        // Both lists out: the cycles come further apart.
        QVERIFY(waitUntil([&] { return f->pendingCycles().value(0) > 3000; }, 15000));
        // The waiting room still shows, and the title still says so.
        QVERIFY(f->js(rooms).toString().contains(QStringLiteral("3001")));
        QVERIFY(f->js(rooms).toString().contains(QStringLiteral("无客服")));
        QCOMPARE(f->js(QStringLiteral("document.title")).toString(), QStringLiteral("HaveKF"));
        QVERIFY2(!f->titles.mid(titlesBefore).contains(QStringLiteral("KFLeft")),
                 qPrintable(f->titles.mid(titlesBefore).join(QLatin1Char(','))));
        QVERIFY(f->js(QStringLiteral("document.getElementById('invite').textContent")).toString()
                    .contains(QStringLiteral("5.6.7.8")));

        for (const QString &page : {roomList(), visitorList()})
            f->server.setFault(page, QStringLiteral("none"));
        f->server.setRaw(QStringLiteral("roomlist"), QString());
        f->server.setRaw(QStringLiteral("invitation"), QString());
        QVERIFY(waitUntil([&] { return notice().isEmpty(); }, 20000));
        QVERIFY(!stale(QStringLiteral("online")));
        QCOMPARE(f->js(QStringLiteral("document.title")).toString(), QStringLiteral("HaveKF"));
    }

    void resumeRunsACycleAtOnce_data()
    {
        QTest::addColumn<QString>("wake");
        QTest::newRow("wall clock jumped") << "Date.now = (function (now) { return function () { return now() + 3600000; }; })(Date.now)";
        QTest::newRow("network back") << "window.dispatchEvent(new Event('online'))";
    }
    void resumeRunsACycleAtOnce()
    {
        QFETCH(QString, wake);
        for (const QString &page : {roomList(), visitorList()})
            f->server.setFault(page, QStringLiteral("reset"));
        // Failed cycles until the next one is 9 s away.
        QVERIFY(waitUntil([&] { return f->pendingCycles().value(0) >= 9000; }, 30000));
        const QList<int> far = f->pendingCycleIds();
        QCOMPARE(far.size(), 1);
        for (const QString &page : {roomList(), visitorList()})
            f->server.setFault(page, QStringLiteral("none"));
        const qsizetype polled = f->requestsFor(roomList()).size();
        f->js(wake);
        // A cycle at once: the far one was cancelled for it, not waited for.
        QVERIFY(waitUntil([&] { return f->requestsFor(roomList()).size() > polled; }, 10000));
        QVERIFY(f->cancelledCycles().contains(far.first()));
        QVERIFY(!f->firedCycles().contains(far.first()));
        QVERIFY(waitUntil([&] { return notice().isEmpty(); }, 3000));
    }
};

QUVA_WEBENGINE_TEST_MAIN(TestConsoleRecovery)
#include "tst_consolerecovery.moc"
