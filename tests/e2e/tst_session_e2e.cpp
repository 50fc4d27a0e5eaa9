// The session spine end to end: the real client window and engine against
// the demo web system.

#include "shell/apitary.h"

#include "clientfixture.h"
#include "demoserver.h"
#include "menurefresh.h"
#include "tinyserver.h"
#include "webenginetest.h"

// Takes the client window from its first start through the settings page to the login page and
// back, and checks each outcome in the page's fields, the stored settings, the message boxes and
// the requests the demo server counted. One demo server serves all the tests, while each test gets
// a new client over cleared settings and starts it itself, so that it can first store an address,
// spoil the settings file or set a server fault. Page work is asynchronous: a test waits for a
// named element or message before it looks at the result. A fault set on the server outlives the
// client, so the tests that set one put it back to none as their last step.
class TestSessionE2E : public QObject
{
    Q_OBJECT

    DemoServer server;
    // Built in init() and dropped in cleanup(), so no page, menu state or list of boxes passes
    // from one test to the next.
    std::unique_ptr<ClientFixture> client;

private slots:
    // A failure here makes Qt Test skip the test functions, so none of them runs without a server.
    void initTestCase() { QVERIFY(server.start()); }

    void init()
    {
        // Settings outlive the client object, so they are emptied before the next one is built. A
        // test that wants an address stores it before start().
        ClientFixture::clearSettings();
        client = std::make_unique<ClientFixture>();
    }
    void cleanup() { client.reset(); }

    void firstRunAsksForTheAddress()
    {
        // The message comes before the window is shown and before the tray icon exists.
        bool windowShown = true, trayPresent = true;
        // Both flags begin as true, so the checks after start() also fail when no box came up and
        // this hook never ran.
        client->dialogs.whileOpen = [&](const ScriptedDialogs::Box &) {
            windowShown = client->form->isVisible();
            trayPresent = client->form->tray()->isPresent();
        };
        client->start();
        QVERIFY(!windowShown);
        QVERIFY(!trayPresent);
        QCOMPARE(client->dialogs.texts(), QStringList{QStringLiteral("第一次运行Quva客服:请先设定服务器目录")});
        QVERIFY(client->waitFor(QStringLiteral("webPath")));
        // With nothing stored the page offers a bare scheme and a folder. submitChecksTheAddress()
        // shows that the bare scheme counts as an empty domain.
        QCOMPARE(client->value(QStringLiteral("domain")), QStringLiteral("Http://"));
        QCOMPARE(client->value(QStringLiteral("webpath")), QStringLiteral("/Quvaserver/"));
        // Before the login the address may be changed and the other entry is off;
        // menusFollowTheMainPage() sees the two swap.
        QVERIFY(client->action("mnuH_setting")->isEnabled());
        QVERIFY(!client->action("mnuH_setSys")->isEnabled());
    }

    void settingsPageSubmitOpensLogin()
    {
        client->start();
        QVERIFY(client->waitFor(QStringLiteral("webPath")));
        // The domain goes in with blanks around it and a slash at its end, the folder without
        // slashes. The stored pair must come out tidied: the plain domain, and "Quvaserver" as
        // "/Quvaserver/".
        client->run(DomBatch().setValue(QStringLiteral("domain"), QStringLiteral("  ") + server.domain() + QStringLiteral("/ "))
                        .setValue(QStringLiteral("webPath"), QStringLiteral("Quvaserver"))
                        .click(QStringLiteral("button")));
        QVERIFY(client->waitFor(QStringLiteral("admin")));
        // Other tests read these values as Domain and QuvaFilePath, so the store has to find a
        // name whatever its case.
        QCOMPARE(APIREG::ReadSetting(APIREG::MainKey, QStringLiteral("domain")), server.domain());
        QCOMPARE(APIREG::ReadSetting(APIREG::MainKey, QStringLiteral("quvafilepath")), QStringLiteral("/Quvaserver/"));
        // The first-run box is already in the list, so only the newest text is compared.
        QCOMPARE(client->dialogs.texts().last(),
                 QStringLiteral("基本信息设定结束,确定后连接服务器,若不能显示登录页,请重新设置"));
    }

