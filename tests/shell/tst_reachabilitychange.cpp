// When the system's reachability reports say the network came back: only a
// change to on line from anything else, never the first report nor a repeat.

#include "shell/wake/reachabilitychange.h"

#include <QtTest>

using Reachability = QNetworkInformation::Reachability;
using Reports = QList<Reachability>;

class TestReachabilityChange : public QObject
{
    Q_OBJECT

private slots:
    void cameOnline_data()
    {
        // The reports and cameOnline columns run side by side: answer i belongs to report i. Both
        // lists in a row need the same length, because the final QCOMPARE compares sizes as well
        // as values.
        QTest::addColumn<Reachability>("initial");
        QTest::addColumn<Reports>("reports");
        QTest::addColumn<QList<bool>>("cameOnline");
        QTest::newRow("on line all along") << Reachability::Online << Reports{Reachability::Online}
                                           << QList<bool>{false};
        QTest::newRow("down and back") << Reachability::Online
                                       << Reports{Reachability::Disconnected, Reachability::Online}
                                       << QList<bool>{false, true};
        QTest::newRow("off line at start, then on") << Reachability::Disconnected << Reports{Reachability::Online}
                                                    << QList<bool>{true};
        QTest::newRow("local network only, then on") << Reachability::Local << Reports{Reachability::Online}
                                                     << QList<bool>{true};
        QTest::newRow("site only, then on") << Reachability::Site << Reports{Reachability::Online}
                                            << QList<bool>{true};
        QTest::newRow("unknown, then on") << Reachability::Unknown << Reports{Reachability::Online}
                                          << QList<bool>{true};
        QTest::newRow("going down is no change") << Reachability::Online
                                                 << Reports{Reachability::Site, Reachability::Disconnected}
                                                 << QList<bool>{false, false};
        // From Disconnected, the steps to Local and Site answer false as the line is not up yet.
        // The first Online answers true, and the second answers false because the state before it
        // was Online already.
        QTest::newRow("steps back up, once on line")
            << Reachability::Disconnected
            << Reports{Reachability::Local, Reachability::Site, Reachability::Online, Reachability::Online}
            << QList<bool>{false, false, true, false};
        // Two returns in one row show that the answer does not latch after the first true.
        QTest::newRow("every return counts")
            << Reachability::Online
            << Reports{Reachability::Disconnected, Reachability::Online, Reachability::Local, Reachability::Online}
            << QList<bool>{false, true, false, true};
    }
    void cameOnline()
    {
        QFETCH(Reachability, initial);
        QFETCH(Reports, reports);
        QFETCH(QList<bool>, cameOnline);
        // One object serves the whole row, because an answer depends on the report before it. The
        // initial value stands for the state before the first report, so Online followed by Online
        // gives false.
        ReachabilityChange change(initial);
        QList<bool> said;
        for (Reachability now : reports)
            said << change.cameOnline(now);
        QCOMPARE(said, cameOnline);
    }
};

// The guiless main starts a QCoreApplication, which is enough as no window or pixmap is made here.
QTEST_GUILESS_MAIN(TestReachabilityChange)
#include "tst_reachabilitychange.moc"
