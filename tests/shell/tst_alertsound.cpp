// The alert sound behind its interface: the controller plays a recording
// fake once per rise and repeats it as the settings say, as long as the
// console says that somebody waits; and the real desktop adapter, on a
// machine with no sound device, fails quietly.

#include "core/alertcontroller.h"
#include "shell/alerts/alertsound.h"
#include "shell/alerts/desktopnotice.h"

#include <QSignalSpy>
#include <QTemporaryDir>
#include <QtTest>

namespace {

// Counts the calls and reports success, so the controller runs as on a machine where sound works.
class RecordingSound : public AlertSound
{
public:
    int plays = 0;
    bool play() override
    {
        ++plays;
        return true;
    }
};

// Keeps the calls in order as text, such as "post 1 urgent", so that a test can compare both what
// was shown and what was left out.
class RecordingNotice : public AlertNotice
{
public:
    QStringList log;
    void post(const WaitingRooms &rooms, bool urgent) override
    {
        log << QStringLiteral("post %1%2").arg(rooms.count).arg(urgent ? " urgent" : "");
    }
    void withdraw() override { log << QStringLiteral("withdraw"); }
    void postTest(bool) override { log << QStringLiteral("test"); }
    void postOutage() override { log << QStringLiteral("outage"); }
    void withdrawOutage() override { log << QStringLiteral("outage withdrawn"); }
};

WaitingRooms waiting(int count)
{
    WaitingRooms rooms;
    rooms.count = count;
    rooms.newestRoom = QString::number(100 + count);
    return rooms;
}

} // namespace

class TestAlertSound : public QObject
{
    Q_OBJECT

    struct Rig
    {
        // The controller is built from the two fakes, so they must be declared before it: members
        // are created in this order and destroyed in reverse.
        RecordingNotice notice;
        RecordingSound sound;
        AlertController controller{notice, sound};
        qint64 now = 0;
        bool focused = false;
        // The lambdas read now and focused when they are called, so a test moves the clock or the
        // focus by assigning the field. They hold this, so a Rig must stay where it was built.
        explicit Rig(const AlertSettings &settings = {})
        {
            controller.setClock([this] { return now; });
            controller.setFocusCheck([this] { return focused; });
            controller.setSettings(settings);
        }
        // Runs one console cycle with rooms 101, 102 and so on up to the count. Equal counts give
        // equal lists, so a second call with the same count is no rise.
        void cycle(int count, qint64 at, bool away = false)
        {
            now = at;
            ConsoleSnapshot snapshot;
            for (int i = 0; i < count; ++i)
                snapshot.waiting << WaitingRoom{QString::number(101 + i), QStringLiteral("2026-12-20 10:11:12"),
                                                QStringLiteral("10.0.0.1"), {}};
            snapshot.agentAway = away;
            controller.snapshotArrived(snapshot);
        }
        // repeatDue() takes no time, so the clock has to be moved before the call for the
        // controller to find 30 s gone.
        void repeatAt(qint64 at)
        {
            now = at;
            controller.repeatDue();
        }
    };

private slots:
    void onceARiseThenRepeatedUpToTheSetNumber()
    {
        AlertSettings settings;
        settings.soundRepeats = 2;
        Rig rig(settings);
        rig.cycle(1, 0);
        rig.cycle(1, 3000);
        rig.cycle(1, 6000);
        // The two further cycles at the same count add neither a sound nor a notification.
        QCOMPARE(rig.sound.plays, 1);
        QCOMPARE(rig.notice.log, QStringList{"post 1 urgent"});
        rig.repeatAt(30000);
        rig.repeatAt(60000);
        rig.repeatAt(90000);
        // One sound for the rise and two repeats; the call at 90000 is past the set number.
        QCOMPARE(rig.sound.plays, 3);
    }

