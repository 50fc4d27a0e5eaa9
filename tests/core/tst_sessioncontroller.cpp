/*
 * Drives the session controller with the events a browser would send and reads its decisions from
 * what four fakes recorded: the page, the host window, the message boxes and the keyring. Each
 * test starts with new fakes and an empty settings folder, sets up the stored address and the
 * page's elements, then reports a completed document, a title, a navigation or a console message.
 * Page and keyring answer later, from the event loop, so a test has to wait for allAnswered()
 * before it compares steps, navigations, boxes and host calls. The routing functions, which need
 * no controller, are checked directly with tables of addresses and titles.
 */
#include "core/sessioncontroller.h"
#include "core/sessionhost.h"
#include "core/sessionroutes.h"
#include "browser/pages/serverpages.h"
#include "settings/scrambler.h"
#include "settings/settingsstore.h"

#include "fakebrowser.h"
#include "fakesessionhost.h"
#include "fakevault.h"
#include "scripteddialogs.h"
#include "waituntil.h"

#include <QTemporaryDir>
#include <QtTest>

class TestSessionController : public QObject
{
    Q_OBJECT

private:
    // One folder serves the whole run; init() empties it before each test, so no setting passes
    // from one test to the next.
    QTemporaryDir m_config;
    FakeBrowser *browser = nullptr;
    FakeHost *host = nullptr;
    ScriptedDialogs *dialogs = nullptr;
    FakeVault *vault = nullptr;
    // Holds references to the four fakes above, so it is made after them and deleted before them.
    // fillAsksKeyring() replaces it in the middle of a test.
    SessionController *controller = nullptr;

    // The moment after which the controller does nothing more: every answer
    // it asked the page and the keyring for has been handled, and with it
    // whatever the handler asked next.
    bool allAnswered() const
    {
        // Both counts are looked at together, because a keyring answer can lead to a new question
        // to the page and the other way round. The result is false when something is still open
        // after five seconds.
        return waitUntil([this] { return browser->unanswered() == 0 && vault->unanswered() == 0; }, 5000);
    }

    // The settings page's submit is read from the event loop: its first
    // question to the page, then all that follows.
    bool submitRead() const
    {
        // Right after beforeNavigate() nothing has been asked yet, so both counts are 0 and
        // allAnswered() alone would be true at once. Waiting for the first question closes that
        // gap.
        return waitUntil([this] { return browser->steps.contains(QStringLiteral("isSettingsPage")); }, 5000)
            && allAnswered();
    }

    // The elements a complete login page has. Tests that need a broken one take an element out
    // again or add a single element themselves.
    void addLoginPage()
    {
        browser->add(QStringLiteral("admin"));
        browser->add(QStringLiteral("userpassword"));
        browser->add(QStringLiteral("namebox"));
        browser->add(QStringLiteral("pwbox"));
        browser->add(QStringLiteral("passcode"));
        browser->add(QStringLiteral("form1")).isForm = true;
    }

    // A folder where the settings file should be: every write fails, as root too.
    QString blockSettingsFile()
    {
        const QString file = m_config.path() + QStringLiteral("/QuvaKF/settings.json");
        // A plain file of that name has to go first, as mkpath() cannot make a folder in its
        // place. What the test stored before is lost with it, so an address the controller needs
        // must have been read by then.
        QFile::remove(file);
        QDir().mkpath(file);
        return file;
    }

    // Writes both halves of the address straight into the settings, past the settings page and its
    // checks. That is how values the page might refuse, such as the domain "ab", get there.
    void storeAddress(const QString &domain, const QString &folder)
    {
        APIREG::WriteSetting(APIREG::MainKey, QStringLiteral("Domain"), domain);
        APIREG::WriteSetting(APIREG::MainKey, QStringLiteral("QuvaFilePath"), folder);
    }

    // The controller runs on the configured server and `WB1` shows one of its pages.
    void showServerPage(const QString &address = QStringLiteral("http://h/Quvaserver/main.asp"))
    {
        storeAddress(QStringLiteral("http://h"), QStringLiteral("/Quvaserver/"));
        controller->StartSession();
        // StartSession() has just opened the login page. That navigation is dropped, so that the
        // lists in the tests hold what the event under test caused. The address is then set by
        // hand, without reporting a completed document.
        browser->navigations.clear();
        browser->address = address;
    }

private slots:
    void initTestCase()
    {
        QVERIFY(m_config.isValid());
        // Set before any test touches the settings, so that they are read and written below the
        // temporary folder and not in the user's own. blockSettingsFile() builds its path from the
        // same folder.
        qputenv("XDG_CONFIG_HOME", m_config.path().toUtf8());
    }

    void init()
    {
        // removeRecursively() takes the folder itself away too, so it is made again. This also
        // clears the folder that blockSettingsFile() left where the settings file belongs.
        QDir(m_config.path()).removeRecursively();
        QDir().mkpath(m_config.path());
        browser = new FakeBrowser;
        host = new FakeHost;
        dialogs = new ScriptedDialogs;
        vault = new FakeVault;
        controller = new SessionController(*browser, *host, *dialogs, *vault);
        // The fake reports its events to this object. Whoever replaces the controller has to set
        // it again, or the events go to the deleted one.
        browser->setEvents(controller);
    }

    void cleanup()
    {
        // The controller goes first, while the objects it refers to still exist.
        delete controller;
        delete vault;
        delete dialogs;
        delete host;
        delete browser;
    }

    // The submit address has to match as a whole, in any letter case: "event:REG" is the submit,
    // "event:reg2" is an ordinary navigation. An error page is known by its scheme, so a host that
    // merely begins with "res" proceeds.
    void navigationRoutes_data()
    {
        QTest::addColumn<QString>("address");
        QTest::addColumn<int>("route");
        const int proceed = int(NavigationRoute::Proceed);
        const int error = int(NavigationRoute::ErrorPage);
        const int submit = int(NavigationRoute::SubmitSettings);
        QTest::newRow("login page") << "http://h/Quvaserver/Login.asp" << proceed;
        QTest::newRow("error page") << "res://error/refused#http://h/" << error;
        QTest::newRow("error page, any case") << "Res://x" << error;
        QTest::newRow("submit") << "EVENT:REG" << submit;
        QTest::newRow("submit, lower case") << "event:reg" << submit;
        QTest::newRow("submit, engine spelling") << "event:REG" << submit;
        QTest::newRow("submit with more") << "event:reg2" << proceed;
        QTest::newRow("resource-like host") << "http://res.example/" << proceed;
        QTest::newRow("blank") << "about:blank1" << proceed;
    }
    void navigationRoutes()
    {
        QFETCH(QString, address);
        QFETCH(int, route);
        QCOMPARE(int(routeNavigation(address)), route);
    }

    // "fresh" counts as the beginning of a title, the other signals as the whole title. "FrEsH主页"
    // is therefore a signal, while "havekf " with its trailing blank is not. Letter case is
    // ignored. "KFLeft" has no signal of its own and falls under Other, which still has an effect:
    // see titleActions().
    void titleSignals_data()
    {
        QTest::addColumn<QString>("title");
        QTest::addColumn<int>("signal");
        QTest::newRow("capture") << "quvacheck" << int(TitleSignal::CaptureLogin);
        QTest::newRow("capture, capitals") << "QUVACHECK" << int(TitleSignal::CaptureLogin);
        QTest::newRow("fresh") << "fresh" << int(TitleSignal::Fresh);
        QTest::newRow("fresh and more, any case") << "FrEsH主页" << int(TitleSignal::Fresh);
        QTest::newRow("under five characters") << "fres" << int(TitleSignal::Other);
        QTest::newRow("havekf") << "HaveKF" << int(TitleSignal::HaveKF);
        QTest::newRow("havekf, trailing blank") << "havekf " << int(TitleSignal::Other);
        QTest::newRow("loginout") << "LoginOut" << int(TitleSignal::LoginOut);
        QTest::newRow("kfleft") << "KFLeft" << int(TitleSignal::Other);
        QTest::newRow("empty") << "" << int(TitleSignal::Other);
    }
    void titleSignals()
    {
        QFETCH(QString, title);
        QFETCH(int, signal);
        QCOMPARE(int(classifyTitle(title)), signal);
    }

