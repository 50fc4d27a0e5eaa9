/*
 * Checks what the readers of the vendor address and the scrambler key return when nothing is
 * stored, and which stored values they keep, tidy or replace with a default. Qt Test runs init()
 * and cleanup() around every test function and data row, so each starts with XDG_CONFIG_HOME on a
 * fresh, empty directory. The data-driven tests write a raw value through APIREG::WriteSetting,
 * then compare what the reader makes of it.
 */
#include "settings/clientsettings.h"
#include "settings/settingsstore.h"

#include <QFileInfo>
#include <QTemporaryDir>
#include <QUrl>
#include <QtTest>

class tst_ClientSettings : public QObject
{
    Q_OBJECT

private slots:
    void init();
    void cleanup();

    void defaultsWhenAbsent();
    void vendorSite_data();
    void vendorSite();
    void scramblerKey_data();
    void scramblerKey();

private:
    std::unique_ptr<QTemporaryDir> m_dir;
};

void tst_ClientSettings::init()
{
    m_dir = std::make_unique<QTemporaryDir>();
    // On failure Qt Test skips the test function, so it never runs against the previous path.
    QVERIFY(m_dir->isValid());
    qputenv("XDG_CONFIG_HOME", QFile::encodeName(m_dir->path()));
}

void tst_ClientSettings::cleanup()
{
    // Deletes the directory with its contents; XDG_CONFIG_HOME keeps the dead path until the next
    // init().
    m_dir.reset();
}

void tst_ClientSettings::defaultsWhenAbsent()
{
    QCOMPARE(::vendorSite(), QStringLiteral("http://www.example.com"));
    const QString key = ::scramblerKey();
    QCOMPARE(key.size(), 5);
    for (QChar ch : key)
        QVERIFY(ch >= QLatin1Char('a') && ch <= QLatin1Char('z'));
    // Defaults are answers, not writes.
    QVERIFY(!QFileInfo::exists(m_dir->filePath(QStringLiteral("QuvaKF"))));

    // The default address is a base that paths are appended to.
    const QUrl script(::vendorSite() + QStringLiteral("/quvaserver/server/ServerMain1.js"));
    QVERIFY(script.isValid());
    // A default ending in a slash would fail here, with a path starting "//quvaserver".
    QCOMPARE(script.path(), QStringLiteral("/quvaserver/server/ServerMain1.js"));
}

void tst_ClientSettings::vendorSite_data()
{
    QTest::addColumn<QString>("stored");
    QTest::addColumn<QString>("expected");
    QTest::newRow("as stored") << QStringLiteral("https://vendor.example.org") << QStringLiteral("https://vendor.example.org");
    QTest::newRow("with a path") << QStringLiteral("http://vendor.example/kf") << QStringLiteral("http://vendor.example/kf");
    QTest::newRow("trailing slash") << QStringLiteral("http://vendor.example/") << QStringLiteral("http://vendor.example");
    QTest::newRow("spaces") << QStringLiteral("  http://vendor.example  ") << QStringLiteral("http://vendor.example");
    QTest::newRow("empty") << QString() << DefaultVendorSite;
    QTest::newRow("no scheme") << QStringLiteral("vendor.example") << DefaultVendorSite;
    QTest::newRow("not the web") << QStringLiteral("file:///etc") << DefaultVendorSite;
    QTest::newRow("script") << QStringLiteral("javascript:alert(1)") << DefaultVendorSite;
}

void tst_ClientSettings::vendorSite()
{
    QFETCH(QString, stored);
    QFETCH(QString, expected);
    APIREG::WriteSetting(APIREG::MainKey, QStringLiteral("vendorsite"), stored);
    // The leading :: reaches the free function; inside this class the bare name means the test
    // slot itself.
    QCOMPARE(::vendorSite(), expected);
}

void tst_ClientSettings::scramblerKey_data()
{
    QTest::addColumn<QString>("stored");
    QTest::addColumn<QString>("expected");
    // Capitals, digits, the inner space and punctuation must survive, though the default is five
    // lower-case letters.
    QTest::newRow("as stored") << QStringLiteral("Kf 42!") << QStringLiteral("Kf 42!");
    QTest::newRow("empty") << QString() << DefaultScramblerKey;
}

void tst_ClientSettings::scramblerKey()
{
    QFETCH(QString, stored);
    QFETCH(QString, expected);
    APIREG::WriteSetting(APIREG::MainKey, QStringLiteral("ScramblerKey"), stored);
    QCOMPARE(::scramblerKey(), expected);
}

QTEST_GUILESS_MAIN(tst_ClientSettings)
#include "tst_clientsettings.moc"
