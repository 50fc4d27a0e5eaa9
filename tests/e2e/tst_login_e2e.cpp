// Login assistance on the demo web system's real login page, with a real
// Secret Service on the test's private session bus (scripts/with-keyring.sh).

#include "settings/scrambler.h"

#include "clientfixture.h"
#include "demoserver.h"
#include "secrettool.h"
#include "webenginetest.h"

#include <QJsonObject>

// Drives the real client against a demo server and checks both directions of login assistance:
// stored settings and keyring entries filling the login page, and a submitted form being written
// back. Each test prepares the stores first, then opens the login page, because the fill draws on
// what is stored by then. Results are read in three places: the page's fields, the settings and
// keyring, and the server's request log. The server lives for the whole class, while the client is
// built anew for each test. Fill and capture run asynchronously, so the first check after an
// action usually retries.
class TestLoginE2E : public QObject
{
    Q_OBJECT

    DemoServer server;
    // Held by pointer so that a test can end one client and start another halfway, as a restart of
    // the program would.
    std::unique_ptr<ClientFixture> client;

    // One snapshot of the login form; focus is the id of the focused element, or empty when
    // nothing has the focus.
    struct PageState { QString name, password; bool nameBox, nameBoxDisabled, passwordBox; QString focus; };

    // Takes two round trips to the page, one for the field values and one for the boxes and focus,
    // so a fill still under way can fall between them. Callers therefore poll one member first and
    // take a fresh snapshot afterwards.
    PageState pageState()
    {
        const DomResult r = client->run(DomBatch().value(QStringLiteral("admin")).value(QStringLiteral("userpassword")));
        const QString boxes = client->script(QStringLiteral(
            "[namebox.checked, namebox.disabled, pwbox.checked, document.activeElement ? document.activeElement.id : ''].join('|')"));
        // For example "true|false|true|passcode" gives a ticked and enabled name box, a ticked
        // password box and the focus on the login button. value() yields an empty string for a
        // missing part, so a short answer reads as unticked and unfocused instead of running past
        // the list.
        const QStringList parts = boxes.split(QLatin1Char('|'));
        return {r.text(0), r.text(1), parts.value(0) == QLatin1String("true"), parts.value(1) == QLatin1String("true"),
                parts.value(2) == QLatin1String("true"), parts.value(3)};
    }

    // Writes a login straight into the settings, bypassing the client, with the password in the
    // scrambled form. Tests that want the password to come from the keyring pass an empty one here
    // and store the entry with SecretTool.
    void storeLogin(const QString &name, const QString &password, const QString &nameBox, const QString &pwBox)
    {
        APIREG::WriteSetting(APIREG::LoginKey, QStringLiteral("admin"), name);
        APIREG::WriteSetting(APIREG::LoginKey, QStringLiteral("UserPassword"), PW::Scramble(password));
        APIREG::WriteSetting(APIREG::LoginKey, QStringLiteral("NameBox"), nameBox);
        APIREG::WriteSetting(APIREG::LoginKey, QStringLiteral("PWBox"), pwBox);
    }

    void openLoginPage()
    {
        // The address has to be in the settings before the client starts, since that is how it
        // finds the demo server.
        ClientFixture::storeAddress(server.domain(), server.folder());
        QVERIFY(client->startOnLoginPage());
    }

    // Packs both counts into one number so that a single comparison checks them: 1 means exactly
    // one logout with the session and none without, while one of each would give 101.
    int logoutsWithSession()
    {
        const auto count = server.countRequests(QStringLiteral("quvasyspage/quvalogout.asp"));
        return count.withSession + 100 * count.without;
    }

    // A server the client is not set to: another port of the same host.
    static QString otherServer() { return QStringLiteral("http://127.0.0.1:9"); }

    // The agent ticks the password box as the fill left it and logs in.
    void pressLogin() { client->run(DomBatch().click(QStringLiteral("passcode"))); }

private slots:
    void initTestCase()
    {
        QVERIFY(server.start());
        // Without its keyring this suite would test the fallback instead.
        QVERIFY2(SecretTool::store(QString(), QStringLiteral("probe"), QStringLiteral("x")),
                 "no Secret Service on the session bus: run under scripts/with-keyring.sh");
        // Removes the probe again and shows that clearing works too, which init() depends on.
        QVERIFY(SecretTool::clear(QString(), QStringLiteral("probe")));
    }
    void init()
    {
        ClientFixture::clearSettings();
        // The keyring outlives each test, so an entry left by one would be filled in by the next.
        // Three names under three servers make nine possible entries; a test that leaves one under
        // another name or server has to extend these lists.
        for (const char *name : {"demo", "old", "agent7"}) {
            for (const QString &on : {server.domain(), QString(), otherServer()})
                SecretTool::clear(on, QString::fromLatin1(name));
        }
        // Built only after both stores are emptied, so that no earlier login can reach it.
        client = std::make_unique<ClientFixture>();
    }
    void cleanup() { client.reset(); }