    // A title counts when scheme, host and port of the page equal those of the stored address; the
    // folder does not matter. The client's own page about:blank1 counts as well, even with nothing
    // stored.
    void titlesCountOnlyFromTheServer_data()
    {
        QTest::addColumn<QString>("baseUrl");
        QTest::addColumn<QString>("document");
        QTest::addColumn<bool>("counts");
        const QString base = QStringLiteral("http://127.0.0.1:18765/Quvaserver/");
        QTest::newRow("server page") << base << "http://127.0.0.1:18765/Quvaserver/main.asp" << true;
        QTest::newRow("other folder, same server") << base << "http://127.0.0.1:18765/other/x.asp?a=1" << true;
        QTest::newRow("settings page") << base << "about:blank1" << true;
        QTest::newRow("settings page, capitals") << base << "ABOUT:BLANK1" << true;
        QTest::newRow("settings page, nothing stored") << "" << "about:blank1" << true;
        QTest::newRow("other port") << base << "http://127.0.0.1:18766/Quvaserver/main.asp" << false;
        QTest::newRow("other host") << base << "http://localhost:18765/Quvaserver/main.asp" << false;
        QTest::newRow("other scheme") << base << "https://127.0.0.1:18765/Quvaserver/main.asp" << false;
        // Comparing the beginnings of the two addresses would accept this row and the next. Here
        // the host is really kf.example.evil; in the next one everything before the @ is a user
        // name and the host is evil.example.
        QTest::newRow("host as a prefix") << "http://kf.example" << "http://kf.example.evil/Quvaserver/" << false;
        QTest::newRow("server as user name") << "http://kf.example/q/" << "http://kf.example@evil.example/q/" << false;
        QTest::newRow("blank page") << base << "about:blank" << false;
        QTest::newRow("local file") << base << "file:///tmp/Quvaserver/main.asp" << false;
        QTest::newRow("nothing stored") << "" << "http://127.0.0.1:18765/Quvaserver/" << false;
        // Without a scheme the stored address has no server to compare with, so even the page it
        // was meant for does not count.
        QTest::newRow("typed without a scheme") << "kf.example/q/" << "http://kf.example/q/main.asp" << false;
        // Port 80 is the default of http and 443 that of https, so written out or left out they
        // name the same server. Letter case in scheme and host makes no difference either.
        QTest::newRow("default port written out") << "http://Kf.Example:80/q/" << "http://kf.example/q/main.asp" << true;
        QTest::newRow("default port left out") << "https://kf.example/q/" << "https://KF.example:443/q/main.asp" << true;
        QTest::newRow("scheme in capitals") << "Http://kf.example/q/" << "http://kf.example/q/main.asp" << true;
    }
    void titlesCountOnlyFromTheServer()
    {
        QFETCH(QString, baseUrl);
        QFETCH(QString, document);
        QFETCH(bool, counts);
        const QStringList titles{"quvacheck", "fresh主页", "HaveKF", "loginout"};
        for (const QString &title : titles) {
            // Where the page counts, a title keeps the meaning classifyTitle() gives it; anywhere
            // else each of them falls to Other.
            const TitleSignal expected = counts ? classifyTitle(title) : TitleSignal::Other;
            QCOMPARE(int(routeTitle(title, document, baseUrl)), int(expected));
        }
        QCOMPARE(int(routeTitle(QStringLiteral("KFLeft"), document, baseUrl)), int(TitleSignal::Other));
    }

    // Windows fall into three groups. An address with the stored scheme, host and port gets a
    // window of the client, another http or https address with a host goes to the default browser,
    // and everything else is refused, including about:blank and a web address without a host.
    void windowRoutes_data()
    {
        QTest::addColumn<QString>("address");
        QTest::addColumn<int>("route");
        const int own = int(WindowRoute::OwnWindow);
        const int browser = int(WindowRoute::DefaultBrowser);
        const int refused = int(WindowRoute::Refused);
        QTest::newRow("chat room") << "http://kf.example:8080/Quvaserver/QuvaServer.asp?roomid=1&kfid=2" << own;
        QTest::newRow("same server, other folder") << "http://KF.example:8080/else/" << own;
        QTest::newRow("visitor's page, other site") << "http://www.example/news/a.html" << browser;
        QTest::newRow("same host, other port") << "http://kf.example:8081/Quvaserver/" << browser;
        // Host and port are the same and the scheme alone differs, which is enough to make it
        // another server.
        QTest::newRow("same host, https") << "https://kf.example:8080/Quvaserver/" << browser;
        QTest::newRow("file share") << "smb://files/share" << refused;
        QTest::newRow("remote shell") << "ssh://root@kf.example" << refused;
        QTest::newRow("mail") << "mailto:boss@example.com" << refused;
        QTest::newRow("custom scheme") << "quva-helper:run?x=1" << refused;
        QTest::newRow("local file") << "file:///etc/passwd" << refused;
        QTest::newRow("script") << "javascript:alert(1)" << refused;
        QTest::newRow("data") << "data:text/html,<b>x</b>" << refused;
        QTest::newRow("blank window") << "about:blank" << refused;
        QTest::newRow("web address without host") << "http:///x" << refused;
        QTest::newRow("nothing") << "" << refused;
    }
    void windowRoutes()
    {
        QFETCH(QString, address);
        QFETCH(int, route);
        QCOMPARE(int(routeWindow(address, QStringLiteral("http://kf.example:8080/Quvaserver/"))), route);
    }

    // A domain needs at least three characters and the folder must not be empty; otherwise the
    // settings page opens. "a.b" with "/" just passes and gives "a.b/Login.asp", since the address
    // is simply put together and not checked for a scheme here.
    void startSession_data()
    {
        QTest::addColumn<QString>("domain");
        QTest::addColumn<QString>("folder");
        QTest::addColumn<QString>("expected");
        QTest::newRow("usable") << "http://h" << "/Quvaserver/" << "http://h/Quvaserver/Login.asp";
        QTest::newRow("three characters") << "a.b" << "/" << "a.b/Login.asp";
        QTest::newRow("two characters") << "ab" << "/Quvaserver/" << "about:blank1";
        QTest::newRow("empty folder") << "http://h" << "" << "about:blank1";
        QTest::newRow("nothing stored") << QString() << QString() << "about:blank1";
    }
    void startSession()
    {
        QFETCH(QString, domain);
        QFETCH(QString, folder);
        QFETCH(QString, expected);
        // A null string stands for settings that were not written at all. The row with the empty
        // folder is different: there both values are written, one of them empty.
        if (!domain.isNull())
            storeAddress(domain, folder);
        controller->StartSession();
        QCOMPARE(browser->navigations, QStringList{expected});
        const QStringList firstRun{QStringLiteral("第一次运行Quva客服:请先设定服务器目录")};
        // The first-run message goes together with the settings page, so the expected address
        // decides both. A usable address opens the login page without a word.
        QCOMPARE(dialogs->texts(), expected == QLatin1String("about:blank1") ? firstRun : QStringList());
        if (!dialogs->boxes.isEmpty()) {
            QCOMPARE(dialogs->boxes.first().caption, QStringLiteral("Quva在线客服"));
            QCOMPARE(dialogs->boxes.first().icon, Dialogs::Icon::None);
        }
    }

