#pragma once

#include <QString>

// The product's names as the agent sees them. The title names the main
// window, its title bar and the tray; the short name captions the message
// boxes and is the application the desktop names for notices and sounds.
namespace ProductNames {

inline const QString Title = QStringLiteral("Quva在线客服系统");
inline const QString ShortName = QStringLiteral("Quva在线客服");

} // namespace ProductNames