    void unwritableStoreIsReported()
    {
        // A folder where the settings file belongs: nothing can be read or stored.
        const QString file = qEnvironmentVariable("XDG_CONFIG_HOME") + QStringLiteral("/QuvaKF/settings.json");
        // mkpath() makes settings.json itself a directory. Opening it as a file then fails for
        // root too, which file permissions would not ensure.
        QVERIFY(QDir().mkpath(file));
        client->start();
        // A store that cannot be read is met like an empty one: the first-run message and no other
        // box.
        QCOMPARE(client->dialogs.texts(), QStringList{QStringLiteral("第一次运行Quva客服:请先设定服务器目录")});
        QVERIFY(client->waitFor(QStringLiteral("webPath")));
        client->run(DomBatch().setValue(QStringLiteral("domain"), server.domain())
                        .setValue(QStringLiteral("webPath"), server.folder())
                        .click(QStringLiteral("button")));
        // The address typed is used for this run all the same.
        QVERIFY(client->waitFor(QStringLiteral("admin")));
        // Two boxes in all: the warning takes the place of the usual success text and does not
        // follow it.
        QCOMPARE(client->dialogs.texts(),
                 (QStringList{QStringLiteral("第一次运行Quva客服:请先设定服务器目录"),
                              QStringLiteral("服务器地址未能保存到 %1,本次仍连接新地址,下次启动时不会记住它")
                                  .arg(QDir::toNativeSeparators(file))}));
        // The client must not have removed the folder to make room for its own file.
        QVERIFY(QFileInfo(file).isDir());
    }

    // The agent presses the settings page's own button with the mouse, on
    // every document the page is written into.
    void submitButtonStoresAndOpensLogin_data()
    {
        // The value tells the test how to reach the settings page. "nothing stored" has no branch
        // of its own: it is a plain start() over cleared settings.
        QTest::addColumn<QString>("shownOver");
        QTest::newRow("local settings page") << "nothing stored";
        QTest::newRow("over a server page without the login form") << "wrong address";
        QTest::newRow("from the menu over the login page") << "login page";
    }
    void submitButtonStoresAndOpensLogin()
    {
        QFETCH(QString, shownOver);
        // Runs for each row, but only "wrong address" sends the client to it. Its page has no
        // login form, so the client writes the settings page over it.
        TinyServer elsewhere;
        elsewhere.body = "<html><head><title>not the login page</title></head><body>nothing</body></html>";
        if (shownOver == QLatin1String("login page")) {
            ClientFixture::storeAddress(server.domain(), server.folder());
            QVERIFY(client->startOnLoginPage());
            client->action("mnuH_setting")->trigger();
        } else {
            if (shownOver == QLatin1String("wrong address"))
                ClientFixture::storeAddress(elsewhere.url(QString()), QStringLiteral("/elsewhere/"));
            client->start();
        }
        QVERIFY(client->waitFor(QStringLiteral("webPath")));
        QVERIFY(client->waitForLoaded());
        // What the client holds from before must not pass for what was stored now.
        ClientFixture::storeAddress(QStringLiteral("http://stale"), QStringLiteral("/stale/"));
        // The fields are filled without a click, so that the button is left for the mouse.
        client->run(DomBatch().setValue(QStringLiteral("domain"), QStringLiteral(" ") + server.domain() + QStringLiteral("/"))
                        .setValue(QStringLiteral("webPath"), QStringLiteral("Quvaserver")));
        // Cleared this late because the "login page" row has already loaded login.asp once. The
        // count at the end then covers the submit alone.
        server.clearRequests();
        // The boxes shown so far differ from row to row, so the comparison below starts from here.
        const qsizetype boxesBefore = client->dialogs.boxes.size();

        QVERIFY(client->clickWithMouse(QStringLiteral("#button")));
        QVERIFY(client->waitForMessage(QStringLiteral("基本信息设定结束,确定后连接服务器,若不能显示登录页,请重新设置")));
        QCOMPARE(client->dialogs.texts().mid(boxesBefore),
                 QStringList{QStringLiteral("基本信息设定结束,确定后连接服务器,若不能显示登录页,请重新设置")});
        // Both values differ from the stale pair written above, which proves that this submit
        // stored them.
        QCOMPARE(APIREG::ReadSetting(APIREG::MainKey, QStringLiteral("Domain")), server.domain());
        QCOMPARE(APIREG::ReadSetting(APIREG::MainKey, QStringLiteral("QuvaFilePath")), QStringLiteral("/Quvaserver/"));
        QVERIFY(client->waitFor(QStringLiteral("admin")));
        // A load counts with or without a session. A sum of exactly one means that a single press
        // was not handled twice.
        const auto logins = server.countRequests(QStringLiteral("login.asp"));
        QCOMPARE(logins.withSession + logins.without, 1);
    }