    // The menus depend on what the page holds, not on its address. With the mark of the main page
    // in it, the host's setSys entry is enabled and its setting entry disabled; without the mark
    // it is the reverse.
    void menusFollowMainPage()
    {
        browser->add(QStringLiteral("B8"));
        controller->documentComplete(QStringLiteral("http://h/Quvaserver/main.asp"));
        QVERIFY(allAnswered());
        QVERIFY(!host->settingEnabled);
        QVERIFY(host->setSysEnabled);

        browser->elements.clear();
        controller->documentComplete(QStringLiteral("http://h/frame.asp"));
        QVERIFY(allAnswered());
        QVERIFY(host->settingEnabled);
        QVERIFY(!host->setSysEnabled);
    }

    // A frame never stands for the page it sits in: one at the settings
    // page's address or on a login page has nothing written over the page
    // and nothing checked in it; only the menus follow the page.
    void framesDoNotRoute_data()
    {
        QTest::addColumn<QString>("frame");
        QTest::addColumn<bool>("console");
        QTest::newRow("settings page address") << "about:blank1" << true;
        QTest::newRow("login.asp in the query") << "http://h/Quvaserver/QuvaRecord.asp?ref=login.asp" << true;
        QTest::newRow("another host's login page") << "http://127.0.0.2/Quvaserver/Login.asp" << true;
        QTest::newRow("login page in another page") << "http://h/Quvaserver/Login.asp" << false;
    }
    void framesDoNotRoute()
    {
        QFETCH(QString, frame);
        QFETCH(bool, console);
        showServerPage();
        if (console)
            browser->add(ServerPages::MainPageMark);
        controller->frameComplete(frame);
        QVERIFY(allAnswered());
        // These two questions are all a frame may cause: whether the document is still the same
        // one, and whether the mark of the main page is there. A look for the login form would
        // show up here as a further step.
        QCOMPARE(browser->steps, QStringList({QStringLiteral("inDocument"), QStringLiteral("exists b8")}));
        QCOMPARE(host->setSysEnabled, console);
        QVERIFY(browser->navigations.isEmpty());
        QVERIFY(browser->writtenDocument.isEmpty());
        QVERIFY(dialogs->boxes.isEmpty());
    }

    // The server sent a frame of the console to its login page (the agent
    // opened one while away, when the console does not poll): the session is
    // gone, and the agent is taken to log in and told, as when the console
    // finds it out.
    void frameOnLoginPageHandsOverTheLostSession()
    {
        showServerPage();
        browser->add(ServerPages::MainPageMark);
        // Two frames can reach the login page one after the other, here with different letter case
        // and a query. Both count, but the first has already started the hand-over, so the main
        // window is sent to the login page once.
        controller->frameComplete(QStringLiteral("http://h/Quvaserver/Login.asp"));
        controller->frameComplete(QStringLiteral("http://h/Quvaserver/LOGIN.ASP?from=QuvaRecord.asp"));
        QVERIFY(allAnswered());
        const QString login = QStringLiteral("http://h/Quvaserver/Login.asp");
        QCOMPARE(browser->navigations, QStringList{login});  // one hand-over for both
        QVERIFY(dialogs->boxes.isEmpty());

        // The message waits until the login page has arrived and been filled; up to here no box
        // was shown. Reporting its completion brings the message and raises the client's window.
        browser->elements.clear();
        addLoginPage();
        controller->documentComplete(login);
        QVERIFY(allAnswered());
        QCOMPARE(dialogs->texts(), QStringList{QStringLiteral("与服务器的登录已失效(服务器重新启动、登录超时或在别处退出),"
                                                              "请重新登录。已打开的聊天窗口不受影响。")});
        QCOMPARE(host->calls, QStringList{QStringLiteral("raise")});
        QVERIFY(browser->writtenDocument.isEmpty());
    }

    // A chat room window that the server sent to its login page is closed,
    // and the main window hands the lost session over; any other page a
    // window loads is the window's own.
    void windowOnLoginPage_data()
    {
        QTest::addColumn<QString>("window");
        QTest::addColumn<bool>("closed");
        QTest::newRow("server's login page") << "http://h/Quvaserver/Login.asp" << true;
        QTest::newRow("a chat room") << "http://h/Quvaserver/QuvaServer.asp?roomid=1&kfid=2" << false;
        QTest::newRow("login.asp in the query") << "http://h/Quvaserver/QuvaServer.asp?back=login.asp" << false;
        QTest::newRow("another host's login page") << "http://127.0.0.2/Quvaserver/Login.asp" << false;
    }
    void windowOnLoginPage()
    {
        QFETCH(QString, window);
        QFETCH(bool, closed);
        showServerPage();
        // True tells the caller to close the window. The navigation is the main window's, which
        // takes the lost session over; the refused rows must leave it where it is.
        QCOMPARE(controller->windowComplete(window), closed);
        QVERIFY(allAnswered());
        QCOMPARE(browser->navigations, closed ? QStringList{QStringLiteral("http://h/Quvaserver/Login.asp")} : QStringList());
        QVERIFY(dialogs->boxes.isEmpty());
    }

    void settingsPageWrittenOnBlank1_data()
    {
        QTest::addColumn<QString>("address");
        QTest::newRow("lower") << "about:blank1";
        QTest::newRow("upper") << "ABOUT:BLANK1";
    }
    // The page is recognised by its address in any letter case, then written and marked.
    // foreignSubmitIgnored() shows what the mark is for: without it a submit is not accepted.
    void settingsPageWrittenOnBlank1()
    {
        QFETCH(QString, address);
        storeAddress(QStringLiteral("http://stored"), QStringLiteral("/sys/"));
        controller->StartSession();
        controller->documentComplete(address);
        QVERIFY(allAnswered());
        QVERIFY(browser->settingsPageMarked);
        // The value begins with a line break inside the quotes. A one-line text field drops line
        // breaks from its value, so the agent sees just the address.
        QVERIFY(browser->writtenDocument.contains(QStringLiteral("value='\nhttp://stored' size='40'>")));
        QVERIFY(browser->writtenDocument.contains(QStringLiteral("value='\n/sys/' size='40'></td>")));
    }

    // "login.asp" is looked for in the whole address, query included and in any letter case, but
    // only on the configured server. If that page has no "admin" element, the agent gets a message
    // and the settings page is written in its place.
    void loginPageWithoutAdminShowsSettings_data()
    {
        QTest::addColumn<QString>("address");
        QTest::addColumn<bool>("onServer");
        QTest::newRow("login page") << "http://h/Quvaserver/Login.asp" << true;
        QTest::newRow("in a query string") << "http://h/main.asp?back=LOGIN.ASP" << true;
        // The same name on another site is that site's page.
        QTest::newRow("another host") << "http://127.0.0.2/phish.html?ref=login.asp" << false;
        QTest::newRow("another port") << "http://h:8080/Quvaserver/Login.asp" << false;
        QTest::newRow("another scheme") << "https://h/Quvaserver/Login.asp" << false;
    }
    void loginPageWithoutAdminShowsSettings()
    {
        QFETCH(QString, address);
        QFETCH(bool, onServer);
        showServerPage(address);
        // No elements were added, so the page lacks "admin" in every row. The rows differ in the
        // server alone.
        controller->documentComplete(address);
        QVERIFY(allAnswered());
        if (onServer) {
            QCOMPARE(dialogs->texts(), QStringList{QStringLiteral("无没连接到登录页,请重新设置您的基本信息")});
            QVERIFY(browser->writtenDocument.contains(QStringLiteral("Quva在线客服注册")));
        } else {
            QCOMPARE(dialogs->texts(), QStringList());
            QVERIFY(browser->writtenDocument.isEmpty());
            QVERIFY(!browser->steps.contains(QStringLiteral("exists admin")));  // not even looked for
        }
        // The settings page is written into the current document; a navigation would mean that the
        // client had left the address instead.
        QVERIFY(browser->navigations.isEmpty());  // replaced in place
    }

