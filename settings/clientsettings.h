#pragma once

#include <QString>

// The two settings whose values the client's maker provides. Both live under
// APIREG::MainKey; an installer or an administrator may set them there. When
// a value is absent or unusable the default is returned (and not written).

inline const QString DefaultVendorSite = QStringLiteral("http://www.example.com");
inline const QString DefaultScramblerKey = QStringLiteral("hqzmw");

// Base address of the maker's web site, scheme included, no trailing slash.
QString vendorSite();

// Key of the password scrambler. Changing it makes a stored password
// unreadable, so it is never altered once a value is stored.
QString scramblerKey();