    // What cannot work is refused with its own message before anything is
    // stored; a full address pasted into the domain field is split, and the
    // page shows what was stored.
    void submitChecksTheAddress_data()
    {
        QTest::addColumn<QString>("domainField");
        QTest::addColumn<QString>("message");
        QTest::newRow("empty domain") << "" << "请填写网站域名";
        QTest::newRow("the offered scheme alone") << "Http://" << "请填写网站域名";
        QTest::newRow("pasted address") << "SERVER/Quvaserver"
                                        << "基本信息设定结束,确定后连接服务器,若不能显示登录页,请重新设置";
    }
    void submitChecksTheAddress()
    {
        QFETCH(QString, domainField);
        QFETCH(QString, message);
        // "SERVER/Quvaserver" becomes the demo server's domain followed by "/Quvaserver", one
        // string that the client has to split. The other rows hold no SERVER and stay as they are.
        domainField.replace(QLatin1String("SERVER"), server.domain());
        // The expected message also picks the branch below: a refusal leaves the page up, anything
        // else goes on to the login page.
        const bool refused = message == QStringLiteral("请填写网站域名");
        client->start();
        QVERIFY(client->waitFor(QStringLiteral("webPath")));
        QVERIFY(client->waitForLoaded());
        QString shownDomain, shownFolder;
        // The fields are read while the box is open, because after an accepted submit the login
        // page replaces them.
        client->dialogs.whileOpen = [&](const ScriptedDialogs::Box &) {
            shownDomain = client->value(QStringLiteral("domain"));
            shownFolder = client->value(QStringLiteral("webPath"));
        };
        client->run(DomBatch().setValue(QStringLiteral("domain"), domainField));
        server.clearRequests();
        QVERIFY(client->clickWithMouse(QStringLiteral("#button")));
        QVERIFY(client->waitForMessage(message));
        QCOMPARE(client->dialogs.texts().last(), message);
        if (refused) {
            // The key must be absent, not merely empty: a refused submit stores nothing at all.
            QCOMPARE(APIREG::ReadSetting(APIREG::MainKey, QStringLiteral("Domain")), std::nullopt);
            // The page stays for the agent to mend, with what he typed.
            QCOMPARE(shownDomain, domainField);
            QVERIFY(client->has(QStringLiteral("webPath")));
            QCOMPARE(client->value(QStringLiteral("domain")), domainField);
            return;
        }
        QCOMPARE(APIREG::ReadSetting(APIREG::MainKey, QStringLiteral("Domain")), server.domain());
        QCOMPARE(APIREG::ReadSetting(APIREG::MainKey, QStringLiteral("QuvaFilePath")), QStringLiteral("/Quvaserver/"));
        QCOMPARE(shownDomain, server.domain());
        QCOMPARE(shownFolder, QStringLiteral("/Quvaserver/"));
        QVERIFY(client->waitFor(QStringLiteral("admin")));
    }

    // A site reached through a link may submit the same way, with fields of
    // the same names: it must not become the server the login goes to.
    void anotherSiteCannotSubmitAnAddress()
    {
        TinyServer elsewhere;
        // The handler sets the title before it navigates, so the test can tell that the click
        // landed even though the navigation leads nowhere.
        elsewhere.body = "<html><head><title>elsewhere</title></head><body>"
                         "<input id='domain' value='http://127.0.0.1:1'><input id='webPath' value='/phish/'>"
                         "<input type='button' id='button' value='go'"
                         " onclick=\"document.title='clicked'; window.location.href='EVENT:REG'\"></body></html>";
        // A good address is stored first, so that there is a known value which has to survive the
        // other site's submit.
        ClientFixture::storeAddress(server.domain(), server.folder());
        QVERIFY(client->startOnLoginPage());
        client->wb1().navigate(elsewhere.url());
        QVERIFY(client->waitFor(QStringLiteral("webPath")));
        QVERIFY(client->waitForLoaded());
        server.clearRequests();
        QVERIFY(client->clickWithMouse(QStringLiteral("#button")));
        // Without this wait a click that missed the button would change nothing, and the checks
        // below would pass for the wrong reason.
        QTRY_COMPARE(client->script(QStringLiteral("document.title")), QStringLiteral("clicked"));
        // The submit's reading of the page, had it been taken, was asked for
        // before these and answered before them: by now it would have stored
        // and navigated.
        QVERIFY(client->run(DomBatch()).ok());
        QVERIFY(client->run(DomBatch()).ok());
        QCOMPARE(APIREG::ReadSetting(APIREG::MainKey, QStringLiteral("Domain")), server.domain());
        // The address held in memory is checked besides the stored one: a change in either could
        // send a later login to the other site.
        QCOMPARE(client->form->session().serverAddress().baseUrl(), server.baseUrl());
        QVERIFY(client->dialogs.boxes.isEmpty());
        QCOMPARE(client->wb1().currentAddress(), elsewhere.url());
    }

