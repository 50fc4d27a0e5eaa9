// The settings page the client writes, and how the agent's input becomes the
// stored server address.

#include "browser/pages/settingspage.h"

#include <QFile>
#include <QtTest>

// Checks the settings page in both directions: the markup written from stored values, and the
// address read back from what was typed. settingsPageMarkup() is compared with a stored page for
// empty values and searched for escaped text for others. readServerAddress() gets a domain and a
// folder field per data row and gives either a refusal or an address, whose parts must join into a
// page URL.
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
        // The page puts values in single-quoted attributes, so an unescaped apostrophe would end
        // the value early.
        QTest::newRow("quote") << "http://a'b" << "http://a&#39;b";
        QTest::newRow("markup") << "<b>\"&" << "&lt;b&gt;&quot;&amp;";
        QTest::newRow("Chinese") << "http://客服.中国" << "http://客服.中国";
    }
    void storedValuesAreOfferedEscaped()
    {
        QFETCH(QString, stored);
        QFETCH(QString, markup);
        const QString page = settingsPageMarkup(stored, stored);
        // The stored value starts on a new line right after the opening quote, and the match
        // includes that line break.
        QVERIFY(page.contains(QStringLiteral("id='domain' value='\n") + markup + QStringLiteral("' size='40'>\n")));
        QVERIFY(page.contains(QStringLiteral("id='webPath' value='\n") + markup + QStringLiteral("' size='40'></td>\n")));
    }

    // The fields as typed, against what is stored, or the message that
    // refuses them before anything is stored.
    void normalisation_data()
    {
        QTest::addColumn<QString>("domainField");
        QTest::addColumn<QString>("folderField");
        QTest::addColumn<QString>("domain");
        QTest::addColumn<QString>("folder");
        QTest::addColumn<QString>("refusal");
        const QString noDomain = QStringLiteral("请填写网站域名");
        QTest::newRow("as typed") << "http://h" << "/Quvaserver/" << "http://h" << "/Quvaserver/" << "";
        QTest::newRow("blanks around") << "  http://h/  " << "  kf  " << "http://h" << "/kf/" << "";
        QTest::newRow("two trailing slashes") << "http://h//" << "/kf/" << "http://h/" << "/kf/" << "";
        QTest::newRow("trailing backslash") << "http://h\\" << "/kf/" << "http://h" << "/kf/" << "";
        QTest::newRow("backslashes in folder") << "http://h" << "\\a\\b\\" << "http://h" << "/a/b/" << "";
        QTest::newRow("folder without slashes") << "http://h" << "kf" << "http://h" << "/kf/" << "";
        QTest::newRow("empty folder") << "http://h" << "" << "http://h" << "/" << "";
        // A lone slash stays one slash; adding one at each end without looking would give more.
        QTest::newRow("slash only") << "http://h" << "/" << "http://h" << "/" << "";
        // Trimming takes spaces only, so the tab stays, and the folder's closing slash goes after
        // it.
        QTest::newRow("tabs are kept") << "\thttp://h" << "kf\t" << "\thttp://h" << "/kf\t/" << "";
        QTest::newRow("with a port") << "Http://127.0.0.1:18765" << "/Quvaserver/" << "Http://127.0.0.1:18765"
                                     << "/Quvaserver/" << "";
        // Refused: nothing to connect to.
        QTest::newRow("empty domain") << "" << "/kf/" << "" << "/kf/" << noDomain;
        QTest::newRow("blanks only") << "   " << "/kf/" << "" << "/kf/" << noDomain;
        // Dropping one trailing slash leaves Http:/, which names no host and is refused.
        QTest::newRow("the offered scheme alone") << "Http://" << "/Quvaserver/" << "Http:/" << "/Quvaserver/" << noDomain;
        // A full address pasted into the domain field: the site stays there,
        // its folder goes into the folder field while that holds the default.
        QTest::newRow("pasted address") << "http://127.0.0.1:18765/Quvaserver" << "/Quvaserver/"
                                        << "http://127.0.0.1:18765" << "/Quvaserver/" << "";
        // /Quvaserver/ is the default, so the pasted folder replaces it.
        QTest::newRow("pasted address, other folder") << "http://h/kf/" << "/Quvaserver/" << "http://h" << "/kf/" << "";
        QTest::newRow("pasted address, empty folder") << "http://h/kf" << "" << "http://h" << "/kf/" << "";
        // The query, the fragment and the page name Login.asp all go; what is left of the path,
        // /sys/, becomes the folder.
        QTest::newRow("pasted login page") << " https://h:8443/sys/Login.asp?x=1#top " << "/Quvaserver/"
                                           << "https://h:8443" << "/sys/" << "";
        // With the page name gone no folder is left in the address, so the typed /kf/ stands.
        QTest::newRow("pasted page in the site's root") << "http://h/Login.asp" << "/kf/" << "http://h" << "/kf/" << "";
        QTest::newRow("pasted with backslashes") << "http://h\\a\\b" << "/Quvaserver/" << "http://h" << "/a/b/" << "";
        // A typed folder other than the default is kept and goes below the pasted one: /site and
        // /kf/ give /site/kf/.
        QTest::newRow("site below a folder, own folder") << "http://h/site" << "/kf/" << "http://h" << "/site/kf/" << "";
        QTest::newRow("no scheme, with a folder") << "kf.example.com/Quvaserver" << "/Quvaserver/"
                                                  << "kf.example.com" << "/Quvaserver/" << "";
    }
    void normalisation()
    {
        QFETCH(QString, domainField);
        QFETCH(QString, folderField);
        QFETCH(QString, domain);
        QFETCH(QString, folder);
        QFETCH(QString, refusal);
        const AddressEntry entry = readServerAddress(domainField, folderField);
        QCOMPARE(entry.refusal, refusal);
        // For a refused row only the message is compared; its domain and folder columns are not
        // checked.
        if (!entry.ok())
            return;
        QCOMPARE(entry.address.domain, domain);
        QCOMPARE(entry.address.systemFolder, folder);
        QCOMPARE(entry.address.pageUrl(QStringLiteral("Login.asp")), domain + folder + QStringLiteral("Login.asp"));
    }
};

QTEST_GUILESS_MAIN(TestSettingsPage)
#include "tst_settingspage.moc"
