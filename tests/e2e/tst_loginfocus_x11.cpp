// The login page at start on a fresh X desktop: the agent types at once,
// without clicking anywhere, and the keys reach the page's first empty field.
// The keys go through the X server (xdotool), to whatever window it focuses.

#include "clientfixture.h"
#include "demoserver.h"
#include "x11desktop.h"
#include "webenginetest.h"

#include <QProcess>

class TestLoginFocusX11 : public QObject
{
    Q_OBJECT

    DemoServer server;
    std::unique_ptr<ClientFixture> client;

private slots:
    void initTestCase()
    {
        const QString missing = X11Desktop::whatIsMissing({QStringLiteral("xdotool"), QStringLiteral("xprop")});
        QVERIFY2(missing.isEmpty(), qPrintable(missing));
        QVERIFY(server.start());
    }
    void cleanup() { client.reset(); }

    void typedAtStartReachesTheLoginForm_data()
    {
        QTest::addColumn<bool>("nameRemembered");
        QTest::addColumn<QString>("field");
        QTest::newRow("nothing remembered: the name") << false << "admin";
        QTest::newRow("name remembered: the password") << true << "userpassword";
    }
    void typedAtStartReachesTheLoginForm()
    {
        QFETCH(bool, nameRemembered);
        QFETCH(QString, field);
        ClientFixture::clearSettings();
        ClientFixture::storeAddress(server.domain(), server.folder());
        if (nameRemembered) {
            APIREG::WriteSetting(APIREG::LoginKey, QStringLiteral("admin"), QStringLiteral("demo"));
            APIREG::WriteSetting(APIREG::LoginKey, QStringLiteral("NameBox"), QStringLiteral("1"));
        }
        client = std::make_unique<ClientFixture>();
        QVERIFY(client->startOnLoginPage());
        QVERIFY(QTest::qWaitForWindowExposed(client->form.get()));
        // The window manager hands the keyboard to the client's window.
        QVERIFY(waitUntil([&] { return X11Desktop::activeWindow() == client->form->winId(); }, 10000));
        const QString before = client->value(field);
        QCOMPARE(QProcess::execute(QStringLiteral("xdotool"), {QStringLiteral("type"), QStringLiteral("abc")}), 0);
        QVERIFY2(waitUntil([&] { return client->value(field) == before + QStringLiteral("abc"); }, 10000),
                 qPrintable(client->value(field)));
    }
};

QUVA_WEBENGINE_TEST_MAIN(TestLoginFocusX11)
#include "tst_loginfocus_x11.moc"
