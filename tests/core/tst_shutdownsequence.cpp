// When shutdown unloads the page, sends the logout and ends, for pages and
// servers of every speed; times are simulated.

#include "core/shutdownsequence.h"

#include "fakebrowser.h"

#include <QtTest>

namespace {
constexpr qint64 Never = -1;
}

class TestShutdownSequence : public QObject
{
    Q_OBJECT

    struct Run { qint64 logoutSentAt = Never; qint64 finishedAt = Never; };

    // Drives the sequence like Form1's timer and load events: the blank page
    // loads `unloadMs` after the start, the logout load ends `logoutMs` after
    // it was requested (Never: no such event comes).
    static Run simulate(ShutdownSequence &sequence, FakeBrowser &wb2, const QString &baseUrl,
                        qint64 unloadMs, qint64 logoutMs)
    {
        Run run;
        sequence.start(baseUrl, 0);
        qint64 unloadAt = unloadMs;
        qint64 logoutEndAt = Never;
        for (int step = 0; step < 20 && !sequence.finished(); ++step) {
            const std::optional<qint64> deadline = sequence.nextDeadline();
            if (!deadline)
                break;
            qint64 now = *deadline;
            if (unloadAt != Never && unloadAt <= now) {
                now = unloadAt;
                unloadAt = Never;
                sequence.unloadEnded(now);
            } else if (logoutEndAt != Never && logoutEndAt <= now) {
                now = logoutEndAt;
                logoutEndAt = Never;
                sequence.logoutEnded();
            } else {
                sequence.advance(now);
            }
            if (run.logoutSentAt == Never && !wb2.navigations.isEmpty()) {
                run.logoutSentAt = now;
                if (logoutMs != Never)
                    logoutEndAt = now + logoutMs;
            }
            if (sequence.finished())
                run.finishedAt = now;
        }
        if (sequence.finished() && run.finishedAt == Never)
            run.finishedAt = 0;
        return run;
    }

private slots:
    void timing_data()
    {
        QTest::addColumn<qint64>("unloadMs");
        QTest::addColumn<qint64>("logoutMs");
        QTest::addColumn<qint64>("logoutSentAt");
        QTest::addColumn<qint64>("finishedAt");
        // The logout waits for the page's last requests after its unload...
        QTest::newRow("quick page, quick server") << qint64(30) << qint64(50) << qint64(430) << qint64(480);
        QTest::newRow("unload near its bound") << qint64(900) << qint64(50) << qint64(1300) << qint64(1350);
        // ...but a page that will not unload does not keep it from going out.
        QTest::newRow("unload takes 3 s") << qint64(3000) << qint64(50) << qint64(1000) << qint64(1050);
        QTest::newRow("unload never ends") << Never << qint64(50) << qint64(1000) << qint64(1050);
        // The server's answer is waited for within a bound of its own.
        QTest::newRow("logout never answers") << qint64(30) << Never << qint64(430) << qint64(2430);
        QTest::newRow("logout answers late") << qint64(30) << qint64(5000) << qint64(430) << qint64(2430);
        QTest::newRow("page and server both hang") << Never << Never << qint64(1000) << qint64(3000);
    }
    void timing()
    {
        QFETCH(qint64, unloadMs);
        QFETCH(qint64, logoutMs);
        QFETCH(qint64, logoutSentAt);
        QFETCH(qint64, finishedAt);
        FakeBrowser wb1, wb2;
        ShutdownSequence sequence(wb1, wb2);
        const Run run = simulate(sequence, wb2, QStringLiteral("http://127.0.0.1:8080/kf/"), unloadMs, logoutMs);
        QCOMPARE(wb1.navigations, QStringList{QStringLiteral("about:blank")});
        QCOMPARE(wb2.navigations, QStringList{QStringLiteral("http://127.0.0.1:8080/kf/QuvaSysPage/Quvalogout.asp")});
        QCOMPARE(run.logoutSentAt, logoutSentAt);
        QCOMPARE(run.finishedAt, finishedAt);
        QVERIFY(sequence.finished());
        QCOMPARE(sequence.nextDeadline(), std::nullopt);
    }

    void noServerToTell_data()
    {
        QTest::addColumn<QString>("baseUrl");
        QTest::newRow("nothing configured") << QString();
        QTest::newRow("folder only") << QStringLiteral("/");
        QTest::newRow("no host") << QStringLiteral("http:///kf/");
        QTest::newRow("broken host") << QStringLiteral("http://[::1/kf/");
        QTest::newRow("not a web address") << QStringLiteral("ftp://server/kf/");
        QTest::newRow("a program's scheme") << QStringLiteral("ssh://server/kf/");
    }
    void noServerToTell()
    {
        QFETCH(QString, baseUrl);
        FakeBrowser wb1, wb2;
        ShutdownSequence sequence(wb1, wb2);
        sequence.start(baseUrl, 0);
        QVERIFY(sequence.finished());
        QCOMPARE(sequence.nextDeadline(), std::nullopt);
        QVERIFY(wb1.navigations.isEmpty());
        QVERIFY(wb2.navigations.isEmpty());
    }

    void eventsOutOfTurnChangeNothing()
    {
        FakeBrowser wb1, wb2;
        ShutdownSequence sequence(wb1, wb2);
        // Before the start nothing happens.
        sequence.unloadEnded(0);
        sequence.logoutEnded();
        sequence.advance(5000);
        QVERIFY(!sequence.finished());
        QVERIFY(wb1.navigations.isEmpty());

        sequence.start(QStringLiteral("https://kf.example/Quvaserver/"), 100);
        sequence.start(QStringLiteral("https://kf.example/Quvaserver/"), 150);  // once only
        QCOMPARE(wb1.navigations.size(), 1);
        // A logout load that ends before the logout was asked for is not it.
        sequence.logoutEnded();
        QVERIFY(!sequence.finished());
        // Early timer calls do nothing.
        sequence.advance(500);
        QVERIFY(wb2.navigations.isEmpty());
        sequence.advance(1100);
        QCOMPARE(wb2.navigations, QStringList{QStringLiteral("https://kf.example/Quvaserver/QuvaSysPage/Quvalogout.asp")});
        // The unload that ends after the bound sends nothing again.
        sequence.unloadEnded(1200);
        sequence.advance(1700);
        QCOMPARE(wb2.navigations.size(), 1);
        sequence.logoutEnded();
        QVERIFY(sequence.finished());
    }
};

QTEST_GUILESS_MAIN(TestShutdownSequence)
#include "tst_shutdownsequence.moc"