    void completionOvertakenByAnotherDocument_data()
    {
        QTest::addColumn<int>("runsBefore");
        QTest::addColumn<bool>("passwordRemembered");
        QTest::newRow("before the first look") << 0 << false;
        QTest::newRow("before the look for the login form") << 1 << false;
        // The keyring answers after the agent has already logged in.
        QTest::newRow("before the fill") << 2 << true;
    }
    // The agent (or a slow machine) is quicker than the client: the main page
    // has replaced the login page by the time a check of the login page's
    // completion reaches the document. The main page must be left as it is:
    // no "not the login page" message, no settings page written over it.
    void completionOvertakenByAnotherDocument()
    {
        QFETCH(int, runsBefore);
        QFETCH(bool, passwordRemembered);
        const QString login = QStringLiteral("http://h/Quvaserver/Login.asp");
        showServerPage(login);
        // With a remembered name and password the fill has to wait for the keyring, which leaves
        // time for the page to change. The entry has the bare name, the form an earlier version
        // used.
        if (passwordRemembered) {
            APIREG::WriteSetting(APIREG::LoginKey, QStringLiteral("Admin"), QStringLiteral("demo"));
            APIREG::WriteSetting(APIREG::LoginKey, QStringLiteral("PWBox"), QStringLiteral("1"));
            vault->entries.insert(QStringLiteral("demo"), QStringLiteral("demo123"));
        }
        addLoginPage();
        // What the agent's quick login does to the page: a new address, the login form gone and
        // the mark of the main page present.
        std::function<void()> mainPageNow = [this] {
            browser->address = QStringLiteral("http://h/Quvaserver/main.asp");
            browser->elements.clear();
            browser->add(ServerPages::MainPageMark);
        };
        std::function<void()> change = mainPageNow;
        // Each turn wraps the change once more, so that it happens one run later. With runsBefore
        // 2, the hook of the first run sets that of the second, and that one sets the real change,
        // which comes before the third. `change` is captured by copy because the loop assigns it
        // again.
        for (int i = 0; i < runsBefore; ++i)
            change = [this, change] { browser->beforeNextRun = change; };
        browser->beforeNextRun = change;
        controller->documentComplete(login);
        QVERIFY(allAnswered());
        QCOMPARE(browser->address, QStringLiteral("http://h/Quvaserver/main.asp"));
        QCOMPARE(dialogs->texts(), QStringList());
        QVERIFY(browser->writtenDocument.isEmpty());
        // The steps are searched as one text, so a value written into any element fails the test.
        // On the main page it would land in a document the login data is not meant for.
        QVERIFY(!browser->steps.join(QLatin1Char(',')).contains(QLatin1String("setValue")));
    }

    void fillFailureReported()
    {
        // A remembered password needs "passcode" for the focus; without it the
        // remaining steps are skipped and the failure is reported.
        APIREG::WriteSetting(APIREG::LoginKey, QStringLiteral("PWBox"), QStringLiteral("1"));
        showServerPage(QStringLiteral("http://h/Login.asp"));
        addLoginPage();
        browser->elements.remove(QStringLiteral("passcode"));
        controller->documentComplete(QStringLiteral("http://h/Login.asp"));
        QVERIFY(allAnswered());
        QCOMPARE(dialogs->texts(), QStringList{QStringLiteral("提取结束页信息时错误:找不到页面元素 \"passcode\"")});
        // The box was ticked before the step that failed. What has been done stays, and the
        // failure ends the rest.
        QVERIFY(browser->find(QStringLiteral("pwbox"))->checked);
    }

    void errorPageReturnsToSettings()
    {
        // True means that the controller has taken the navigation over and the engine must not
        // follow it. The message and the way back to the settings page come later, from the event
        // loop.
        QVERIFY(controller->beforeNavigate(QStringLiteral("res://error/x#http://h/Login.asp")));
        QVERIFY(dialogs->boxes.isEmpty());  // never inside the engine's decision
        QVERIFY(waitUntil([this] { return !dialogs->boxes.isEmpty(); }, 5000));
        QCOMPARE(dialogs->texts(), QStringList{QStringLiteral("基本信息设定错误或网络不通!")});
        QCOMPARE(browser->navigations, QStringList{QStringLiteral("about:blank1")});
        // The settings page's own address has to pass, or the navigation just asked for would be
        // stopped as well.
        QVERIFY(!controller->beforeNavigate(QStringLiteral("about:blank1")));
    }

    void submitStoresAddress()
    {
        // The mark shows that the client wrote this page. Without it the fields below would be
        // ignored.
        browser->settingsPageMarked = true;
        browser->add(QStringLiteral("domain"), QStringLiteral("  http://new.example/ "));
        browser->add(QStringLiteral("webPath"), QStringLiteral(" \\kf\\ "));
        QVERIFY(controller->beforeNavigate(QStringLiteral("event:REG")));
        QVERIFY(submitRead());
        QCOMPARE(APIREG::ReadSetting(APIREG::MainKey, QStringLiteral("DoMain")), QStringLiteral("http://new.example"));
        QCOMPARE(APIREG::ReadSetting(APIREG::MainKey, QStringLiteral("QuvaFilePath")), QStringLiteral("/kf/"));
        QCOMPARE(dialogs->texts(), QStringList{QStringLiteral("基本信息设定结束,确定后连接服务器,若不能显示登录页,请重新设置")});
        QCOMPARE(browser->navigations, QStringList{QStringLiteral("http://new.example/kf/Login.asp")});
        QCOMPARE(controller->serverAddress().baseUrl(), QStringLiteral("http://new.example/kf/"));
    }

