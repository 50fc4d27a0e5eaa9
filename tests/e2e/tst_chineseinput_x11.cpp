// Chinese input as agents type it all day: pinyin through fcitx5 into the
// text field of a chat-room window, on a real X desktop.

#include "clientfixture.h"
#include "demoserver.h"
#include "webenginetest.h"
#include "x11desktop.h"

#include <QDBusConnection>
#include <QDBusConnectionInterface>
#include <QJsonArray>
#include <QJsonObject>
#include <QProcess>
#include <QWebEngineView>

namespace {

// The input method's own folder under the test's configuration: pinyin on,
// the way an agent sets it up once.
void writeFcitxProfile()
{
    const QString folder = qEnvironmentVariable("XDG_CONFIG_HOME") + QStringLiteral("/fcitx5");
    QDir().mkpath(folder);
    QFile profile(folder + QStringLiteral("/profile"));
    QVERIFY(profile.open(QIODevice::WriteOnly));
    profile.write("[Groups/0]\nName=Default\nDefault Layout=us\nDefaultIM=pinyin\n\n"
                  "[Groups/0/Items/0]\nName=keyboard-us\nLayout=\n\n"
                  "[Groups/0/Items/1]\nName=pinyin\nLayout=\n\n"
                  "[GroupOrder]\n0=Default\n");
    QFile config(folder + QStringLiteral("/config"));
    QVERIFY(config.open(QIODevice::WriteOnly));
    config.write("[Behavior]\nActiveByDefault=True\n");
}

} // namespace

class TestChineseInputX11 : public QObject
{
    Q_OBJECT

    DemoServer server;
    QProcess inputMethod;
    std::unique_ptr<ClientFixture> client;

    // Script text in the page of a window of the client's.
    static QString scriptIn(QWebEngineView *view, const QString &source)
    {
        QString result = QStringLiteral("<no answer>");
        bool done = false;
        view->page()->runJavaScript(source, [&](const QVariant &v) { result = v.toString(); done = true; });
        waitUntil([&] { return done; }, 5000);
        return result;
    }

    // Enters room 2001 from the console with the mouse; its window once it
    // shows the room, or null.
    QWebEngineView *openChatRoom()
    {
        const QJsonObject room{{"id", "2001"}, {"created", "2026-12-20 10:11:12"}, {"ip", "10.1.2.3"},
                               {"guests", QJsonArray{"g1"}}, {"agents", QJsonArray{}}};
        server.setState({{"rooms", QJsonArray{room}}, {"visitors", QJsonArray{}}});
        const QString enter = QStringLiteral("a[data-console='enter'][data-room='2001']");
        if (!waitUntil([&] {
                return client->script(QStringLiteral("String(!!document.querySelector(\"%1\"))").arg(enter))
                    == QLatin1String("true");
            }, 10000))
            return nullptr;
        const QWidgetList before = QApplication::topLevelWidgets();
        if (!client->clickWithMouse(enter))
            return nullptr;
        QWebEngineView *chat = nullptr;
        waitUntil([&] {
            for (QWidget *w : QApplication::topLevelWidgets()) {
                if (!before.contains(w) && w->isVisible())
                    chat = chat ? chat : qobject_cast<QWebEngineView *>(w);
            }
            return chat && scriptIn(chat, QStringLiteral("String(!!document.getElementById('message'))"))
                == QLatin1String("true");
        }, 10000);
        return chat;
    }

private slots:
    void initTestCase()
    {
        const QString missing = X11Desktop::whatIsMissing(X11Desktop::Tools + QStringList{QStringLiteral("fcitx5")});
        QVERIFY2(missing.isEmpty(), qPrintable(missing));
        QVERIFY2(QDBusConnection::sessionBus().isConnected(), "the input method needs a session bus");
        writeFcitxProfile();
        inputMethod.start(QStringLiteral("fcitx5"), {"--replace"});
        QVERIFY(waitUntil([] {
            return QDBusConnection::sessionBus().interface()->isServiceRegistered(QStringLiteral("org.fcitx.Fcitx5"));
        }, 15000));
        QVERIFY(inputMethod.waitForStarted());
        QVERIFY(server.start());
    }
    void cleanupTestCase()
    {
        client.reset();
        inputMethod.terminate();
        if (!inputMethod.waitForFinished(5000))
            inputMethod.kill();
    }

    void pinyinInAChatRoom()
    {
        client = std::make_unique<ClientFixture>();
        QVERIFY(client->startLoggedIn(server.domain(), server.folder(), {.windowExposed = true}));
        QWebEngineView *chat = openChatRoom();
        QVERIFY(chat);
        X11Desktop::run(QStringLiteral("xdotool"), {"windowactivate", "--sync", QString::number(chat->winId())});
        QTRY_COMPARE(X11Desktop::activeWindow(), chat->winId());
        QCOMPARE(scriptIn(chat, QStringLiteral("var m = document.getElementById('message'); m.focus();"
                                               " String(document.activeElement === m)")),
                 QStringLiteral("true"));

        // The input method binds itself to the field a moment after it has
        // the focus: until then letters go in as they are typed. The first
        // letter starts a composition once it is bound.
        scriptIn(chat, QStringLiteral("document.getElementById('message').addEventListener('compositionstart',"
                                      " function () { window.quvaTestComposing = true; }); 'ok'"));
        const auto composing = [&] {
            return scriptIn(chat, QStringLiteral("String(!!window.quvaTestComposing)")) == QLatin1String("true");
        };
        for (int tries = 0; tries < 5 && !composing(); ++tries) {
            // A letter the input method holds but has not shown yet would
            // join the next one: Escape drops what it holds.
            X11Desktop::run(QStringLiteral("xdotool"), {"key", "Escape"});
            scriptIn(chat, QStringLiteral("document.getElementById('message').value = ''; 'ok'"));
            X11Desktop::run(QStringLiteral("xdotool"), {"type", "n"});
            waitUntil(composing, 5000);
        }
        QVERIFY(composing());
        // The rest as the agent types it, then the space that takes the
        // first candidate.
        X11Desktop::run(QStringLiteral("xdotool"), {"type", "--delay", "80", "ihao"});
        X11Desktop::run(QStringLiteral("xdotool"), {"key", "space"});
        QTRY_COMPARE_WITH_TIMEOUT(scriptIn(chat, QStringLiteral("document.getElementById('message').value")),
                                  QStringLiteral("你好"), 5000);
    }
};

QUVA_WEBENGINE_TEST_MAIN(TestChineseInputX11)
#include "tst_chineseinput_x11.moc"
