/*
 * Runs a demo web server and checks over real HTTP its pages, sessions, lists, commands, request
 * log and deliberate faults. Most tests share one server and one session, both made in
 * initTestCase, while init restores the rooms, visitors, formatted lists and empty log before
 * every test function and data row. Requests go through fetch, or page as its short form, and come
 * back as an Answer; the expected lists are built from constants that match the JSON state.
 * Sessions, agent state and faults are not reset by init, so tests compare session counts with a
 * value read beforehand and lift the faults they set. Tests that need other options or stop their
 * server start one of their own.
 */
#include "demoserver.h"

#include <QElapsedTimer>
#include <QTcpSocket>
#include <QTemporaryDir>
#include <QtTest>
#include <functional>
#include <memory>
#include <vector>

namespace {

// What one request brought back, including what a browser would act on unseen, such as redirects
// and cookies. A status of 0 means that no HTTP answer came, as after a reset connection.
struct Answer
{
    int status = 0;
    QNetworkReply::NetworkError error = QNetworkReply::NoError;
    QByteArray body;
    QByteArray location;
    QByteArray setCookie;
    QByteArray contentType;
    // Runs from just before the request is sent until the whole answer has been waited for, so it
    // includes any delay on the server's side.
    qint64 elapsedMs = 0;
};

// The state that init sets before each test. Room 12 has a guest and no agent, room 13 has two of
// each; the second visitor's page holds "&" and "=", which must come through the list unchanged.
const QString roomsAndVisitors = QStringLiteral(R"({
  "rooms": [
    {"id": "12", "created": "2026-12-20 10:11:12", "ip": "1.2.3.4", "ipNote": "&nbsp", "askedFor": "_none",
     "guests": ["g1"], "agents": []},
    {"id": "13", "created": "2026-12-20 10:12:00", "ip": "2.3.4.5", "ipNote": "注意", "askedFor": "1001",
     "guests": ["g2", "g3"], "agents": ["1001", "1002"]}
  ],
  "visitors": [
    {"ip": "5.6.7.8", "label": "北京", "ipClass": "常规IP", "ipInfo": "北京市 电信", "visits": "3", "page": "/", "state": "0"},
    {"ip": "9.9.9.9", "label": "上海", "ipClass": "注意", "ipInfo": "上海市 联通", "visits": "1",
     "page": "/a.html?x=1&y=2", "state": "2"}
  ]
})");

// The same rooms and visitors as the lists must show them, in six fields split by "|". A room's
// last field is its guests, "$" and its agents, so room 12 ends in a bare "$". A visitor's second
// field packs label, class, location and visits with "#".
const QString room12 = QStringLiteral("12|2026-12-20 10:11:12|1.2.3.4|&nbsp|_none|g1$");
const QString room13 = QStringLiteral("13|2026-12-20 10:12:00|2.3.4.5|注意|1001|g2,g3$1001,1002");
const QString visitor5 = QStringLiteral("5.6.7.8|北京#常规IP#北京市 电信#3|-|/|-|0");
const QString visitor9 = QStringLiteral("9.9.9.9|上海#注意#上海市 联通#1|-|/a.html?x=1&y=2|-|2");

// Text that is not a JSON object gives an empty object without any error, so a typing slip in a
// test's JSON shows only in later comparisons.
QJsonObject json(const QString &text)
{
    return QJsonDocument::fromJson(text.toUtf8()).object();
}

// Names and values are encoded before they are joined, so a "&", "=" or "+" inside a value cannot
// be taken for a separator or a blank: "p&w+1" is sent as "p%26w%2B1".
QByteArray formBody(const QList<QPair<QString, QString>> &fields)
{
    QByteArrayList pairs;
    for (const auto &[name, value] : fields)
        pairs << QUrl::toPercentEncoding(name) + '=' + QUrl::toPercentEncoding(value);
    return pairs.join('&');
}

} // namespace

// Lets a data column hold the control calls of failedControlCallFailsTheTest; it must stand at
// global scope.
Q_DECLARE_METATYPE(std::function<void(DemoServer &)>)

class tst_DemoServer : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void init();

    void loginPage();
    void login_data();
    void login();
    void agentFromCommandLine();
    void controlNeedsItsOption();
    void takenPortIsRefused();
    void portZeroPicksAFreePort();
    void pageNamesIgnoreLetterCase_data();
    void pageNamesIgnoreLetterCase();
    void sessionRequired_data();
    void sessionRequired();
    void publicPages_data();
    void publicPages();
    void mainPageNames();
    void logout();
    void listAnswers_data();
    void listAnswers();
    void rawAnswers_data();
    void rawAnswers();
    void commands_data();
    void commands();
    void invitationTextDecoding_data();
    void invitationTextDecoding();
    void requestLog();
    void sessionsEndOnRequest();
    void sessionsAfterARestart_data();
    void sessionsAfterARestart();
    void faults_data();
    void faults();
    void cutPage();
    void manyKeptAliveConnections();
    void controlRejectsBadInput_data();
    void controlRejectsBadInput();
    void failedControlCallFailsTheTest_data();
    void failedControlCallFailsTheTest();
    void demoTraffic();

private:
    // An empty session sends no cookie. The body and its type count only for "POST"; any other
    // method is sent as a GET.
    Answer fetch(const QByteArray &method, const QString &url, const QString &session = {},
                 const QByteArray &body = {}, const QByteArray &contentType = "application/x-www-form-urlencoded");
    // The name is relative to the server's folder and may carry a query, as in
    // "QuvaServer.asp?roomid=12&kfid=1001".
    Answer page(const QString &name, const QString &session, const QByteArray &method = "GET")
    {
        return fetch(method, m_server.baseUrl() + name, session);
    }
    // The two list helpers return only the body, so a refused or failed request shows up as a text
    // that differs from the expected list.
    QString roomList(const QString &session) { return QString::fromUtf8(page("QuvaSysPage/QuvaRoomlist.asp", session, "POST").body); }
    QString visitorList(const QString &session) { return QString::fromUtf8(page("QuvaSysPage/QuvaInvitation.asp", session, "POST").body); }

    DemoServer m_server;
    // The session most tests use. A test that ends all sessions has to put a new one here, or the
    // tests after it would be sent to the login page.
    QString m_session;
    QNetworkAccessManager m_network;
};

// Runs once, before all tests. The default folder is checked here because later tests spell out
// "/Quvaserver/" in redirects, cookie paths and log entries.
void tst_DemoServer::initTestCase()
{
    // Keeps a proxy set up on the machine from getting between the tests and the local server.
    m_network.setProxy(QNetworkProxy::NoProxy);
    QVERIFY(m_server.start());
    QCOMPARE(m_server.folder(), QStringLiteral("/Quvaserver/"));
    QVERIFY(m_server.baseUrl().startsWith(QLatin1String("http://127.0.0.1:")));
    m_session = m_server.newSession();
    QVERIFY(!m_session.isEmpty());
}

// Runs before every test function and again before every data row. An empty raw text switches a
// list back to its formatted answer, so a row that failed halfway leaves no raw list to the next
// one.
void tst_DemoServer::init()
{
    m_server.setState(json(roomsAndVisitors));
    m_server.setRaw(QStringLiteral("roomlist"), QString());
    m_server.setRaw(QStringLiteral("invitation"), QString());
    m_server.clearRequests();
}

