#pragma once

#include "settings/settingsbackend.h"

#include <QJsonObject>
#include <QString>

namespace APIREG {

// The store on platforms without a registry: one JSON file per user,
//   { "Software\\QuvaKF": { "Domain": "...", ... }, "Software\\QuvaKF\\login": { ... } }
// Key paths and value names keep the spelling of their first write and match
// without regard to letter case, as registry names do. The file is replaced
// atomically on every write and readable by its owner only, since it holds the
// scrambled password.
class JsonFileBackend final : public SettingsBackend
{
public:
    explicit JsonFileBackend(const QString &filePath);

    // <XDG config home>/QuvaKF/settings.json; empty when there is no home.
    static QString defaultFilePath();
    QString filePath() const { return m_filePath; }

    std::optional<QString> read(const QString &keyPath, const QString &valueName) const override;
    bool write(const QString &keyPath, const QString &valueName, const QString &data) override;
    bool writeValues(const QString &keyPath, const QList<std::pair<QString, QString>> &values) override;
    QString location() const override;

private:
    enum class LoadResult { Missing, Loaded, Corrupt, Unreadable };

    LoadResult load(QJsonObject *root) const;
    bool moveCorruptFileAside() const;
    bool ensureFolder() const;
    bool save(const QJsonObject &root) const;

    QString m_filePath;
};

} // namespace APIREG
