// Zooming the server's pages on a real X desktop: the keys and the wheel as
// the agent presses and turns them (xdotool), the zoom as the page sees it
// (window.devicePixelRatio), kept per server for the next load and the next
// start.

#include "browser/pages/pagezoom.h"

#include "clientfixture.h"
#include "demoserver.h"
#include "x11desktop.h"
#include "webenginetest.h"

#include <QProcess>
#include <QWebEngineView>

class TestPageZoomX11 : public QObject
{
    Q_OBJECT

    DemoServer server;
    DemoServer otherServer;
    std::unique_ptr<ClientFixture> client;

    void xdo(const QStringList &args, int settleMs = 150)
    {
        QCOMPARE(QProcess::execute(QStringLiteral("xdotool"), args), 0);
        QTest::qWait(settleMs);
    }

    QString loginPage(const DemoServer &on) { return on.domain() + on.folder() + QStringLiteral("Login.asp"); }

    // The zoom the page is drawn at.
    double pageZoom() { return client->script(QStringLiteral("String(window.devicePixelRatio)")).toDouble(); }

    bool zoomIs(double expected)
    {
        return waitUntil([&] { return qAbs(pageZoom() - expected) < 0.001; }, 5000);
    }

    void open(const QString &address)
    {
        QSignalSpy loaded(&client->wb1(), &WebEngineBrowser::loadEnded);
        client->wb1().navigate(address);
        QVERIFY(loaded.wait(15000));
        QVERIFY(client->waitForLoaded());
    }

    void startOnTheLoginPage()
    {
        client = std::make_unique<ClientFixture>();
        client->start();
        QVERIFY(QTest::qWaitForWindowExposed(client->form.get()));
        QVERIFY(client->waitFor(QStringLiteral("admin")));
        QVERIFY(client->waitForLoaded());
        const QString window = QString::number(client->form->winId());
        xdo({"windowactivate", "--sync", window});
        QVERIFY(QTest::qWaitForWindowActive(client->form.get()));
    }

    // What the agent does: a key press, or the wheel with Ctrl held over the page.
    void zoomBy(const QString &input)
    {
        if (input.startsWith(QLatin1String("wheel"))) {
            QWidget *view = client->wb1().view();
            const QPoint centre = view->mapToGlobal(view->rect().center());
            xdo({"mousemove", QString::number(centre.x()), QString::number(centre.y())});
            xdo({"keydown", "ctrl"});
            xdo({"click", input == QLatin1String("wheel up") ? "4" : "5"});
            xdo({"keyup", "ctrl"});
        } else {
            xdo({"key", input});
        }
    }

private slots:
    void initTestCase()
    {
        const QString missing = X11Desktop::whatIsMissing({QStringLiteral("xdotool")});
        QVERIFY2(missing.isEmpty(), qPrintable(missing));
        QVERIFY(server.start());
        QVERIFY(otherServer.start());
    }

    void init()
    {
        ClientFixture::clearSettings();
        ClientFixture::storeAddress(server.domain(), server.folder());
    }
    void cleanup() { client.reset(); }

    void keptForTheServer_data()
    {
        QTest::addColumn<QString>("input");
        QTest::addColumn<double>("zoom");
        QTest::newRow("Ctrl =") << "ctrl+equal" << 1.1;
        QTest::newRow("Ctrl +") << "ctrl+plus" << 1.1;
        QTest::newRow("Ctrl + on the number pad") << "ctrl+KP_Add" << 1.1;
        QTest::newRow("Ctrl -") << "ctrl+minus" << 0.9;
        QTest::newRow("Ctrl - on the number pad") << "ctrl+KP_Subtract" << 0.9;
        QTest::newRow("Ctrl, wheel up") << "wheel up" << 1.1;
        QTest::newRow("Ctrl, wheel down") << "wheel down" << 0.9;
    }

    void keptForTheServer()
    {
        QFETCH(QString, input);
        QFETCH(double, zoom);
        startOnTheLoginPage();
        QVERIFY(zoomIs(1.0));
        zoomBy(input);
        QVERIFY2(zoomIs(zoom), qPrintable(QString::number(pageZoom())));
        // One step per press or notch, however the engine reacts on its own.
        QTest::qWait(300);
        QVERIFY(zoomIs(zoom));

        // A page of no server (the blank page the settings page is written
        // into) has its own size.
        open(QStringLiteral("about:blank1"));
        QVERIFY(zoomIs(1.0));
        // The next load of the server's page has the server's zoom again ...
        open(loginPage(server));
        QVERIFY(zoomIs(zoom));
        // ... and so has the next start.
        client.reset();
        startOnTheLoginPage();
        QVERIFY(zoomIs(zoom));
    }

    void eachServerItsOwn()
    {
        startOnTheLoginPage();
        zoomBy(QStringLiteral("ctrl+equal"));
        zoomBy(QStringLiteral("ctrl+equal"));
        QVERIFY(zoomIs(1.25));
        open(loginPage(otherServer));
        QVERIFY(zoomIs(1.0));
        zoomBy(QStringLiteral("ctrl+minus"));
        QVERIFY(zoomIs(0.9));
        open(loginPage(server));
        QVERIFY(zoomIs(1.25));

        // Ctrl 0 puts the server's page back to its own size, also for later.
        zoomBy(QStringLiteral("ctrl+0"));
        QVERIFY(zoomIs(1.0));
        open(loginPage(otherServer));
        QVERIFY(zoomIs(0.9));
        open(loginPage(server));
        QVERIFY(zoomIs(1.0));
    }
};

QUVA_WEBENGINE_TEST_MAIN(TestPageZoomX11)
#include "tst_pagezoom_x11.moc"
