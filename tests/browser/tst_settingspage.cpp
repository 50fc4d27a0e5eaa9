// The settings page the client writes, and how the agent's input becomes the
// stored server address.

#include "browser/pages/settingspage.h"

#include <QFile>
#include <QtTest>

class TestSettingsPage : public QObject
{
    Q_OBJECT

private slots:
    void defaultsMatchTheGoldenPage()
    {
        QFile golden(QStringLiteral(QUVA_SOURCE_DIR "/tests/browser/settingspage-defaults.golden.html"));
        QVERIFY(golden.open(QIODevice::ReadOnly));
        QCOMPARE(settingsPageMarkup(QString(), QString()), QString::fromUtf8(golden.readAll()));
    }

    void storedValuesAreOfferedEscaped_data()
    {
        QTest::addColumn<QString>("stored");
        QTest::addColumn<QString>("markup");
        QTest::newRow("plain") << "http://kf.example.com" << "http://kf.example.com";
        QTest::newRow("quote") << "http://a'b" << "http://a&#39;b";
        QTest::newRow("markup") << "<b>\"&" << "&lt;b&gt;&quot;&amp;";
        QTest::newRow("Chinese") << "http://客服.中国" << "http://客服.中国";
    }
    void storedValuesAreOfferedEscaped()
    {
        QFETCH(QString, stored);
        QFETCH(QString, markup);
        const QString page = settingsPageMarkup(stored, stored);
        QVERIFY(page.contains(QStringLiteral("id='domain' value='\n") + markup + QStringLiteral("' size='40'>\n")));
        QVERIFY(page.contains(QStringLiteral("id='webPath' value='\n") + markup + QStringLiteral("' size='40'></td>\n")));
    }

    void normalisation_data()
    {
        QTest::addColumn<QString>("domainField");
        QTest::addColumn<QString>("folderField");
        QTest::addColumn<QString>("domain");
        QTest::addColumn<QString>("folder");
        QTest::newRow("as typed") << "http://h" << "/Quvaserver/" << "http://h" << "/Quvaserver/";
        QTest::newRow("blanks around") << "  http://h/  " << "  kf  " << "http://h" << "/kf/";
        QTest::newRow("two trailing slashes") << "http://h//" << "/kf/" << "http://h/" << "/kf/";
        QTest::newRow("trailing backslash") << "http://h\\" << "/kf/" << "http://h" << "/kf/";
        QTest::newRow("backslashes in folder") << "http://h" << "\\a\\b\\" << "http://h" << "/a/b/";
        QTest::newRow("folder without slashes") << "http://h" << "kf" << "http://h" << "/kf/";
        QTest::newRow("empty folder") << "http://h" << "" << "http://h" << "/";
        QTest::newRow("slash only") << "http://h" << "/" << "http://h" << "/";
        QTest::newRow("empty domain") << "" << "/kf/" << "" << "/kf/";
        QTest::newRow("tabs are kept") << "\thttp://h" << "kf\t" << "\thttp://h" << "/kf\t/";
    }
    void normalisation()
    {
        QFETCH(QString, domainField);
        QFETCH(QString, folderField);
        QFETCH(QString, domain);
        QFETCH(QString, folder);
        const ServerAddress address = normaliseServerAddress(domainField, folderField);
        QCOMPARE(address.domain, domain);
        QCOMPARE(address.systemFolder, folder);
        QCOMPARE(address.pageUrl(QStringLiteral("Login.asp")), domain + folder + QStringLiteral("Login.asp"));
    }
};

QTEST_GUILESS_MAIN(TestSettingsPage)
#include "tst_settingspage.moc"
