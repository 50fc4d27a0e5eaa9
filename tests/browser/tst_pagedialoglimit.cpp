// How many boxes a page may show: sequences of boxes asked for and loads,
// on a clock of the test's own.
//
// A step reads "<ms> ask -> show|tell|drop" or "<ms> load".

#include "browser/pagedialoglimit.h"

#include <QTest>

// Feeds a PageDialogLimit written sequences of requests and page loads and compares its verdict at
// each step. The time is a number passed to asked(), so ten seconds pass without waiting and no
// event loop is needed. Each data row uses one limit object from start to end, because a verdict
// depends on the steps before it.
class TestPageDialogLimit : public QObject
{
    Q_OBJECT

private slots:
    void sequences_data()
    {
        QTest::addColumn<QStringList>("steps");

        // Once the limit is passed, time alone does not lift it: the request at 60000 is still
        // dropped.
        QTest::newRow("three in a row are shown, the fourth tells, the rest drop")
            << QStringList{"0 ask -> show", "10 ask -> show", "20 ask -> show", "30 ask -> tell",
                           "40 ask -> drop", "60000 ask -> drop"};
        // A box exactly 10 s old no longer counts: at 10000 the one from 0 has lapsed, leaving
        // those from 4000 and 8000. In the next row the request comes at 9999, one millisecond too
        // early.
        QTest::newRow("spread over more than 10 s, every one shows")
            << QStringList{"0 ask -> show", "4000 ask -> show", "8000 ask -> show", "10000 ask -> show",
                           "14000 ask -> show", "18000 ask -> show", "20000 ask -> show"};
        QTest::newRow("the fourth within 10 s of the first drops")
            << QStringList{"0 ask -> show", "5000 ask -> show", "9000 ask -> show", "9999 ask -> tell"};
        QTest::newRow("a load starts afresh")
            << QStringList{"0 ask -> show", "1 ask -> show", "2 ask -> show", "3 ask -> tell", "4 ask -> drop",
                           "5 load", "6 ask -> show", "7 ask -> show", "8 ask -> show", "9 ask -> tell"};
        // If the load did not clear the count, the request at 4 would be the fourth after 0, 1 and
        // 3, and would tell.
        QTest::newRow("a load before the limit forgets the boxes before it")
            << QStringList{"0 ask -> show", "1 ask -> show", "2 load", "3 ask -> show", "4 ask -> show",
                           "5 ask -> show", "6 ask -> tell"};
    }

    void sequences()
    {
        QFETCH(QStringList, steps);
        PageDialogLimit limit;
        for (const QString &step : steps) {
            // An "ask" step splits into time, "ask", "->" and verdict, so the verdict is word 3. A
            // "load" step has only two words and must leave the loop before that.
            const QStringList words = step.split(QLatin1Char(' '));
            const qint64 now = words.at(0).toLongLong();
            if (words.at(1) == QLatin1String("load")) {
                limit.pageLoaded();
                QVERIFY(!limit.dropping());
                continue;
            }
            const PageDialogLimit::Verdict verdict = limit.asked(now);
            const QString got = verdict == PageDialogLimit::Verdict::Show          ? QStringLiteral("show")
                              : verdict == PageDialogLimit::Verdict::DropAndTell ? QStringLiteral("tell")
                                                                                 : QStringLiteral("drop");
            QVERIFY2(got == words.at(3), qPrintable(step + QStringLiteral(": got ") + got));
        }
    }
};

QTEST_APPLESS_MAIN(TestPageDialogLimit)
#include "tst_pagedialoglimit.moc"
