// The agent's alert settings in the settings store: absent values are the
// defaults (the window lifts and the tray blinks as always), values written
// are read back, and unusable ones fall back to the default one by one.

#include "settings/settingsstore.h"
#include "shell/alerts/alertsettings.h"

#include <QTemporaryDir>
#include <QtTest>

class TestAlertSettings : public QObject
{
    Q_OBJECT

    std::unique_ptr<QTemporaryDir> m_dir;

private slots:
    // Runs before each test and each data row. A new directory as the configuration home gives
    // every one of them an empty store and keeps out the settings of whoever runs the tests.
    void init()
    {
        m_dir = std::make_unique<QTemporaryDir>();
        QVERIFY(m_dir->isValid());
        qputenv("XDG_CONFIG_HOME", QFile::encodeName(m_dir->path()));
    }
    void cleanup() { m_dir.reset(); }

    void absentMeansDefaults()
    {
        const AlertSettings read = AlertSettings::read();
        QVERIFY(read.liftWindow);
        QVERIFY(read.blinkTray);
        QVERIFY(read.notify);
        QVERIFY(read.urgent);
        QVERIFY(read.sound);
        QCOMPARE(read.soundRepeats, 3);
        QVERIFY(!read.quietWhenAway);
        QVERIFY(read.awayOnLock);
        QVERIFY(!read.awayWhenIdle);
        QCOMPARE(read.idleMinutes, 10);
        // Reading must not write the defaults back: the setting is still absent from the store
        // afterwards.
        QVERIFY(!APIREG::ReadSetting(AlertSettings::Key, QStringLiteral("LiftWindow")));
    }

    // Every field is set to something other than its default, so one that write() or read() leaves
    // out shows up as a difference.
    void writtenIsReadBack()
    {
        AlertSettings changed;
        changed.liftWindow = false;
        changed.blinkTray = false;
        changed.notify = false;
        changed.urgent = false;
        changed.sound = false;
        changed.soundRepeats = 7;
        changed.quietWhenAway = true;
        changed.awayOnLock = false;
        changed.awayWhenIdle = true;
        changed.idleMinutes = 25;
        QVERIFY(changed.write());
        QCOMPARE(AlertSettings::read(), changed);
        // The key and the text are spelled out here, so a change to the stored place or form fails
        // even when write() and read() still agree with each other.
        QCOMPARE(APIREG::ReadSetting(QStringLiteral("Software\\QuvaKF\\alert"), QStringLiteral("SoundRepeats")),
                 QStringLiteral("7"));
    }

    // A number outside its range is replaced by the default, not moved to the nearest limit: 241
    // idle minutes read as 10, and -1 repeats as 3.
    void unusableValuesFallBack_data()
    {
        QTest::addColumn<QString>("name");
        QTest::addColumn<QString>("value");
        QTest::newRow("flag not 0 or 1") << "BlinkTray" << "yes";
        QTest::newRow("flag empty") << "LiftWindow" << "";
        QTest::newRow("count not a number") << "SoundRepeats" << "three";
        QTest::newRow("count negative") << "SoundRepeats" << "-1";
        QTest::newRow("count too large") << "SoundRepeats" << "100000";
        QTest::newRow("idle minutes zero") << "IdleMinutes" << "0";
        QTest::newRow("idle minutes too many") << "IdleMinutes" << "241";
        QTest::newRow("idle flag unusable") << "AwayWhenIdle" << "on";
    }
    void unusableValuesFallBack()
    {
        QFETCH(QString, name);
        QFETCH(QString, value);
        // Notify is stored as 0, against its default, so a read() that gave up on the whole group
        // at one bad value would return true for it and fail.
        QVERIFY(APIREG::WriteSetting(AlertSettings::Key, QStringLiteral("Notify"), QStringLiteral("0")));
        QVERIFY(APIREG::WriteSetting(AlertSettings::Key, name, value));
        AlertSettings expected;
        expected.notify = false;  // the usable value next to it still counts
        QCOMPARE(AlertSettings::read(), expected);
    }
};

QTEST_GUILESS_MAIN(TestAlertSettings)
#include "tst_alertsettings.moc"