    void garbageSettingsFileStartsAfresh()
    {
        const QString folder = qEnvironmentVariable("XDG_CONFIG_HOME") + QStringLiteral("/QuvaKF");
        QDir().mkpath(folder);
        QFile file(folder + QStringLiteral("/settings.json"));
        QVERIFY(file.open(QIODevice::WriteOnly));
        // The text starts as valid JSON and breaks off in a control byte and in 0xFF, which UTF-8
        // never uses, so it cannot be parsed. The four backslashes reach the file as two, which
        // JSON reads as one.
        file.write("{\"Software\\\\QuvaKF\": {\"Domain\": \x01\xff garbage");
        // Closing writes out what QFile still buffers, so the client finds the whole text.
        file.close();
        client->start();
        QCOMPARE(client->dialogs.texts(), QStringList{QStringLiteral("第一次运行Quva客服:请先设定服务器目录")});
        QVERIFY(client->waitFor(QStringLiteral("webPath")));
        // Only the domain is filled in; the folder stays as the page offered it, and the login
        // page must still be found.
        client->run(DomBatch().setValue(QStringLiteral("domain"), server.domain()).click(QStringLiteral("button")));
        QVERIFY(client->waitFor(QStringLiteral("admin")));
        QCOMPARE(APIREG::ReadSetting(APIREG::MainKey, QStringLiteral("Domain")), server.domain());
        // The unreadable file is kept under a new name instead of being overwritten, and just
        // once.
        QCOMPARE(QDir(folder).entryList({QStringLiteral("settings.json.corrupt-*")}).size(), 1);
    }

    void slowServerStillLoads()
    {
        server.setFault(QStringLiteral("login.asp"), QStringLiteral("slow"), 2500);
        ClientFixture::storeAddress(server.domain(), server.folder());
        client->start();
        QVERIFY(client->waitFor(QStringLiteral("admin")));
        // A box here would mean that the client took a late page for a failed one.
        QVERIFY(client->dialogs.boxes.isEmpty());
        server.setFault(QStringLiteral("login.asp"), QStringLiteral("none"));
    }

    void brokenLoginPageKeepsTheClientGoing()
    {
        server.setFault(QStringLiteral("login.asp"), QStringLiteral("broken"));
        ClientFixture::storeAddress(server.domain(), server.folder());
        client->start();
        // Half a page: it still has the name field, or it is taken as a wrong address.
        QVERIFY(waitUntil([&] { return client->has(QStringLiteral("admin")) || client->has(QStringLiteral("webPath")); }, 15000));
        // No box if the half page passed for the login page, one if it was taken as a wrong
        // address. Two would report the same failure twice.
        QVERIFY(client->dialogs.texts().size() <= 1);
        QVERIFY(!client->unloaded);
        server.setFault(QStringLiteral("login.asp"), QStringLiteral("none"));
    }

    void storedAddressOpensLogin()
    {
        ClientFixture::storeAddress(server.domain(), server.folder());
        client->start();
        QVERIFY(client->waitFor(QStringLiteral("admin")));
        QVERIFY(client->dialogs.boxes.isEmpty());
        // The page is asked for as Login.asp while faults and counts name login.asp, so the demo
        // server has to match names without regard to case.
        QVERIFY(client->wb1().currentAddress().endsWith(QLatin1String("/Quvaserver/Login.asp")));
    }

