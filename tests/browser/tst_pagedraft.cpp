// What a page window's observer reports of its text fields: only reports of
// the expected form are kept, and a bad one leaves the draft as it was.

#include "browser/pagedraft.h"

#include <QtTest>

// Hands JSON reports to a PageDraft and checks what it keeps. An accepted report replaces the
// draft's fields as a whole, while a rejected one makes update() return false and changes nothing.
// The rejected reports are each wrong in one respect, and each is tried on a draft already filled
// by good().
class TestPageDraft : public QObject
{
    Q_OBJECT

    static const QString &good()
    {
        static const QString report = QStringLiteral(R"({"fields":[{"key":"id:message","value":"您好"},)"
                                                     R"({"key":"nth:2","value":"x"}]})");
        return report;
    }

private slots:
    void goodReportIsKept()
    {
        PageDraft draft;
        QVERIFY(draft.update(good()));
        QCOMPARE(draft.fields(), (QList<DraftField>{{"id:message", QStringLiteral("您好")}, {"nth:2", "x"}}));
        // Emptied fields hold nothing to keep.
        QVERIFY(draft.update(QStringLiteral(R"({"fields":[{"key":"id:message","value":""}]})")));
        // The second report does not mention "nth:2", and that field is gone too: reports are not
        // merged.
        QVERIFY(draft.isEmpty());
    }

    void badReportLeavesTheDraft_data()
    {
        QTest::addColumn<QString>("report");
        QTest::newRow("not JSON") << "{fields:";
        QTest::newRow("not an object") << R"([{"key":"id:a","value":"b"}])";
        QTest::newRow("no field list") << R"({"field":[]})";
        QTest::newRow("value not text") << R"({"fields":[{"key":"id:a","value":3}]})";
        QTest::newRow("entry not an object") << R"({"fields":["id:a"]})";
        QTest::newRow("unknown kind of key") << R"({"fields":[{"key":"css:#a","value":"b"}]})";
        // The prefix counts towards the limit: "id:" plus MaxKeyChars letters is three characters
        // too long.
        QTest::newRow("key too long") << QStringLiteral(R"({"fields":[{"key":"id:%1","value":"b"}]})")
                                             .arg(QString(PageDraft::MaxKeyChars, QLatin1Char('k')));
        QTest::newRow("value too long") << QStringLiteral(R"({"fields":[{"key":"id:a","value":"%1"}]})")
                                               .arg(QString(PageDraft::MaxValueChars + 1, QLatin1Char('v')));
        QString many = QStringLiteral(R"({"fields":[)");
        // The loop includes MaxFields itself and so writes one field more than allowed.
        for (int i = 0; i <= PageDraft::MaxFields; ++i)
            many += QStringLiteral(R"({"key":"nth:%1","value":"v"},)").arg(i);
        // Without the last comma the text is valid JSON, so it is refused for its number of fields
        // and not for its syntax.
        many.chop(1);
        QTest::newRow("too many fields") << many + QStringLiteral("]}");
    }
    void badReportLeavesTheDraft()
    {
        QFETCH(QString, report);
        PageDraft draft;
        // Starting from a filled draft shows the difference between one left alone and one that
        // was emptied.
        QVERIFY(draft.update(good()));
        const QList<DraftField> before = draft.fields();
        QVERIFY(!draft.update(report));
        QCOMPARE(draft.fields(), before);
    }
};

QTEST_APPLESS_MAIN(TestPageDraft)
#include "tst_pagedraft.moc"
