#pragma once

#include <QRect>
#include <QSize>
#include <QString>

#include <optional>

// Where a chat-room window opens: beside the console, on the console's
// screen, inside its available area; several are cascaded. One size serves
// every chat window and is kept between runs. Device-independent pixels in
// the desktop's coordinates.
namespace ChatWindowPlace {

inline const QString SizeValue = QStringLiteral("ChatWindowSize");  // below WindowPlace::Key

// The step between cascaded windows.
constexpr int CascadeStep = 32;

// The `openBefore`-th further window of `size` (fitted into `available`):
// right of `console` where it fits there, else left of it, else against the
// screen's right edge; its top at the console's; each further window one
// step down and to the inside, starting again where the steps run out.
QRect place(const QRect &console, const QRect &available, const QSize &size, int openBefore);

// "width,height", absent unless two whole numbers of a plausible size.
QString sizeText(const QSize &size);
std::optional<QSize> sizeFromText(const QString &text);

std::optional<QSize> readSize();
bool writeSize(const QSize &size);

} // namespace ChatWindowPlace