    void fillFromStore_data()
    {
        QTest::addColumn<bool>("stored");
        QTest::addColumn<QString>("nameBox");
        QTest::addColumn<QString>("pwBox");
        QTest::addColumn<QString>("name");
        QTest::addColumn<QString>("expectName");
        QTest::addColumn<QString>("expectPassword");
        QTest::addColumn<bool>("expectBoxes");  // namebox / pwbox ticked
        QTest::addColumn<bool>("expectFocus");
        const QString pw = QStringLiteral("s3cret pass");
        QTest::newRow("nothing stored") << false << "" << "" << "" << "" << "" << false << false;
        QTest::newRow("name only") << true << "1" << "0" << "agent7" << "agent7" << "" << false << false;
        QTest::newRow("name and password") << true << "1" << "1" << "agent7" << "agent7" << pw << true << true;
        // The password flag alone is enough: name and password are filled and both boxes end up
        // ticked, although the name box was stored as "0".
        QTest::newRow("password flag only") << true << "0" << "1" << "agent7" << "agent7" << pw << true << true;
        // Only "1" counts as ticked; with "on" and "yes" not even the name is filled.
        QTest::newRow("odd box values") << true << "on" << "yes" << "agent7" << "" << "" << false << false;
        QTest::newRow("Chinese name") << true << "1" << "0" << "客服小王" << "客服小王" << "" << false << false;
        // Quotes, a closing script tag and a backslash would break a script or markup that took
        // the name unescaped.
        QTest::newRow("quotes and markup") << true << "1" << "1" << "a'b\"c</script>\\" << "a'b\"c</script>\\" << pw << true << true;
    }
    void fillFromStore()
    {
        QFETCH(bool, stored);
        QFETCH(QString, nameBox);
        QFETCH(QString, pwBox);
        QFETCH(QString, name);
        QFETCH(QString, expectName);
        QFETCH(QString, expectPassword);
        QFETCH(bool, expectBoxes);
        QFETCH(bool, expectFocus);
        if (stored)
            storeLogin(name, QStringLiteral("s3cret pass"), nameBox, pwBox);
        openLoginPage();
        QTRY_COMPARE(pageState().name, expectName);
        const PageState state = pageState();
        QCOMPARE(state.password, expectPassword);
        // The name box is ticked by its own flag or along with the password box. In "name only"
        // expectBoxes is false, yet "1" still ticks it.
        QCOMPARE(state.nameBox, expectBoxes || nameBox == QLatin1String("1"));
        QCOMPARE(state.passwordBox, expectBoxes);
        QCOMPARE(state.nameBoxDisabled, false);
        // Compares whether the login button has the focus, so rows expecting false accept the
        // focus anywhere else.
        QCOMPARE(state.focus == QLatin1String("passcode"), expectFocus);
        QVERIFY(client->dialogs.boxes.isEmpty());
    }

