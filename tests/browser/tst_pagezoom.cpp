// The page zoom's rules: which server a page belongs to, the steps, and how
// a server's zoom is kept in the settings store.
#include "browser/pages/pagezoom.h"
#include "settings/settingsstore.h"

#include <QFile>
#include <QJsonDocument>
#include <QJsonObject>
#include <QTemporaryDir>
#include <QTest>

// Checks PageZoom from a page's address to the stored value. serverOf() reduces an address to
// scheme, host and port, stepped() and WheelSteps turn input into zoom levels, and valueNameFor(),
// storeFactor() and storedFactor() keep one factor per server. The tests that store something
// point XDG_CONFIG_HOME at a temporary directory first, so the user's own settings are not
// touched.
class TestPageZoom : public QObject
{
    Q_OBJECT

private slots:
    void serverOfAPage_data()
    {
        QTest::addColumn<QString>("url");
        QTest::addColumn<QString>("server");
        // The scheme's default port is written out, so that an address with ":80" and one without
        // it share a zoom.
        QTest::newRow("login page") << "http://kf.example.com/Quvaserver/Login.asp" << "http://kf.example.com:80";
        QTest::newRow("same server, port written") << "http://kf.example.com:80/Quvaserver/main.asp"
                                                   << "http://kf.example.com:80";
        QTest::newRow("letter case") << "HTTP://KF.Example.COM/x" << "http://kf.example.com:80";
        QTest::newRow("another port") << "http://127.0.0.1:18765/Quvaserver/" << "http://127.0.0.1:18765";
        QTest::newRow("https") << "https://kf.example.com/a" << "https://kf.example.com:443";
        // The host is compared in its ASCII form, the one used in domain names.
        QTest::newRow("international name") << "http://客服.example/a" << "http://xn--ubtq9x.example:80";
        QTest::newRow("IPv6") << "http://[::1]:8080/a" << "http://[::1]:8080";
        // Addresses without a web server give an empty text, and storeFactor() refuses that as a
        // server.
        QTest::newRow("settings page") << "about:blank1" << "";
        QTest::newRow("blank") << "about:blank" << "";
        QTest::newRow("local file") << "file:///tmp/a.html" << "";
        QTest::newRow("data") << "data:text/html,x" << "";
    }

    void serverOfAPage()
    {
        QFETCH(QString, url);
        QFETCH(QString, server);
        QCOMPARE(PageZoom::serverOf(QUrl(url)), server);
    }

    void steps_data()
    {
        QTest::addColumn<double>("from");
        QTest::addColumn<int>("steps");
        QTest::addColumn<double>("to");
        QTest::newRow("in") << 1.0 << 1 << 1.1;
        QTest::newRow("in twice") << 1.0 << 2 << 1.25;
        QTest::newRow("out") << 1.0 << -1 << 0.9;
        QTest::newRow("out to a third") << 0.5 << -1 << 1.0 / 3;
        // From between two levels a step goes to the neighbouring level: 1.3 goes in to 1.5 and
        // out to 1.25.
        QTest::newRow("between levels, in") << 1.3 << 1 << 1.5;
        QTest::newRow("between levels, out") << 1.3 << -1 << 1.25;
        // A factor this close to 1.1 counts as 1.1. Otherwise the step would end at 1.1 and the
        // user would see no change.
        QTest::newRow("nearly a level") << 1.0999999 << 1 << 1.25;
        QTest::newRow("at the top") << 5.0 << 1 << 5.0;
        QTest::newRow("at the bottom") << 0.25 << -1 << 0.25;
        // A factor above the range steps as if from the top, 5.0, so it ends at 4.0 and not at
        // 5.0.
        QTest::newRow("beyond the top") << 9.0 << -1 << 4.0;
    }

    void steps()
    {
        QFETCH(double, from);
        QFETCH(int, steps);
        QFETCH(double, to);
        // QCOMPARE allows for rounding in doubles, which the row with a third relies on.
        QCOMPARE(PageZoom::stepped(from, steps), to);
    }

