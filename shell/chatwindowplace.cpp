/*
 * Computes the opening rectangle of a chat window and converts its size to and from the text kept
 * in the settings. A stored text that sizeFromText rejects reads as no size, so callers of
 * readSize() must handle an empty result.
 */
#include "shell/chatwindowplace.h"

#include "settings/settingsstore.h"
#include "shell/windowplace.h"

#include <QStringList>

namespace ChatWindowPlace {

QRect place(const QRect &console, const QRect &available, const QSize &size, int openBefore)
{
    const QSize fitted = size.boundedTo(available.size());
    // Room for how many steps before the cascade starts again.
    const int room = std::min(available.width() - fitted.width(), available.height() - fitted.height());
    // With an available area of 1920 by 1040 and a size of 800 by 600, room is 440 and steps is
    // 14: openBefore 13 gives offset 416, and 14 starts again at 0.
    const int steps = std::max(1, room / CascadeStep + 1);
    const int offset = (std::max(0, openBefore) % steps) * CascadeStep;

    int left;
    if (console.right() + 1 + fitted.width() <= available.right() + 1)
        left = console.right() + 1 + offset;
    else if (console.left() - fitted.width() >= available.left())
        left = console.left() - fitted.width() - offset;
    else
        left = available.right() + 1 - fitted.width() - offset;
    int top = console.top() + offset;

    // The side was chosen without the offset, so a cascaded window can pass the edge. As fitted is
    // no larger than available, each upper bound stays at or above its lower one, which std::clamp
    // requires.
    left = std::clamp(left, available.left(), available.right() + 1 - fitted.width());
    top = std::clamp(top, available.top(), available.bottom() + 1 - fitted.height());
    return QRect(QPoint(left, top), fitted);
}

QString sizeText(const QSize &size)
{
    return QStringLiteral("%1,%2").arg(size.width()).arg(size.height());
}

std::optional<QSize> sizeFromText(const QString &text)
{
    const QStringList parts = text.split(QLatin1Char(','));
    if (parts.size() != 2)
        return std::nullopt;
    bool wide = false, high = false;
    const int width = parts.at(0).trimmed().toInt(&wide);
    const int height = parts.at(1).trimmed().toInt(&high);
    if (!wide || !high || width < 100 || height < 100 || width > 20000 || height > 20000)
        return std::nullopt;
    return QSize(width, height);
}

std::optional<QSize> readSize()
{
    return sizeFromText(APIREG::ReadSettingOrEmpty(WindowPlace::Key, SizeValue));
}

bool writeSize(const QSize &size)
{
    return APIREG::WriteSetting(WindowPlace::Key, SizeValue, sizeText(size));
}

} // namespace ChatWindowPlace