// Sends one request and waits for its end. Nothing is checked here: errors and odd statuses are
// returned, since many tests expect them.
Answer tst_DemoServer::fetch(const QByteArray &method, const QString &url, const QString &session,
                             const QByteArray &body, const QByteArray &contentType)
{
    QNetworkRequest request{QUrl(url)};
    // A redirect must come back as itself. If it were followed, a request without a session would
    // show the login page with status 200 instead of 302 and its location.
    request.setAttribute(QNetworkRequest::RedirectPolicyAttribute, QNetworkRequest::ManualRedirectPolicy);
    // The manager would otherwise keep the cookie of a successful login and send it along later,
    // and requests meant to have no session would have one. The cookie is therefore written by
    // hand below.
    request.setAttribute(QNetworkRequest::CookieLoadControlAttribute, QNetworkRequest::Manual);
    request.setAttribute(QNetworkRequest::CookieSaveControlAttribute, QNetworkRequest::Manual);
    if (!session.isEmpty())
        request.setRawHeader("Cookie", (DemoServer::sessionCookieName() + u'=' + session).toUtf8());
    QElapsedTimer clock;
    clock.start();
    QNetworkReply *reply;
    if (method == "POST") {
        request.setHeader(QNetworkRequest::ContentTypeHeader, contentType);
        reply = m_network.post(request, body);
    } else {
        reply = m_network.get(request);
    }
    Answer answer;
    // Blocks until the reply has ended and stores the HTTP status. The reply still exists
    // afterwards, so its error and headers are read before deleteLater.
    answer.body = DemoServer::waitFor(reply, &answer.status);
    answer.elapsedMs = clock.elapsed();
    answer.error = reply->error();
    answer.location = reply->rawHeader("Location");
    answer.setCookie = reply->rawHeader("Set-Cookie");
    answer.contentType = reply->rawHeader("Content-Type");
    reply->deleteLater();
    return answer;
}

// The page as a first visit gets it, without a session. The message about a wrong name or password
// must be absent, since nothing has been sent yet.
void tst_DemoServer::loginPage()
{
    const Answer answer = page("Login.asp", QString());
    QCOMPARE(answer.status, 200);
    const QString html = QString::fromUtf8(answer.body);
    QVERIFY(html.contains(QStringLiteral("<title>Quva在线客服 - 登录</title>")));
    // The parts are compared as exact text, so even a changed order of attributes in the page
    // fails here.
    const QStringList parts{
        R"(id="form1" name="form1" method="post" action="Login.asp")",
        R"(type="text" id="admin" name="admin")",
        R"(type="password" id="userpassword" name="userpassword")",
        R"(type="checkbox" id="namebox" name="namebox" value="">记住用户名)",
        R"(type="checkbox" id="pwbox" name="pwbox" value="">记住密码)",
        R"(type="button" id="passcode" name="passcode" value="登 录")",
        R"(document.title = 'quvacheck')",
    };
    for (const QString &part : parts)
        QVERIFY2(html.contains(part), qPrintable(part));
    QVERIFY(!html.contains(QStringLiteral("用户名或密码错误")));
}

// Unlike page names, the agent's name is compared with its letter case: "DEMO" is refused.
void tst_DemoServer::login_data()
{
    QTest::addColumn<QString>("name");
    QTest::addColumn<QString>("password");
    QTest::addColumn<bool>("accepted");

    QTest::newRow("right") << "demo" << "demo123" << true;
    QTest::newRow("wrong password") << "demo" << "demo124" << false;
    QTest::newRow("wrong name") << "demo2" << "demo123" << false;
    QTest::newRow("name in other case") << "DEMO" << "demo123" << false;
    QTest::newRow("nothing") << "" << "" << false;
}

void tst_DemoServer::login()
{
    QFETCH(QString, name);
    QFETCH(QString, password);
    QFETCH(bool, accepted);

    // Earlier tests leave sessions on the shared server, so the count is checked against this
    // value and not against 0 or 1.
    const int sessionsBefore = m_server.agent().value("sessions").toInt();
    const Answer answer = fetch("POST", m_server.baseUrl() + "Login.asp", QString(),
                                formBody({{"admin", name}, {"userpassword", password}}));
    // A refused login is an ordinary page with a message, not an error status. It must neither set
    // a cookie nor add a session.
    if (!accepted) {
        QCOMPARE(answer.status, 200);
        QVERIFY(QString::fromUtf8(answer.body).contains(QStringLiteral("用户名或密码错误")));
        QVERIFY(answer.setCookie.isEmpty());
        QCOMPARE(m_server.agent().value("sessions").toInt(), sessionsBefore);
        return;
    }
    QCOMPARE(answer.status, 302);
    QCOMPARE(answer.location, QByteArray("/Quvaserver/QuvaMain.asp"));
    // The header reads "QuvaSession=<id>; Path=...; ...", so the piece before the first semicolon
    // holds the name and the id.
    const QList<QByteArray> cookie = answer.setCookie.split(';');
    QVERIFY(cookie.first().startsWith("QuvaSession="));
    const QString session = QString::fromLatin1(cookie.first().mid(qstrlen("QuvaSession=")));
    QVERIFY(session.size() >= 16);
    QVERIFY(answer.setCookie.contains("Path=/Quvaserver/"));
    QVERIFY(answer.setCookie.contains("HttpOnly"));
    // Without an expiry the cookie lasts only as long as the browser session.
    QVERIFY(!answer.setCookie.contains("Expires") && !answer.setCookie.contains("Max-Age"));
    QCOMPARE(m_server.agent().value("sessions").toInt(), sessionsBefore + 1);
    QVERIFY(m_server.agent().value("loggedIn").toBool());

    // The id taken from the header must really open the main page; a well-formed cookie alone
    // would not prove that.
    const Answer main = page("QuvaMain.asp", session);
    QCOMPARE(main.status, 200);
    QVERIFY(main.body.contains("id=\"Maintd\""));
}