    void captureStoresWhatWasEntered_data()
    {
        QTest::addColumn<bool>("rememberPassword");
        QTest::addColumn<QString>("password");
        QTest::newRow("remember password") << true << "demo123";
        QTest::newRow("name only") << false << "demo123";
        QTest::newRow("unusual password") << true << QStringLiteral("密码\t\"'</script>\\ x");
    }
    void captureStoresWhatWasEntered()
    {
        QFETCH(bool, rememberPassword);
        QFETCH(QString, password);
        // Starts with a different remembered login, present in both the settings and the keyring,
        // so the test also shows that the old traces are replaced.
        storeLogin(QStringLiteral("old"), QStringLiteral("old password"), QStringLiteral("1"), QStringLiteral("1"));
        QVERIFY(SecretTool::store(server.domain(), QStringLiteral("old"), QStringLiteral("old password")));
        openLoginPage();
        QTRY_COMPARE(pageState().name, QStringLiteral("old"));
        // The agent unticks the password box and ticks the name box again.
        client->run(DomBatch().click(QStringLiteral("pwbox")));
        // Two clicks leave the name box as it was, ticked, so "1" is expected for it in every row.
        client->run(DomBatch().click(QStringLiteral("namebox")).click(QStringLiteral("namebox")));
        client->run(DomBatch().setValue(QStringLiteral("admin"), QStringLiteral("demo"))
                        .setValue(QStringLiteral("userpassword"), password));
        // The box was unticked above, so this second click ticks it again; without it the login
        // goes out with the box off.
        if (rememberPassword)
            client->run(DomBatch().click(QStringLiteral("pwbox")));
        client->run(DomBatch().click(QStringLiteral("passcode")));
        QTRY_COMPARE(ClientFixture::login(QStringLiteral("admin")), QStringLiteral("demo"));
        QCOMPARE(ClientFixture::login(QStringLiteral("namebox")), QStringLiteral("1"));
        QCOMPARE(ClientFixture::login(QStringLiteral("pwbox")), rememberPassword ? QStringLiteral("1") : QStringLiteral("0"));
        // The password is in the keyring, whole; the settings file holds
        // "", which also clears the scrambled value stored before.
        QTRY_COMPARE(ClientFixture::login(QStringLiteral("userpassword")), QString());
        QTRY_COMPARE(SecretTool::lookup(server.domain(), QStringLiteral("demo")), rememberPassword ? std::optional(password) : std::nullopt);
        QTRY_COMPARE(SecretTool::lookup(server.domain(), QStringLiteral("old")), std::nullopt);  // the previous name's entry went too
        // The row with the unusual password checks only what was stored and does not wait for the
        // page after the login.
        if (password == QLatin1String("demo123"))
            QVERIFY(client->waitFor(QStringLiteral("b8")));  // the form was submitted
        QVERIFY(client->dialogs.boxes.isEmpty());
    }

    void fillFromKeyring()
    {
        // What a login with the password box ticked leaves behind.
        openLoginPage();
        QVERIFY(client->logIn(QStringLiteral("demo"), QStringLiteral("demo123"), true));
        QCOMPARE(SecretTool::lookup(server.domain(), QStringLiteral("demo")), std::optional(QStringLiteral("demo123")));
        QCOMPARE(ClientFixture::login(QStringLiteral("userpassword")), QString());
        // The first client must be gone before the next one starts, so that nothing it held in
        // memory can supply the password.
        client.reset();

        // The next start fills the password from the keyring alone.
        client = std::make_unique<ClientFixture>();
        openLoginPage();
        QTRY_COMPARE(pageState().password, QStringLiteral("demo123"));
        const PageState state = pageState();
        QCOMPARE(state.name, QStringLiteral("demo"));
        QVERIFY(state.passwordBox);
        QCOMPARE(state.focus, QStringLiteral("passcode"));
        pressLogin();
        QVERIFY(client->waitFor(QStringLiteral("b8")));
        QVERIFY(client->dialogs.boxes.isEmpty());
    }

    void earlierVersionsPasswordMovesIntoKeyring()
    {
        // An earlier version kept the password scrambled in the settings file.
        storeLogin(QStringLiteral("demo"), QStringLiteral("demo123"), QStringLiteral("1"), QStringLiteral("1"));
        openLoginPage();
        QTRY_COMPARE(pageState().password, QStringLiteral("demo123"));
        pressLogin();
        QVERIFY(client->waitFor(QStringLiteral("b8")));
        QCOMPARE(SecretTool::lookup(server.domain(), QStringLiteral("demo")), std::optional(QStringLiteral("demo123")));
        QCOMPARE(ClientFixture::login(QStringLiteral("userpassword")), QString());
        QVERIFY(client->dialogs.boxes.isEmpty());
    }

    // An entry of an earlier version names no server: it is filled on the
    // login page of the server the settings name (the one it was captured
    // on), and the next login puts it under that server.
    void earlierVersionsKeyringEntryMovesToTheServer()
    {
        // An empty server name stores the entry in the old form, without a server.
        QVERIFY(SecretTool::store(QString(), QStringLiteral("demo"), QStringLiteral("demo123")));
        // The password in the settings is empty, so the one filled below can only come from the
        // keyring.
        storeLogin(QStringLiteral("demo"), QString(), QStringLiteral("1"), QStringLiteral("1"));
        openLoginPage();
        QTRY_COMPARE(pageState().password, QStringLiteral("demo123"));
        pressLogin();
        QVERIFY(client->waitFor(QStringLiteral("b8")));
        // Waits for the entry without a server to disappear, which shows that it was moved and not
        // just copied.
        QTRY_COMPARE(SecretTool::lookup(QString(), QStringLiteral("demo")), std::nullopt);
        QCOMPARE(SecretTool::lookup(server.domain(), QStringLiteral("demo")), std::optional(QStringLiteral("demo123")));
        QVERIFY(client->dialogs.boxes.isEmpty());
    }

