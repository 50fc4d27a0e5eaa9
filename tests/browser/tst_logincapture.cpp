// The login capture against a kill at any moment: the keyring and the
// settings file as they stand wherever the capture could be cut off must let
// the next start fill a login that works, the old one or the new one.

#include "browser/pages/loginassist.h"
#include "settings/rememberedpassword.h"
#include "settings/scrambler.h"
#include "settings/settingsstore.h"

#include "fakebrowser.h"
#include "fakevault.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <QtTest>

namespace {

// Replays one login capture on a fake browser and a fake keyring, then checks that a start from
// each recorded state fills the old login or the new one, not a mixture. A Moment copies the
// settings file and the keyring's entries: now() takes one each time the vault's hook runs, and
// fillFrom() puts one back and runs the real fill on it. fillFrom() overwrites the settings file
// the capture writes, so the capture must be finished before its moments are tried.
const QString Server = QStringLiteral("http://h");
const QString LoginPage = QStringLiteral("http://h/Quvaserver/Login.asp");

// What a kill leaves: the settings file and the keyring's entries.
struct Moment
{
    // Stays unset when the settings file could not be opened, which is not the same as a file of
    // zero bytes.
    std::optional<QByteArray> settings;
    QMap<QString, QString> entries;
};

// What the login page shows once filled.
struct Filled
{
    QString name;
    QString password;
    bool passwordBox = false;
    // All three fields count, so a new name with the old password equals neither of the expected
    // logins.
    friend bool operator==(const Filled &, const Filled &) = default;
};

QString describe(const Filled &f)
{
    return QStringLiteral("%1 / %2 / %3").arg(f.name, f.password, f.passwordBox ? QStringLiteral("ticked") : QStringLiteral("not ticked"));
}

// The fill and the capture both run on this form, so the two see the same element ids at the same
// address.
void addLoginPage(FakeBrowser &browser)
{
    for (const char *id : {"admin", "userpassword", "namebox", "pwbox", "passcode"})
        browser.add(QString::fromLatin1(id));
    browser.add(QStringLiteral("form1")).isForm = true;
    browser.address = LoginPage;
}

} // namespace

class tst_LoginCapture : public QObject
{
    Q_OBJECT

    std::unique_ptr<QTemporaryDir> m_dir;

    // The settings store reaches this path through XDG_CONFIG_HOME, which init() points at m_dir.
    QString settingsFile() const { return m_dir->path() + QStringLiteral("/QuvaKF/settings.json"); }

    Moment now(const FakeVault &vault) const
    {
        Moment moment;
        QFile file(settingsFile());
        if (file.open(QIODevice::ReadOnly))
            moment.settings = file.readAll();
        moment.entries = vault.entries;
        return moment;
    }

    // A new start on what `moment` left: the login page as the fill leaves it.
    Filled fillFrom(const Moment &moment)
    {
        QDir().mkpath(QFileInfo(settingsFile()).absolutePath());
        // A moment without settings has to be replayed as a missing file; the one left by the
        // previous replay would be read otherwise.
        QFile::remove(settingsFile());
        if (moment.settings) {
            // The inner scope closes the file, so its bytes are written out before the fill reads
            // them.
            QFile file(settingsFile());
            if (!file.open(QIODevice::WriteOnly) || file.write(*moment.settings) != moment.settings->size())
                return {QStringLiteral("<settings not restored>"), {}, false};
        }
        // The fill gets a vault of its own, so whatever it changes there reaches neither the
        // moment nor the caller's keyring.
        FakeVault vault;
        vault.entries = moment.entries;
        RememberedPassword passwords(vault, 100);
        passwords.setServer(Server);
        FakeBrowser browser;
        addLoginPage(browser);
        std::optional<QString> error;
        FillLoginForm(browser, passwords, LoginPage, [&](const QString &e) { error = e; });
        // The answer comes by callback: no value after 5 s means none came, an empty text means
        // success, any other text is the error. A failure is returned as a name in angle brackets,
        // which equals no expected login and shows up in the test's message.
        if (!QTest::qWaitFor([&] { return error.has_value(); }, 5000) || !error->isEmpty())
            return {QStringLiteral("<fill failed: %1>").arg(error.value_or(QStringLiteral("no answer"))), {}, false};
        return {browser.find(QStringLiteral("admin"))->value, browser.find(QStringLiteral("userpassword"))->value,
                browser.find(QStringLiteral("pwbox"))->checked};
    }

private slots:
    void init()
    {
        m_dir = std::make_unique<QTemporaryDir>();
        QVERIFY(m_dir->isValid());
        // QTest runs init() before each data row, so no row sees the settings of the one before.
        qputenv("XDG_CONFIG_HOME", QFile::encodeName(m_dir->path()));
    }
    void cleanup() { m_dir.reset(); }

