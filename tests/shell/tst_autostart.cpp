// Start at login: the XDG autostart file and the check entry of the
// settings menu that writes and removes it.

#include "shell/autostart.h"
#include "shell/shellmenus.h"

#include <QAction>
#include <QFile>
#include <QMenu>
#include <QProcess>
#include <QTemporaryDir>
#include <QTest>
#include <QWidget>

namespace {

QByteArray readFile(const QString &path)
{
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

bool writeFile(const QString &path, const QByteArray &content)
{
    QFile file(path);
    return file.open(QIODevice::WriteOnly) && file.write(content) == content.size();
}

QByteArray desktopKey(const QByteArray &entry, const QByteArray &key)
{
    for (const QByteArray &line : entry.split('\n')) {
        if (line.startsWith(key + '='))
            return line.mid(key.size() + 1);
    }
    return {};
}

} // namespace

class TestAutostart : public QObject
{
    Q_OBJECT

    QTemporaryDir configHome;
    QString autostartPath() const { return configHome.path() + "/autostart/" QUVA_APP_ID ".desktop"; }

private slots:
    void initTestCase()
    {
        QVERIFY(configHome.isValid());
        qputenv("XDG_CONFIG_HOME", configHome.path().toUtf8());
    }
    void cleanup() { QFile::remove(autostartPath()); }

    void fileIsTheInstalledDesktopEntry()
    {
        // The autostart file starts what the application menu starts.
        const QByteArray installed = readFile(QStringLiteral(QUVA_DESKTOP_FILE));
        QVERIFY(!installed.isEmpty());
        QCOMPARE(XdgAutostartFile::installedDesktopEntry(), installed);
        QCOMPARE(desktopKey(installed, "Exec"), QByteArray("quva-client"));
        QCOMPARE(XdgAutostartFile::defaultPath(), autostartPath());
    }

    // What the desktop does with the file at login, asked of a real
    // autostart runner (the window manager's of the test bed, which names
    // the entries it would start with "[*]"): the client is started while it
    // is installed; once it is gone, the file left behind starts nothing.
    void desktopStartsItOnlyWhileInstalled_data()
    {
        QTest::addColumn<bool>("installed");
        QTest::newRow("installed") << true;
        QTest::newRow("uninstalled, file left behind") << false;
    }
    void desktopStartsItOnlyWhileInstalled()
    {
        QFETCH(bool, installed);
        QVERIFY2(QFile::exists(QStringLiteral(QUVA_XDG_AUTOSTART_RUNNER)),
                 "no openbox-xdg-autostart: run scripts/install-deps.sh");
        QVERIFY(AutostartEntry::forThisDesktop()->setEnabled(true));
        QTemporaryDir bin;
        if (installed) {
            QFile program(bin.filePath(QStringLiteral("quva-client")));
            QVERIFY(program.open(QIODevice::WriteOnly));
            program.write("#!/bin/sh\n");
            program.close();
            QVERIFY(program.setPermissions(QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner));
        }
        QProcess login;
        QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
        env.insert(QStringLiteral("PATH"), bin.path());
        env.insert(QStringLiteral("XDG_CONFIG_DIRS"), bin.path());  // the machine's own entries aside
        login.setProcessEnvironment(env);
        login.setProcessChannelMode(QProcess::ForwardedErrorChannel);
        login.start(QStringLiteral(QUVA_XDG_AUTOSTART_RUNNER), {QStringLiteral("--list")});
        QVERIFY(login.waitForFinished(30000));
        QCOMPARE(login.exitCode(), 0);
        const QByteArray listed = login.readAllStandardOutput();
        const QByteArray entry = QStringLiteral("] Quva在线客服\n").toUtf8();
        QVERIFY2(listed.contains(entry), listed.constData());
        QCOMPARE(listed.contains("[*" + entry), installed);
    }

    void writtenAndRemoved()
    {
        XdgAutostartFile entry(XdgAutostartFile::defaultPath(), "[Desktop Entry]\nExec=quva-client\n");
        QVERIFY(!entry.isEnabled());
        QVERIFY(entry.setEnabled(true));  // the autostart folder is made as well
        QCOMPARE(readFile(autostartPath()), QByteArray("[Desktop Entry]\nExec=quva-client\n"));
        QVERIFY(entry.isEnabled());
        QVERIFY(entry.setEnabled(true));
        QVERIFY(entry.isEnabled());
        QVERIFY(entry.setEnabled(false));
        QVERIFY(!QFile::exists(autostartPath()));
        QVERIFY(!entry.isEnabled());
        QVERIFY(entry.setEnabled(false));  // already off
    }

