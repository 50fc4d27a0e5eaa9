/*
 * Passes string reads and writes to the platform's backend. Each call makes a backend of its own
 * and drops it afterwards, so nothing is cached here between calls. For the caller of a write, a
 * refusal and an exception both end in false; the log tells them apart, with debug for the refusal
 * and a warning for the exception.
 */
#include "settings/settingsstore.h"

#include "settings/jsonfilebackend.h"
#include "settings/settingsbackend.h"
#include "settings/settingslog.h"

#ifdef Q_OS_WIN
#include "settings/registrybackend.h"
#endif

namespace APIREG {

std::unique_ptr<SettingsBackend> createPlatformBackend()
{
#ifdef Q_OS_WIN
    return std::make_unique<RegistryBackend>();
#else
    return std::make_unique<JsonFileBackend>(JsonFileBackend::defaultFilePath());
#endif
}

// Callers sit in browser event handlers and are promised that nothing here
// reaches them, not even an allocation failure on an absurdly large file.
std::optional<QString> ReadSetting(const QString &keyPath, const QString &valueName)
{
    // The backend is created inside the try, so an exception while setting it up is caught too.
    try {
        return createPlatformBackend()->read(keyPath, valueName);
    } catch (...) {
        qCWarning(lcSettings) << "reading" << keyPath << valueName << "failed with an exception";
        return std::nullopt;
    }
}

bool WriteSetting(const QString &keyPath, const QString &valueName, const QString &data)
{
    try {
        if (createPlatformBackend()->write(keyPath, valueName, data))
            return true;
        qCDebug(lcSettings) << "value" << keyPath << valueName << "not stored";
    } catch (...) {
        qCWarning(lcSettings) << "writing" << keyPath << valueName << "failed with an exception";
    }
    return false;
}

// False does not mean that nothing was stored: the default writeValues goes on after a failed
// value, so the others may be new.
bool WriteSettings(const QString &keyPath, const QList<std::pair<QString, QString>> &values)
{
    try {
        if (createPlatformBackend()->writeValues(keyPath, values))
            return true;
        qCDebug(lcSettings) << values.size() << "values of" << keyPath << "not stored";
    } catch (...) {
        qCWarning(lcSettings) << "writing" << keyPath << "failed with an exception";
    }
    return false;
}

QString SettingsLocation()
{
    return createPlatformBackend()->location();
}

QString ReadSettingOrEmpty(const QString &keyPath, const QString &valueName)
{
    // A missing value and a stored empty one look the same from here on.
    return ReadSetting(keyPath, valueName).value_or(QStringLiteral(""));
}

} // namespace APIREG
