#pragma once

#include <QtGlobal>

#ifdef Q_OS_WIN

#include "settings/settingsbackend.h"

namespace APIREG {

// The store on Windows: string values below HKEY_CURRENT_USER. The registry
// itself matches value names without regard to case and creates missing
// parent keys; the wide-character calls keep every character of the text.
class RegistryBackend final : public SettingsBackend
{
public:
    std::optional<QString> read(const QString &keyPath, const QString &valueName) const override;
    bool write(const QString &keyPath, const QString &valueName, const QString &data) override;
    QString location() const override { return QStringLiteral("HKEY_CURRENT_USER\\Software\\QuvaKF"); }
};

} // namespace APIREG

#endif // Q_OS_WIN