// Everything the command line configures, on a server of its own.
void tst_DemoServer::agentFromCommandLine()
{
    // Each part could break out of a script string if copied as it is: the closing script tag ends
    // the block, the quote ends the string, and U+2028 counts as a line end in older JavaScript.
    const QString displayName = QStringLiteral("</script><script>alert('客服')</script>\"\u2028");
    // The blank, "&", "+" and "%" all have a meaning in form encoding, and the last character
    // takes several bytes in UTF-8.
    const QString password = QStringLiteral("p&w+1 %密");
    DemoServer server;
    QVERIFY(server.start({"--folder", "kf", "--agent", QStringLiteral("张三"), "--password", password,
                          "--agent-name", displayName}));
    QCOMPARE(server.folder(), QStringLiteral("/kf/"));
    // Before the first login there is no agent state at all: null, not 0, which is a state of its
    // own.
    const QJsonObject fresh = json(R"({"state": null, "loggedIn": false, "sessions": 0})");
    QCOMPARE(server.agent(), fresh);

    // The same password with a blank in place of "+". It must be refused, which shows that the
    // server keeps an encoded plus apart from a blank.
    const Answer refused = fetch("POST", server.baseUrl() + "Login.asp", QString(),
                                 formBody({{"admin", QStringLiteral("张三")}, {"userpassword", "p&w 1 %密"}}));
    QCOMPARE(refused.status, 200);
    const Answer answer = fetch("POST", server.baseUrl() + "login.asp", QString(),
                                formBody({{"admin", QStringLiteral("张三")}, {"userpassword", password}}));
    QCOMPARE(answer.status, 302);
    QCOMPARE(answer.location, QByteArray("/kf/QuvaMain.asp"));
    QVERIFY(answer.setCookie.contains("Path=/kf/"));
    // Takes everything after the first "=", whatever the cookie is called.
    const QByteArray cookie = answer.setCookie.split(';').first();
    const QString session = QString::fromLatin1(cookie.mid(cookie.indexOf('=') + 1));

    // The display name is data for the page's script, never markup.
    const QString main = QString::fromUtf8(fetch("GET", server.baseUrl() + "QuvaMain.asp", session).body);
    QVERIFY(!main.contains(QStringLiteral("<script>alert")));
    QVERIFY(!main.contains(QChar(0x2028)));
    const QString escapedName = QStringLiteral(R"("KF_name":"\u003c/script\u003e\u003cscript\u003ealert('客服')\u003c/script\u003e\"\u2028")");
    QVERIFY2(main.contains(escapedName), qPrintable(main.left(400)));

    // Not under the default folder.
    QCOMPARE(fetch("GET", server.domain() + "/Quvaserver/Login.asp").status, 404);

    // The password never reaches the request log, posted or (wrongly) in the address.
    fetch("GET", server.baseUrl() + "Login.asp?userpassword=" + QString::fromLatin1(QUrl::toPercentEncoding(password)));
    // The whole log is searched as text, for the password as typed, for its beginning alone and
    // for its encoded form, so a copy in any field would be found.
    const QByteArray log = QJsonDocument(server.requests()).toJson();
    QVERIFY(!log.contains(password.toUtf8()));
    QVERIFY(!log.contains("p&w"));
    QVERIFY(!log.contains("p%26w"));
    QCOMPARE(server.requests().last()["path"].toString(), QStringLiteral("/kf/Login.asp?userpassword=(hidden)"));
    // Entry 0 is the refused login and entry 1 the accepted one. The name stays readable in the
    // log while the password is replaced.
    const QJsonObject login = server.requests().at(1).toObject();
    QCOMPARE(login.value("form").toObject().value("admin").toString(), QStringLiteral("张三"));
    QCOMPARE(login.value("form").toObject().value("userpassword").toString(), QStringLiteral("(hidden)"));
}

// Starts the program itself without any option: it must serve its pages, but both control
// addresses must answer 404 as if they did not exist.
void tst_DemoServer::controlNeedsItsOption()
{
    QProcess process;
    process.start(QStringLiteral(QUVA_DEMO_SERVER), {});
    QVERIFY(process.waitForReadyRead(10000));
    const QString line = QString::fromUtf8(process.readLine()).trimmed();
    QVERIFY2(line.startsWith(QLatin1String("listening http://127.0.0.1:")), qPrintable(line));
    QVERIFY(line.endsWith(QLatin1String("/Quvaserver/")));
    const QString domain = line.mid(qstrlen("listening ")).chopped(qstrlen("/Quvaserver/"));
    QCOMPARE(fetch("GET", domain + "/_control/agent").status, 404);
    QCOMPARE(fetch("POST", domain + "/_control/session").status, 404);

    // A request to terminate must lead to an orderly exit with code 0; a process ended by the
    // signal itself would be reported as crashed.
    process.terminate();
    QVERIFY(process.waitForFinished(5000));
    QCOMPARE(process.exitStatus(), QProcess::NormalExit);
    QCOMPARE(process.exitCode(), 0);
}

void tst_DemoServer::takenPortIsRefused()
{
    // m_server holds its port; a second demo server must not share it.
    QProcess second;
    second.start(QStringLiteral(QUVA_DEMO_SERVER), {"--control", "--port", QString::number(m_server.port())});
    // The second program must give up by itself. If it were still running after ten seconds, it
    // would have got hold of the port in some way.
    QVERIFY2(second.waitForFinished(10000), "a second server started on a taken port");
    QCOMPARE(second.exitStatus(), QProcess::NormalExit);
    QVERIFY(second.exitCode() != 0);
    // The "listening" line tells a caller that the server is ready, so it must not appear before
    // the port is really held.
    QVERIFY(!second.readAllStandardOutput().contains("listening"));
    const QString message = QString::fromUtf8(second.readAllStandardError());
    const QString expected = QStringLiteral("cannot listen on 127.0.0.1:%1: the port is already in use").arg(m_server.port());
    QVERIFY2(message.contains(expected), qPrintable(message));

    // Every request still reaches the first server.
    for (int i = 0; i < 20; ++i)
        QCOMPARE(page("Login.asp", QString()).status, 200);
    // The log was emptied by init, so exactly 20 entries mean that none of the requests went to
    // another process.
    QCOMPARE(m_server.requests().size(), 20);
}

// With port 0 the system chooses a port, and the server has to report the chosen one, not 0, for
// its address to be usable.
void tst_DemoServer::portZeroPicksAFreePort()
{
    DemoServer other;
    QVERIFY(other.start({"--port", "0"}));
    QVERIFY(other.port() > 0);
    QVERIFY(other.port() != m_server.port());
    QCOMPARE(fetch("GET", other.baseUrl() + "Login.asp").status, 200);
}

// Each row pairs an odd spelling with the usual one. The folder's own name is covered too, by
// stepping out of it with "..".
void tst_DemoServer::pageNamesIgnoreLetterCase_data()
{
    QTest::addColumn<QString>("name");
    QTest::addColumn<QString>("canonical");

    QTest::newRow("main lower") << "quvamain.asp" << "QuvaMain.asp";
    QTest::newRow("main upper") << "QUVAMAIN.ASP" << "QuvaMain.asp";
    QTest::newRow("folder lower") << "../quvaserver/QuvaMain.asp" << "QuvaMain.asp";
    QTest::newRow("rooms odd case") << "QuvaSySPage/QuvaROOMlist.asp" << "QuvaSysPage/QuvaRoomlist.asp";
    QTest::newRow("visitors lower") << "quvasyspage/quvainvitation.asp" << "QuvaSysPage/QuvaInvitation.asp";
    QTest::newRow("image") << "images/ICON_bullet.GIF" << "IMAGES/icon_bullet.gif";
    QTest::newRow("login") << "LOGIN.asp" << "Login.asp";
}

void tst_DemoServer::pageNamesIgnoreLetterCase()
{
    QFETCH(QString, name);
    QFETCH(QString, canonical);

    // The ".." is resolved before sending: "../quvaserver/QuvaMain.asp" becomes
    // "/quvaserver/QuvaMain.asp", so the server sees only the folder in lower case.
    const QUrl url = QUrl(m_server.baseUrl()).resolved(QUrl(name));
    const Answer answer = fetch("GET", url.toString(), m_session);
    const Answer expected = page(canonical, m_session);
    QCOMPARE(expected.status, 200);
    QCOMPARE(answer.status, 200);
    // Equal bodies show that the very same page was served, not just some page with status 200.
    QCOMPARE(answer.body, expected.body);
}

