// The client drives the console's state control as the agent does: it reads
// the status box, clicks an entry of the status menu, and the server gets
// the same command as from the agent's own click.

#include "core/consolestatedriver.h"

#include "consolefixture.h"
#include "webenginetest.h"

class TestConsoleState : public QObject
{
    Q_OBJECT
private slots:
    void readsAndChoosesAsTheAgent();
    void noConsoleIsNoState();
};

namespace {

ConsoleState answer(const std::function<void(ConsoleStateControl::Done)> &ask)
{
    std::optional<ConsoleState> got;
    ask([&got](ConsoleState state) { got = state; });
    if (!waitUntil([&got] { return got.has_value(); }, 10000))
        return ConsoleState::None;
    return *got;
}

QStringList statesSent(ConsoleFixture &f)
{
    QStringList states;
    for (const QJsonObject &request : f.requestsFor(QStringLiteral("quvasyspage/quvasetserveroffonline.asp")))
        states << request[QStringLiteral("params")][QStringLiteral("sta")].toString();
    return states;
}

} // namespace

void TestConsoleState::readsAndChoosesAsTheAgent()
{
    ConsoleFixture f;
    QVERIFY(f.start());
    ConsoleStateDriver driver(f.browser());
    QCOMPARE(answer([&](auto done) { driver.read(done); }), ConsoleState::Online);
    QCOMPARE(statesSent(f), QStringList{"1"});

    QCOMPARE(answer([&](auto done) { driver.choose(ConsoleState::Away, done); }), ConsoleState::Away);
    QTRY_COMPARE(statesSent(f), (QStringList{"1", "2"}));
    // The page is the agent's "离开": grey, and its cycles stopped.
    QCOMPARE(f.js(QStringLiteral("document.body.style.filter")).toString(), QStringLiteral("grayscale(100%)"));
    QCOMPARE(answer([&](auto done) { driver.read(done); }), ConsoleState::Away);
    QVERIFY(f.alerts.isEmpty());

    // The menu's fade runs out before the next click, as between an agent's two clicks.
    QTRY_VERIFY(f.js(QStringLiteral("aa === 0 && bb === 100 && !Dtimer")).toBool());
    QCOMPARE(answer([&](auto done) { driver.choose(ConsoleState::Full, done); }), ConsoleState::Full);
    QTRY_VERIFY(f.js(QStringLiteral("aa === 0 && bb === 100 && !Dtimer")).toBool());
    QCOMPARE(answer([&](auto done) { driver.choose(ConsoleState::Online, done); }), ConsoleState::Online);
    QTRY_COMPARE(statesSent(f), (QStringList{"1", "2", "4", "1"}));
    QVERIFY(f.alerts.isEmpty());
    QCOMPARE(f.js(QStringLiteral("document.body.style.filter")).toString(), QString());
}

void TestConsoleState::noConsoleIsNoState()
{
    ConsoleFixture f;
    QVERIFY(f.start());
    f.browser().navigate(f.server.baseUrl() + QStringLiteral("Login.asp"));
    QVERIFY(waitUntil([&] { return !f.consoleRunning(); }, ConsoleFixture::pageTimeoutMs));
    ConsoleStateDriver driver(f.browser());
    QCOMPARE(answer([&](auto done) { driver.read(done); }), ConsoleState::None);
    QCOMPARE(answer([&](auto done) { driver.choose(ConsoleState::Away, done); }), ConsoleState::None);
}

QUVA_WEBENGINE_TEST_MAIN(TestConsoleState)
#include "tst_consolestate.moc"