    // The keyring's entry for another server is never read for this one.
    void anotherServersEntryIsNotFilled()
    {
        QVERIFY(SecretTool::store(otherServer(), QStringLiteral("demo"), QStringLiteral("elsewhere")));
        storeLogin(QStringLiteral("demo"), QString(), QStringLiteral("1"), QStringLiteral("1"));
        openLoginPage();
        // The fill is done once it has put the focus on the login button.
        QTRY_COMPARE(pageState().focus, QStringLiteral("passcode"));
        const PageState state = pageState();
        QCOMPARE(state.name, QStringLiteral("demo"));
        QCOMPARE(state.password, QString());
        // The other server's entry must also survive untouched, not merely stay unused.
        QCOMPARE(SecretTool::lookup(otherServer(), QStringLiteral("demo")), std::optional(QStringLiteral("elsewhere")));
    }

    void untickingForgetsKeyringEntry()
    {
        QVERIFY(SecretTool::store(server.domain(), QStringLiteral("demo"), QStringLiteral("demo123")));
        storeLogin(QStringLiteral("demo"), QString(), QStringLiteral("1"), QStringLiteral("1"));
        openLoginPage();
        QTRY_COMPARE(pageState().password, QStringLiteral("demo123"));
        // The fill left the box ticked, so one click turns it off.
        client->run(DomBatch().click(QStringLiteral("pwbox")));
        pressLogin();
        QVERIFY(client->waitFor(QStringLiteral("b8")));
        QCOMPARE(ClientFixture::login(QStringLiteral("pwbox")), QStringLiteral("0"));
        QTRY_COMPARE(SecretTool::lookup(server.domain(), QStringLiteral("demo")), std::nullopt);
    }

    void captureIntoUnwritableStoreIsReported()
    {
        openLoginPage();
        // While the client runs, a folder takes the settings file's place.
        const QString file = qEnvironmentVariable("XDG_CONFIG_HOME") + QStringLiteral("/QuvaKF/settings.json");
        // The file exists by now because openLoginPage() stored the address in it. It has to go
        // first, as a folder cannot be created over a file.
        QVERIFY(QFile::remove(file));
        QVERIFY(QDir().mkpath(file));
        // Told, and logged in all the same.
        QVERIFY(client->logIn(QStringLiteral("demo"), QStringLiteral("demo123")));
        // Comparing the whole list also proves that the agent is told once and sees no other box.
        QCOMPARE(client->dialogs.texts(),
                 QStringList{QStringLiteral("登录信息未能保存到 %1,本次登录照常进行,下次不会记住这次的输入")
                                 .arg(QDir::toNativeSeparators(file))});
    }

    void captureOnAnyLetterCase()
    {
        openLoginPage();
        client->run(DomBatch().setValue(QStringLiteral("admin"), QStringLiteral("大写")));
        // The title alone sets off the capture, here in capitals and without the login button
        // being pressed.
        client->script(QStringLiteral("document.title = 'QUVACHECK'"));
        QTRY_COMPARE(ClientFixture::login(QStringLiteral("admin")), QStringLiteral("大写"));
        // The name is stored even though its box is off; the flag is what records that it is not
        // to be remembered.
        QCOMPARE(ClientFixture::login(QStringLiteral("namebox")), QStringLiteral("0"));
    }

    void captureWithoutFormShutsDown()
    {
        openLoginPage();
        QVERIFY(client->logIn(QStringLiteral("demo"), QStringLiteral("demo123")));
        // Forgets the requests of the login itself, so the count below covers only the shutdown.
        server.clearRequests();
        // The page after the login has no login form, so the same title that normally starts a
        // capture now leads to the error message, the unload and one logout.
        client->script(QStringLiteral("document.title = 'quvacheck'"));
        QVERIFY(client->waitForMessage(QStringLiteral("加载错误,请重新启动程序")));
        QTRY_VERIFY(client->unloaded);
        QTRY_COMPARE(logoutsWithSession(), 1);
    }
};

QUVA_WEBENGINE_TEST_MAIN(TestLoginE2E)
#include "tst_login_e2e.moc"