    // Refused or split before anything is stored; the page then shows what was.
    void submitChecksTheAddress_data()
    {
        QTest::addColumn<QString>("domainField");
        QTest::addColumn<QString>("folderField");
        QTest::addColumn<QString>("message");
        QTest::addColumn<QString>("domain");
        QTest::addColumn<QString>("folder");
        const QString stored = QStringLiteral("基本信息设定结束,确定后连接服务器,若不能显示登录页,请重新设置");
        // The scheme that the settings page offers is no domain by itself, so it is refused with
        // the same message as an empty field.
        QTest::newRow("empty domain") << "" << "/Quvaserver/" << "请填写网站域名" << "" << "";
        QTest::newRow("the offered scheme alone") << "Http://" << "/Quvaserver/" << "请填写网站域名" << "" << "";
        // The agent pasted the full address into the domain field. Just scheme, host and port are
        // kept as the domain, so the folder does not appear twice in the login address.
        QTest::newRow("pasted address") << "http://127.0.0.1:18765/Quvaserver" << "/Quvaserver/" << stored
                                        << "http://127.0.0.1:18765" << "/Quvaserver/";
    }
    void submitChecksTheAddress()
    {
        QFETCH(QString, domainField);
        QFETCH(QString, folderField);
        QFETCH(QString, message);
        QFETCH(QString, domain);
        QFETCH(QString, folder);
        storeAddress(QStringLiteral("http://kept"), QStringLiteral("/k/"));
        browser->settingsPageMarked = true;
        browser->add(QStringLiteral("domain"), domainField);
        browser->add(QStringLiteral("webPath"), folderField);
        QVERIFY(controller->beforeNavigate(QStringLiteral("EVENT:REG")));
        QVERIFY(submitRead());
        QCOMPARE(dialogs->texts(), QStringList{message});
        // An empty expected domain marks a refused submit. The stored address stays, nothing is
        // opened, and what was typed is still in the field for the agent to correct.
        if (domain.isEmpty()) {
            QVERIFY(browser->navigations.isEmpty());
            QCOMPARE(APIREG::ReadSetting(APIREG::MainKey, QStringLiteral("Domain")), QStringLiteral("http://kept"));
            QCOMPARE(browser->find(QStringLiteral("domain"))->value, domainField);
            return;
        }
        QCOMPARE(APIREG::ReadSetting(APIREG::MainKey, QStringLiteral("Domain")), domain);
        QCOMPARE(APIREG::ReadSetting(APIREG::MainKey, QStringLiteral("QuvaFilePath")), folder);
        // The fields are rewritten with the values as stored, so that the page shows what is in
        // force and not what was typed.
        QCOMPARE(browser->find(QStringLiteral("domain"))->value, domain);
        QCOMPARE(browser->find(QStringLiteral("webPath"))->value, folder);
        QCOMPARE(browser->navigations, QStringList{domain + folder + QStringLiteral("Login.asp")});
    }

    void submitIntoUnwritableStoreIsReported()
    {
        // Blocked before the submit, so that storing the address fails. The warning then takes the
        // place of the usual message of success.
        const QString file = blockSettingsFile();
        browser->settingsPageMarked = true;
        browser->add(QStringLiteral("domain"), QStringLiteral("http://new.example"));
        browser->add(QStringLiteral("webPath"), QStringLiteral("/kf/"));
        QVERIFY(controller->beforeNavigate(QStringLiteral("EVENT:REG")));
        QVERIFY(submitRead());
        QCOMPARE(dialogs->texts(), QStringList{QStringLiteral("服务器地址未能保存到 %1,本次仍连接新地址,下次启动时不会记住它")
                                                   .arg(QDir::toNativeSeparators(file))});
        // The new address is still in force for this run.
        QCOMPARE(browser->navigations, QStringList{QStringLiteral("http://new.example/kf/Login.asp")});
    }

    void foreignSubmitIgnored_data()
    {
        QTest::addColumn<bool>("withFields");
        QTest::newRow("page without the fields") << false;
        QTest::newRow("page with fields of the same names") << true;
    }
    void foreignSubmitIgnored()
    {
        QFETCH(bool, withFields);
        storeAddress(QStringLiteral("http://kept"), QStringLiteral("/k/"));
        if (withFields) {
            browser->add(QStringLiteral("domain"), QStringLiteral("http://their.example"));
            browser->add(QStringLiteral("webPath"), QStringLiteral("/phish/"));
        }
        // The navigation is stopped here too, since the address leads to no page. Whether the
        // submit counts is settled afterwards by the isSettingsPage question; this page is not
        // marked, so its fields are not used whatever their names are.
        QVERIFY(controller->beforeNavigate(QStringLiteral("EVENT:REG")));
        QVERIFY(submitRead());
        QVERIFY(dialogs->boxes.isEmpty());
        QVERIFY(browser->navigations.isEmpty());
        QCOMPARE(APIREG::ReadSetting(APIREG::MainKey, QStringLiteral("Domain")), QStringLiteral("http://kept"));
    }

    // A waiting customer raises the window when another program is in front and causes no call
    // when the client is. A title without a meaning of its own stops the attention, while "fresh"
    // leaves it as it is: the page reloads by itself and the customer may still be waiting.
    void titleActions_data()
    {
        QTest::addColumn<QString>("title");
        QTest::addColumn<bool>("foreground");
        QTest::addColumn<QStringList>("calls");
        QTest::newRow("waiting, behind") << "HAVEKF" << false << QStringList{"raise"};
        QTest::newRow("waiting, in front") << "havekf" << true << QStringList{};
        QTest::newRow("room taken") << "KFLeft" << false << QStringList{"stop"};
        QTest::newRow("ordinary page") << "客服首页" << true << QStringList{"stop"};
        QTest::newRow("exit entry") << "loginout" << false << QStringList{"confirmExit"};
        QTest::newRow("fresh never stops") << "fresh" << false << QStringList{};
    }
    void titleActions()
    {
        QFETCH(QString, title);
        QFETCH(bool, foreground);
        QFETCH(QStringList, calls);
        showServerPage();
        // This element marks a page that already has the console script, so "fresh" has nothing to
        // add to it.
        browser->add(QStringLiteral("checkJS"));
        host->foreground = foreground;
        controller->titleChange(title);
        QVERIFY(allAnswered());
        QCOMPARE(host->calls, calls);
        QVERIFY(dialogs->boxes.isEmpty());
    }

    void titlesFromAnotherSiteOnlyStopAttention_data()
    {
        QTest::addColumn<QString>("title");
        QTest::newRow("capture") << "quvacheck";
        QTest::newRow("fresh") << "fresh";
        QTest::newRow("waiting") << "HaveKF";
        QTest::newRow("exit entry") << "loginout";
    }
    void titlesFromAnotherSiteOnlyStopAttention()
    {
        QFETCH(QString, title);
        // Another port makes it another server. The titles then mean no more than an ordinary one:
        // the attention stops, and the page is not asked anything although a complete login form
        // is there.
        showServerPage(QStringLiteral("http://h:8080/Quvaserver/main.asp"));
        addLoginPage();
        controller->titleChange(title);
        QVERIFY(allAnswered());
        QCOMPARE(host->calls, QStringList{QStringLiteral("stop")});
        QVERIFY(browser->steps.isEmpty());
        QVERIFY(dialogs->boxes.isEmpty());
    }

    void snapshotsOnlyFromTheServer_data()
    {
        QTest::addColumn<QString>("document");
        QTest::addColumn<QString>("detail");
        QTest::addColumn<bool>("handedOn");
        const QString message = QStringLiteral(
            R"({"waiting":[{"id":"7","created":"2026-12-20 10:11:12","visitorAddress":"1.2.3.4","guests":["g"]}],)"
            R"("takenRooms":[],"agentAway":false,"connectionLost":false,"lostSinceMs":0,"sessionLost":false})");
        QTest::newRow("the main page") << "http://h/Quvaserver/main.asp" << message << true;
        QTest::newRow("another page of the server") << "http://h/other/page.asp" << message << true;
        QTest::newRow("another port") << "http://h:8080/Quvaserver/main.asp" << message << false;
        QTest::newRow("another site") << "http://example.com/Quvaserver/main.asp" << message << false;
        // The settings page may send titles, but a snapshot has to come from the server itself, so
        // this row is refused.
        QTest::newRow("the settings page") << "about:blank1" << message << false;
        // `waiting` has to be a list; a message of another shape is dropped without a box or a
        // signal.
        QTest::newRow("not a snapshot") << "http://h/Quvaserver/main.asp" << "{\"waiting\":3}" << false;
    }
    void snapshotsOnlyFromTheServer()
    {
        QFETCH(QString, document);
        QFETCH(QString, detail);
        QFETCH(bool, handedOn);
        showServerPage(document);
        QSignalSpy snapshots(controller, &SessionController::consoleSnapshot);
        controller->consoleMessage(detail);
        QCOMPARE(snapshots.size(), handedOn ? 1 : 0);
        if (handedOn) {
            // The spy keeps each signal's arguments as QVariant, so the snapshot has to be taken
            // out by its type.
            const auto snapshot = snapshots.first().first().value<ConsoleSnapshot>();
            QCOMPARE(snapshot.waiting.size(), 1);
            QCOMPARE(snapshot.waiting.first().visitorAddress, QStringLiteral("1.2.3.4"));
        }
        // Handing a snapshot on is all that happens here: by itself it neither raises the window
        // nor stops the attention, even with a customer waiting.
        QVERIFY(host->calls.isEmpty());
    }

