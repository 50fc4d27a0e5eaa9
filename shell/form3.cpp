/*
 * Gives the sizes of the caption buttons and renders their pictures. Sizes are held in twips and
 * rounded to whole pixels; picture() renders at that size for a given pixel ratio and keeps the
 * result in m_pictures.
 */
#include "shell/form3.h"

#include "shell/shellmode.h"

QSize Form3::sizeInTwips(int index, State state)
{
    switch (index) {
    case 0:
        return QSize(480, 240);
    case 1:
        return QSize(495, 240);
    case 2:
        // The hide button is one pixel narrower once hovered or pressed.
        return state == State::Normal ? QSize(645, 240) : QSize(630, 240);
    case 3:
        return QSize(300, 300);
    }
    return QSize();
}

QSize Form3::sizeInPixels(int index, State state)
{
    const QSize twips = sizeInTwips(index, state);
    return QSize(qRound(Twips::toPixels(twips.width())), qRound(Twips::toPixels(twips.height())));
}

QPixmap Form3::picture(int index, State state, qreal devicePixelRatio) const
{
    if (index < 0 || index >= ButtonCount)
        return QPixmap();
    // The main-menu button has no pressed look of its own.
    if (index == 3 && state == State::Pressed)
        state = State::Normal;
    // The ratio is part of the key because a picture rendered for one scale does not fit another.
    // A pressed index 3 was turned into Normal above, so it shares that entry.
    const QString key = QStringLiteral("%1/%2/%3").arg(index).arg(int(state)).arg(devicePixelRatio);
    auto found = m_pictures.constFind(key);
    if (found != m_pictures.constEnd())
        return *found;
    const QPixmap pixmap = ShellArtwork::render(
        sizeInPixels(index, state), devicePixelRatio,
        [&](QPainter &p, const QRectF &r) { ShellArtwork::paintCaptionButton(p, r, index, state); });
    m_pictures.insert(key, pixmap);
    return pixmap;
}
