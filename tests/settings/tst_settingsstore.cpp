/*
 * Tests the settings functions and JsonFileBackend against real files. init points XDG_CONFIG_HOME
 * into a fresh temporary folder before a test makes its first settings call, so reads and writes
 * end up in a settings.json below it, which the helpers also read, damage or lock directly.
 * cleanup gives the permissions back and removes the folder. The harder cases use other processes:
 * a copy of this program run without root rights, a writer child that is killed, and a small
 * mounted tmpfs.
 */
#include "settings/jsonfilebackend.h"
#include "settings/settingsstore.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QJsonDocument>
#include <QJsonObject>
#include <QProcess>
#include <QRandomGenerator>
#include <QRegularExpression>
#include <QScopeGuard>
#include <QTemporaryDir>
#include <QtTest>

#ifdef Q_OS_UNIX
#include <pwd.h>
#include <sys/stat.h>
#include <unistd.h>
#endif

using namespace APIREG;

namespace {

// Asks for the effective user, the one whose rights decide on file access. Outside Unix the answer
// is false, so the permission cases then run in this process.
bool runningAsRoot()
{
#ifdef Q_OS_UNIX
    return geteuid() == 0;
#else
    return false;
#endif
}

// A file that cannot be opened gives the same result as an empty one, so compare with content that
// is known not to be empty.
QByteArray readAll(const QString &path)
{
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

// Creates the parent folder first, because init leaves even the config home missing. A failed
// check here marks the test as failed but returns only from this helper; the caller goes on.
void writeAll(const QString &path, const QByteArray &bytes)
{
    QDir().mkpath(QFileInfo(path).absolutePath());
    QFile file(path);
    QVERIFY(file.open(QIODevice::WriteOnly | QIODevice::Truncate));
    QCOMPARE(file.write(bytes), bytes.size());
}

// A missing file, broken JSON or a root that is no object gives an empty object, so the caller
// sees missing values, not an error.
QJsonObject parsedFile(const QString &path)
{
    return QJsonDocument::fromJson(readAll(path)).object();
}

#ifdef Q_OS_UNIX
// The permission bits with setuid, setgid and sticky, as an octal mode such as 0600. A failed stat
// gives -1, which equals no mode.
int fileMode(const QString &path)
{
    struct stat info {};
    return ::stat(QFile::encodeName(path).constData(), &info) == 0 ? int(info.st_mode & 07777) : -1;
}

// Permission bits do not bind root. As root, a case that relies on them runs
// in a copy of this program started as the unprivileged user "nobody"; the
// copy lies in a folder that user can reach, wherever the build tree is.
void runAsNobody(const QString &function, const QString &row)
{
    // The entry belongs to the C library: it is not freed here, and a later lookup may overwrite
    // it.
    const passwd *nobody = ::getpwnam("nobody");
    QVERIFY2(nobody != nullptr, "no user \"nobody\" to run the case as");
    QTemporaryDir place(QStringLiteral("/tmp/quva-settings-XXXXXX"));
    QVERIFY(place.isValid());
    const QString copy = place.filePath(QStringLiteral("tst_settingsstore"));
    QVERIFY(QFile::copy(QCoreApplication::applicationFilePath(), copy));
    // This is mode 0755. QTemporaryDir creates its folder for the owner alone, so the folder as
    // well as the copy must be opened up before the other user can start the program.
    const QFile::Permissions everyoneRuns = QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner
        | QFile::ReadGroup | QFile::ExeGroup | QFile::ReadOther | QFile::ExeOther;
    QVERIFY(QFile::setPermissions(place.path(), everyoneRuns));
    QVERIFY(QFile::setPermissions(copy, everyoneRuns));

    QProcess child;
    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    // The child makes its own temporary folder in init. A TMPDIR inherited from root may be closed
    // to it.
    environment.insert(QStringLiteral("TMPDIR"), QStringLiteral("/tmp"));
    child.setProcessEnvironment(environment);
    // Puts error output into the same stream, so that a failure message shows the whole output of
    // the child.
    child.setProcessChannelMode(QProcess::MergedChannels);
    // Drops user, group and the supplementary groups, since a group left over from root could
    // still grant access. The last argument is Qt Test's way to run one row, for example
    // "unwritableStore:read-only file"; as a list element it needs no quoting. In the child
    // runningAsRoot is false, so it runs the case itself and does not start another copy.
    child.start(QStringLiteral("setpriv"), {QStringLiteral("--reuid=%1").arg(nobody->pw_uid),
                                            QStringLiteral("--regid=%1").arg(nobody->pw_gid),
                                            QStringLiteral("--clear-groups"), copy,
                                            function + QLatin1Char(':') + row});
    QVERIFY2(child.waitForStarted(), qPrintable(QStringLiteral("setpriv: ") + child.errorString()));
    QVERIFY(child.waitForFinished(30000));
    const QString output = QString::fromLocal8Bit(child.readAll());
    // A Qt Test program exits with the number of failed tests, so zero means none failed. A crash
    // shows up in exitStatus.
    QVERIFY2(child.exitStatus() == QProcess::NormalExit && child.exitCode() == 0, qPrintable(output));
    // The case did run there, and was not skipped.
    const QString passed = QStringLiteral("PASS   : tst_SettingsStore::%1(%2)").arg(function, row);
    QVERIFY2(output.contains(passed) && output.contains(QStringLiteral(" 0 failed, 0 skipped")), qPrintable(output));
}
#endif

} // namespace

// Each test gets its own, not yet existing, config home.
class tst_SettingsStore : public QObject
{
    Q_OBJECT

private slots:
    void init();
    void cleanup();