    void sessionLostSnapshotOpensTheLoginPageOnce()
    {
        showServerPage();
        const QString lost = QStringLiteral(
            R"({"waiting":[],"takenRooms":[],"agentAway":false,"connectionLost":true,"lostSinceMs":5,"sessionLost":true})");
        QSignalSpy snapshots(controller, &SessionController::consoleSnapshot);
        controller->consoleMessage(lost);
        controller->consoleMessage(lost);  // said again before the login page is there
        // Both snapshots are handed on, as listeners may need each of them. Opening the login page
        // is the part that must not be repeated, since a second navigation would break off the
        // first.
        QCOMPARE(snapshots.size(), 2);
        QCOMPARE(browser->navigations, QStringList{"http://h/Quvaserver/Login.asp"});
        // The login page filled: the agent is told once, as for a waiting customer.
        addLoginPage();
        // The client is put behind another program, so that the call that raises it can be seen.
        host->foreground = false;
        controller->documentComplete(browser->address);
        QTRY_COMPARE(dialogs->texts().filter(QStringLiteral("与服务器的登录已失效")).size(), 1);
        QVERIFY(host->calls.contains(QStringLiteral("raise")));
    }

    void consoleEndsWithItsPage()
    {
        showServerPage();
        browser->add(ServerPages::MainPageMark);
        QSignalSpy ended(controller, &SessionController::consoleEnded);
        // A snapshot comes first, so that the controller has heard from a console before its page
        // goes away.
        controller->consoleMessage(QStringLiteral(
            R"({"waiting":[],"takenRooms":[],"agentAway":false,"connectionLost":false,"lostSinceMs":0,"sessionLost":false})"));
        // A frame of the main page completes: the console is still there.
        controller->documentComplete(QStringLiteral("http://h/Quvaserver/frame.asp"));
        // Then another page: the console went with the main page, said once.
        browser->elements.clear();
        browser->address = QStringLiteral("http://h/Quvaserver/other.asp");
        // The page is reported twice and the end must still be said once: the first report already
        // settles it.
        controller->documentComplete(browser->address);
        controller->documentComplete(browser->address);
        QTRY_COMPARE(ended.size(), 1);
        // Posted after the answers of all three: they have been handled when this has.
        bool after = false;
        QTimer::singleShot(0, this, [&] { after = true; });
        QTRY_VERIFY(after);
        QCOMPARE(ended.size(), 1);
    }

    void freshInjectsOnlyWithoutMarker()
    {
        showServerPage();
        browser->add(QStringLiteral("Dahead"));
        browser->add(QStringLiteral("Maintd"));
        controller->titleChange(QStringLiteral("fresh"));
        QVERIFY(allAnswered());
        // The marker is looked for before anything else. As it is missing, more steps follow, and
        // the script goes into the page.
        QVERIFY(browser->steps.startsWith(QStringLiteral("exists checkJS")));
        const int injected = browser->steps.size();
        QVERIFY(injected > 1);

        browser->add(QStringLiteral("CHECKJS"));
        browser->steps.clear();
        controller->titleChange(QStringLiteral("Fresh"));
        QVERIFY(allAnswered());
        // With the marker present, here in other letter case, three looks are all that happens. A
        // second copy of the script would otherwise run beside the first after each reload of the
        // page.
        QCOMPARE(browser->steps, (QStringList{"exists checkJS", "exists Dahead", "exists Maintd"}));
    }

    // A main page cut short by the server is loaded again; the agent is told
    // once, and the client goes on. Its completion and its "fresh" title
    // both find it incomplete, and only one of them acts.
    void mainPageWithoutConsolePlacesIsLoadedAgain_data()
    {
        QTest::addColumn<QStringList>("present");
        QTest::newRow("cut before Maintd") << QStringList{"b8", "Dahead"};
        QTest::newRow("cut before Dahead") << QStringList{"b8"};
    }
    void mainPageWithoutConsolePlacesIsLoadedAgain()
    {
        QFETCH(QStringList, present);
        showServerPage();
        for (const QString &id : present)
            browser->add(id);
        // Completion and title are reported before the event loop runs, so both checks are under
        // way at the same time. Together they may cause one message and one reload.
        controller->documentComplete(browser->address);
        controller->titleChange(QStringLiteral("fresh"));
        QVERIFY(allAnswered());
        QCOMPARE(dialogs->texts(), QStringList{QStringLiteral("服务器页面不完整,正在重试")});
        QVERIFY(host->calls.isEmpty());
        QVERIFY(browser->appendedScripts.isEmpty());
        QCOMPARE(browser->navigations, QStringList{QStringLiteral("http://h/Quvaserver/main.asp")});

        // Again incomplete: loaded again after a while, without a word more.
        browser->elements.clear();
        for (const QString &id : present)
            browser->add(id);
        controller->titleChange(QStringLiteral("fresh"));
        QVERIFY(allAnswered());
        QCOMPARE(dialogs->boxes.size(), 1);
        // The first reload was at once, the second comes after a pause, so that a server in
        // trouble is not asked without a break. The six seconds are the test's limit, not the
        // length of the pause.
        QTRY_COMPARE_WITH_TIMEOUT(browser->navigations.size(), 2, 6000);

        // Whole: the console goes in.
        browser->add(QStringLiteral("Dahead"));
        browser->add(QStringLiteral("Maintd"));
        controller->documentComplete(browser->address);
        controller->titleChange(QStringLiteral("fresh"));
        QVERIFY(allAnswered());
        // Completion and title both find the page whole, and the script is still added once.
        QCOMPARE(browser->appendedScripts.size(), 1);
        QCOMPARE(dialogs->boxes.size(), 1);
        QVERIFY(host->calls.isEmpty());
    }

    // The page the login leads to is the main page, even when so little of
    // it came that nothing in it says so.
    void pageAfterTheLoginIsTheMainPage()
    {
        addLoginPage();
        showServerPage(QStringLiteral("http://h/Quvaserver/Login.asp"));
        // Capturing the login and submitting its form is what makes the controller take the next
        // page for the main page.
        controller->titleChange(QStringLiteral("quvacheck"));
        QVERIFY(allAnswered());
        // Nothing at all is left in the page, not even the mark, so the login that went before is
        // the one sign that this is a main page.
        browser->elements.clear();
        browser->address = QStringLiteral("http://h/Quvaserver/QuvaMain.asp");
        controller->documentComplete(browser->address);
        QVERIFY(allAnswered());
        QCOMPARE(dialogs->texts(), QStringList{QStringLiteral("服务器页面不完整,正在重试")});
        // The page is loaded again at its own address; going to the login page would ask the agent
        // to log in a second time.
        QCOMPARE(browser->navigations.last(), QStringLiteral("http://h/Quvaserver/QuvaMain.asp"));

        // Another page of the server, not after a login, is no main page.
        browser->address = QStringLiteral("http://h/Quvaserver/QuvaSysPage/QuvaRecord.asp");
        controller->documentComplete(browser->address);
        QVERIFY(allAnswered());
        QCOMPARE(dialogs->boxes.size(), 1);
    }

