// When a page whose renderer ended comes back, and when the client gives up.

#include "browser/rendererrestart.h"

#include <QtTest>

// Feeds made-up end times to RendererRestartPolicy and checks its answers, so no renderer runs and
// no time has to pass. delays() gives each data row a new policy and compares the whole list of
// answers, an empty one written as -1. The last test drives one policy until it refuses, then
// checks that reset() clears it.
class TestRendererRestart : public QObject
{
    Q_OBJECT

private slots:
    void delays_data()
    {
        // Times of successive ends (ms) and what each one gets: a delay, or -1 for a crash loop.
        QTest::addColumn<QList<qint64>>("ends");
        QTest::addColumn<QList<qint64>>("expected");
        QTest::newRow("one end: at once") << QList<qint64>{1000} << QList<qint64>{0};
        QTest::newRow("backs off, capped, then a loop")
            << QList<qint64>{0, 1000, 5000, 15000, 26000, 40000}
            << QList<qint64>{0, 3000, 9000, 9000, -1, -1};
        QTest::newRow("ends far apart are each a first")
            << QList<qint64>{0, 120000, 240000, 360000, 480000}
            << QList<qint64>{0, 0, 0, 0, 0};
        // At 125000 the end at 0 no longer counts, which leaves four and 9000. At 131000 the one
        // at 10000 is out as well, so it is four again.
        QTest::newRow("old ends drop out of the window")
            << QList<qint64>{0, 10000, 20000, 30000, 125000, 131000}
            << QList<qint64>{0, 3000, 9000, 9000, 9000, 9000};
        // The fifth end comes 119999 ms after the first, 1 ms short of the gap that makes an end a
        // first one again.
        QTest::newRow("just inside the window still counts")
            << QList<qint64>{0, 1, 2, 3, 119999} << QList<qint64>{0, 3000, 9000, 9000, -1};
    }
    void delays()
    {
        QFETCH(QList<qint64>, ends);
        QFETCH(QList<qint64>, expected);
        RendererRestartPolicy policy;
        QList<qint64> got;
        for (qint64 at : ends)
            got << policy.rendererEnded(at).value_or(-1);
        QCOMPARE(got, expected);
    }

    void tryingAgainStartsAfresh()
    {
        RendererRestartPolicy policy;
        for (int i = 0; i < RendererRestartPolicy::LoopEnds; ++i)
            policy.rendererEnded(i * 100);
        QVERIFY(!policy.rendererEnded(600).has_value());
        policy.reset();
        QCOMPARE(policy.rendererEnded(700), std::optional<qint64>(0));
    }
};

QTEST_GUILESS_MAIN(TestRendererRestart)
#include "tst_rendererrestart.moc"