    void stateIsWhatIsOnDisk_data()
    {
        QTest::addColumn<QByteArray>("file");
        QTest::addColumn<bool>("enabled");
        QTest::newRow("ours") << XdgAutostartFile::installedDesktopEntry() << true;
        QTest::newRow("hidden by the desktop") << QByteArray("[Desktop Entry]\nExec=quva-client\nHidden=true\n") << false;
        QTest::newRow("switched off in GNOME")
            << QByteArray("[Desktop Entry]\nExec=quva-client\nX-GNOME-Autostart-enabled=false\n") << false;
        QTest::newRow("switched on in GNOME")
            << QByteArray("[Desktop Entry]\nExec=quva-client\nX-GNOME-Autostart-enabled=true\n") << true;
    }
    void stateIsWhatIsOnDisk()
    {
        QFETCH(QByteArray, file);
        QFETCH(bool, enabled);
        XdgAutostartFile entry(autostartPath(), XdgAutostartFile::installedDesktopEntry());
        QVERIFY(QDir().mkpath(configHome.path() + "/autostart"));
        QVERIFY(writeFile(autostartPath(), file));
        QCOMPARE(entry.isEnabled(), enabled);
        // Switching on again writes our entry over the desktop's switched-off copy.
        QVERIFY(entry.setEnabled(true));
        QVERIFY(entry.isEnabled());
        QCOMPARE(readFile(autostartPath()), XdgAutostartFile::installedDesktopEntry());
    }

    void failureLeavesTheDiskAlone()
    {
        // The autostart folder cannot be made where a file is in the way.
        QTemporaryDir other;
        QVERIFY(writeFile(other.path() + "/autostart", "not a folder"));
        XdgAutostartFile entry(other.path() + "/autostart/x.desktop", "[Desktop Entry]\n");
        QVERIFY(!entry.setEnabled(true));
        QVERIFY(!entry.isEnabled());
    }

    void menuEntryWritesAndRemovesTheFile()
    {
        QWidget window;
        ShellMenus menus(&window);
        auto *setting = window.findChild<QMenu *>(QStringLiteral("mnuSetting"));
        QAction *entry = menus.action(QStringLiteral("mnuH_autoStart"));
        QVERIFY(entry->isCheckable());
        emit setting->aboutToShow();
        QVERIFY(!entry->isChecked());

        entry->trigger();
        QVERIFY(entry->isChecked());
        QCOMPARE(readFile(autostartPath()), XdgAutostartFile::installedDesktopEntry());

        entry->trigger();
        QVERIFY(!entry->isChecked());
        QVERIFY(!QFile::exists(autostartPath()));
    }

    void checkMarkFollowsTheDisk()
    {
        QWidget window;
        ShellMenus menus(&window);
        auto *setting = window.findChild<QMenu *>(QStringLiteral("mnuSetting"));
        QAction *entry = menus.action(QStringLiteral("mnuH_autoStart"));
        emit setting->aboutToShow();
        QVERIFY(!entry->isChecked());

        // Switched on outside the client (another instance, the desktop's settings).
        QVERIFY(QDir().mkpath(configHome.path() + "/autostart"));
        QVERIFY(writeFile(autostartPath(), XdgAutostartFile::installedDesktopEntry()));
        emit setting->aboutToShow();
        QVERIFY(entry->isChecked());

        QVERIFY(writeFile(autostartPath(), "[Desktop Entry]\nExec=quva-client\nHidden=true\n"));
        emit setting->aboutToShow();
        QVERIFY(!entry->isChecked());

        QVERIFY(QFile::remove(autostartPath()));
        emit setting->aboutToShow();
        QVERIFY(!entry->isChecked());
    }

    void checkMarkShowsAFailedWrite()
    {
        // The entry asks for the state on disk after a change, so a change
        // that did not happen shows as not made.
        QTemporaryDir other;
        QVERIFY(writeFile(other.path() + "/autostart", "not a folder"));
        QWidget window;
        ShellMenus menus(&window);
        menus.setAutostart(std::make_unique<XdgAutostartFile>(other.path() + "/autostart/x.desktop", "[Desktop Entry]\n"));
        QAction *entry = menus.action(QStringLiteral("mnuH_autoStart"));
        QVERIFY(!entry->isChecked());
        entry->trigger();
        QVERIFY(!entry->isChecked());
    }
};

QTEST_MAIN(TestAutostart)
#include "tst_autostart.moc"
