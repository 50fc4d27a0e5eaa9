#pragma once

#include <QList>
#include <QString>

#include <optional>
#include <utility>

// The client's persistent configuration: a few string values below two keys
// of the current user. Nothing here throws or shows a message: a read that
// cannot be served is absent; a write that cannot be made leaves the old value
// and returns false, so that the caller can tell the agent what was not kept.
namespace APIREG {

inline const QString MainKey = QStringLiteral("Software\\QuvaKF");
inline const QString LoginKey = QStringLiteral("Software\\QuvaKF\\login");

std::optional<QString> ReadSetting(const QString &keyPath, const QString &valueName);
// True once the value is stored.
bool WriteSetting(const QString &keyPath, const QString &valueName, const QString &data);
// Several values of one key, all at once where the store can (the settings
// file); true once all are stored.
bool WriteSettings(const QString &keyPath, const QList<std::pair<QString, QString>> &values);
// Where the values are kept (the settings file's path), for messages.
QString SettingsLocation();
// What every caller does with an absent value: treat it as the empty string.
QString ReadSettingOrEmpty(const QString &keyPath, const QString &valueName);

} // namespace APIREG