// Pages and commands that belong to a logged-in agent. The commands name rooms and visitors that
// exist, so one carried out by mistake would change the state compared afterwards.
void tst_DemoServer::sessionRequired_data()
{
    QTest::addColumn<QByteArray>("method");
    QTest::addColumn<QString>("name");

    const QList<QPair<QByteArray, QString>> pages{
        {"GET", "QuvaMain.asp"},
        {"POST", "QuvaSysPage/QuvaRoomlist.asp"},
        {"POST", "QuvaSysPage/QuvaInvitation.asp"},
        {"GET", "QuvaSysPage/QuvaSetServerOffOnLine.asp?sta=1"},
        {"GET", "QuvaSySPage/QuvaCloseKF.asp?roomid=12"},
        {"GET", "QuvaSySPage/QuvaCloseKF.asp?roomid=13&name=1001"},
        {"GET", "QuvaSysPage/QuvaSetGuestState.asp?ip=5.6.7.8&sta=1&info=x"},
        {"GET", "QuvaServer.asp?roomid=12&kfid=1001"},
        {"GET", "QuvaSysPage/Quvalogout.asp"},
    };
    for (const auto &[method, name] : pages) {
        QTest::addRow("no cookie %s", qPrintable(name)) << method << name;
    }
}

void tst_DemoServer::sessionRequired()
{
    QFETCH(QByteArray, method);
    QFETCH(QString, name);

    // Taken before the requests, to show afterwards that a refusal also kept the command from
    // having any effect.
    const QJsonObject before = m_server.state();
    const QJsonValue agentState = m_server.agent().value("state");
    const int sessions = m_server.agent().value("sessions").toInt();
    // No cookie at all, and a well-formed id that the server never gave out, must be treated
    // alike.
    for (const QString &session : {QString(), QStringLiteral("0123456789abcdef0123456789abcdef")}) {
        const Answer answer = page(name, session, method);
        QCOMPARE(answer.status, 302);
        QCOMPARE(answer.location, QByteArray("/Quvaserver/Login.asp"));
    }
    // Nothing was carried out.
    QCOMPARE(m_server.state(), before);
    QCOMPARE(m_server.agent().value("state"), agentState);
    QCOMPARE(m_server.agent().value("sessions").toInt(), sessions);
}

void tst_DemoServer::publicPages_data()
{
    QTest::addColumn<QString>("name");
    QTest::addColumn<QByteArray>("contentType");

    QTest::newRow("login") << "Login.asp" << QByteArray("text/html; charset=utf-8");
    QTest::newRow("style sheet") << "css/quva.css" << QByteArray("text/css; charset=utf-8");
    const QStringList images{
        "images/bc/TX.png", "IMAGES/icon_bullet.gif", "images/dian/flag_green.png",
        "images/dian/flag_yellow.png", "images/dian/flag_pink.png", "images/dian/flag_red.png",
        "images/jiao.gif", "IMAGES/MenuBG.png", "images/dian/0.gif", "images/dian/1.gif",
        "images/dian/2.gif", "IMAGES/Invi_L.gif", "IMAGES/POPTT_R.gif", "IMAGES/close.jpg",
        "IMAGES/Invi_bg.jpg", "IMAGES/POPfoot.gif", "images/load.gif", "images/face/default.png",
    };
    for (const QString &image : images) {
        // The prefix "images/dian/" is 12 characters long, so at(12) is the first letter of the
        // file name. "0.gif" starts with a digit and is a PNG, "flag_green.png" does not and is an
        // SVG: the type follows the content, not the ending.
        const bool icon = image.startsWith(QLatin1String("images/dian/")) && image.at(12).isDigit();
        QTest::newRow(qPrintable(image)) << image << QByteArray(icon ? "image/png" : "image/svg+xml");
    }
}

// Everything here is fetched without a session, because the login page and what it shows must load
// before anybody has logged in.
void tst_DemoServer::publicPages()
{
    QFETCH(QString, name);
    QFETCH(QByteArray, contentType);

    const Answer answer = page(name, QString());
    QCOMPARE(answer.status, 200);
    QCOMPARE(answer.contentType, contentType);
    QVERIFY(!answer.body.isEmpty());
    if (contentType == "image/svg+xml")
        QVERIFY(answer.body.startsWith("<svg xmlns=\"http://www.w3.org/2000/svg\""));
}

// The console and the client look these names up on the main page.
void tst_DemoServer::mainPageNames()
{
    const QString html = QString::fromUtf8(page("QuvaMain.asp", m_session).body);
    // Exact pieces of markup and script, including the default agent's name and number, so
    // renaming an element, function or variable on the page fails here.
    const QStringList parts{
        R"(id="TT")", R"(id="Dahead")", R"(id="Maintd")", R"(id="notice")", R"(id="B1")", R"(id="B2")",
        R"(id="b8")", "function $(id)", "function createXMLHttps()", "function FrmCmd(address)",
        "function c(id, className)", "function OpenIPinfo2(ip)", "var TXsrc", "var KF_name", "var KF_bh",
        "var config", "var admin", R"("KF_name":"演示客服")", R"("KF_bh":"1001")", R"("XH_Height":)",
        R"("DefaultInviteInfo":"您好，来自[IP]的朋友)", "document.title = 'fresh'",
    };
    for (const QString &part : parts)
        QVERIFY2(html.contains(part), qPrintable(part));

    const QString css = QString::fromUtf8(page("css/quva.css", QString()).body);
    const QStringList classes{"sta_mouseon", "menu_mouseon", "gray", "Menu_Down", "Menu_Down1", "menu_down",
                              "menu_down1", "main", "kf", "mouse_on", "menuimg", "menuclick"};
    // The character after the name must end it, so ".menu_down1" does not count as "menu_down".
    // Case matters too: "Menu_Down" and "menu_down" are separate classes.
    for (const QString &name : classes)
        QVERIFY2(css.contains(QRegularExpression(QStringLiteral("\\.%1[ ,{]").arg(name))), qPrintable(name));
}

// Logs out a session of its own, so that the shared one can show that only the session named by
// the cookie ends.
void tst_DemoServer::logout()
{
    const QString session = m_server.newSession();
    const int sessions = m_server.agent().value("sessions").toInt();
    QCOMPARE(page("QuvaMain.asp", session).status, 200);

    const Answer answer = page("QuvaSysPage/Quvalogout.asp", session);
    QCOMPARE(answer.status, 200);
    // An empty value replaces the cookie in the browser; the server has forgotten the session as
    // well, as the count and the next request show.
    QVERIFY(answer.setCookie.startsWith("QuvaSession=;"));
    QCOMPARE(m_server.agent().value("sessions").toInt(), sessions - 1);
    QCOMPARE(page("QuvaMain.asp", session).status, 302);
    QCOMPARE(page("QuvaMain.asp", m_session).status, 200); // other sessions stay
}