    void killAtAnyMomentLeavesAWorkingLogin_data()
    {
        QTest::addColumn<QString>("kept");  // where the old password is: "keyring", "earlier entry", "scrambled"
        QTest::addColumn<QString>("newName");
        QTest::addColumn<bool>("remember");
        QTest::newRow("new password") << "keyring" << "agent" << true;
        QTest::newRow("another name") << "keyring" << "other" << true;
        QTest::newRow("password box unticked") << "keyring" << "agent" << false;
        QTest::newRow("another name, unticked") << "keyring" << "other" << false;
        QTest::newRow("earlier version's keyring entry") << "earlier entry" << "agent" << true;
        QTest::newRow("earlier version's keyring entry, another name") << "earlier entry" << "other" << true;
        QTest::newRow("scrambled in the settings") << "scrambled" << "agent" << true;
    }
    void killAtAnyMomentLeavesAWorkingLogin()
    {
        QFETCH(QString, kept);
        QFETCH(QString, newName);
        QFETCH(bool, remember);
        const QString oldPassword = QStringLiteral("old secret");
        const QString newPassword = QStringLiteral("new secret");

        // The last login: "agent", password remembered.
        QVERIFY(APIREG::WriteSettings(APIREG::LoginKey, {
            {QStringLiteral("PWBox"), QStringLiteral("1")},
            {QStringLiteral("NameBox"), QStringLiteral("1")},
            {QStringLiteral("admin"), QStringLiteral("agent")},
            {QStringLiteral("UserPassword"), kept == QLatin1String("scrambled") ? PW::Scramble(oldPassword) : QString()},
        }));
        FakeVault vault;
        // The current entry is named after server and login name, the earlier one after the login
        // name alone. In the "scrambled" case the keyring stays empty and the password is in the
        // settings.
        if (kept == QLatin1String("keyring"))
            vault.entries.insert(FakeVault::entryName(Server, QStringLiteral("agent")), oldPassword);
        else if (kept == QLatin1String("earlier entry"))
            vault.entries.insert(QStringLiteral("agent"), oldPassword);
        const Filled before{QStringLiteral("agent"), oldPassword, true};
        // Proves that the starting state itself fills the old login, so a later mismatch comes
        // from the capture.
        QCOMPARE(fillFrom(now(vault)), before);

        // The agent logs in anew.
        FakeBrowser browser;
        addLoginPage(browser);
        browser.find(QStringLiteral("admin"))->value = newName;
        browser.find(QStringLiteral("userpassword"))->value = newPassword;
        browser.find(QStringLiteral("namebox"))->value = QStringLiteral("1");
        browser.find(QStringLiteral("pwbox"))->value = remember ? QStringLiteral("1") : QString();
        // The first moment is the state before the capture has done anything; the hook adds the
        // others while it runs.
        QList<Moment> moments{now(vault)};
        vault.atEveryMoment = [&] { moments << now(vault); };
        RememberedPassword passwords(vault, 100);
        passwords.setServer(Server);
        std::optional<QString> error;
        bool toldNotStored = false;
        CaptureLogin(browser, passwords, LoginPage, [&] { toldNotStored = true; },
                     [&](const QString &e) { error = e; });
        QTRY_VERIFY_WITH_TIMEOUT(error.has_value(), 5000);
        QCOMPARE(*error, QString());
        QCOMPARE(browser.find(QStringLiteral("form1"))->submits, 1);
        QVERIFY(!toldNotStored);
        // The removals that nobody waits for have been answered too.
        const qsizetype calls = vault.calls.size();
        // The vault's hook runs three times for each call, and the first moment was taken by hand:
        // two calls, for example, make 1 + 3 * 2 = 7 moments. Waiting for the full number lets the
        // late answers in before the states are judged.
        QTRY_COMPARE(moments.size(), 1 + 3 * calls);
        vault.atEveryMoment = nullptr;
        moments << now(vault);

        // With the box unticked the new name is still filled, but with no password.
        const Filled after{newName, remember ? newPassword : QString(), remember};
        QCOMPARE(fillFrom(moments.last()), after);
        // In the message below, (i + 2) / 3 turns a moment's index into the number of calls begun
        // by then: 0 gives 0, 1 to 3 give 1, 4 to 6 give 2.
        for (qsizetype i = 0; i < moments.size(); ++i) {
            const Filled filled = fillFrom(moments.at(i));
            QVERIFY2(filled == before || filled == after,
                     qPrintable(QStringLiteral("a kill at moment %1 of %2 (after %3) leaves %4")
                                    .arg(i).arg(moments.size())
                                    .arg(vault.calls.mid(0, (i + 2) / 3).join(QStringLiteral(", ")), describe(filled))));
        }
        // Nothing is left behind that no setting names any more.
        QStringList expectEntries;
        if (remember)
            expectEntries << FakeVault::entryName(Server, newName);
        // The comparison is exact: with "agent" replaced by "other", only the entry for "other"
        // may remain, and an entry under the bare name must be gone as well. Unticked, the keyring
        // must be empty.
        QCOMPARE(vault.entries.keys(), expectEntries);
    }
};

QTEST_GUILESS_MAIN(tst_LoginCapture)
#include "tst_logincapture.moc"