    void captureStoresAndSubmits_data()
    {
        QTest::addColumn<bool>("keyring");
        QTest::newRow("keyring") << true;
        QTest::newRow("no keyring") << false;
    }
    // The page asks for the capture by its title. The values are read, the settings and the
    // keyring are written, and then the form is submitted by the client. With a keyring the
    // password goes there and the setting stays empty; without one it is kept scrambled in the
    // settings.
    void captureStoresAndSubmits()
    {
        QFETCH(bool, keyring);
        vault->available = keyring;
        addLoginPage();
        browser->find(QStringLiteral("admin"))->value = QStringLiteral("客服甲");
        browser->find(QStringLiteral("userpassword"))->value = QStringLiteral("p@ss word");
        browser->find(QStringLiteral("namebox"))->value = QString();
        browser->find(QStringLiteral("pwbox"))->value = QStringLiteral("1");
        showServerPage();
        QStringList stepsWhileOpen;
        // Keeps a copy of the steps done by the time a box opens, which shows whether the submit
        // came before or after the message.
        dialogs->whileOpen = [&](const ScriptedDialogs::Box &) { stepsWhileOpen = browser->steps; };
        controller->titleChange(QStringLiteral("QuvaCheck"));
        QVERIFY(allAnswered());
        // The document is checked a second time before the submit, because the page may have been
        // replaced while the values were being stored.
        QCOMPARE(browser->steps, (QStringList{"inDocument", "value admin", "value userpassword", "value namebox",
                                              "value pwbox", "inDocument", "submit form1"}));
        auto login = [](const char *name) { return APIREG::ReadSetting(APIREG::LoginKey, QString::fromLatin1(name)); };
        QCOMPARE(login("pwbox"), QStringLiteral("1"));
        // The empty value of an unticked box is stored as "0".
        QCOMPARE(login("namebox"), QStringLiteral("0"));
        QCOMPARE(login("admin"), QStringLiteral("客服甲"));
        // Kept for this server; an earlier version's entry of the name gives way to it.
        const QStringList written{QStringLiteral("write 客服甲@http://h")};
        // The older entry is removed after the new one has been written. When the write fails it
        // stays, so that the password is not lost from both places.
        QCOMPARE(vault->calls, keyring ? written + QStringList{QStringLiteral("remove 客服甲")} : written);
        if (keyring) {
            QCOMPARE(vault->entries.value(QStringLiteral("客服甲@http://h")), QStringLiteral("p@ss word"));
            QCOMPARE(login("userpassword"), QString());
            QVERIFY(dialogs->boxes.isEmpty());
        } else {
            QCOMPARE(PW::Unscramble(login("userpassword").value()), QStringLiteral("p@ss word"));
            QVERIFY(login("userpassword").value() != QStringLiteral("p@ss word"));
            // Told once the login is on its way, never holding it up.
            QCOMPARE(dialogs->boxes.size(), 1);
            QVERIFY(dialogs->boxes.first().text.startsWith(QStringLiteral("系统密钥环不可用")));
            QVERIFY(stepsWhileOpen.contains(QStringLiteral("submit form1")));
        }
        QVERIFY(host->calls.isEmpty());
    }

    // The settings name one remembered agent, so a capture has to remove the entries that no
    // longer belong to it. The calls are compared in order and the remaining entries afterwards.
    void captureForgetsWhatIsNoLongerRemembered_data()
    {
        QTest::addColumn<QString>("storedName");
        QTest::addColumn<QString>("pwbox");
        QTest::addColumn<QStringList>("expectCalls");
        QTest::addColumn<QStringList>("expectEntries");
        // The new entry first, the ones the settings no longer name after
        // them; with each name goes an earlier version's entry of it. Another
        // server's entry stays.
        const QString elsewhere = QStringLiteral("agent@http://h:8080");
        QTest::newRow("box unticked") << "agent" << ""
            << QStringList{"remove agent@http://h", "remove agent"} << QStringList{elsewhere, "other@http://h"};
        // "other" was remembered and "agent" logs in with the box ticked. The new entry is
        // written, both entries of "other" go, and last the bare "agent", which the new entry
        // replaces.
        QTest::newRow("another name") << "other" << "1"
            << QStringList{"write agent@http://h", "remove other@http://h", "remove other", "remove agent"}
            << QStringList{"agent@http://h", elsewhere};
        // With the box unticked nothing is written, and the entries of both names go. "0" and the
        // empty value of the first row mean the same.
        QTest::newRow("another name, unticked") << "other" << "0"
            << QStringList{"remove other@http://h", "remove other", "remove agent@http://h", "remove agent"}
            << QStringList{elsewhere};
    }
    void captureForgetsWhatIsNoLongerRemembered()
    {
        QFETCH(QString, storedName);
        QFETCH(QString, pwbox);
        QFETCH(QStringList, expectCalls);
        QFETCH(QStringList, expectEntries);
        // Entries of both kinds: a name with its server, and the bare name of an earlier version.
        // The one for port 8080 belongs to another server and has to survive every row.
        vault->entries = {{QStringLiteral("agent@http://h"), QStringLiteral("old")}, {QStringLiteral("agent"), QStringLiteral("older")},
                          {QStringLiteral("other@http://h"), QStringLiteral("x")},
                          {QStringLiteral("agent@http://h:8080"), QStringLiteral("elsewhere")}};
        APIREG::WriteSetting(APIREG::LoginKey, QStringLiteral("admin"), storedName);
        addLoginPage();
        browser->find(QStringLiteral("admin"))->value = QStringLiteral("agent");
        browser->find(QStringLiteral("userpassword"))->value = QStringLiteral("new");
        browser->find(QStringLiteral("pwbox"))->value = pwbox;
        showServerPage();
        controller->titleChange(QStringLiteral("quvacheck"));
        QVERIFY(allAnswered());
        QCOMPARE(browser->steps.last(), QStringLiteral("submit form1"));
        QCOMPARE(vault->calls, expectCalls);
        QCOMPARE(vault->entries.keys(), expectEntries);
        // The password is in the keyring or forgotten; in neither case may a copy reach the
        // settings.
        QCOMPARE(APIREG::ReadSetting(APIREG::LoginKey, QStringLiteral("userpassword")), QString());
        QVERIFY(dialogs->boxes.isEmpty());
    }