void tst_DemoServer::sessionsEndOnRequest()
{
    const QString session = m_server.newSession();
    QCOMPARE(page("QuvaMain.asp", session).status, 200);
    // Ends every session on the server, the shared m_session included, which is why the test takes
    // a new one below.
    m_server.endSessions();
    QCOMPARE(m_server.agent().value("sessions").toInt(), 0);
    const Answer rooms = page("QuvaSysPage/QuvaRoomlist.asp", session, "POST");
    QCOMPARE(rooms.status, 302);
    QVERIFY(rooms.location.endsWith("/Login.asp"));
    // A new login works as before.
    m_session = m_server.newSession();
    QCOMPARE(page("QuvaMain.asp", m_session).status, 200);
}

// A server stopped and started again on its port knows its agents only when
// it keeps their sessions in a store; one ended before the stop stays ended.
void tst_DemoServer::sessionsAfterARestart_data()
{
    QTest::addColumn<bool>("kept");
    QTest::newRow("in the server's memory") << false;
    QTest::newRow("kept in a store file") << true;
}

// One session is logged out before the stop and one left alive, so the restart can be checked for
// both: nothing kept that was ended, nothing lost that was stored.
void tst_DemoServer::sessionsAfterARestart()
{
    QFETCH(bool, kept);
    QTemporaryDir store;
    // The second start gets the same arguments and so the same store file. The temporary folder
    // outlives both runs and is removed at the end of the row.
    const QStringList args = kept ? QStringList{"--sessions", store.filePath("sessions.json")} : QStringList{};
    DemoServer server;
    QVERIFY(server.start(args));
    const QString ended = server.newSession();
    const QString live = server.newSession();
    const auto mainPage = [&](const QString &session) { return fetch("GET", server.baseUrl() + "QuvaMain.asp", session); };
    QCOMPARE(mainPage(ended).status, 200);
    QCOMPARE(mainPage(QString()).status, 302);
    // The logout comes before the stop, so the store must record the end of a session and not only
    // its beginning.
    QCOMPARE(fetch("GET", server.baseUrl() + "QuvaSysPage/Quvalogout.asp", ended).status, 200);
    const QString address = server.baseUrl();

    server.stop();
    // A refused connection shows that the server is really gone; a timeout could also come from a
    // slow one.
    QCOMPARE(fetch("GET", address + "Login.asp").error, QNetworkReply::ConnectionRefusedError);
    // The port has to be the same, because an agent's browser would come back to the address it
    // already has.
    QVERIFY(server.startOnSamePort(args));
    QCOMPARE(server.baseUrl(), address);
    // With a store the live session opens the main page (200) and is the only one counted; without
    // it the agent is sent to the login page (302) and the count is 0.
    QCOMPARE(mainPage(live).status, kept ? 200 : 302);
    QCOMPARE(mainPage(ended).status, 302);
    QCOMPARE(server.agent().value("sessions").toInt(), kept ? 1 : 0);
}

void tst_DemoServer::listAnswers_data()
{
    QTest::addColumn<QString>("state");
    QTest::addColumn<QString>("rooms");
    QTest::addColumn<QString>("visitors");

    QTest::newRow("empty") << R"({"rooms": [], "visitors": []})" << "0" << "0";
    QTest::newRow("two of each") << roomsAndVisitors << "2||" + room12 + "||" + room13
                                 << "2||" + visitor5 + "||" + visitor9;
    // Only the required fields are given. The room gets "&nbsp" and "_none" and ends in "a,b$"
    // with no agents; the visitor gets an empty label and location around the default class and
    // one visit, "#常规IP##1", then page "/" and state 0.
    QTest::newRow("defaults") << R"({"rooms": [{"id": "7", "created": "2026-01-02 03:04:05", "ip": "8.8.8.8",
                                               "guests": ["a", "b"]}],
                                     "visitors": [{"ip": "4.4.4.4"}]})"
                              << "1||7|2026-01-02 03:04:05|8.8.8.8|&nbsp|_none|a,b$"
                              << "1||4.4.4.4|#常规IP##1|-|/|-|0";
}

// Checks the exact text of both lists for POST and GET, then that the expected texts themselves
// keep the format the console relies on.
void tst_DemoServer::listAnswers()
{
    QFETCH(QString, state);
    QFETCH(QString, rooms);
    QFETCH(QString, visitors);

    m_server.setState(json(state));
    for (const QByteArray &method : {QByteArray("POST"), QByteArray("GET")}) {
        const Answer roomAnswer = page("QuvaSysPage/QuvaRoomlist.asp", m_session, method);
        QCOMPARE(roomAnswer.contentType, QByteArray("text/plain; charset=utf-8"));
        QCOMPARE(QString::fromUtf8(roomAnswer.body), rooms);
        QCOMPARE(QString::fromUtf8(page("QuvaSysPage/QuvaInvitation.asp", m_session, method).body), visitors);
    }
    // The console reads short answers as empty lists, and cuts the others at
    // every "||" into the count and the records of six fields.
    QCOMPARE(rooms.size() < 4, rooms == QLatin1String("0"));
    QCOMPARE(visitors.size() <= 5, visitors == QLatin1String("0"));
    // "2||A||B" splits into three pieces, so the count equals the pieces minus one; "0" gives one
    // piece and no records. An empty field would put two bars side by side and break this cut,
    // which is why absent fields need defaults.
    for (const QString &answer : {rooms, visitors}) {
        const QStringList pieces = answer.split(QStringLiteral("||"));
        QCOMPARE(pieces.first().toInt(), pieces.size() - 1);
        for (const QString &record : pieces.mid(1))
            QCOMPARE(record.split(u'|').size(), 6);
    }
}

// Answers that break the list format, passed through untouched. "访客||||" has six characters, one
// more than the length up to which the visitor list counts as empty. The last row names its page
// in capitals, so that name ignores letter case too.
void tst_DemoServer::rawAnswers_data()
{
    QTest::addColumn<QString>("raw");
    QTest::addColumn<QString>("page");
    QTest::addColumn<QString>("name");

    QTest::newRow("rooms malformed") << "x||12|only two" << "roomlist" << "QuvaSysPage/QuvaRoomlist.asp";
    QTest::newRow("visitors six chars") << QStringLiteral("访客||||") << "invitation" << "QuvaSysPage/QuvaInvitation.asp";
    QTest::newRow("rooms html") << "<html><body>Error</body></html>" << "ROOMLIST" << "QuvaSysPage/QuvaRoomlist.asp";
}

void tst_DemoServer::rawAnswers()
{
    QFETCH(QString, raw);
    QFETCH(QString, page);
    QFETCH(QString, name);

    // Read before the raw text is set, so the last check can show that an empty raw text brings
    // back the very same list. The column variable hides the method of the same name, hence
    // this->page.
    const QString formatted = QString::fromUtf8(this->page(name, m_session, "POST").body);
    m_server.setRaw(page, raw);
    QCOMPARE(QString::fromUtf8(this->page(name, m_session, "POST").body), raw);
    m_server.setRaw(page, QString());
    QCOMPARE(QString::fromUtf8(this->page(name, m_session, "POST").body), formatted);
}

