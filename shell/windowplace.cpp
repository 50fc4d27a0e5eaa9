/*
 * Keeps a window's bounds together with the screen they were on, and turns them at the next start
 * into bounds for the screens present then. The WindowPlace functions do the parsing, the geometry
 * and the access to the settings; WindowPlaceMemory holds the stored place and the start bounds
 * between calls. startPlace() has to run before remember(), which compares against both to tell a
 * real change from a window left where it opened.
 */
#include "shell/windowplace.h"

#include "settings/settingsstore.h"
#include "shell/framegeometry.h"
#include "shell/shelllog.h"

#include <QGuiApplication>
#include <QScreen>
#include <QStringList>

namespace WindowPlace {

namespace {
// Far beyond any desktop, yet small enough that no sum of two overflows.
constexpr int CoordinateLimit = 1000000;
}

QString rectText(const QRect &rect)
{
    return QStringLiteral("%1,%2,%3,%4").arg(rect.x()).arg(rect.y()).arg(rect.width()).arg(rect.height());
}

// Takes the text whole or not at all: "10, 20,800,600" is read, spaces included, while a fifth
// number, a width of 0 or a value beyond the limit gives nothing. The limit also keeps the later
// shifting between screens from overflowing.
std::optional<QRect> rectFromText(const QString &text)
{
    const QStringList parts = text.split(QLatin1Char(','));
    if (parts.size() != 4)
        return std::nullopt;
    int numbers[4];
    for (int i = 0; i < 4; ++i) {
        bool ok = false;
        numbers[i] = parts[i].trimmed().toInt(&ok);
        if (!ok || numbers[i] < -CoordinateLimit || numbers[i] > CoordinateLimit)
            return std::nullopt;
    }
    if (numbers[2] <= 0 || numbers[3] <= 0)
        return std::nullopt;
    return QRect(numbers[0], numbers[1], numbers[2], numbers[3]);
}

// All three values are needed, as bounds without their screen cannot be moved along with it. An
// empty screen name is accepted; findScreen() then goes by the geometry.
std::optional<SavedPlace> parse(const std::optional<QString> &bounds, const std::optional<QString> &screenName,
                                const std::optional<QString> &screenGeometry)
{
    if (!bounds || !screenName || !screenGeometry)
        return std::nullopt;
    const std::optional<QRect> rect = rectFromText(*bounds);
    const std::optional<QRect> screen = rectFromText(*screenGeometry);
    if (!rect || !screen)
        return std::nullopt;
    return SavedPlace{*rect, *screenName, *screen};
}

namespace {

// A named screen is matched by name alone, so it is found even after its position or resolution
// changed. Without a name only an identical geometry counts. The first match wins.
const ScreenPlace *findScreen(const SavedPlace &saved, const QList<ScreenPlace> &screens)
{
    for (const ScreenPlace &screen : screens) {
        const bool same = saved.screenName.isEmpty() ? screen.geometry == saved.screenGeometry
                                                     : screen.name == saved.screenName;
        if (same)
            return &screen;
    }
    return nullptr;
}

} // namespace

QRect placeAtStart(const std::optional<SavedPlace> &saved, const QList<ScreenPlace> &screens,
                   const QSize &startSize, const QSize &minimum)
{
    // Relies on the primary screen coming first in the list, as currentScreens() arranges it.
    const QRect primary = screens.isEmpty() ? QRect() : screens.first().available;
    if (!saved)
        return startBounds(startSize, primary);
    if (const ScreenPlace *screen = findScreen(*saved, screens)) {
        // Where the window sat on its screen, wherever the screen is now.
        const QPoint moved = screen->geometry.topLeft() - saved->screenGeometry.topLeft();
        // If the screen was at 1920,0 and is now at 0,0, moved is -1920,0 and a window at 2020,100
        // goes to 100,100 before it is fitted.
        return fitIntoScreen(saved->bounds.translated(moved), screen->available, minimum);
    }
    // The saved screen is gone, so the old position means nothing now. Only the size is kept,
    // raised to the minimum in each direction where it is smaller.
    const QSize size = saved->bounds.size().expandedTo(minimumTrackSizeOn(minimum, primary));
    return startBounds(size, primary);
}

// An empty result means there is nothing to write: the bounds are empty, still those of the start,
// or already stored. An empty startBounds equals no rectangle, so once it is reset only the
// comparison with the stored place is left.
std::optional<SavedPlace> placeToStore(const QRect &normalBounds, const ScreenPlace &screen,
                                       const std::optional<QRect> &startBounds,
                                       const std::optional<SavedPlace> &stored)
{
    if (normalBounds.isEmpty() || normalBounds == startBounds)
        return std::nullopt;
    const SavedPlace place{normalBounds, screen.name, screen.geometry};
    if (place == stored)
        return std::nullopt;
    return place;
}

std::optional<SavedPlace> read()
{
    const std::optional<SavedPlace> place = parse(APIREG::ReadSetting(Key, BoundsValue),
                                                  APIREG::ReadSetting(Key, ScreenValue),
                                                  APIREG::ReadSetting(Key, ScreenGeometryValue));
    // Missing bounds are the normal case before anything was stored, so only bounds that exist but
    // cannot be used are logged.
    if (!place && APIREG::ReadSetting(Key, BoundsValue))
        qCDebug(lcShell) << "stored window place is unusable; opening at the start place";
    return place;
}

bool write(const SavedPlace &place)
{
    // The bounds last: a place whose screen values did not get written is
    // then still the old one, not a mix.
    return APIREG::WriteSetting(Key, ScreenValue, place.screenName)
        && APIREG::WriteSetting(Key, ScreenGeometryValue, rectText(place.screenGeometry))
        && APIREG::WriteSetting(Key, BoundsValue, rectText(place.bounds));
}

namespace {
ScreenPlace placeOf(const QScreen *screen)
{
    return ScreenPlace{screen->name(), screen->geometry(), screen->availableGeometry()};
}
}

QList<ScreenPlace> currentScreens()
{
    QList<ScreenPlace> screens;
    const QScreen *primary = QGuiApplication::primaryScreen();
    if (primary)
        screens << placeOf(primary);
    // The primary screen is already in the list and is skipped here, so no screen appears twice.
    for (const QScreen *screen : QGuiApplication::screens()) {
        if (screen != primary)
            screens << placeOf(screen);
    }
    return screens;
}

// The centre decides for a window that spans two screens. With the centre on no screen the primary
// one is taken, and without any screen the place is empty.
ScreenPlace screenOf(const QRect &bounds)
{
    const QScreen *screen = QGuiApplication::screenAt(bounds.center());
    if (!screen)
        screen = QGuiApplication::primaryScreen();
    return screen ? placeOf(screen) : ScreenPlace{};
}

} // namespace WindowPlace

QRect WindowPlaceMemory::startPlace(const QSize &startSize, const QSize &minimum)
{
    m_stored = WindowPlace::read();
    // Kept so that remember() can tell a window nobody has moved from one that was placed by hand.
    m_startBounds = WindowPlace::placeAtStart(m_stored, WindowPlace::currentScreens(), startSize, minimum);
    return *m_startBounds;
}

void WindowPlaceMemory::remember(const QRect &normalBounds)
{
    const std::optional<SavedPlace> place = WindowPlace::placeToStore(
        normalBounds, WindowPlace::screenOf(normalBounds), m_startBounds, m_stored);
    if (!place)
        return;
    // The start's bounds count as the agent's from the first change on.
    m_startBounds.reset();
    // m_stored follows only a write that worked. After a failed one the same bounds still differ
    // from it, so the next call tries again.
    if (WindowPlace::write(*place))
        m_stored = place;
}
