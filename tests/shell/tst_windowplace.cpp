// Where the main window opens: the place kept from the last run, fitted
// into the screens there are now.
#include "settings/settingsstore.h"
#include "shell/windowplace.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <QTest>

using Screens = QList<ScreenPlace>;
Q_DECLARE_METATYPE(Screens)

namespace {

const QSize StartSize(702, 769);
const QSize Minimum(400, 570);
// Stands for a value missing from the settings, which a column of plain strings could not tell
// from an empty one. stored() turns it into nullopt, while "" reaches the parser as text.
const QString Absent = QStringLiteral("<absent>");

// A desktop of two screens: the primary one with a panel at the bottom,
// a second one to its right.
const ScreenPlace Primary{QStringLiteral("DP-1"), QRect(0, 0, 1920, 1080), QRect(0, 0, 1920, 1040)};
// The first rectangle is the whole screen, the second the part of it that windows may cover. This
// screen has no panel, so both are the same.
const ScreenPlace Second{QStringLiteral("HDMI-1"), QRect(1920, 0, 1280, 1024), QRect(1920, 0, 1280, 1024)};
const Screens BothScreens{Primary, Second};

// The start size centred in the primary screen's work area.
const QRect StartPlace(609, 135, 702, 769);

std::optional<QString> stored(const QString &text)
{
    if (text == Absent)
        return std::nullopt;
    return text;
}

} // namespace

class TestWindowPlace : public QObject
{
    Q_OBJECT

private slots:
    // Rectangles are stored as "x,y,width,height". Each row gives the three stored values, the
    // screens there are at this start, and the place the window should get.
    void whereToOpen_data()
    {
        QTest::addColumn<QString>("bounds");
        QTest::addColumn<QString>("screen");
        QTest::addColumn<QString>("screenGeometry");
        QTest::addColumn<Screens>("screens");
        QTest::addColumn<QRect>("expected");

        // Centred means (1920 - 702) / 2 = 609 across and (1040 - 769) / 2 = 135 down, rounded
        // down. The height is that of the work area, without the panel.
        QTest::newRow("nothing saved") << Absent << Absent << Absent << BothScreens << StartPlace;
        QTest::newRow("on the primary screen")
            << "100,200,800,700" << "DP-1" << "0,0,1920,1080" << BothScreens << QRect(100, 200, 800, 700);
        QTest::newRow("on the second screen")
            << "2000,100,900,800" << "HDMI-1" << "1920,0,1280,1024" << BothScreens << QRect(2000, 100, 900, 800);
        // The size is kept and the position dropped: (1920 - 900) / 2 = 510 and (1040 - 800) / 2 =
        // 120.
        QTest::newRow("second screen gone: primary, centred")
            << "2000,100,900,800" << "HDMI-1" << "1920,0,1280,1024" << Screens{Primary} << QRect(510, 120, 900, 800);
        QTest::newRow("gone, and larger than the primary: fitted")
            << "2000,0,1280,1024" << "HDMI-1" << "1920,0,1280,1024"
            << Screens{{QStringLiteral("eDP-1"), QRect(0, 0, 1024, 600), QRect(0, 0, 1024, 576)}}
            << QRect(0, 0, 1024, 576);
        // The height is cut from 700 to the 576 of the work area, which leaves 0 as the only top.
        // The width fits, so the window is pushed left until its right edge is on the screen: 1024
        // - 800 = 224.
        QTest::newRow("screen smaller now: fitted, title bar on it")
            << "1000,300,800,700" << "DP-1" << "0,0,1920,1080"
            << Screens{{QStringLiteral("DP-1"), QRect(0, 0, 1024, 600), QRect(0, 0, 1024, 576)}}
            << QRect(224, 0, 800, 576);
        // The saved position counts from the corner of the saved screen. DP-1 went from x 0 to
        // 1280, so 100 becomes 1380, although 100 would still be on a screen, the other one.
        QTest::newRow("screens rearranged: the window moves with its screen")
            << "100,200,800,700" << "DP-1" << "0,0,1920,1080"
            << Screens{{QStringLiteral("DP-1"), QRect(1280, 0, 1920, 1080), QRect(1280, 0, 1920, 1040)},
                       {QStringLiteral("HDMI-1"), QRect(0, 0, 1280, 1024), QRect(0, 0, 1280, 1024)}}
            << QRect(1380, 200, 800, 700);
        // Only the top changes, from -300 to 0; the size and the left edge are kept.
        QTest::newRow("title bar above the screen: moved down")
            << "100,-300,800,700" << "DP-1" << "0,0,1920,1080" << BothScreens << QRect(100, 0, 800, 700);
        // The name is empty on both sides, so the geometry has to pick the screen.
        QTest::newRow("unnamed screen recognised by its geometry")
            << "2000,100,900,800" << "" << "1920,0,1280,1024"
            << Screens{Primary, {QString(), QRect(1920, 0, 1280, 1024), QRect(1920, 0, 1280, 1024)}}
            << QRect(2000, 100, 900, 800);
        // Both sides grow to the minimum of 400 by 570 and the top left corner stays where it was.
        QTest::newRow("smaller than the minimum: grown")
            << "100,200,300,300" << "DP-1" << "0,0,1920,1080" << BothScreens << QRect(100, 200, 400, 570);

        // A damaged or half-written place counts as none.
        const char *const garbage[][3] = {
            {"", "DP-1", "0,0,1920,1080"},
            {"abc", "DP-1", "0,0,1920,1080"},
            {"100,200,800", "DP-1", "0,0,1920,1080"},
            {"100,200,800,700,5", "DP-1", "0,0,1920,1080"},
            {"100,200,-800,700", "DP-1", "0,0,1920,1080"},
            {"100,200,800,0", "DP-1", "0,0,1920,1080"},
            {"99999999999,200,800,700", "DP-1", "0,0,1920,1080"},
            {"2147483647,2147483647,800,700", "DP-1", "0,0,1920,1080"},
            {"1e3,200,800,700", "DP-1", "0,0,1920,1080"},
            {"100,200,800,700", "DP-1", "garbage"},
        };
        // One bad part makes the whole place count as none, so good bounds with an unreadable
        // screen geometry also give the start place. Among the numbers, 99999999999 does not fit
        // an int, while 2147483647 does, but adding the width of 800 to it would overflow.
        for (const auto &values : garbage) {
            QTest::addRow("garbage: %s | %s", values[0], values[2])
                << QString::fromLatin1(values[0]) << QString::fromLatin1(values[1]) << QString::fromLatin1(values[2])
                << BothScreens << StartPlace;
        }
        // Bounds alone are not enough: without the screen they were saved on there is nothing to
        // fit them to.
        QTest::newRow("no screen values") << "100,200,800,700" << Absent << Absent << BothScreens << StartPlace;
    }