    void repeatOnlyWhileTheConsoleSaysSomebodyWaits_data()
    {
        QTest::addColumn<QString>("told");
        QTest::newRow("the page left the console") << "ended";
        QTest::newRow("the room was taken") << "taken";
        QTest::newRow("the agent went away, quiet when away") << "away";
    }
    void repeatOnlyWhileTheConsoleSaysSomebodyWaits()
    {
        QFETCH(QString, told);
        AlertSettings settings;
        // Matters to the away row, where the room still waits and only the agent's absence stops
        // the repeat.
        settings.quietWhenAway = true;
        Rig rig(settings);
        rig.cycle(1, 0);
        QCOMPARE(rig.sound.plays, 1);
        rig.now = 10000;
        if (told == QLatin1String("ended"))
            rig.controller.consoleEnded();
        else
            rig.cycle(told == QLatin1String("taken") ? 0 : 1, 10000, told == QLatin1String("away"));
        rig.repeatAt(30000);
        QCOMPARE(rig.sound.plays, 1);
        // Being away leaves the notification up, so the post is still the last entry; the other
        // two rows take it down.
        QCOMPARE(rig.notice.log.last(), told == QLatin1String("away") ? QStringLiteral("post 1 urgent")
                                                                     : QStringLiteral("withdraw"));
    }

    void focusStopsTheRepeat()
    {
        Rig rig;
        rig.cycle(1, 0);
        rig.controller.windowFocused();
        rig.repeatAt(30000);
        QCOMPARE(rig.sound.plays, 1);
    }

    void soundOffPlaysNothingNotificationStays()
    {
        AlertSettings settings;
        settings.sound = false;
        // Urgent is on by default; with it off the log reads "post 2" without the suffix.
        settings.urgent = false;
        Rig rig(settings);
        rig.cycle(2, 0);
        rig.repeatAt(30000);
        QCOMPARE(rig.sound.plays, 0);
        QCOMPARE(rig.notice.log, QStringList{"post 2"});
    }

    void testPlaysWhatIsOn()
    {
        Rig rig;
        rig.controller.testAlerts();
        QCOMPARE(rig.sound.plays, 1);
        QCOMPARE(rig.notice.log, QStringList{"test"});
        // With both off, the second test adds nothing, so the count and the log stay as the first
        // one left them.
        AlertSettings off;
        off.sound = false;
        off.notify = false;
        rig.controller.setSettings(off);
        rig.controller.testAlerts();
        QCOMPARE(rig.sound.plays, 1);
        QCOMPARE(rig.notice.log, QStringList{"test"});
    }

    void noticeWithoutServiceOrTray()
    {
        // No session bus to find a notification service on, and no tray
        // icon for a balloon: nothing is shown and nothing breaks.
        qunsetenv("DBUS_SESSION_BUS_ADDRESS");
        qunsetenv("DISPLAY");
        DesktopNotice notice;
        notice.setTrayIcon([] { return nullptr; });
        QSignalSpy activated(&notice, &DesktopNotice::activated);
        QSignalSpy closed(&notice, &DesktopNotice::closed);
        notice.post(waiting(1), true);
        // Posts again while the first may still be pending, so that replacing a notification is
        // tried without a service too.
        notice.post(waiting(2), true);
        notice.postTest(false);
        notice.withdraw();
        // Posted after all of them: whatever they left for the event loop
        // has run when this has.
        bool after = false;
        QTimer::singleShot(0, this, [&] { after = true; });
        QTRY_VERIFY(after);
        // A notification that was never shown must not report a click or a closing.
        QCOMPARE(activated.count(), 0);
        QCOMPARE(closed.count(), 0);
    }

    void desktopAdapterWithoutSoundDevice()
    {
        // No sound server and no sound card: ALSA with a configuration that
        // defines no device at all.
        QTemporaryDir dir;
        QFile config(dir.filePath(QStringLiteral("asound.conf")));
        QVERIFY(config.open(QIODevice::WriteOnly));
        config.close();
        // Set before the adapter is made, so it finds these values whenever it opens its device.
        qputenv("ALSA_CONFIG_PATH", QFile::encodeName(config.fileName()));
        qputenv("CANBERRA_DRIVER", "alsa");
        qputenv("PULSE_SERVER", "unix:/nonexistent");
        const std::unique_ptr<AlertSound> sound = AlertSound::forThisDesktop();
        QVERIFY(!sound->play());
        QVERIFY(!sound->play());  // and again, having tried to open it anew
    }
};

// The zero timer above needs an event loop, but nothing here needs a display.
QTEST_GUILESS_MAIN(TestAlertSound)
#include "tst_alertsound.moc"