// Each row gives a command, its status and the complete state expected afterwards, so side effects
// on the other list are caught as well. A null agent state means that the command must not change
// it.
void tst_DemoServer::commands_data()
{
    QTest::addColumn<QString>("command");
    QTest::addColumn<int>("status");
    QTest::addColumn<QJsonValue>("agentState");
    QTest::addColumn<QString>("rooms");
    QTest::addColumn<QString>("visitors");

    const QString rooms = "2||" + room12 + "||" + room13;
    const QString visitors = "2||" + visitor5 + "||" + visitor9;
    const QJsonValue none(QJsonValue::Null);
    const QString stateCommand = QStringLiteral("QuvaSysPage/QuvaSetServerOffOnLine.asp?sta=");

    for (int state : {2, 4, 0, 1})
        QTest::addRow("agent state %d", state) << stateCommand + QString::number(state) << 200 << QJsonValue(state) << rooms << visitors;
    QTest::newRow("unknown agent state") << stateCommand + "3" << 400 << none << rooms << visitors;
    QTest::newRow("agent state not a number") << stateCommand + "x" << 400 << none << rooms << visitors;
    QTest::newRow("clear room") << "QuvaSySPage/QuvaCloseKF.asp?roomid=12" << 200 << none << "1||" + room13 << visitors;
    // The "$" in the search text matters: room 13 also holds 1001 as the agent asked for, and only
    // the one in the list after "$" may go. The room itself stays, with 1002 alone.
    QTest::newRow("clear agent from room")
        << "QuvaSySPage/QuvaCloseKF.asp?roomid=13&name=1001" << 200 << none
        << "2||" + room12 + "||" + QString(room13).replace("$1001,1002", "$1002") << visitors;
    QTest::newRow("clear unknown room") << "QuvaSySPage/QuvaCloseKF.asp?roomid=99" << 404 << none << rooms << visitors;
    QTest::newRow("clear agent not in room")
        << "QuvaSySPage/QuvaCloseKF.asp?roomid=12&name=1001" << 404 << none << rooms << visitors;
    // The record ends in the state, so dropping its last character and adding "1" turns "|-|0"
    // into "|-|1".
    QTest::newRow("invite visitor")
        << "QuvaSysPage/QuvaSetGuestState.asp?ip=5.6.7.8&sta=1&info=hi" << 200 << none << rooms
        << "2||" + QString(visitor5).chopped(1) + "1||" + visitor9;
    QTest::newRow("invite unknown visitor")
        << "QuvaSysPage/QuvaSetGuestState.asp?ip=1.1.1.1&sta=1&info=hi" << 404 << none << rooms << visitors;
    QTest::newRow("invitation state out of range")
        << "QuvaSysPage/QuvaSetGuestState.asp?ip=5.6.7.8&sta=7&info=hi" << 400 << none << rooms << visitors;
    // Opening a room adds the agent at the end: "g1$" becomes "g1$1001", and in the next row
    // "$1001,1002" becomes "$1001,1002,1003".
    QTest::newRow("open waiting room") << "QuvaServer.asp?roomid=12&kfid=1001" << 200 << none
                                       << "2||" + room12 + "1001||" + room13 << visitors;
    QTest::newRow("open taken room") << "QuvaServer.asp?roomid=13&kfid=1003" << 200 << none
                                     << "2||" + room12 + "||" + room13 + ",1003" << visitors;
    // An agent already in the room is not added twice.
    QTest::newRow("reopen own room") << "quvaserver.asp?roomid=13&kfid=1001" << 200 << none << rooms << visitors;
    QTest::newRow("open unknown room") << "QuvaServer.asp?roomid=99&kfid=1001" << 404 << none << rooms << visitors;
}

void tst_DemoServer::commands()
{
    QFETCH(QString, command);
    QFETCH(int, status);
    QFETCH(QJsonValue, agentState);
    QFETCH(QString, rooms);
    QFETCH(QString, visitors);

    // A known state first; a null expectation means "left as it was".
    m_server.setState(json(roomsAndVisitors));
    // Puts the agent's state at 1 before each row, since init does not reset it and an earlier row
    // may have left another value.
    page("QuvaSysPage/QuvaSetServerOffOnLine.asp?sta=1", m_session);
    // The expectation is replaced by the state read before the command, so the comparison below
    // also covers commands that must leave it alone.
    if (agentState.isNull())
        agentState = m_server.agent().value("state");

    QCOMPARE(page(command, m_session).status, status);
    QCOMPARE(m_server.agent().value("state"), agentState);
    QCOMPARE(roomList(m_session), rooms);
    QCOMPARE(visitorList(m_session), visitors);
}

// Texts that are easily damaged on their way through an address. "%41%zz%" must arrive as typed:
// decoding twice would turn "%41" into "A". "sta=2&info=x" must not overwrite the real parameters.
void tst_DemoServer::invitationTextDecoding_data()
{
    QTest::addColumn<QByteArray>("encoded");
    QTest::addColumn<QString>("text");

    const QStringList texts{
        QStringLiteral("您好，来自[IP]的朋友，有什么可以帮您的吗？"),
        QStringLiteral("a&b#c%d"),
        QStringLiteral("sta=2&info=x"),
        QStringLiteral("1 + 1 = 2?"),
        QStringLiteral("%41%zz%"),
        QStringLiteral("😀 emoji"),
    };
    for (const QString &text : texts)
        QTest::newRow(qPrintable(text)) << QUrl::toPercentEncoding(text) << text;
    // In a query "+" stands for a blank, while a real plus arrives as "%2B".
    QTest::newRow("form-style blanks") << QByteArray("a+b%2Bc") << QStringLiteral("a b+c");
    QTest::newRow("empty") << QByteArray() << QString();
}

void tst_DemoServer::invitationTextDecoding()
{
    QFETCH(QByteArray, encoded);
    QFETCH(QString, text);

    const Answer answer = page("QuvaSysPage/QuvaSetGuestState.asp?ip=5.6.7.8&sta=1&info=" + QString::fromLatin1(encoded), m_session);
    QCOMPARE(answer.status, 200);

    // Comparing the whole object, and not only the text, shows that nothing in the text was split
    // off into a parameter of its own.
    const QJsonObject params = m_server.requests().last().toObject().value("params").toObject();
    QCOMPARE(params, QJsonObject({{"ip", "5.6.7.8"}, {"sta", "1"}, {"info", text}}));
    // The visitor sees the location in place of "[IP]".
    const QJsonObject visitor = m_server.state().value("visitors").toArray().first().toObject();
    // The log keeps the text as sent, while the visitor's copy has the placeholder filled with the
    // label: "[IP]" becomes "北京" for this visitor.
    QCOMPARE(visitor.value("inviteText").toString(), QString(text).replace("[IP]", QStringLiteral("北京")));
    QCOMPARE(visitor.value("state").toString(), QStringLiteral("1"));
}

