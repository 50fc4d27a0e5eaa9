// Away on lock and when idle, against a console whose state control answers
// from the event loop as the page does: what is clicked, what the agent is
// told, and what is put back when he returns.

#include "shell/away/autoaway.h"

#include <QTest>
#include <QTimer>

namespace {

// A console's status box and menu. The agent can change the state himself
// (as with a click of his own) between the client's steps.
class FakeConsole : public ConsoleStateControl
{
public:
    ConsoleState state = ConsoleState::Online;
    QStringList clicks;
    // When false, both read() and choose() answer None and no click is recorded.
    bool present = true;

    // The answer comes from a later turn of the event loop, never from inside the call, so
    // AutoAway has to hold up when the lock changes between its question and the answer.
    void read(Done done) override
    {
        QTimer::singleShot(0, [this, done] { done(present ? state : ConsoleState::None); });
    }
    void choose(ConsoleState chosen, Done done) override
    {
        // Presence is checked when the answer is due, not at the call. The new state is in place
        // before done runs, so a question asked from within done already finds it.
        QTimer::singleShot(0, [this, chosen, done] {
            if (!present)
                return done(ConsoleState::None);
            clicks << name(chosen);
            state = chosen;
            done(state);
        });
    }
    static QString name(ConsoleState s)
    {
        switch (s) {
        case ConsoleState::Online: return QStringLiteral("online");
        case ConsoleState::Away: return QStringLiteral("away");
        case ConsoleState::Full: return QStringLiteral("full");
        case ConsoleState::None: break;
        }
        return QStringLiteral("none");
    }
};

} // namespace

class TestAutoAway : public QObject
{
    Q_OBJECT
private slots:
    void sequences_data();
    void sequences();
    void changesWhileAClickIsOnItsWay();
};

void TestAutoAway::sequences_data()
{
    // Steps: "lock", "unlock", "idle", "input", "agent:<state>", "gone",
    // "choices:<onLock><whenIdle>" (1/0), "start:<state>".
    QTest::addColumn<QStringList>("steps");
    QTest::addColumn<QStringList>("clicks");
    QTest::addColumn<QStringList>("told");
    QTest::addColumn<QString>("finalState");

    QTest::newRow("lock, unlock: back on line")
        << QStringList{"lock", "unlock"} << QStringList{"away", "online"}
        << QStringList{"已自动设为离开(屏幕锁定)", "已恢复为上线"} << "online";
    // The state found before the lock is the one put back: full here, not simply on line.
    QTest::newRow("full before the lock: full again")
        << QStringList{"start:full", "lock", "unlock"} << QStringList{"away", "full"}
        << QStringList{"已自动设为离开(屏幕锁定)", "已恢复为满员"} << "full";
    QTest::newRow("away by his own choice: nothing set, nothing put back")
        << QStringList{"start:away", "lock", "unlock"} << QStringList{} << QStringList{} << "away";
    // The state at the unlock is full and no longer the away the client set, so it is left alone.
    QTest::newRow("the agent changed the state while locked: his choice stays")
        << QStringList{"lock", "agent:full", "unlock"} << QStringList{"away"}
        << QStringList{"已自动设为离开(屏幕锁定)"} << "full";
    // The state is away at the unlock, as the client had set it, so only the console's word that
    // he was on line in between tells his own away from the client's.
    QTest::newRow("the agent chose away again himself: stays away")
        << QStringList{"lock", "agent:online", "agent:away", "unlock"} << QStringList{"away"}
        << QStringList{"已自动设为离开(屏幕锁定)"} << "away";
    QTest::newRow("away on lock switched off")
        << QStringList{"choices:00", "lock", "unlock"} << QStringList{} << QStringList{} << "online";
    // The final state is the fake's own field, which stays online because no click reached it.
    QTest::newRow("no console: nothing happens")
        << QStringList{"gone", "lock", "unlock"} << QStringList{} << QStringList{} << "online";
    QTest::newRow("idle is off by default")
        << QStringList{"idle", "input"} << QStringList{} << QStringList{} << "online";
    QTest::newRow("idle, then input")
        << QStringList{"choices:11", "idle", "input"} << QStringList{"away", "online"}
        << QStringList{"已自动设为离开(空闲10分钟)", "已恢复为上线"} << "online";
    // Two reasons hold him away at once. The second adds no click or message, and unlocking
    // removes just one, so the return waits for the input.
    QTest::newRow("idle, then locked, then unlocked while still idle: away until input")
        << QStringList{"choices:11", "idle", "lock", "unlock", "input"} << QStringList{"away", "online"}
        << QStringList{"已自动设为离开(空闲10分钟)", "已恢复为上线"} << "online";
    // There is no unlock here: switching the choice off takes away the reason by itself.
    QTest::newRow("the choice switched off while away: back at once")
        << QStringList{"lock", "choices:00"} << QStringList{"away", "online"}
        << QStringList{"已自动设为离开(屏幕锁定)", "已恢复为上线"} << "online";
}