    void valueNamesIgnoreCase_data();
    void valueNamesIgnoreCase();
    void writingInAnotherCaseReplaces();
    void absentIsNotEmpty();
    void textRoundTrips_data();
    void textRoundTrips();
    void valuesKeepTheirKeys();
    void writeCreatesFolderAndFile();
    void readCreatesNothing();
    void nonStringValueReadsAbsent();
    void corruptFile_data();
    void corruptFile();
    void unwritableStore_data();
    void unwritableStore();
    void killDuringWrite();
    void fullDiskKeepsTheOldFile();
    void backendTakesAPath();

private:
    // Spelled out here independently of the backend, so that init can compare the two. Valid once
    // init has set m_config.
    QString settingsFile() const { return m_config + QStringLiteral("/QuvaKF/settings.json"); }

    std::unique_ptr<QTemporaryDir> m_dir;
    QString m_config;
};

void tst_SettingsStore::init()
{
    m_dir = std::make_unique<QTemporaryDir>();
    QVERIFY(m_dir->isValid());
    // The path is only named, not created: tests rely on its absence to see that reads create
    // nothing and that a write makes the folders.
    m_config = m_dir->filePath(QStringLiteral("config"));
    qputenv("XDG_CONFIG_HOME", QFile::encodeName(m_config));
    // Stops the test before it touches a file if the store does not follow the variable; otherwise
    // the tests could write into the user's real settings.
    QCOMPARE(JsonFileBackend::defaultFilePath(), settingsFile());
}

void tst_SettingsStore::cleanup()
{
    // Permission changes of a test must not keep the temp dir from going.
    if (QFileInfo::exists(settingsFile()))
        QFile::setPermissions(settingsFile(), QFile::ReadOwner | QFile::WriteOwner);
    // Removing the entries of a folder needs write and search permission on it, so this has to
    // happen before m_dir is reset.
    QFile::setPermissions(m_config + QStringLiteral("/QuvaKF"),
                          QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
    m_dir.reset();
}

// The tag of the last row is also a switch: the test looks for that exact text, so renaming the
// row alone would silently drop its extra check.
void tst_SettingsStore::valueNamesIgnoreCase_data()
{
    QTest::addColumn<QString>("key");
    QTest::addColumn<QString>("written");
    QTest::addColumn<QString>("read");
    QTest::newRow("Domain") << MainKey << QStringLiteral("Domain") << QStringLiteral("DoMain");
    QTest::newRow("QuvaFilePath") << MainKey << QStringLiteral("QuvaFilePath") << QStringLiteral("QuvaFilePath");
    QTest::newRow("UserPassword") << LoginKey << QStringLiteral("UserPassword") << QStringLiteral("userpassword");
    QTest::newRow("NameBox") << LoginKey << QStringLiteral("NameBox") << QStringLiteral("namebox");
    QTest::newRow("PWBox") << LoginKey << QStringLiteral("PWBox") << QStringLiteral("pwbox");
    QTest::newRow("key path in other case") << MainKey << QStringLiteral("Domain") << QStringLiteral("domain");
}

void tst_SettingsStore::valueNamesIgnoreCase()
{
    QFETCH(QString, key);
    QFETCH(QString, written);
    QFETCH(QString, read);
    WriteSetting(key, written, QStringLiteral("value of ") + written);
    // Compared as an optional, so that an absent value fails and does not pass for an empty one.
    QCOMPARE(ReadSetting(key, read), std::optional<QString>(QStringLiteral("value of ") + written));
    // The key path is matched without regard to case as well: here the value is read back through
    // the path in capitals.
    if (QTest::currentDataTag() == QByteArray("key path in other case"))
        QCOMPARE(ReadSetting(key.toUpper(), read), ReadSetting(key, written));
    // The file keeps the name as first written.
    QVERIFY(parsedFile(settingsFile()).value(key).toObject().contains(written));
}

void tst_SettingsStore::writingInAnotherCaseReplaces()
{
    WriteSetting(MainKey, QStringLiteral("Domain"), QStringLiteral("http://old.example"));
    WriteSetting(MainKey, QStringLiteral("DOMAIN"), QStringLiteral("http://new.example"));
    QCOMPARE(ReadSettingOrEmpty(MainKey, QStringLiteral("domain")), QStringLiteral("http://new.example"));
    const QJsonObject values = parsedFile(settingsFile()).value(MainKey).toObject();
    // The second write changed the value but kept the first spelling, so DOMAIN does not appear as
    // a name.
    QCOMPARE(values.keys(), QStringList{QStringLiteral("Domain")});

    // A hand-edited file with two spellings ends up with one after a write.
    writeAll(settingsFile(), R"({"Software\\QuvaKF": {"Domain": "a", "domain": "b"}})");
    WriteSetting(MainKey, QStringLiteral("DoMain"), QStringLiteral("c"));
    // Both spellings match DoMain, and the write must leave a single one of them. If the other
    // stayed, a later read could find the old value. Which name survives is left open.
    QCOMPARE(parsedFile(settingsFile()).value(MainKey).toObject().size(), 1);
    QCOMPARE(ReadSettingOrEmpty(MainKey, QStringLiteral("domain")), QStringLiteral("c"));
}

void tst_SettingsStore::absentIsNotEmpty()
{
    QCOMPARE(ReadSetting(LoginKey, QStringLiteral("admin")), std::nullopt);
    QCOMPARE(ReadSettingOrEmpty(LoginKey, QStringLiteral("admin")), QStringLiteral(""));

    // Even a null QString is stored as a present, empty value: from here on a read gives an
    // optional that holds a text.
    WriteSetting(LoginKey, QStringLiteral("admin"), QString());
    const std::optional<QString> stored = ReadSetting(LoginKey, QStringLiteral("admin"));
    QVERIFY(stored.has_value());
    QCOMPARE(*stored, QStringLiteral(""));
    // A neighbour in the same key is still absent.
    QCOMPARE(ReadSetting(LoginKey, QStringLiteral("NameBox")), std::nullopt);
}

void tst_SettingsStore::textRoundTrips_data()
{
    QTest::addColumn<QString>("written");
    QTest::addColumn<QString>("expected");
    const QString chinese = QStringLiteral("客服一号");
    QTest::newRow("chinese login name") << chinese << chinese;
    QTest::newRow("surrogate pair") << QStringLiteral("😀 ok") << QStringLiteral("😀 ok");
    // Quotes, backslashes and braces have a meaning in JSON, so this fails if they are stored
    // without escaping or unescaped twice. The leading space must survive too.
    const QString scrambled = QStringLiteral(R"( "quoted" \back\slash {json} ')");
    QTest::newRow("scrambled-looking text") << scrambled << scrambled;
    QTest::newRow("control characters") << QStringLiteral("\x01\t\r\n") << QStringLiteral("\x01\t\r\n");
    // This character takes three bytes in UTF-8, so the value alone adds about 300000 bytes to the
    // file.
    const QString longText = QStringLiteral("长").repeated(100000);
    QTest::newRow("long") << longText << longText;
    // As with a registry string, the value ends at its first NUL.
    QTest::newRow("embedded nul") << (QStringLiteral("before") + QChar(u'\0') + QStringLiteral("after"))
                                  << QStringLiteral("before");
}

void tst_SettingsStore::textRoundTrips()
{
    QFETCH(QString, written);
    QFETCH(QString, expected);
    WriteSetting(LoginKey, QStringLiteral("admin"), written);
    QCOMPARE(ReadSetting(LoginKey, QStringLiteral("ADMIN")), std::optional<QString>(expected));
}

void tst_SettingsStore::valuesKeepTheirKeys()
{
    // The order in which the client writes them.
    WriteSetting(MainKey, QStringLiteral("Domain"), QStringLiteral("http://chat.example"));
    WriteSetting(MainKey, QStringLiteral("QuvaFilePath"), QStringLiteral("/Quvaserver/"));
    WriteSetting(LoginKey, QStringLiteral("PWBox"), QStringLiteral("1"));
    WriteSetting(LoginKey, QStringLiteral("NameBox"), QStringLiteral("0"));
    WriteSetting(LoginKey, QStringLiteral("admin"), QStringLiteral("agent"));
    WriteSetting(LoginKey, QStringLiteral("UserPassword"), QStringLiteral("x!y"));

    QCOMPARE(ReadSettingOrEmpty(MainKey, QStringLiteral("DoMain")), QStringLiteral("http://chat.example"));
    QCOMPARE(ReadSettingOrEmpty(MainKey, QStringLiteral("QuvaFilePath")), QStringLiteral("/Quvaserver/"));
    QCOMPARE(ReadSettingOrEmpty(LoginKey, QStringLiteral("pwbox")), QStringLiteral("1"));
    QCOMPARE(ReadSettingOrEmpty(LoginKey, QStringLiteral("namebox")), QStringLiteral("0"));
    QCOMPARE(ReadSettingOrEmpty(LoginKey, QStringLiteral("admin")), QStringLiteral("agent"));
    QCOMPARE(ReadSettingOrEmpty(LoginKey, QStringLiteral("userpassword")), QStringLiteral("x!y"));
    // A value of one key is not found under the other.
    QCOMPARE(ReadSetting(MainKey, QStringLiteral("admin")), std::nullopt);
    // One key path is the beginning of the other, yet a lookup must not fall through in either
    // direction.
    QCOMPARE(ReadSetting(LoginKey, QStringLiteral("Domain")), std::nullopt);

    const QJsonObject root = parsedFile(settingsFile());
    // The root object is flat: the login key is a member of its own beside the main key, not
    // nested in it. QJsonObject lists its keys sorted, so the order of the writes does not matter
    // here.
    QCOMPARE(root.keys(), (QStringList{QStringLiteral("Software\\QuvaKF"), QStringLiteral("Software\\QuvaKF\\login")}));
    QCOMPARE(root.value(LoginKey).toObject().size(), 4);
}

void tst_SettingsStore::writeCreatesFolderAndFile()
{
    // Not even the config home exists yet.
    QVERIFY(!QFileInfo::exists(m_config));
    WriteSetting(LoginKey, QStringLiteral("UserPassword"), QStringLiteral("scrambled"));
    QVERIFY(QFileInfo(settingsFile()).isFile());
    QCOMPARE(ReadSettingOrEmpty(LoginKey, QStringLiteral("userpassword")), QStringLiteral("scrambled"));

#ifdef Q_OS_UNIX
    // It holds the scrambled password: for its owner only.
    const QFile::Permissions others = QFile::ReadGroup | QFile::WriteGroup | QFile::ExeGroup
        | QFile::ReadOther | QFile::WriteOther | QFile::ExeOther;
    QCOMPARE(QFileInfo(settingsFile()).permissions() & others, QFile::Permissions());
    QCOMPARE(QFileInfo(m_config + QStringLiteral("/QuvaKF")).permissions() & others, QFile::Permissions());

    // A file that was readable by others becomes private on the next write.
    QVERIFY(QFile::setPermissions(settingsFile(), QFile::ReadOwner | QFile::WriteOwner | QFile::ReadOther));
    // A write that took over the permissions of the file it replaces would keep the read bit for
    // others and fail below.
    WriteSetting(LoginKey, QStringLiteral("admin"), QStringLiteral("agent"));
    QCOMPARE(QFileInfo(settingsFile()).permissions() & others, QFile::Permissions());
#endif
}

void tst_SettingsStore::readCreatesNothing()
{
    QCOMPARE(ReadSetting(MainKey, QStringLiteral("Domain")), std::nullopt);
    QCOMPARE(ReadSettingOrEmpty(LoginKey, QStringLiteral("admin")), QStringLiteral(""));
    QVERIFY(!QFileInfo::exists(m_config));

    // With a file present, reading a missing key leaves it byte for byte.
    WriteSetting(MainKey, QStringLiteral("Domain"), QStringLiteral("d"));
    const QByteArray before = readAll(settingsFile());
    QCOMPARE(ReadSetting(LoginKey, QStringLiteral("admin")), std::nullopt);
    QCOMPARE(ReadSetting(QStringLiteral("Software\\Other"), QStringLiteral("x")), std::nullopt);
    QCOMPARE(readAll(settingsFile()), before);
    // Nothing else, such as a lock or backup file, may be left beside the store by the write or
    // the reads.
    QCOMPARE(QDir(m_config + QStringLiteral("/QuvaKF")).entryList(QDir::Files), QStringList{QStringLiteral("settings.json")});
}

void tst_SettingsStore::nonStringValueReadsAbsent()
{
    writeAll(settingsFile(), R"({"Software\\QuvaKF": {"Domain": 5, "QuvaFilePath": ["/"], "Other": null}})");
    QCOMPARE(ReadSetting(MainKey, QStringLiteral("Domain")), std::nullopt);
    QCOMPARE(ReadSetting(MainKey, QStringLiteral("QuvaFilePath")), std::nullopt);
    QCOMPARE(ReadSetting(MainKey, QStringLiteral("Other")), std::nullopt);

    // The name in lower case has to find the number stored under Domain and replace it with a
    // text, although a read treats that number as absent.
    WriteSetting(MainKey, QStringLiteral("domain"), QStringLiteral("http://x.example"));
    QCOMPARE(ReadSettingOrEmpty(MainKey, QStringLiteral("Domain")), QStringLiteral("http://x.example"));
    // The other values are none of the write's business.
    QCOMPARE(parsedFile(settingsFile()).value(MainKey).toObject().value(QStringLiteral("QuvaFilePath")).toArray().size(), 1);
}

void tst_SettingsStore::corruptFile_data()
{
    QTest::addColumn<QByteArray>("content");
    QTest::newRow("garbage") << QByteArray("\x89PNG not settings at all\xff\xfe");
    QTest::newRow("truncated") << QByteArray(R"({"Software\\QuvaKF": {"Domain": "http://a.exa)");
    QTest::newRow("not an object") << QByteArray(R"(["Software\\QuvaKF"])");
    // This one is valid JSON with an object as its root. Only the value under the key has the
    // wrong type, so a check of the root alone would miss it.
    QTest::newRow("key is not an object") << QByteArray(R"({"Software\\QuvaKF": "Domain"})");
}

void tst_SettingsStore::corruptFile()
{
    QFETCH(QByteArray, content);
    writeAll(settingsFile(), content);
    // Left readable by others, as a hand edit may leave it.
    QVERIFY(QFile::setPermissions(settingsFile(), QFile::ReadOwner | QFile::WriteOwner | QFile::ReadGroup
                                                      | QFile::ReadOther));

    QCOMPARE(ReadSetting(MainKey, QStringLiteral("Domain")), std::nullopt);
    // Reading leaves the damaged file where it is; it is moved aside only when a write needs the
    // place.
    QCOMPARE(readAll(settingsFile()), content);

    QVERIFY(WriteSetting(MainKey, QStringLiteral("Domain"), QStringLiteral("http://fresh.example")));
    QCOMPARE(ReadSettingOrEmpty(MainKey, QStringLiteral("Domain")), QStringLiteral("http://fresh.example"));

    // What the user had is kept next to the new file.
    const QDir folder(m_config + QStringLiteral("/QuvaKF"));
    const QStringList aside = folder.entryList({QStringLiteral("settings.json.corrupt-*")}, QDir::Files);
    // Exactly one file is set aside. The count at the end of the test shows that later writes,
    // which find a valid store, add no more.
    QCOMPARE(aside.size(), 1);
    QCOMPARE(readAll(folder.filePath(aside.first())), content);
#ifdef Q_OS_UNIX
    // It may hold the scrambled password: the owner's alone, like the store.
    QCOMPARE(fileMode(folder.filePath(aside.first())), 0600);
    QCOMPARE(fileMode(settingsFile()), 0600);
#endif

    // And the store goes on working.
    WriteSetting(LoginKey, QStringLiteral("admin"), QStringLiteral("agent"));
    QCOMPARE(ReadSettingOrEmpty(LoginKey, QStringLiteral("admin")), QStringLiteral("agent"));
    QCOMPARE(ReadSettingOrEmpty(MainKey, QStringLiteral("Domain")), QStringLiteral("http://fresh.example"));
    QCOMPARE(folder.entryList({QStringLiteral("settings.json.corrupt-*")}, QDir::Files).size(), 1);
}

void tst_SettingsStore::unwritableStore_data()
{
    // The last two rows put the wrong kind of entry at a path, which stops root as well, so they
    // need no change of user. In each row the tag equals the value of how, because runAsNobody
    // passes the tag on to the child.
    QTest::addColumn<QString>("how");
    QTest::addColumn<bool>("needsPermissions");
    QTest::newRow("read-only file") << QStringLiteral("read-only file") << true;
    QTest::newRow("read-only folder") << QStringLiteral("read-only folder") << true;
    QTest::newRow("unreadable file") << QStringLiteral("unreadable file") << true;
    QTest::newRow("file is a folder") << QStringLiteral("file is a folder") << false;
    QTest::newRow("folder is a file") << QStringLiteral("folder is a file") << false;
}

void tst_SettingsStore::unwritableStore()
{
    QFETCH(QString, how);
    QFETCH(bool, needsPermissions);
#ifdef Q_OS_UNIX
    if (needsPermissions && runningAsRoot()) {
        // The child's result counts as this test's result: a failed check inside runAsNobody is
        // recorded against the current row.
        runAsNobody(QStringLiteral("unwritableStore"), QString::fromUtf8(QTest::currentDataTag()));
        return;
    }
#endif

    const QString folder = m_config + QStringLiteral("/QuvaKF");
    const QFile::Permissions readOnly = QFile::ReadOwner;
    bool hasOldValue = true;
    if (how == QLatin1String("file is a folder")) {
        // Makes a folder named settings.json, so the store's path exists but cannot be opened as a
        // file.
        QVERIFY(QDir().mkpath(settingsFile()));
        hasOldValue = false;
    } else if (how == QLatin1String("folder is a file")) {
        // Here a plain file takes the name of the settings folder, so no folder can be created
        // there.
        writeAll(folder, "not a folder");
        hasOldValue = false;
    } else {
        // The old value is stored first, while writing still works; only then is the access taken
        // away.
        QVERIFY(WriteSetting(MainKey, QStringLiteral("Domain"), QStringLiteral("http://old.example")));
        // Replacing a file by rename asks only for rights on the folder, so a store that writes
        // this way must look at the file's own mode to refuse. The read-only folder keeps its
        // search bit, so the old file in it can still be read. In the unreadable case a write that
        // went ahead would lose the old values it could not see.
        if (how == QLatin1String("read-only file"))
            QVERIFY(QFile::setPermissions(settingsFile(), readOnly));
        else if (how == QLatin1String("read-only folder"))
            QVERIFY(QFile::setPermissions(folder, readOnly | QFile::ExeOwner));
        else
            QVERIFY(QFile::setPermissions(settingsFile(), QFile::WriteOwner));
    }

    // The caller hears that nothing was kept, and where it should have gone.
    QVERIFY(!WriteSetting(MainKey, QStringLiteral("Domain"), QStringLiteral("http://new.example")));
    QVERIFY(!WriteSetting(LoginKey, QStringLiteral("admin"), QStringLiteral("agent")));
    // The location is reported even though nothing was written there, so a caller can name it in a
    // message.
    QCOMPARE(SettingsLocation(), QDir::toNativeSeparators(settingsFile()));

    const bool readable = how != QLatin1String("unreadable file");
    // A refused write must leave the old value readable. Where the file cannot be read, or never
    // held a value, the read reports absent and does not fail in another way.
    if (hasOldValue && readable)
        QCOMPARE(ReadSetting(MainKey, QStringLiteral("Domain")), std::optional<QString>(QStringLiteral("http://old.example")));
    else
        QCOMPARE(ReadSetting(MainKey, QStringLiteral("Domain")), std::nullopt);
    QCOMPARE(ReadSetting(LoginKey, QStringLiteral("admin")), std::nullopt);

    if (how == QLatin1String("folder is a file"))
        QCOMPARE(readAll(folder), QByteArray("not a folder"));
    if (how == QLatin1String("unreadable file")) {
        // With access restored the old value is back, which shows that the refused writes had not
        // replaced the file.
        QVERIFY(QFile::setPermissions(settingsFile(), QFile::ReadOwner | QFile::WriteOwner));
        QCOMPARE(ReadSettingOrEmpty(MainKey, QStringLiteral("Domain")), QStringLiteral("http://old.example"));
    }
}

void tst_SettingsStore::killDuringWrite()
{
    qsizetype rounds = 0;
    qint64 lastCounter = 0;
    for (int kill = 0; kill < 40; ++kill) {
        QProcess child;
        // The child inherits the environment, including the XDG_CONFIG_HOME set in init, and so
        // works on the same store as this test.
        child.start(QStringLiteral(QUVA_SETTINGS_WRITER_CHILD));
        QVERIFY2(child.waitForStarted(), qPrintable(child.errorString()));
        // Once it has finished a round the file exists; kill it at a random
        // moment after that, most likely in the middle of a write.
        QVERIFY(child.waitForReadyRead(10000));
        // Waits 0 to 59 ms, so that the 40 kills land at different points of a write.
        QTest::qSleep(QRandomGenerator::global()->bounded(60));
        // On Unix this is SIGKILL: the child cannot catch it, so no cleanup code of its own runs.
        child.kill();
        QVERIFY(child.waitForFinished(10000));
        rounds += child.readAllStandardOutput().count('\n');

        QJsonParseError error;
        const QJsonDocument document = QJsonDocument::fromJson(readAll(settingsFile()), &error);
        // Wherever the kill struck, the file must hold one complete document, old or new, not a
        // cut one.
        QCOMPARE(error.error, QJsonParseError::NoError);
        QVERIFY(document.isObject());

        const QString big = ReadSettingOrEmpty(LoginKey, QStringLiteral("Big"));
        const qint64 counter = ReadSettingOrEmpty(LoginKey, QStringLiteral("Counter")).toLongLong();
        const qsizetype colon = big.indexOf(QLatin1Char(':'));
        // Big is read as a round number, a colon and the fill. An absent value has no colon and
        // stops here.
        QVERIFY(colon > 0);
        const qint64 bigRound = big.left(colon).toLongLong();
        const QString fill = big.mid(colon + 1);
        QCOMPARE(fill.size(), 300000);
        // One repeated character throughout: a mix of two rounds would show as a second one. The
        // size check before it also makes at(0) valid.
        QCOMPARE(fill.count(fill.at(0)), fill.size());
        // The fill character is derived from the round: for round 205 the remainder is 5, so the
        // character five code points after 一 is expected. This ties the fill to the number in
        // front of it.
        QCOMPARE(fill.at(0), QChar(char16_t(u'一' + bigRound % 200)));
        // A difference of 1 is the state between two writes: Big already belongs to the new round,
        // Counter still to the one before. A larger or negative difference would mean that a
        // finished write was lost.
        QVERIFY2(bigRound - counter == 0 || bigRound - counter == 1,
                 qPrintable(QStringLiteral("Big %1, Counter %2").arg(bigRound).arg(counter)));
        // The file outlives each child, so the counter found after this kill may not be lower than
        // after the previous one.
        QVERIFY(counter >= lastCounter);
        lastCounter = counter;
    }
    qDebug() << rounds << "rounds written across the kills";
    // Fails if the counter stayed at zero throughout, in which case the comparisons above would
    // have proved little.
    QVERIFY(lastCounter > 0);
}

// A settings folder on a tmpfs of a few KiB, nearly full: the new file fits
// only in part. The write must not be committed: the old file stays whole,
// the caller hears that nothing was kept, and the log says why.
void tst_SettingsStore::fullDiskKeepsTheOldFile()
{
#ifdef Q_OS_LINUX
    if (!runningAsRoot())
        QSKIP("mounting a tmpfs needs root");
    const QString folder = m_config + QStringLiteral("/QuvaKF");
    // The mount point has to exist first, and the settings are written after mounting, since a
    // mount hides what the folder held before.
    QVERIFY(QDir().mkpath(folder));
    QProcess mount;
    mount.start(QStringLiteral("mount"), {QStringLiteral("-t"), QStringLiteral("tmpfs"),
                                          QStringLiteral("-o"), QStringLiteral("size=16k,mode=0700"),
                                          QStringLiteral("tmpfs"), folder});
    QVERIFY(mount.waitForFinished(10000));
    // Even root may be refused a mount, for example in a container. That says nothing about the
    // store, so the case is skipped.
    if (mount.exitCode() != 0)
        QSKIP(qPrintable(QStringLiteral("cannot mount a tmpfs here: ") + QString::fromLocal8Bit(mount.readAllStandardError())));
    // Runs on every way out of the function and thus before cleanup, which could not remove a
    // folder that is still a mount point.
    auto unmount = qScopeGuard([folder] { QProcess::execute(QStringLiteral("umount"), {folder}); });

    // An old file of two pages, then filler until one page is left: the old
    // file's own size does not fit in there again.
    QVERIFY(WriteSetting(MainKey, QStringLiteral("Domain"), QStringLiteral("http://old.example")));
    QVERIFY(WriteSetting(LoginKey, QStringLiteral("Big"), QString(5000, QLatin1Char('x'))));
    const QByteArray old = readAll(settingsFile());
    // Makes sure that the file takes two pages of 4096 bytes; the calculation of the free space
    // below rests on this.
    QVERIFY(old.size() > 4096 && old.size() < 8192);
    {
        QFile filler(folder + QStringLiteral("/filler"));
        // Unbuffered, so that a write reports a full disk at once. With a buffer the loop could
        // count bytes that never reached the tmpfs.
        QVERIFY(filler.open(QIODevice::WriteOnly | QIODevice::Unbuffered));
        const QByteArray page(4096, 'f');
        while (filler.write(page) == page.size()) {}
        // Of the four pages the old file takes two, so the filler can grow to 8192 bytes. 8192 /
        // 4096 - 1 = 1, so it is cut to one page and one is free. The new file needs more than
        // 4096 bytes and can be written only in part.
        QVERIFY(filler.resize((filler.size() / 4096 - 1) * 4096));
    }

    // Has to be set up before the call that logs. The test also fails if no matching warning
    // arrives, so this checks the log message as well as hiding it.
    QTest::ignoreMessage(QtWarningMsg, QRegularExpression(QStringLiteral("cannot write .*settings\\.json")));
    QVERIFY(!WriteSetting(LoginKey, QStringLiteral("Zoom"), QStringLiteral("1.25")));

    QCOMPARE(readAll(settingsFile()), old);
    QCOMPARE(ReadSettingOrEmpty(MainKey, QStringLiteral("Domain")), QStringLiteral("http://old.example"));
    QCOMPARE(ReadSetting(LoginKey, QStringLiteral("Zoom")), std::nullopt);
    // Nothing half-written is left to fill the folder further.
    QCOMPARE(QDir(folder).entryList(QDir::Files | QDir::Hidden).size(), 2);
#else
    QSKIP("a tmpfs is a Linux test fixture");
#endif
}

void tst_SettingsStore::backendTakesAPath()
{
    // The folder does not exist yet; the backend creates it on a write just as it does for the
    // default path.
    const QString path = m_dir->filePath(QStringLiteral("elsewhere/store.json"));
    JsonFileBackend backend(path);
    QCOMPARE(backend.read(MainKey, QStringLiteral("Domain")), std::nullopt);
    QVERIFY(backend.write(MainKey, QStringLiteral("Domain"), QStringLiteral("d")));
    QCOMPARE(backend.read(MainKey, QStringLiteral("DOMAIN")), std::optional<QString>(QStringLiteral("d")));
    QVERIFY(QFileInfo::exists(path));
    // The default store must stay untouched when a backend was given its own path.
    QVERIFY(!QFileInfo::exists(settingsFile()));

    // Braces, because with parentheses this line would declare a function. A backend without a
    // path reads absent and refuses to write, so no stray file is created.
    JsonFileBackend nowhere{QString()};
    QCOMPARE(nowhere.read(MainKey, QStringLiteral("Domain")), std::nullopt);
    QVERIFY(!nowhere.write(MainKey, QStringLiteral("Domain"), QStringLiteral("d")));
}

// Needs no display, so the copy started as another user can run as well.
QTEST_GUILESS_MAIN(tst_SettingsStore)
#include "tst_settingsstore.moc"
