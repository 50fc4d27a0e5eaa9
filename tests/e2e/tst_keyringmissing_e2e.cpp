// A desktop without a keyring: a session bus on which no Secret Service
// answers (scripts/with-keyring.sh --no-secret-service), and no session bus at
// all. The remembered password falls back to its scrambled form, the agent is
// told once, and the login page is never held up.

#include "settings/scrambler.h"

#include "clientfixture.h"
#include "demoserver.h"
#include "webenginetest.h"

#include <QProcess>
#include <QTemporaryDir>

class TestKeyringMissingE2E : public QObject
{
    Q_OBJECT

    DemoServer server;
    std::unique_ptr<ClientFixture> client;

    static QString missingMessage()
    {
        return QStringLiteral("系统密钥环不可用,记住的密码改以扰码形式保存在 %1(扰码不是加密)。"
                              "密钥环可用后,下次登录时密码会移入密钥环。")
            .arg(APIREG::SettingsLocation());
    }

    void openLoginPage()
    {
        ClientFixture::storeAddress(server.domain(), server.folder());
        client = std::make_unique<ClientFixture>();
        client->start();
        QVERIFY(client->waitFor(QStringLiteral("admin")));
        QVERIFY(client->waitForLoaded());
    }

    QString filledPassword() { return client->value(QStringLiteral("userpassword")); }

private slots:
    void initTestCase()
    {
        QVERIFY2(qEnvironmentVariableIsSet("DBUS_SESSION_BUS_ADDRESS"),
                 "no private session bus: run under scripts/with-keyring.sh --no-secret-service");
        QVERIFY(server.start());
    }
    void init() { ClientFixture::clearSettings(); }
    void cleanup() { client.reset(); }

    void captureKeepsPasswordScrambled()
    {
        openLoginPage();
        QVERIFY(client->logIn(QStringLiteral("demo"), QStringLiteral("demo123"), true));
        const QString stored = ClientFixture::login(QStringLiteral("userpassword"));
        QVERIFY(stored != QLatin1String("demo123"));
        QCOMPARE(PW::Unscramble(stored), QStringLiteral("demo123"));
        QTRY_COMPARE(client->dialogs.texts(), QStringList{missingMessage()});

        // The next start fills it from there, and does not tell again.
        openLoginPage();
        QTRY_COMPARE(filledPassword(), QStringLiteral("demo123"));
        client->run(DomBatch().click(QStringLiteral("passcode")));
        QVERIFY(client->waitFor(QStringLiteral("b8")));
        // The notice would follow the fill's answer or the submit's, both
        // from the login page: once the main page that came after it has its
        // console, those answers were handled.
        QVERIFY(client->waitFor(QStringLiteral("checkJS")));
        QVERIFY(client->dialogs.boxes.isEmpty());
    }

    void fillIsNotHeldUp_data()
    {
        QTest::addColumn<bool>("sessionBus");
        QTest::newRow("bus without a Secret Service") << true;
        QTest::newRow("no session bus") << false;
    }
    void fillIsNotHeldUp()
    {
        // The client as its own process, on a login page that logs in one
        // second after it has loaded if the fields are filled by then.
        QFETCH(bool, sessionBus);
        DemoServer loggingIn;
        QVERIFY(loggingIn.start({QStringLiteral("--auto-login")}));
        QTemporaryDir home;
        const QString saved = qEnvironmentVariable("XDG_CONFIG_HOME");
        qputenv("XDG_CONFIG_HOME", home.filePath(QStringLiteral("config")).toUtf8());
        ClientFixture::storeAddress(loggingIn.domain(), loggingIn.folder());
        APIREG::WriteSetting(APIREG::LoginKey, QStringLiteral("admin"), QStringLiteral("demo"));
        APIREG::WriteSetting(APIREG::LoginKey, QStringLiteral("UserPassword"), PW::Scramble(QStringLiteral("demo123")));
        APIREG::WriteSetting(APIREG::LoginKey, QStringLiteral("PWBox"), QStringLiteral("1"));
        const QString settingsFile = APIREG::SettingsLocation();
        qputenv("XDG_CONFIG_HOME", saved.toUtf8());

        QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
        env.insert(QStringLiteral("QT_QPA_PLATFORM"), QStringLiteral("offscreen"));
        env.insert(QStringLiteral("QUVA_AUTO_DIALOGS"), QStringLiteral("yes"));
        env.insert(QStringLiteral("XDG_CONFIG_HOME"), home.filePath(QStringLiteral("config")));
        env.insert(QStringLiteral("XDG_RUNTIME_DIR"), home.path());  // no "bus" socket in it
        if (!sessionBus) {
            env.remove(QStringLiteral("DBUS_SESSION_BUS_ADDRESS"));
            env.remove(QStringLiteral("DISPLAY"));
        }
        QProcess process;
        process.setProcessEnvironment(env);
        QByteArray errors;
        connect(&process, &QProcess::readyReadStandardError, [&] { errors += process.readAllStandardError(); });
        process.start(QStringLiteral(QUVA_CLIENT), {});
        const QString agentState = QStringLiteral("quvasyspage/quvasetserveroffonline.asp");
        QVERIFY2(waitUntil([&] { return loggingIn.countRequests(agentState, QStringLiteral("1")).withSession == 1; }, 20000),
                 errors.constData());
        const QByteArray told = "QUVA-DIALOG inform [Quva在线客服] 系统密钥环不可用";
        QTRY_VERIFY_WITH_TIMEOUT(errors.contains(told), 10000);
        QVERIFY(errors.contains(settingsFile.toUtf8()));
        QCOMPARE(errors.count(told), 1);
        process.terminate();
        QVERIFY(process.waitForFinished(10000));
    }
};

QUVA_WEBENGINE_TEST_MAIN(TestKeyringMissingE2E)
#include "tst_keyringmissing_e2e.moc"
