// The console's message as the client reads it: a snapshot exactly as sent,
// and nothing at all for text that is not one (wrong types, fields missing,
// sizes beyond the limits), since the text comes from a page.

#include "browser/pages/consolesnapshot.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QTest>

namespace {

// The guest is made from the id (room 2003 holds g2003), so a guest list that ended up in the
// wrong room shows in a comparison. Time and address are the same for each room.
QJsonObject room(const QString &id)
{
    return {{"id", id}, {"created", "2026-12-20 10:15:00#x"}, {"visitorAddress", "10.0.0.3"},
            {"guests", QJsonArray{"g" + id}}};
}

// A valid message with all six fields, so that a test which changes one value knows that this
// value decides the outcome.
QJsonObject snapshot(const QJsonArray &waiting = {room("2003")})
{
    return {{"waiting", waiting}, {"takenRooms", QJsonArray{"2002"}}, {"agentAway", false}, {"connectionLost", false},
            {"lostSinceMs", 0}, {"sessionLost", false}};
}

QString text(const QJsonObject &object)
{
    return QString::fromUtf8(QJsonDocument(object).toJson(QJsonDocument::Compact));
}

// The snapshot with one value replaced (or taken out, for an undefined one)
// at `key`, or at `key` of its first waiting room.
QJsonObject with(const QString &key, const QJsonValue &value, bool inRoom = false)
{
    QJsonObject s = snapshot();
    QJsonObject *target = &s;
    // Qt's JSON containers are values: rooms and first are copies, and a change to them does not
    // reach s by itself.
    QJsonArray rooms = s.value("waiting").toArray();
    QJsonObject first = rooms.at(0).toObject();
    if (inRoom)
        target = &first;
    if (value.isUndefined())
        target->remove(key);
    else
        target->insert(key, value);
    if (inRoom) {
        // The changed room goes back into its array and the array back into the snapshot, in this
        // order, or the change would be lost.
        rooms.replace(0, first);
        s.insert("waiting", rooms);
    }
    return s;
}

} // namespace

class TestConsoleSnapshot : public QObject
{
    Q_OBJECT

private slots:
    void readsWhatWasSent()
    {
        // Every flag is turned away from its default and there are two rooms, so a field that was
        // skipped or a changed order of rooms cannot go unnoticed.
        QJsonObject sent = snapshot({room("2001"), room("2003")});
        sent.insert("agentAway", true);
        sent.insert("connectionLost", true);
        // A time in milliseconds needs more than 32 bits. JSON numbers are doubles here, which
        // hold whole numbers exactly up to 2^53, so this one must come back to the last digit.
        sent.insert("lostSinceMs", 1766225712345.0);
        sent.insert("sessionLost", true);
        const std::optional<ConsoleSnapshot> read = parseConsoleSnapshot(text(sent));
        QVERIFY(read);
        const QList<WaitingRoom> expected{
            {"2001", "2026-12-20 10:15:00#x", "10.0.0.3", {"g2001"}},
            {"2003", "2026-12-20 10:15:00#x", "10.0.0.3", {"g2003"}},
        };
        QCOMPARE(read->waiting, expected);
        QCOMPARE(read->takenRooms, QStringList{"2002"});
        QVERIFY(read->agentAway);
        QVERIFY(read->connectionLost);
        QCOMPARE(read->lostSinceMs, Q_INT64_C(1766225712345));
        QVERIFY(read->sessionLost);
    }

    void pageTextStaysAsSent()
    {
        // Tags, an entity, both quotes, a backslash, a right-to-left override and a Chinese
        // character: the parser must neither escape, decode nor strip any of them. Showing such
        // text harmlessly is left to whoever displays it.
        const QString odd = QStringLiteral("<b>10.0.0.9</b>&amp;\"'\\ \u202e\u6d4b");
        const std::optional<ConsoleSnapshot> read = parseConsoleSnapshot(text(with("visitorAddress", odd, true)));
        QVERIFY(read);
        QCOMPARE(read->waiting.value(0).visitorAddress, odd);
    }

    void nobodyWaiting()
    {
        // The braces are an empty array, not the default argument with room 2003. The taken rooms
        // have to be emptied separately, since snapshot() lists 2002 there.
        QJsonObject sent = snapshot({});
        sent.insert("takenRooms", QJsonArray{});
        const std::optional<ConsoleSnapshot> read = parseConsoleSnapshot(text(sent));
        QVERIFY(read);
        QCOMPARE(*read, ConsoleSnapshot{});
    }

    void lostSinceOnlyWhileLost()
    {
        // The connection counts as present in this snapshot, so the 1000 is accepted but read as 0
        // instead of making the whole message invalid.
        const std::optional<ConsoleSnapshot> read = parseConsoleSnapshot(text(with("lostSinceMs", 1000)));
        QVERIFY(read);
        QCOMPARE(read->lostSinceMs, Q_INT64_C(0));
    }

    void extraFieldsAreLeftAside()
    {
        // Unknown fields are ignored at both levels, in the message and in a room, so a page that
        // sends more than the client knows is still read.
        QVERIFY(parseConsoleSnapshot(text(with("later", QJsonArray{1, 2}))));
        QVERIFY(parseConsoleSnapshot(text(with("occupants", "g$", true))));
    }

