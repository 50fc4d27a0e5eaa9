#include "settings/rememberedpassword.h"
#include "settings/scrambler.h"
#include "settings/settingsstore.h"

#include "fakevault.h"

#include <QTemporaryDir>
#include <QtTest>

// Where a remembered password goes and comes from, with a keyring that
// answers, has no entry, is missing, or never answers.
class tst_RememberedPassword : public QObject
{
    Q_OBJECT

private slots:
    void init();
    void cleanup();

    void recall_data();
    void recall();
    void keep_data();
    void keep();
    void missingKeyringToldOncePerLoss();
    void lateAnswerIsIgnored();

private:
    static constexpr int ShortWaitMs = 100;
    std::unique_ptr<QTemporaryDir> m_dir;
};

void tst_RememberedPassword::init()
{
    m_dir = std::make_unique<QTemporaryDir>();
    QVERIFY(m_dir->isValid());
    qputenv("XDG_CONFIG_HOME", QFile::encodeName(m_dir->path()));
}

void tst_RememberedPassword::cleanup()
{
    m_dir.reset();
}

void tst_RememberedPassword::recall_data()
{
    QTest::addColumn<QString>("keyring");  // "entry", "empty", "missing", "silent"
    QTest::addColumn<QString>("scrambled");
    QTest::addColumn<QString>("expectPassword");
    QTest::addColumn<bool>("expectMissing");
    const QString old = PW::Scramble(QStringLiteral("old secret"));
    QTest::newRow("keyring entry wins") << "entry" << old << "keyring secret" << false;
    QTest::newRow("keyring entry, nothing scrambled") << "entry" << "" << "keyring secret" << false;
    QTest::newRow("value of an earlier version") << "empty" << old << "old secret" << false;
    QTest::newRow("nothing anywhere") << "empty" << "" << "" << false;
    QTest::newRow("no keyring") << "missing" << old << "old secret" << true;
    QTest::newRow("keyring never answers") << "silent" << old << "old secret" << true;
}

void tst_RememberedPassword::recall()
{
    QFETCH(QString, keyring);
    QFETCH(QString, scrambled);
    QFETCH(QString, expectPassword);
    QFETCH(bool, expectMissing);
    FakeVault vault;
    if (keyring == QLatin1String("entry"))
        vault.entries.insert(QStringLiteral("客服甲"), QStringLiteral("keyring secret"));
    vault.available = keyring != QLatin1String("missing");
    vault.silent = keyring == QLatin1String("silent");
    RememberedPassword passwords(vault, ShortWaitMs);

    std::optional<RememberedPassword::Recalled> recalled;
    int answers = 0;
    passwords.recall(QStringLiteral("客服甲"), scrambled, [&](const RememberedPassword::Recalled &r) {
        recalled = r;
        ++answers;
    });
    // Started after the recall's bound, with the same time: it runs after the bound has run.
    bool boundPassed = false;
    QTimer::singleShot(ShortWaitMs, [&] { boundPassed = true; });
    QVERIFY(!recalled);  // always from the event loop
    QTRY_VERIFY_WITH_TIMEOUT(recalled.has_value(), 5 * ShortWaitMs);
    QCOMPARE(recalled->password, expectPassword);
    QCOMPARE(recalled->keyringMissing, expectMissing);
    QCOMPARE(vault.calls, QStringList{QStringLiteral("read 客服甲")});
    QTRY_VERIFY_WITH_TIMEOUT(boundPassed, 5 * ShortWaitMs);
    QCOMPARE(answers, 1);  // the bound never answers a second time
}

void tst_RememberedPassword::keep_data()
{
    QTest::addColumn<QString>("keyring");
    QTest::addColumn<bool>("expectInKeyring");
    QTest::newRow("keyring") << "entry" << true;
    QTest::newRow("no keyring") << "missing" << false;
    QTest::newRow("keyring never answers") << "silent" << false;
}

void tst_RememberedPassword::keep()
{
    QFETCH(QString, keyring);
    QFETCH(bool, expectInKeyring);
    FakeVault vault;
    vault.available = keyring != QLatin1String("missing");
    vault.silent = keyring == QLatin1String("silent");
    RememberedPassword passwords(vault, ShortWaitMs);
    const QString password = QStringLiteral("p@ss \"word\"\\");

    std::optional<RememberedPassword::Kept> kept;
    passwords.keep(QStringLiteral("agent"), password, [&](const RememberedPassword::Kept &k) { kept = k; });
    QTRY_VERIFY_WITH_TIMEOUT(kept.has_value(), 5 * ShortWaitMs);
    QCOMPARE(kept->keyringMissing, !expectInKeyring);
    if (expectInKeyring) {
        QCOMPARE(kept->userPasswordValue, QString());
        QCOMPARE(vault.entries.value(QStringLiteral("agent")), password);
    } else {
        QVERIFY(kept->userPasswordValue != password);
        QCOMPARE(PW::Unscramble(kept->userPasswordValue), password);
    }
}

void tst_RememberedPassword::missingKeyringToldOncePerLoss()
{
    FakeVault vault;
    RememberedPassword passwords(vault, ShortWaitMs);
    int notices = 0;
    passwords.setMissingNotice([&] { ++notices; });

    passwords.reportKeyringMissing();
    passwords.reportKeyringMissing();
    QCOMPARE(notices, 1);
    // Across runs too: a new client on the same settings store stays quiet.
    RememberedPassword nextRun(vault, ShortWaitMs);
    nextRun.setMissingNotice([&] { ++notices; });
    nextRun.reportKeyringMissing();
    QCOMPARE(notices, 1);

    // Once the keyring has taken a password, a later loss is told again.
    bool kept = false;
    nextRun.keep(QStringLiteral("agent"), QStringLiteral("pw"), [&](const RememberedPassword::Kept &) { kept = true; });
    QTRY_VERIFY(kept);
    nextRun.reportKeyringMissing();
    QCOMPARE(notices, 2);
}

void tst_RememberedPassword::lateAnswerIsIgnored()
{
    // The keyring answers after the wait has given up and the caller has
    // gone on: nothing may reach a caller that is gone.
    FakeVault vault;
    vault.silent = true;
    int answers = 0;
    {
        RememberedPassword passwords(vault, 10 * ShortWaitMs);
        passwords.recall(QStringLiteral("agent"), QString(), [&](const RememberedPassword::Recalled &) { ++answers; });
    }
    // Started after the recall's bound, with the same time: it runs after the bound would have.
    bool boundPassed = false;
    QTimer::singleShot(10 * ShortWaitMs, [&] { boundPassed = true; });
    QTRY_VERIFY_WITH_TIMEOUT(boundPassed, 30 * ShortWaitMs);
    QCOMPARE(answers, 0);
}

QTEST_GUILESS_MAIN(tst_RememberedPassword)
#include "tst_rememberedpassword.moc"