    void whereToOpen()
    {
        QFETCH(QString, bounds);
        QFETCH(QString, screen);
        QFETCH(QString, screenGeometry);
        QFETCH(Screens, screens);
        QFETCH(QRect, expected);
        // The same two steps as at a start: the stored texts become a place or nothing, and the
        // place is then fitted to the screens.
        const std::optional<SavedPlace> saved = WindowPlace::parse(stored(bounds), stored(screen), stored(screenGeometry));
        const QRect place = WindowPlace::placeAtStart(saved, screens, StartSize, Minimum);
        QCOMPARE(place, expected);
        // Whatever was stored: the whole window on one of the screens.
        const bool onAScreen = std::any_of(screens.begin(), screens.end(),
                                           [&](const ScreenPlace &s) { return s.available.contains(place); });
        QVERIFY(onAScreen);
    }

    // Writing is worth it only for bounds that exist, differ from what the start chose and differ
    // from what is stored. Each of the last three rows breaks one of these conditions.
    void whatASaveStores_data()
    {
        QTest::addColumn<QRect>("bounds");
        QTest::addColumn<bool>("startGaveThem");
        QTest::addColumn<bool>("storedAlready");
        QTest::addColumn<bool>("written");
        const QRect bounds(100, 200, 800, 700);
        QTest::newRow("moved since the start") << bounds << false << false << true;
        // The window was not moved, so no place is stored and the next start is free to choose
        // again.
        QTest::newRow("still where the start put it") << bounds << true << false << false;
        QTest::newRow("stored already") << bounds << false << true << false;
        QTest::newRow("no bounds") << QRect() << false << false << false;
    }

    void whatASaveStores()
    {
        QFETCH(QRect, bounds);
        QFETCH(bool, startGaveThem);
        QFETCH(bool, storedAlready);
        QFETCH(bool, written);
        const SavedPlace place{bounds, Primary.name, Primary.geometry};
        // The other start place differs from the bounds in position and size, so in those rows the
        // window counts as moved.
        const auto start = startGaveThem ? std::optional<QRect>(bounds) : std::optional<QRect>(QRect(0, 0, 702, 769));
        const auto already = storedAlready ? std::optional<SavedPlace>(place) : std::nullopt;
        const std::optional<SavedPlace> toStore = WindowPlace::placeToStore(bounds, Primary, start, already);
        QCOMPARE(toStore.has_value(), written);
        if (written)
            QCOMPARE(*toStore, place);
    }

    void keptInTheSettingsStore()
    {
        QTemporaryDir home;
        // Points the settings at the temporary folder, so the test neither reads nor changes those
        // of the user who runs it. It has to come before the first read.
        qputenv("XDG_CONFIG_HOME", QFile::encodeName(home.path()));
        QVERIFY(!WindowPlace::read());

        // A screen to the left of the primary one has negative coordinates, and a name may contain
        // quotes. Both have to survive the way through the file.
        const SavedPlace place{QRect(-40, 30, 820, 700), QStringLiteral("DP-1 \"left\""), QRect(-1920, 0, 1920, 1080)};
        QVERIFY(WindowPlace::write(place));
        QCOMPARE(WindowPlace::read(), std::optional<SavedPlace>(place));
        // Pins the key and the format on disk. Changing either would make the places saved by
        // earlier runs unreadable.
        QCOMPARE(APIREG::ReadSetting(QStringLiteral("Software\\QuvaKF\\window"), QStringLiteral("NormalBounds")),
                 std::optional<QString>(QStringLiteral("-40,30,820,700")));

        // A value that is no string (edited by hand) is no place.
        QFile file(home.filePath(QStringLiteral("QuvaKF/settings.json")));
        QVERIFY(file.open(QIODevice::ReadOnly));
        QByteArray text = file.readAll();
        file.close();
        // The quotes are part of what is replaced, so the file stays valid JSON and only the type
        // of this one value is wrong.
        text.replace("\"-40,30,820,700\"", "[1, 2]");
        QVERIFY(file.open(QIODevice::WriteOnly | QIODevice::Truncate));
        file.write(text);
        file.close();
        // This also needs read() to look at the file again: a value remembered from the write
        // above would still be a good place.
        QVERIFY(!WindowPlace::read());
        qunsetenv("XDG_CONFIG_HOME");
    }
};

QTEST_GUILESS_MAIN(TestWindowPlace)
#include "tst_windowplace.moc"