void TestAutoAway::sequences()
{
    QFETCH(QStringList, steps);
    QFETCH(QStringList, clicks);
    QFETCH(QStringList, told);
    QFETCH(QString, finalState);

    FakeConsole console;
    QStringList said;
    AutoAway away(console, [&said](const QString &text) { said << text; });
    // Answers wait in the event loop, and one may lead to the next question. Ten passes let such a
    // chain run out before the next step.
    const auto settle = [] {
        for (int i = 0; i < 10; ++i)
            QCoreApplication::processEvents();
    };
    const auto stateNamed = [](const QString &name) {
        return name == "full" ? ConsoleState::Full : name == "away" ? ConsoleState::Away : ConsoleState::Online;
    };
    for (const QString &step : steps) {
        if (step == "lock" || step == "unlock")
            away.setLocked(step == "lock");
        else if (step == "idle" || step == "input")
            away.setIdle(step == "idle");
        else if (step == "gone")
            console.present = false;
        else if (step.startsWith("start:"))
            console.state = stateNamed(step.mid(6));
        else if (step.startsWith("agent:")) {
            console.state = stateNamed(step.mid(6));
            // On line or full, the console runs its cycles and says so.
            if (console.state != ConsoleState::Away)
                away.consoleSaid(false);
        }
        else if (step.startsWith("choices:"))
            away.setChoices({step.at(8) == '1', step.at(9) == '1', 10});
        // Settling after each step keeps the steps apart; changes that overlap an answer have a
        // test of their own below.
        settle();
    }
    QCOMPARE(console.clicks, clicks);
    QCOMPARE(said, told);
    QCOMPARE(FakeConsole::name(console.state), finalState);
    // The client may claim to have set away only while the state really is away; a stale claim
    // could let a later unlock overwrite the agent's choice.
    QVERIFY(!away.clientSetAway() || finalState == "away");
}

void TestAutoAway::changesWhileAClickIsOnItsWay()
{
    // Locked and unlocked again before the console answered: the client
    // ends where the agent was, with each step taken in turn.
    FakeConsole console;
    QStringList said;
    AutoAway away(console, [&said](const QString &text) { said << text; });
    // No events run between these three calls, so the first question is still unanswered when the
    // lock has gone off and on again. Only the last position counts, which gives one click.
    away.setLocked(true);
    away.setLocked(false);
    away.setLocked(true);
    for (int i = 0; i < 20; ++i)
        QCoreApplication::processEvents();
    QCOMPARE(console.clicks, QStringList{"away"});
    QVERIFY(away.clientSetAway());
    // The same from the other side: off, on and off again ends unlocked, so one click back on line
    // follows and no second away.
    away.setLocked(false);
    away.setLocked(true);
    away.setLocked(false);
    for (int i = 0; i < 20; ++i)
        QCoreApplication::processEvents();
    QCOMPARE(console.clicks, (QStringList{"away", "online"}));
    QCOMPARE(console.state, ConsoleState::Online);
    QVERIFY(!away.clientSetAway());
}

// The console's answers need an event loop; no display is used.
QTEST_GUILESS_MAIN(TestAutoAway)
#include "tst_autoaway.moc"
