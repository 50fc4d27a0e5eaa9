/*
 * Drives AttentionBlink by hand, one tick() at a time, and checks which of two pictures is shown.
 * raise() starts the blinking with Picture1 still in place, each tick() swaps to the other picture
 * and returns it, and stop() ends the blinking and returns Picture1. No timer runs, so the results
 * depend only on the order of the calls.
 */
#include "shell/attentionblink.h"

#include <QTest>

class TestAttentionBlink : public QObject
{
    Q_OBJECT

private slots:
    void firstTickShowsAlertThenAlternates()
    {
        AttentionBlink blink;
        blink.raise();
        QVERIFY(blink.isBlinking());
        QCOMPARE(blink.shown(), AttentionBlink::Picture1);
        const AttentionBlink::Picture expected[] = {
            AttentionBlink::Picture2, AttentionBlink::Picture1,
            AttentionBlink::Picture2, AttentionBlink::Picture1, AttentionBlink::Picture2};
        for (auto picture : expected)
            QCOMPARE(blink.tick(), picture);
    }

    // A second raise() must not restart the sequence: Picture2 stays up and the next tick goes on
    // to Picture1.
    void raiseWhileBlinkingKeepsTheSequence()
    {
        AttentionBlink blink;
        blink.raise();
        QCOMPARE(blink.tick(), AttentionBlink::Picture2);
        blink.raise();
        QCOMPARE(blink.shown(), AttentionBlink::Picture2);
        QCOMPARE(blink.tick(), AttentionBlink::Picture1);
    }

    void stopPutsBackTheNormalPicture_data()
    {
        QTest::addColumn<int>("ticks");
        // With 0 ticks raise() is skipped, so stop() is also tried on a blink that never started.
        QTest::newRow("idle") << 0;
        QTest::newRow("alert shown") << 1;
        QTest::newRow("normal shown") << 2;
    }

    void stopPutsBackTheNormalPicture()
    {
        QFETCH(int, ticks);
        AttentionBlink blink;
        if (ticks > 0)
            blink.raise();
        for (int i = 0; i < ticks; ++i)
            blink.tick();
        QCOMPARE(blink.stop(), AttentionBlink::Picture1);
        QVERIFY(!blink.isBlinking());
        // A new signal starts again from the normal picture.
        blink.raise();
        QCOMPARE(blink.tick(), AttentionBlink::Picture2);
    }
};

QTEST_GUILESS_MAIN(TestAttentionBlink)
#include "tst_attentionblink.moc"