// Four requests of different kinds must give four entries in the order sent. "path" keeps the
// address as requested, "page" is the name in lower case without folder and query.
void tst_DemoServer::requestLog()
{
    QElapsedTimer clock;
    clock.start();
    page("Login.asp", QString());
    page("QuvaSysPage/QuvaRoomlist.asp", m_session, "POST");
    page("QuvaSySPage/QuvaSetServerOffOnLine.asp?sta=2", m_session);
    page("QuvaMain.asp", "not-a-session");
    m_server.agent(); // the control interface is not logged

    const QJsonArray log = m_server.requests();
    QCOMPARE(log.size(), 4);
    // Entries without a "session" here were sent with the shared session, whose id is known only
    // at run time; the loop checks it separately.
    const QList<QJsonObject> expected{
        json(R"({"method": "GET", "path": "/Quvaserver/Login.asp", "page": "login.asp", "params": {}, "session": "", "agent": ""})"),
        json(R"({"method": "POST", "path": "/Quvaserver/QuvaSysPage/QuvaRoomlist.asp", "page": "quvasyspage/quvaroomlist.asp",
                 "params": {}, "agent": "demo"})"),
        json(R"({"method": "GET", "path": "/Quvaserver/QuvaSySPage/QuvaSetServerOffOnLine.asp?sta=2",
                 "page": "quvasyspage/quvasetserveroffonline.asp", "params": {"sta": "2"}, "agent": "demo"})"),
        json(R"({"method": "GET", "path": "/Quvaserver/QuvaMain.asp", "page": "quvamain.asp", "params": {},
                 "session": "not-a-session", "agent": ""})"),
    };
    double previous = 0;
    for (int i = 0; i < 4; ++i) {
        QJsonObject entry = log.at(i).toObject();
        // take also removes the time from the entry, so what remains can be compared as a whole
        // with the expected object.
        const double time = entry.take("time_ms").toDouble();
        QVERIFY(time >= previous);
        previous = time;
        if (!expected[i].contains("session"))
            QCOMPARE(entry.take("session").toString(), m_session);
        entry.remove("form");
        QCOMPARE(entry, expected[i]);
    }
    const double first = log.first()["time_ms"].toDouble();
    // The clock drops fractions of a millisecond, so one is added: 12.9 ms between first and last
    // entry may read as 12 here.
    QVERIFY(previous - first <= clock.elapsed() + 1);

    m_server.clearRequests();
    QCOMPARE(m_server.requests().size(), 0);
}

// The delay matters to "slow" and "hang" only. The fault kinds are spread over pages with and
// without a session.
void tst_DemoServer::faults_data()
{
    QTest::addColumn<QString>("kind");
    QTest::addColumn<int>("delayMs");
    QTest::addColumn<QString>("name");

    QTest::newRow("slow login") << "slow" << 600 << "Login.asp";
    QTest::newRow("slow room list") << "slow" << 400 << "QuvaSysPage/QuvaRoomlist.asp";
    QTest::newRow("reset room list") << "reset" << 0 << "QuvaSysPage/QuvaRoomlist.asp";
    QTest::newRow("reset login") << "reset" << 0 << "Login.asp";
    QTest::newRow("broken main page") << "broken" << 0 << "QuvaMain.asp";
    QTest::newRow("status500 visitors") << "status500" << 0 << "QuvaSysPage/QuvaInvitation.asp";
    QTest::newRow("status404 login") << "status404" << 0 << "Login.asp";
    QTest::newRow("status502 room list") << "status502" << 0 << "QuvaSysPage/QuvaRoomlist.asp";
    QTest::newRow("hung room list") << "hang" << 700 << "QuvaSysPage/QuvaRoomlist.asp";
}

void tst_DemoServer::faults()
{
    QFETCH(QString, kind);
    QFETCH(int, delayMs);
    QFETCH(QString, name);

    const QByteArray method = name.contains("Quvasyspage", Qt::CaseInsensitive) ? "POST" : "GET";
    // The healthy answer comes first, as the yardstick for the faulty one and for the page after
    // the fault is lifted.
    const Answer normal = page(name, m_session, method);
    QCOMPARE(normal.status, 200);

    // Set under the lower-case name and lifted further down under the name as written, so both
    // spellings must reach the same fault.
    m_server.setFault(name.toLower(), kind, delayMs);
    const Answer faulty = page(name, m_session, method);
    QCOMPARE(m_server.requests().last()["page"].toString(), name.toLower()); // logged all the same

    if (kind == "slow") {
        // The allowance of 50 ms keeps coarse timers from failing the test; with 600 ms asked for,
        // 550 is enough.
        QVERIFY(faulty.elapsedMs >= delayMs - 50);
        QCOMPARE(faulty.status, 200);
        QCOMPARE(faulty.body, normal.body);
    } else if (kind == "hang") {
        // Nothing at all until the limit; then an answer no browser waits for.
        QVERIFY(faulty.elapsedMs >= delayMs - 50);
        QCOMPARE(faulty.status, 503);
        QVERIFY(faulty.body.isEmpty());
    } else if (kind == "reset") {
        // The connection breaks before any status line, so there is an error but neither a status
        // nor a body.
        QVERIFY(faulty.error != QNetworkReply::NoError);
        QCOMPARE(faulty.status, 0);
        QVERIFY(faulty.body.isEmpty());
    } else if (kind == "broken") {
        // The status says all is well, yet the body stops early: it is a true beginning of the
        // normal page, shorter and without the closing tag.
        QCOMPARE(faulty.status, 200);
        QVERIFY(!faulty.body.isEmpty());
        QVERIFY(faulty.body.size() < normal.body.size());
        QVERIFY(normal.body.startsWith(faulty.body));
        QVERIFY(!faulty.body.contains("</html>"));
    } else {
        // The kind carries its own status: "status502" without its first six characters gives 502.
        QCOMPARE(faulty.status, kind.mid(6).toInt());
        QVERIFY(!faulty.body.isEmpty());
    }

    // Other pages are not affected, and "none" puts the page right.
    QCOMPARE(page("css/quva.css", QString()).status, 200);
    // The page just fetched was healthy while the fault was still set, which shows that a fault
    // belongs to one page. Only now is it lifted, and the first answer must come back unchanged.
    m_server.setFault(name, "none");
    const Answer again = page(name, m_session, method);
    QCOMPARE(again.status, 200);
    QCOMPARE(again.body, normal.body);
}

// A page that ends where the test says, with a status and a length that
// say nothing is wrong.
void tst_DemoServer::cutPage()
{
    const Answer normal = page("QuvaMain.asp", m_session);
    const QByteArray anchor = "id=\"Maintd\"";
    QVERIFY(normal.body.contains(anchor));
    m_server.setCut(QStringLiteral("quvamain.asp"), QString::fromUtf8(anchor));
    const Answer cut = page("QuvaMain.asp", m_session);
    QCOMPARE(cut.status, 200);
    // The body must end right before the anchor, so the element that the anchor names is missing
    // altogether.
    QCOMPARE(cut.body, normal.body.left(normal.body.indexOf(anchor)));
    // The kind "none" lifts a cut just as it lifts the other faults; without it the cut would stay
    // on the shared server for later tests.
    m_server.setFault(QStringLiteral("quvamain.asp"), QStringLiteral("none"));
    QCOMPARE(page("QuvaMain.asp", m_session).body, normal.body);
}

