// The alert sound behind its interface: the controller plays a recording
// fake once per rise and repeats it as the settings say, reading the room
// list again before each repeat; and the real desktop adapter, on a machine
// with no sound device, fails quietly.

#include "shell/alerts/alertcontroller.h"
#include "shell/alerts/alertsound.h"
#include "shell/alerts/consolerooms.h"
#include "shell/alerts/desktopnotice.h"

#include <QSignalSpy>
#include <QTemporaryDir>
#include <QtTest>

namespace {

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

class ListedRooms : public WaitingRoomsSource
{
public:
    WaitingRooms shown;
    int reads = 0;
    void read(Done done) override
    {
        ++reads;
        done(shown);
    }
};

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
        ListedRooms rooms;
        RecordingNotice notice;
        RecordingSound sound;
        AlertController controller{rooms, notice, sound};
        qint64 now = 0;
        bool focused = false;
        explicit Rig(const AlertSettings &settings = {})
        {
            controller.setClock([this] { return now; });
            controller.setFocusCheck([this] { return focused; });
            controller.setSettings(settings);
        }
        void cycle(int count, qint64 at)
        {
            now = at;
            rooms.shown = waiting(count);
            controller.roomsMayHaveChanged();
        }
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
        QCOMPARE(rig.sound.plays, 1);
        QCOMPARE(rig.notice.log, QStringList{"post 1 urgent"});
        rig.repeatAt(30000);
        rig.repeatAt(60000);
        rig.repeatAt(90000);
        QCOMPARE(rig.sound.plays, 3);
    }

    void repeatReadsTheListFirst()
    {
        Rig rig;
        rig.cycle(1, 0);
        QCOMPARE(rig.sound.plays, 1);
        // The console went quiet (the agent went away, the page went), and
        // the room was taken meanwhile: the repeat finds nobody waiting.
        rig.rooms.shown = waiting(0);
        const int reads = rig.rooms.reads;
        rig.repeatAt(30000);
        QCOMPARE(rig.rooms.reads, reads + 1);
        QCOMPARE(rig.sound.plays, 1);
        QCOMPARE(rig.notice.log.last(), QStringLiteral("withdraw"));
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
        notice.post(waiting(2), true);
        notice.postTest(false);
        notice.withdraw();
        // Posted after all of them: whatever they left for the event loop
        // has run when this has.
        bool after = false;
        QTimer::singleShot(0, this, [&] { after = true; });
        QTRY_VERIFY(after);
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
        qputenv("ALSA_CONFIG_PATH", QFile::encodeName(config.fileName()));
        qputenv("CANBERRA_DRIVER", "alsa");
        qputenv("PULSE_SERVER", "unix:/nonexistent");
        const std::unique_ptr<AlertSound> sound = AlertSound::forThisDesktop();
        QVERIFY(!sound->play());
        QVERIFY(!sound->play());  // and again, having tried to open it anew
    }
};

QTEST_GUILESS_MAIN(TestAlertSound)
#include "tst_alertsound.moc"
