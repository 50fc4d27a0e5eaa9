#pragma once

#include <QString>

#include <optional>

// The client's persistent configuration: a few string values below two keys
// of the current user. Every failure is silent: a read that cannot be served
// is absent, a write that cannot be made leaves the old value.
namespace APIREG {

inline const QString MainKey = QStringLiteral("Software\\QuvaKF");
inline const QString LoginKey = QStringLiteral("Software\\QuvaKF\\login");

std::optional<QString> ReadSetting(const QString &keyPath, const QString &valueName);
void WriteSetting(const QString &keyPath, const QString &valueName, const QString &data);
// What every caller does with an absent value: treat it as the empty string.
QString ReadSettingOrEmpty(const QString &keyPath, const QString &valueName);

} // namespace APIREG