// A browser keeps idle connections open; they must not hold up new ones.
void tst_DemoServer::manyKeptAliveConnections()
{
    // Holding the sockets here keeps all 24 connections open until the test ends, so the server
    // has to serve them side by side.
    std::vector<std::unique_ptr<QTcpSocket>> sockets;
    for (int i = 0; i < 24; ++i) {
        auto socket = std::make_unique<QTcpSocket>();
        socket->setProxy(QNetworkProxy::NoProxy);
        socket->connectToHost(QHostAddress::LocalHost, quint16(m_server.port()));
        QVERIFY(socket->waitForConnected(2000));
        // HTTP/1.1 keeps a connection open unless told otherwise, and no "Connection: close" is
        // sent.
        socket->write("GET /Quvaserver/Login.asp HTTP/1.1\r\nHost: 127.0.0.1\r\n\r\n");
        sockets.push_back(std::move(socket));
    }
    // One clock covers all the sockets, so the three seconds are the limit for all 24 answers
    // together and not for each.
    QElapsedTimer clock;
    clock.start();
    for (auto &socket : sockets) {
        // A ready socket is not waited for. Once the time is up the loop ends, readLine returns
        // nothing, and the comparison fails instead of hanging.
        while (!socket->canReadLine() && clock.elapsed() < 3000)
            socket->waitForReadyRead(50);
        QCOMPARE(socket->readLine().trimmed(), QByteArray("HTTP/1.1 200 OK"));
    }
    // One more connection while the others sit idle, which a server with a fixed and smaller
    // number of places could not answer in time.
    QCOMPARE(page("Login.asp", QString()).status, 200);
    QVERIFY(clock.elapsed() < 3000);
}

// Malformed JSON, JSON of the wrong shape, unknown names and an unknown request. A query for the
// control address is written into the first column, as in "raw?page=main".
void tst_DemoServer::controlRejectsBadInput_data()
{
    QTest::addColumn<QString>("what");
    QTest::addColumn<QByteArray>("body");
    QTest::addColumn<int>("status");

    QTest::newRow("state not JSON") << "state" << QByteArray("{rooms: [") << 400;
    QTest::newRow("state an array") << "state" << QByteArray("[]") << 400;
    QTest::newRow("rooms not a list") << "state" << QByteArray(R"({"rooms": {}, "visitors": []})") << 400;
    QTest::newRow("fault of unknown kind") << "fault" << QByteArray(R"({"page": "login.asp", "kind": "fire"})") << 400;
    QTest::newRow("fault without page") << "fault" << QByteArray(R"({"kind": "reset"})") << 400;
    QTest::newRow("raw for another page") << "raw?page=main" << QByteArray("x") << 400;
    QTest::newRow("unknown request") << "reboot" << QByteArray() << 404;
}

void tst_DemoServer::controlRejectsBadInput()
{
    QFETCH(QString, what);
    QFETCH(QByteArray, body);
    QFETCH(int, status);

    const QJsonObject before = m_server.state();
    int answered = 0;
    // The status comes back through the last argument, and the body must be JSON with a reason in
    // "error", also for the unknown request.
    const QJsonObject answer = QJsonDocument::fromJson(m_server.call("POST", what, body, &answered)).object();
    QCOMPARE(answered, status);
    QVERIFY(!answer.value("error").toString().isEmpty());
    // A rejected input must leave no trace: the state is the same, the login page has no fault,
    // and the room list is still the formatted one.
    QCOMPARE(m_server.state(), before);
    QCOMPARE(page("Login.asp", QString()).status, 200); // no fault was set
    QCOMPARE(roomList(m_session), "2||" + room12 + "||" + room13);
}

// Each row wraps one control call in a function of the same type, so one test body can try them
// all. Results are dropped on purpose; only the failure counts.
void tst_DemoServer::failedControlCallFailsTheTest_data()
{
    QTest::addColumn<std::function<void(DemoServer &)>>("control");
    QTest::newRow("requests") << std::function<void(DemoServer &)>([](DemoServer &s) { (void)s.requests(); });
    QTest::newRow("clearRequests") << std::function<void(DemoServer &)>([](DemoServer &s) { s.clearRequests(); });
    QTest::newRow("countRequests") << std::function<void(DemoServer &)>([](DemoServer &s) { (void)s.countRequests("login.asp"); });
    QTest::newRow("state") << std::function<void(DemoServer &)>([](DemoServer &s) { (void)s.state(); });
    QTest::newRow("setState") << std::function<void(DemoServer &)>([](DemoServer &s) { s.setState({}); });
    QTest::newRow("setRaw") << std::function<void(DemoServer &)>([](DemoServer &s) { s.setRaw("roomlist", "x"); });
    QTest::newRow("agent") << std::function<void(DemoServer &)>([](DemoServer &s) { (void)s.agent(); });
    QTest::newRow("newSession") << std::function<void(DemoServer &)>([](DemoServer &s) { (void)s.newSession(); });
    QTest::newRow("endSessions") << std::function<void(DemoServer &)>([](DemoServer &s) { s.endSessions(); });
    QTest::newRow("setFault") << std::function<void(DemoServer &)>([](DemoServer &s) { s.setFault("login.asp", "reset"); });
}

// The test client's control calls against a server that has gone: each one
// fails the running test (here expected, so the case passes) instead of
// answering "nothing" and letting a "nothing was sent" check pass.
void tst_DemoServer::failedControlCallFailsTheTest()
{
    QFETCH(std::function<void(DemoServer &)>, control);
    DemoServer gone;
    QVERIFY(gone.start());
    // The server must have run first, so the calls go to an address that was once valid and now
    // has nobody behind it.
    gone.stop();
    // The expectation waits for the next check in this test, which should be the failing one
    // inside the control call. An empty row name applies it to every row, and Continue lets the
    // test go on afterwards.
    QEXPECT_FAIL("", "the control interface does not answer", Continue);
    control(gone);
    QVERIFY2(true, "no failure was recorded");  // an XPASS here when the call failed silently
}

// With this option the server makes up its own visitors, so only the shape of the list can be
// checked, not its text.
void tst_DemoServer::demoTraffic()
{
    DemoServer server;
    QVERIFY(server.start({"--demo"}));
    const QString session = server.newSession();
    const QString visitors = QString::fromUtf8(fetch("POST", server.baseUrl() + "QuvaSysPage/QuvaInvitation.asp", session).body);
    const QStringList records = visitors.split("||");
    // Three visitors give "3||a||b||c", which splits into four pieces. More are accepted, since
    // the number is not fixed by the test.
    QVERIFY2(records.size() >= 4, qPrintable(visitors)); // three visitors from the start
    QCOMPARE(records.first().toInt(), records.size() - 1);
    for (const QString &record : records.mid(1)) {
        const QStringList fields = record.split(u'|');
        QCOMPARE(fields.size(), 6);
        // The second field must hold label, class, location and visits, even where one of them is
        // empty.
        QCOMPARE(fields[1].split(u'#').size(), 4);
    }
}

QTEST_GUILESS_MAIN(tst_DemoServer)
#include "tst_demoserver.moc"
