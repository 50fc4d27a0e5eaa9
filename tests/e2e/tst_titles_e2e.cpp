// Title signals end to end: the real client window and engine against the
// demo web system, and a page of another site on another loopback port.

#include "clientfixture.h"
#include "demoserver.h"
#include "tinyserver.h"
#include "webenginetest.h"

class TestTitlesE2E : public QObject
{
    Q_OBJECT

    DemoServer server;
    std::unique_ptr<ClientFixture> client;
    void setTitle(const QString &title)
    {
        const QString json = QString::fromUtf8(QJsonDocument(QJsonArray{title}).toJson(QJsonDocument::Compact));
        client->script(QStringLiteral("document.title = %1[0]; 'set'").arg(json));
    }

    // Another program has the focus and a customer waits: the attention
    // signal runs until a title that is no signal stops it.
    bool raiseAttention()
    {
        ClientFixture::focusAnotherProgram();
        if (!waitUntil([&] { return !client->form->isActiveWindow(); }, 5000))
            return false;
        setTitle(QStringLiteral("HaveKF"));
        return waitUntil([&] { return client->form->isAttentionOn(); }, 10000);
    }

    void expectNothingDone()
    {
        QVERIFY(client->dialogs.boxes.isEmpty());
        QVERIFY(!client->unloaded);
        QCOMPARE(ClientFixture::login(QStringLiteral("admin")), QStringLiteral("<absent>"));
        QVERIFY(!client->has(QStringLiteral("checkJS")));
    }

private slots:
    void initTestCase() { QVERIFY(server.start()); }

    void init()
    {
        ClientFixture::clearSettings();
        ClientFixture::storeAddress(server.domain(), server.folder());
        client = std::make_unique<ClientFixture>();
        client->start();
        QVERIFY(client->waitFor(QStringLiteral("admin")));
        QVERIFY(client->waitForLoaded());
    }
    void cleanup()
    {
        client.reset();
    }

    // The title as the page set it, blanks and all: the same word with a
    // blank is no signal and stops the attention signal.
    void paddedTitlesAreNoSignals_data()
    {
        QTest::addColumn<QString>("title");
        QTest::newRow("waiting, trailing blank") << "HaveKF ";
        QTest::newRow("fresh, leading blank") << " fresh";
        QTest::newRow("capture, trailing blank") << "quvacheck ";
        QTest::newRow("exit entry, leading blanks") << "  loginout";
    }
    void paddedTitlesAreNoSignals()
    {
        QFETCH(QString, title);
        QVERIFY(raiseAttention());
        client->run(DomBatch().setValue(QStringLiteral("admin"), QStringLiteral("typed")));
        setTitle(title);
        QTRY_VERIFY_WITH_TIMEOUT(!client->form->isAttentionOn(), 10000);
        expectNothingDone();
        QCOMPARE(client->value(QStringLiteral("admin")), QStringLiteral("typed"));  // not submitted
    }

    // A site reached through a link cannot capture the login, inject the
    // console, raise the attention signal or ask to exit; its title only
    // stops the attention signal.
    void anotherSitesTitlesAreOnlyTitles_data()
    {
        QTest::addColumn<QByteArray>("title");
        QTest::newRow("capture") << QByteArray("quvacheck");
        QTest::newRow("fresh") << QByteArray("fresh");
        QTest::newRow("waiting") << QByteArray("HaveKF");
        QTest::newRow("exit entry") << QByteArray("loginout");
    }
    void anotherSitesTitlesAreOnlyTitles()
    {
        QFETCH(QByteArray, title);
        TinyServer elsewhere;  // another port on the same loopback host
        elsewhere.body = "<html><head><title>" + title + "</title></head><body>"
                         "<form id='form1' action='/taken.asp'><input id='admin' value='their name'>"
                         "<input id='userpassword' value='their password'><input id='namebox' value='1'>"
                         "<input id='pwbox' value='1'><input id='passcode' type='submit'></form>"
                         "<div id='Dahead'></div><div id='Maintd'></div></body></html>";
        QVERIFY(raiseAttention());
        client->wb1().navigate(elsewhere.url());
        QTRY_VERIFY_WITH_TIMEOUT(!client->form->isAttentionOn(), 10000);
        QCOMPARE(client->wb1().currentAddress(), elsewhere.url());
        expectNothingDone();
    }
};

QUVA_WEBENGINE_TEST_MAIN(TestTitlesE2E)
#include "tst_titles_e2e.moc"