    void failedLoadReturnsToSettings_data()
    {
        QTest::addColumn<QString>("fault");
        // "closed-port" is no server fault: the test turns it into an address where nothing
        // listens. The other names go to setFault() as they are.
        QTest::newRow("unreachable") << "closed-port";
        QTest::newRow("server error") << "status500";
        QTest::newRow("not found") << "status404";
        QTest::newRow("connection reset") << "reset";
    }
    void failedLoadReturnsToSettings()
    {
        QFETCH(QString, fault);
        QString domain = server.domain();
        if (fault == QLatin1String("closed-port"))
            domain = closedPortUrl().section(QLatin1Char('/'), 0, 2);
        else
            server.setFault(QStringLiteral("login.asp"), fault);
        ClientFixture::storeAddress(domain, server.folder());
        client->start();
        QVERIFY(client->waitForMessage(QStringLiteral("基本信息设定错误或网络不通!")));
        QVERIFY(client->waitFor(QStringLiteral("webPath")));
        // The address that failed is offered again, so it can be mended instead of typed anew.
        QCOMPARE(client->value(QStringLiteral("domain")), domain);
        // A later page loaded to its end: whatever the failed load still had
        // to report has been reported by then.
        // (The settings page is written into the document: a mark in its
        // markup goes with the rewrite.)
        client->script(QStringLiteral("document.getElementById('webPath').setAttribute('data-before', '1')"));
        client->action("mnuH_setting")->trigger();
        // True only when a webPath field exists and the mark is gone. The old page still has the
        // mark and a half-written one has no field, so neither ends the wait early.
        QTRY_VERIFY_WITH_TIMEOUT(client->script(QStringLiteral(
            "String(!!document.getElementById('webPath') && !document.querySelector('[data-before]'))")) == QLatin1String("true"), 15000);
        QCOMPARE(client->dialogs.boxes.size(), 1);
        server.setFault(QStringLiteral("login.asp"), QStringLiteral("none"));
    }

    void loginPageWithoutFormReturnsToSettings()
    {
        TinyServer tiny;
        tiny.body = "<html><head><title>not the login page</title></head><body>nothing</body></html>";
        ClientFixture::storeAddress(tiny.url(QString()), QStringLiteral("/elsewhere/"));
        client->start();
        // This load succeeds, so the text differs from the one in failedLoadReturnsToSettings():
        // the client looked for the login form and did not find it.
        QVERIFY(client->waitForMessage(QStringLiteral("无没连接到登录页,请重新设置您的基本信息")));
        QVERIFY(client->waitFor(QStringLiteral("webPath")));
        QCOMPARE(client->value(QStringLiteral("webPath")), QStringLiteral("/elsewhere/"));
    }

    void storedValuesStayInTheirFields()
    {
        // Both kinds of quotes, a tag and text outside ASCII: put into the markup unescaped, the
        // value would break out of an attribute quoted either way.
        const QString domain = QStringLiteral("http://x' onfocus='document.title=1'\"<b>中文 地址");
        ClientFixture::storeAddress(domain, QStringLiteral("</script><script>document.title='x'</script>"));
        client->start();
        // The address cannot be loaded, and that failure brings up the settings page with both
        // values in it.
        QVERIFY(client->waitForMessage(QStringLiteral("基本信息设定错误或网络不通!")));
        QVERIFY(client->waitFor(QStringLiteral("webPath")));
        QCOMPARE(client->value(QStringLiteral("domain")), domain);
        QCOMPARE(client->value(QStringLiteral("webPath")), QStringLiteral("</script><script>document.title='x'</script>"));
        // Had the focus handler or the script run, the title would now be 1 or x.
        QCOMPARE(client->script(QStringLiteral("document.title")), QStringLiteral("Quva在线客服注册"));
        // Neither a b nor a script element exists, so the markup in the values has stayed text.
        QCOMPARE(client->script(QStringLiteral("String(document.querySelectorAll('b, script').length)")), QStringLiteral("0"));
    }

    void menusFollowTheMainPage()
    {
        ClientFixture::storeAddress(server.domain(), server.folder());
        client->start();
        QVERIFY(client->logIn(QStringLiteral("demo"), QStringLiteral("demo123")));
        // The menu follows the page some time after the login, so the first entry is polled; by
        // then the second must have switched too.
        QTRY_VERIFY(client->action("mnuH_setSys")->isEnabled());
        QVERIFY(!client->action("mnuH_setting")->isEnabled());

        checkMenuRefreshReloadsAndInjectsTheConsole(*client, server);
        // A failed check inside a helper returns from the helper alone, so the test has to ask and
        // stop by itself.
        if (QTest::currentTestFailed())
            return;

        // Leaving the main page for the login page is enough to swap the menu entries back,
        // without a logout.
        client->wb1().navigate(server.baseUrl() + QStringLiteral("Login.asp"));
        QTRY_VERIFY_WITH_TIMEOUT(!client->action("mnuH_setSys")->isEnabled(), 10000);
        QVERIFY(client->action("mnuH_setting")->isEnabled());

        client->action("mnuH_setting")->trigger();
        QVERIFY(client->waitFor(QStringLiteral("webPath")));
        QCOMPARE(client->value(QStringLiteral("domain")), server.domain());
    }
};

// The .moc include after this is needed because the Q_OBJECT class is declared in a .cpp file;
// without it the meta-object code would be missing.
QUVA_WEBENGINE_TEST_MAIN(TestSessionE2E)
#include "tst_session_e2e.moc"
