// Where a file a page offers goes: names the file system holds, names that
// overwrite nothing, the start folder, and which downloads the agent asked for.

#include "browser/downloadrules.h"

#include <QDir>
#include <QFile>
#include <QSet>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <QtTest>

using namespace DownloadRules;

class TestDownloadRules : public QObject
{
    Q_OBJECT

private slots:
    void fitFileName_data()
    {
        QTest::addColumn<QString>("name");
        QTest::addColumn<int>("maxBytes");
        QTest::addColumn<QString>("fitted");
        QTest::newRow("fits") << "订单.txt" << 255 << "订单.txt";
        QTest::newRow("exactly the limit") << QString(251, QLatin1Char('a')) + ".txt" << 255
                                           << QString(251, QLatin1Char('a')) + ".txt";
        QTest::newRow("304 characters") << QString(300, QLatin1Char('a')) + ".txt" << 255
                                        << QString(251, QLatin1Char('a')) + ".txt";
        // Three bytes each: never half a character.
        QTest::newRow("Chinese") << QString(100, QChar(u'单')) + ".txt" << 20 << QString(5, QChar(u'单')) + ".txt";
        // Four bytes, two UTF-16 units: never half a pair.
        QTest::newRow("outside the BMP") << QString::fromUtf8("😀😀😀😀.txt") << 13
                                         << QString::fromUtf8("😀😀.txt");
        QTest::newRow("no extension") << QString(300, QLatin1Char('b')) << 255 << QString(255, QLatin1Char('b'));
        QTest::newRow("dot far back is no extension")
            << "x." + QString(40, QLatin1Char('y')) << 10 << "x." + QString(8, QLatin1Char('y'));
        QTest::newRow("two extensions keep the last") << QString(300, QLatin1Char('c')) + ".tar.gz" << 20
                                                      << QString(17, QLatin1Char('c')) + ".gz";
    }
    void fitFileName()
    {
        QFETCH(QString, name);
        QFETCH(int, maxBytes);
        QFETCH(QString, fitted);
        const QString result = DownloadRules::fitFileName(name, maxBytes);
        QCOMPARE(result, fitted);
        QVERIFY(QFile::encodeName(result).size() <= maxBytes);
    }

    void freePathTakesNothingAway()
    {
        QSet<QString> taken{QStringLiteral("/d/订单.txt"), QStringLiteral("/d/订单 (1).txt"), QStringLiteral("/d/readme")};
        const auto isTaken = [&](const QString &p) { return taken.contains(p); };
        QCOMPARE(freePath(QStringLiteral("/d"), QStringLiteral("新.txt"), isTaken), QStringLiteral("/d/新.txt"));
        QCOMPARE(freePath(QStringLiteral("/d"), QStringLiteral("订单.txt"), isTaken), QStringLiteral("/d/订单 (2).txt"));
        QCOMPARE(freePath(QStringLiteral("/d"), QStringLiteral("readme"), isTaken), QStringLiteral("/d/readme (1)"));
    }

    // A fresh account: the desktop's download folder is named but not there.
    void startFolderIsMadeWhenMissing()
    {
        QTemporaryDir home;
        const QByteArray oldHome = qgetenv("HOME"), oldConfig = qgetenv("XDG_CONFIG_HOME");
        qputenv("HOME", home.path().toUtf8());
        qputenv("XDG_CONFIG_HOME", (home.path() + "/config").toUtf8());
        const QString downloads = QStandardPaths::writableLocation(QStandardPaths::DownloadLocation);
        QVERIFY(downloads.startsWith(home.path()));
        QVERIFY(!QFileInfo::exists(downloads));

        QCOMPARE(startFolder(QString()), downloads);
        QVERIFY(QFileInfo(downloads).isDir());
        // The folder chosen last, while it is there; else the download folder again.
        QCOMPARE(startFolder(home.path()), home.path());
        QCOMPARE(startFolder(home.path() + "/gone"), downloads);
        QCOMPARE(startFolder(QStringLiteral("relative/folder")), downloads);
        qputenv("HOME", oldHome);
        qputenv("XDG_CONFIG_HOME", oldConfig);
    }

    void inputLetsOneDownloadThrough()
    {
        UserGestures gestures;
        int window = 0, other = 0;
        QVERIFY(!gestures.take(&window, 0));       // nothing done by the agent
        gestures.input(&window, 1000);
        QVERIFY(!gestures.take(&other, 1100));     // another window's input
        QVERIFY(gestures.take(&window, 1100));
        QVERIFY(!gestures.take(&window, 1200));    // once per input
        gestures.input(&window, 2000);
        QVERIFY(!gestures.take(&window, 2000 + UserGestures::GraceMs + 1));  // too long after
        // Quick clicks, each its own download, up to a few.
        for (int i = 0; i < 5; ++i)
            gestures.input(&window, 10000 + i);
        for (int i = 0; i < UserGestures::MostPending; ++i)
            QVERIFY(gestures.take(&window, 10100));
        QVERIFY(!gestures.take(&window, 10100));
    }
};

QTEST_GUILESS_MAIN(TestDownloadRules)
#include "tst_downloadrules.moc"
