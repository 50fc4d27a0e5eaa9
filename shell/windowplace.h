#pragma once

#include <QList>
#include <QRect>
#include <QSize>
#include <QString>

#include <optional>

// Where the main window opens: the normal bounds it had when the client last
// ended (or last hid or spread itself), on the screen they were on, as far as
// that screen is still there. All rectangles are device-independent pixels in
// the desktop's coordinates.

// A screen as the start sees it.
struct ScreenPlace {
    QString name;
    QRect geometry;
    QRect available; // without panels and docks
    friend bool operator==(const ScreenPlace &, const ScreenPlace &) = default;
};

// What is kept between runs: the bounds, and the screen they lay on, named
// and measured so that a screen plugged in elsewhere or set to another
// resolution is recognised.
struct SavedPlace {
    QRect bounds;
    QString screenName;
    QRect screenGeometry;
    friend bool operator==(const SavedPlace &, const SavedPlace &) = default;
};

namespace WindowPlace {

inline const QString Key = QStringLiteral("Software\\QuvaKF\\window");
inline const QString BoundsValue = QStringLiteral("NormalBounds");
inline const QString ScreenValue = QStringLiteral("Screen");
inline const QString ScreenGeometryValue = QStringLiteral("ScreenGeometry");

// "left,top,width,height"
QString rectText(const QRect &rect);
// Absent unless four whole numbers of a plausible size (the file may have
// been edited by hand).
std::optional<QRect> rectFromText(const QString &text);

// The stored values as a place; absent when any of them is missing or
// unusable, so that a half-written or damaged place counts as none.
std::optional<SavedPlace> parse(const std::optional<QString> &bounds, const std::optional<QString> &screenName,
                                const std::optional<QString> &screenGeometry);

// The bounds to open at. Nothing saved: the start size centred on the
// primary screen (screens' first entry). The saved screen still there (same
// name; an unnamed one by its geometry): the saved bounds, moved with the
// screen's origin and fitted into it. The screen gone: the saved size,
// centred on the primary screen and fitted. Fitted always means the whole
// window, title bar first, in the available area.
QRect placeAtStart(const std::optional<SavedPlace> &saved, const QList<ScreenPlace> &screens,
                   const QSize &startSize, const QSize &minimum);

// What a save writes: the bounds on their screen, or nothing while they are
// still the bounds the start gave or equal to what is stored already.
std::optional<SavedPlace> placeToStore(const QRect &normalBounds, const ScreenPlace &screen,
                                       const std::optional<QRect> &startBounds,
                                       const std::optional<SavedPlace> &stored);

// Read from and written to the settings store.
std::optional<SavedPlace> read();
bool write(const SavedPlace &place);

// The desktop's screens now, the primary one first.
QList<ScreenPlace> currentScreens();
// The screen that bounds lie on (by their centre), or the primary one.
ScreenPlace screenOf(const QRect &bounds);

} // namespace WindowPlace

// Keeps the main window's place across runs. The start chooses the place;
// every later save stores the window's normal bounds, unless they are still
// those the start gave: a place fitted into a smaller or another screen is
// not the agent's choice, and the one stored stays for when that screen is
// back.
class WindowPlaceMemory
{
public:
    QRect startPlace(const QSize &startSize, const QSize &minimum);
    void remember(const QRect &normalBounds);

private:
    std::optional<QRect> m_startBounds;
    std::optional<SavedPlace> m_stored;
};