    // The limits themselves are still allowed; noSnapshot_data goes one beyond them. They are
    // reached in two messages, one with 100 rooms of full ids and guest lists, one with MaxRooms
    // small rooms, and each text has to stay within MaxTextLength as well.
    void largestSnapshotIsRead()
    {
        using namespace ConsoleSnapshotLimits;
        QJsonArray guests;
        for (int i = 0; i < MaxGuests; ++i)
            guests << QString::number(i);
        QJsonObject big = room(QString(MaxFieldLength, QLatin1Char('1')));
        big.insert("guests", guests);
        QJsonArray rooms;
        for (int i = 0; i < 100; ++i)
            rooms << big;
        const std::optional<ConsoleSnapshot> read = parseConsoleSnapshot(text(snapshot(rooms)));
        QVERIFY(read);
        // The 100 rooms are identical, so this also holds the parser to keeping rooms with the
        // same id apart.
        QCOMPARE(read->waiting.size(), 100);
        QCOMPARE(read->waiting.last().guests.size(), MaxGuests);

        QJsonArray most;
        for (int i = 0; i < MaxRooms; ++i)
            most << room(QString::number(i));
        QCOMPARE(parseConsoleSnapshot(text(snapshot(most)))->waiting.size(), MaxRooms);
    }

    // Each row spoils one thing, and the whole message must then be refused: the parser may not
    // drop the bad part and return the rest.
    void noSnapshot_data()
    {
        using namespace ConsoleSnapshotLimits;
        QTest::addColumn<QString>("detail");
        QTest::newRow("empty") << QString();
        QTest::newRow("not JSON") << QStringLiteral("HaveKF");
        // Without its closing brace the text is no longer JSON.
        QTest::newRow("cut short") << text(snapshot()).chopped(1);
        QTest::newRow("an array") << QStringLiteral("[]");
        QTest::newRow("a string") << QStringLiteral("\"{}\"");
        QTest::newRow("an empty object") << QStringLiteral("{}");
        for (const char *key : {"waiting", "takenRooms", "agentAway", "connectionLost", "lostSinceMs", "sessionLost"})
            QTest::addRow("no %s", key) << text(with(QString::fromLatin1(key), QJsonValue::Undefined));
        for (const char *key : {"id", "created", "visitorAddress", "guests"})
            QTest::addRow("a room without %s", key) << text(with(QString::fromLatin1(key), QJsonValue::Undefined, true));
        QTest::newRow("waiting a number") << text(with("waiting", 2));
        // The object is a valid room, but it stands where the array of rooms belongs.
        QTest::newRow("waiting an object") << text(with("waiting", room("1")));
        QTest::newRow("a room a string") << text(snapshot({"2003"}));
        QTest::newRow("a room null") << text(snapshot({QJsonValue::Null}));
        QTest::newRow("away a string") << text(with("agentAway", "true"));
        // No conversion between types: 1 does not pass for true, nor does the text "true" in the
        // row before.
        QTest::newRow("away a number") << text(with("agentAway", 1));
        QTest::newRow("lost null") << text(with("connectionLost", QJsonValue::Null));
        QTest::newRow("session lost a string") << text(with("sessionLost", "false"));
        QTest::newRow("since a string") << text(with("lostSinceMs", "1000"));
        QTest::newRow("since negative") << text(with("lostSinceMs", -1));
        QTest::newRow("since a fraction") << text(with("lostSinceMs", 1.5));
        // A valid JSON number, but far beyond what a 64-bit integer can hold, so it must be
        // refused before any conversion.
        QTest::newRow("since beyond exact integers") << text(with("lostSinceMs", 1e300));
        QTest::newRow("id a number") << text(with("id", 2003, true));
        QTest::newRow("address null") << text(with("visitorAddress", QJsonValue::Null, true));
        QTest::newRow("guests a string") << text(with("guests", "g1,g2", true));
        QTest::newRow("a guest a number") << text(with("guests", QJsonArray{1}, true));
        QTest::newRow("taken rooms a string") << text(with("takenRooms", "2002"));
        QTest::newRow("a taken room a number") << text(with("takenRooms", QJsonArray{2002}));
        QTest::newRow("a taken room too long") << text(with("takenRooms", QJsonArray{QString(MaxFieldLength + 1, QLatin1Char('1'))}));
        QTest::newRow("a field too long") << text(with("created", QString(MaxFieldLength + 1, QLatin1Char('x')), true));
        QTest::newRow("a guest too long") << text(with("guests", QJsonArray{QString(MaxFieldLength + 1, QLatin1Char('g'))}, true));
        QJsonArray guests;
        // The loop includes its bound and so makes MaxGuests + 1 guests, one too many; the loops
        // for rooms and taken rooms below do the same.
        for (int i = 0; i <= MaxGuests; ++i)
            guests << QString::number(i);
        QTest::newRow("too many guests") << text(with("guests", guests, true));
        QJsonArray rooms;
        for (int i = 0; i <= MaxRooms; ++i)
            rooms << room(QString::number(i));
        QTest::newRow("too many rooms") << text(snapshot(rooms));
        QJsonArray taken;
        for (int i = 0; i <= MaxRooms; ++i)
            taken << QString::number(i);
        QTest::newRow("too many taken rooms") << text(with("takenRooms", taken));
        // JSON allows spaces after the closing brace, so only the length of the text can be the
        // reason for refusing this one.
        QTest::newRow("text too long") << text(snapshot()) + QString(MaxTextLength, QLatin1Char(' '));
    }
    void noSnapshot()
    {
        QFETCH(QString, detail);
        QVERIFY(!parseConsoleSnapshot(detail));
    }
};

QTEST_APPLESS_MAIN(TestConsoleSnapshot)
#include "tst_consolesnapshot.moc"