    // The keyring is asked for the name with its server first. An answer without an entry leads to
    // a second read under the bare name, and after that to the scrambled value in the settings. If
    // the keyring is missing or silent there is no second read: the settings are used and the
    // agent is told.
    void fillAsksKeyring_data()
    {
        QTest::addColumn<QString>("keyring");  // "entry", "empty", "missing", "silent"
        QTest::addColumn<QString>("expectPassword");
        QTest::addColumn<bool>("expectNotice");
        QTest::addColumn<QStringList>("expectReads");
        const QStringList server{QStringLiteral("read agent@http://h")};
        const QStringList thenEarlier = server + QStringList{QStringLiteral("read agent")};
        QTest::newRow("keyring entry") << "entry" << "from keyring" << false << server;
        QTest::newRow("earlier version's keyring entry") << "earlier" << "from keyring" << false << thenEarlier;
        // Another server's entry is never read for this one.
        QTest::newRow("another server's entry") << "elsewhere" << "scrambled" << false << thenEarlier;
        QTest::newRow("earlier version's value") << "empty" << "scrambled" << false << thenEarlier;
        QTest::newRow("no keyring") << "missing" << "scrambled" << true << server;
        QTest::newRow("keyring never answers") << "silent" << "scrambled" << true << server;
    }
    void fillAsksKeyring()
    {
        QFETCH(QString, keyring);
        QFETCH(QString, expectPassword);
        QFETCH(bool, expectNotice);
        QFETCH(QStringList, expectReads);
        // A short bound, so that a silent keyring is given up quickly.
        delete controller;
        // The last argument bounds the wait for the keyring; 100 ms keeps the silent case well
        // within the two-second limits below.
        controller = new SessionController(*browser, *host, *dialogs, *vault, nullptr, 100);
        // The fake still pointed to the controller just deleted.
        browser->setEvents(controller);
        showServerPage(QStringLiteral("http://h/Login.asp"));
        if (keyring == QLatin1String("entry"))
            vault->entries.insert(QStringLiteral("agent@http://h"), QStringLiteral("from keyring"));
        else if (keyring == QLatin1String("earlier"))
            vault->entries.insert(QStringLiteral("agent"), QStringLiteral("from keyring"));
        else if (keyring == QLatin1String("elsewhere"))
            vault->entries.insert(QStringLiteral("agent@http://h:8080"), QStringLiteral("from keyring"));
        // A missing keyring answers that it is not there, a silent one does not answer. The first
        // is known at once, the second when the bound has passed; the result must be the same.
        vault->available = keyring != QLatin1String("missing");
        vault->silent = keyring == QLatin1String("silent");
        APIREG::WriteSetting(APIREG::LoginKey, QStringLiteral("admin"), QStringLiteral("agent"));
        // Differs from the keyring's "from keyring", so the filled password shows which source was
        // used.
        APIREG::WriteSetting(APIREG::LoginKey, QStringLiteral("UserPassword"), PW::Scramble(QStringLiteral("scrambled")));
        APIREG::WriteSetting(APIREG::LoginKey, QStringLiteral("PWBox"), QStringLiteral("1"));
        addLoginPage();
        QString passwordWhileOpen;
        dialogs->whileOpen = [&](const ScriptedDialogs::Box &) {
            passwordWhileOpen = browser->find(QStringLiteral("userpassword"))->value;
        };
        controller->documentComplete(QStringLiteral("http://h/Login.asp"));
        // The focus goes to "passcode" once the password is in, so it is the sign that the fill is
        // done.
        QTRY_VERIFY_WITH_TIMEOUT(browser->find(QStringLiteral("passcode"))->focused, 2000);
        QCOMPARE(browser->find(QStringLiteral("userpassword"))->value, expectPassword);
        QCOMPARE(vault->calls, expectReads);
        QVERIFY(allAnswered());
        QCOMPARE(dialogs->boxes.size(), expectNotice ? 1 : 0);
        if (expectNotice)
            QCOMPARE(passwordWhileOpen, expectPassword);  // the page was filled first

        // Once told, a second fill is quiet.
        browser->find(QStringLiteral("passcode"))->focused = false;
        controller->documentComplete(QStringLiteral("http://h/Login.asp"));
        // The notice comes once, but the keyring is asked again at each fill: one read becomes two
        // in all, and two become four.
        QTRY_COMPARE_WITH_TIMEOUT(vault->calls.size(), 2 * expectReads.size(), 2000);
        // The second fill done (after the bound, for a silent keyring), and
        // what follows its answer too.
        QTRY_VERIFY_WITH_TIMEOUT(browser->find(QStringLiteral("passcode"))->focused, 2000);
        QVERIFY(allAnswered());
        QCOMPARE(dialogs->boxes.size(), expectNotice ? 1 : 0);
    }

    void fillWithoutPasswordBoxLeavesKeyringAlone()
    {
        APIREG::WriteSetting(APIREG::LoginKey, QStringLiteral("admin"), QStringLiteral("agent"));
        APIREG::WriteSetting(APIREG::LoginKey, QStringLiteral("NameBox"), QStringLiteral("1"));
        APIREG::WriteSetting(APIREG::LoginKey, QStringLiteral("PWBox"), QStringLiteral("0"));
        // The entry would match this agent and server, so an unwanted read would find something.
        // The empty list of calls below shows that the keyring was not even asked.
        vault->entries.insert(QStringLiteral("agent@http://h"), QStringLiteral("secret"));
        showServerPage(QStringLiteral("http://h/Login.asp"));
        addLoginPage();
        controller->documentComplete(QStringLiteral("http://h/Login.asp"));
        QVERIFY(allAnswered());
        QCOMPARE(browser->find(QStringLiteral("admin"))->value, QStringLiteral("agent"));
        QCOMPARE(browser->find(QStringLiteral("userpassword"))->value, QString());
        QVERIFY(vault->calls.isEmpty());
    }

    void captureIntoUnwritableStoreIsReported()
    {
        // Comes before the file is blocked: the controller has to read the server address while
        // the settings can still hold it.
        showServerPage();
        const QString file = blockSettingsFile();
        addLoginPage();
        browser->find(QStringLiteral("admin"))->value = QStringLiteral("客服甲");
        QStringList stepsWhileOpen;
        dialogs->whileOpen = [&](const ScriptedDialogs::Box &) { stepsWhileOpen = browser->steps; };
        controller->titleChange(QStringLiteral("quvacheck"));
        QVERIFY(allAnswered());
        // The agent is told what will be missing next time, and nothing else changes: a full disk
        // or a locked folder must not keep anyone from logging in.
        QCOMPARE(dialogs->texts(), QStringList{QStringLiteral("登录信息未能保存到 %1,本次登录照常进行,下次不会记住这次的输入")
                                                   .arg(QDir::toNativeSeparators(file))});
        // Told first, then the login goes on.
        QVERIFY(!stepsWhileOpen.contains(QStringLiteral("submit form1")));
        QCOMPARE(browser->steps.last(), QStringLiteral("submit form1"));
        QVERIFY(host->calls.isEmpty());
    }

    void captureWithoutFormShutsDown()
    {
        // "admin" alone makes an incomplete login page: the other fields and the form are missing.
        browser->add(QStringLiteral("admin"), QStringLiteral("a"));
        showServerPage();
        controller->titleChange(QStringLiteral("quvacheck"));
        QVERIFY(allAnswered());
        QCOMPARE(dialogs->texts(), QStringList{QStringLiteral("加载错误,请重新启动程序")});
        QCOMPARE(host->calls, QStringList{QStringLiteral("unload")});
        // The setting is absent, not just empty: the capture ended before it stored anything. A
        // page that cannot be submitted must not replace what is remembered.
        QVERIFY(!APIREG::ReadSetting(APIREG::LoginKey, QStringLiteral("admin")).has_value());
    }

    // Opens the console's settings by clicking the page's own element. On a page without it the
    // request ends quietly, as the menu entry can be chosen just when the page changes.
    void consoleSettingsClicksB8()
    {
        browser->add(QStringLiteral("b8"));
        controller->openConsoleSettings();
        QVERIFY(allAnswered());
        QCOMPARE(browser->find(QStringLiteral("b8"))->clicks, 1);

        browser->elements.clear();
        controller->openConsoleSettings();
        QVERIFY(allAnswered());
        QVERIFY(dialogs->boxes.isEmpty());
    }

    void refreshReloads()
    {
        controller->refresh();
        QCOMPARE(browser->refreshes, 1);
    }
};

// The controller sees fakes in place of windows, so a QCoreApplication is enough. It still
// provides the event loop from which timers and the fakes' answers come, and the tests need no
// display.
QTEST_GUILESS_MAIN(TestSessionController)
#include "tst_sessioncontroller.moc"
