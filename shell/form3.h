#pragma once

#include "shell/shellartwork.h"

#include <QHash>
#include <QPixmap>
#include <QSize>

// The picture store of the caption buttons: for each index the normal
// (CMD1), hover (CMD2) and pressed (CMD3) pictures. Pictures are drawn on
// first use for the pixel ratio asked for and kept until the store goes.
class Form3
{
public:
    using State = ShellArtwork::ButtonState;
    static constexpr int ButtonCount = 4;

    // Natural size of a picture in twips; the window shows it at 15 twips
    // per device-independent pixel.
    static QSize sizeInTwips(int index, State state);
    static QSize sizeInPixels(int index, State state);

    QPixmap picture(int index, State state, qreal devicePixelRatio = 1.0) const;
    QPixmap CMD1(int index, qreal ratio = 1.0) const { return picture(index, State::Normal, ratio); }
    QPixmap CMD2(int index, qreal ratio = 1.0) const { return picture(index, State::Hover, ratio); }
    QPixmap CMD3(int index, qreal ratio = 1.0) const { return picture(index, State::Pressed, ratio); }

private:
    mutable QHash<QString, QPixmap> m_pictures;
};