    void wheelNotches()
    {
        // One object takes the whole sequence, so the order of the calls matters. A notch is 120
        // units.
        PageZoom::WheelSteps wheel;
        QCOMPARE(wheel.add(120), 1);
        QCOMPARE(wheel.add(240), 2);
        QCOMPARE(wheel.add(-120), -1);
        // A fine wheel: a step once a notch has added up.
        QCOMPARE(wheel.add(50), 0);
        QCOMPARE(wheel.add(50), 0);
        // 50 + 50 + 50 = 150 passes 120 for the first time here.
        QCOMPARE(wheel.add(50), 1);
        // Turning back starts afresh.
        QCOMPARE(wheel.add(-100), 0);
        // -100 and -20 make a full notch back. Had the 30 left over from before been kept, the sum
        // would be only -90 and give no step.
        QCOMPARE(wheel.add(-20), -1);
    }

    void storedFactors_data()
    {
        QTest::addColumn<QString>("text");
        QTest::addColumn<double>("factor");
        QTest::newRow("stored") << "1.25" << 1.25;
        QTest::newRow("smallest") << "0.25" << 0.25;
        QTest::newRow("too small") << "0.1" << 1.0;
        // A value out of range falls back to 1.0 and is not moved to the nearest limit, which
        // would be 5.0 here.
        QTest::newRow("too large") << "7" << 1.0;
        QTest::newRow("not a number") << "big" << 1.0;
        // Qt's conversion accepts "inf" as a number, so a check for conversion errors alone would
        // let it through.
        QTest::newRow("infinite") << "inf" << 1.0;
        QTest::newRow("empty") << "" << 1.0;
    }

    void storedFactors()
    {
        QFETCH(QString, text);
        QFETCH(double, factor);
        QTemporaryDir home;
        qputenv("XDG_CONFIG_HOME", QFile::encodeName(home.path()));
        const QString server = QStringLiteral("http://kf.example.com:80");
        QCOMPARE(PageZoom::storedFactor(server), 1.0);
        // Written straight to the store, past storeFactor(), to get texts in there that are not
        // valid factors.
        QVERIFY(APIREG::WriteSetting(PageZoom::Key, PageZoom::valueNameFor(server), text));
        QCOMPARE(PageZoom::storedFactor(server), factor);
        qunsetenv("XDG_CONFIG_HOME");
    }

    void serverNamesAreData()
    {
        QTemporaryDir home;
        qputenv("XDG_CONFIG_HOME", QFile::encodeName(home.path()));
        // Whatever a server's name holds, it names one value below the zoom key.
        const QStringList servers{QStringLiteral("http://a.example:80"), QStringLiteral("http://A.example:80\\..\\login"),
                                  QStringLiteral("http://b\\c/d:80"), QStringLiteral("http://%41.example:80")};
        // Each server gets its own factor, 1.1, 1.35, 1.6 and 1.85, so two servers sharing one
        // value name would show when they are read back.
        double factor = 1.1;
        for (const QString &server : servers) {
            // The backslash separates the levels of a settings key, so a name containing one could
            // point outside the zoom key.
            QVERIFY(!PageZoom::valueNameFor(server).contains(QLatin1Char('\\')));
            QVERIFY(PageZoom::storeFactor(server, factor));
            factor += 0.25;
        }
        // Reading starts only after the last write, so an overwritten value is noticed. Adding up
        // in the same order gives exactly the same doubles.
        factor = 1.1;
        for (const QString &server : servers) {
            QCOMPARE(PageZoom::storedFactor(server), factor);
            factor += 0.25;
        }
        QFile file(home.filePath(QStringLiteral("QuvaKF/settings.json")));
        QVERIFY(file.open(QIODevice::ReadOnly));
        const QJsonObject root = QJsonDocument::fromJson(file.readAll()).object();
        QCOMPARE(root.keys(), QStringList{QStringLiteral("Software\\QuvaKF\\window\\zoom")});
        // One key with as many values as servers: no name made a key of its own, and no two names
        // fell together.
        QCOMPARE(root.value(root.keys().first()).toObject().size(), servers.size());
        QVERIFY(!PageZoom::storeFactor(QString(), 2.0));  // a page of no server keeps nothing
        qunsetenv("XDG_CONFIG_HOME");
    }
};

QTEST_GUILESS_MAIN(TestPageZoom)
#include "tst_pagezoom.moc"
