#include "settings/jsonfilebackend.h"

#include "settings/settingslog.h"

#include <QDateTime>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QJsonDocument>
#include <QJsonParseError>
#include <QJsonValue>
#include <QSaveFile>
#include <QStandardPaths>

#ifdef Q_OS_UNIX
#include <cerrno>
#include <unistd.h>
#endif

namespace APIREG {

namespace {

// The member of `object` whose name equals `name` ignoring letter case.
std::optional<QString> findMember(const QJsonObject &object, const QString &name)
{
    for (auto it = object.constBegin(); it != object.constEnd(); ++it) {
        if (it.key().compare(name, Qt::CaseInsensitive) == 0)
            return it.key();
    }
    return std::nullopt;
}

// Stores `value` under `name`, keeping the spelling already in the object.
// Hand-edited files may hold the same name in several spellings; only one is
// kept so that later reads cannot pick a stale one.
void insertMember(QJsonObject &object, const QString &name, const QJsonValue &value)
{
    const QString stored = findMember(object, name).value_or(name);
    for (const QString &key : object.keys()) {
        if (key != stored && key.compare(name, Qt::CaseInsensitive) == 0)
            object.remove(key);
    }
    object.insert(stored, value);
}

// Asks the file system to have the written bytes on the disk. A file system
// that cannot sync (EINVAL) keeps them anyway; any other failure loses them.
bool syncToDisk(QFileDevice &file)
{
#ifdef Q_OS_UNIX
    if (::fsync(file.handle()) != 0 && errno != EINVAL) {
        qCDebug(lcSettings) << "fsync failed:" << qt_error_string(errno);
        return false;
    }
#else
    Q_UNUSED(file);
#endif
    return true;
}

} // namespace

JsonFileBackend::JsonFileBackend(const QString &filePath)
    : m_filePath(filePath)
{
}

QString JsonFileBackend::defaultFilePath()
{
    // GenericConfigLocation honours XDG_CONFIG_HOME and falls back to ~/.config.
    const QString configHome = QStandardPaths::writableLocation(QStandardPaths::GenericConfigLocation);
    if (configHome.isEmpty())
        return QString();
    return configHome + QStringLiteral("/QuvaKF/settings.json");
}

std::optional<QString> JsonFileBackend::read(const QString &keyPath, const QString &valueName) const
{
    QJsonObject root;
    if (load(&root) != LoadResult::Loaded)
        return std::nullopt;
    const std::optional<QString> key = findMember(root, keyPath);
    if (!key)
        return std::nullopt;
    const QJsonObject values = root.value(*key).toObject();
    const std::optional<QString> name = findMember(values, valueName);
    if (!name)
        return std::nullopt;
    // A number or a list is not a string value, like a DWORD in the registry.
    const QJsonValue value = values.value(*name);
    if (!value.isString())
        return std::nullopt;
    return textBeforeNul(value.toString());
}

bool JsonFileBackend::write(const QString &keyPath, const QString &valueName, const QString &data)
{
    return writeValues(keyPath, {{valueName, data}});
}

bool JsonFileBackend::writeValues(const QString &keyPath, const QList<std::pair<QString, QString>> &values)
{
    QJsonObject root;
    switch (load(&root)) {
    case LoadResult::Missing:
    case LoadResult::Loaded:
        break;
    case LoadResult::Unreadable:
        // Writing now would replace values we could not even see.
        qCWarning(lcSettings) << "cannot read" << m_filePath << "- not replacing it";
        return false;
    case LoadResult::Corrupt:
        if (!moveCorruptFileAside())
            return false;
        root = QJsonObject();
        break;
    }

    const QString key = findMember(root, keyPath).value_or(keyPath);
    QJsonObject stored = root.value(key).toObject();
    for (const auto &[name, data] : values)
        insertMember(stored, name, data);
    insertMember(root, key, stored);
    return save(root);
}

QString JsonFileBackend::location() const
{
    return QDir::toNativeSeparators(m_filePath);
}

JsonFileBackend::LoadResult JsonFileBackend::load(QJsonObject *root) const
{
    if (m_filePath.isEmpty())
        return LoadResult::Unreadable;
    if (!QFileInfo::exists(m_filePath))
        return LoadResult::Missing;

    QFile file(m_filePath);
    if (!file.open(QIODevice::ReadOnly)) {
        qCDebug(lcSettings) << "cannot open" << m_filePath << file.errorString();
        return LoadResult::Unreadable;
    }
    const QByteArray bytes = file.readAll();
    if (file.error() != QFileDevice::NoError) {
        qCDebug(lcSettings) << "cannot read" << m_filePath << file.errorString();
        return LoadResult::Unreadable;
    }
    if (bytes.trimmed().isEmpty()) {
        *root = QJsonObject();
        return LoadResult::Loaded;
    }

    QJsonParseError error;
    const QJsonDocument document = QJsonDocument::fromJson(bytes, &error);
    if (error.error != QJsonParseError::NoError || !document.isObject()) {
        qCWarning(lcSettings) << m_filePath << "is not a settings file:" << error.errorString();
        return LoadResult::Corrupt;
    }
    const QJsonObject object = document.object();
    for (auto it = object.constBegin(); it != object.constEnd(); ++it) {
        if (!it.value().isObject()) {
            qCWarning(lcSettings) << m_filePath << "holds a key that is not an object:" << it.key();
            return LoadResult::Corrupt;
        }
    }
    *root = object;
    return LoadResult::Loaded;
}

// Whatever the user had in the damaged file stays on disk next to it, and the
// client can save again instead of failing on every write.
bool JsonFileBackend::moveCorruptFileAside() const
{
    const QString stamp = QDateTime::currentDateTimeUtc().toString(QStringLiteral("yyyyMMdd-HHmmss-zzz"));
    const QString base = m_filePath + QStringLiteral(".corrupt-") + stamp;
    QString aside = base;
    for (int n = 1; QFileInfo::exists(aside); ++n)
        aside = base + QLatin1Char('-') + QString::number(n);

    if (!QFile::rename(m_filePath, aside)) {
        qCWarning(lcSettings) << "cannot move the damaged" << m_filePath << "aside - not replacing it";
        return false;
    }
    // The damaged file may still hold the scrambled password, and a hand edit
    // may have left it readable by others; the copy is the owner's alone.
    if (!QFile::setPermissions(aside, QFile::ReadOwner | QFile::WriteOwner))
        qCWarning(lcSettings) << "cannot restrict the permissions of" << aside;
    qCWarning(lcSettings) << "moved the damaged" << m_filePath << "to" << aside;
    return true;
}

bool JsonFileBackend::ensureFolder() const
{
    const QFileInfo info(m_filePath);
    const QDir folder = info.absoluteDir();
    if (folder.exists())
        return true;
    const QString parent = QFileInfo(folder.absolutePath()).absolutePath();
    if (!QDir().mkpath(parent)
        || !QDir().mkdir(folder.absolutePath(), QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner)) {
        qCWarning(lcSettings) << "cannot create the folder" << folder.absolutePath();
        return false;
    }
    return true;
}

bool JsonFileBackend::save(const QJsonObject &root) const
{
    if (!ensureFolder())
        return false;

    // QSaveFile writes a temporary file and renames it over the old one, so a
    // crash or kill mid-write leaves either the old or the new file.
    QSaveFile file(m_filePath);
    if (!file.open(QIODevice::WriteOnly)) {
        qCWarning(lcSettings) << "cannot write" << m_filePath << file.errorString();
        return false;
    }
    // Before any data goes in: the file holds the scrambled password. A file
    // system without permissions (a FAT stick) refuses this; saving still
    // beats losing the setting there.
    if (!file.setPermissions(QFile::ReadOwner | QFile::WriteOwner))
        qCWarning(lcSettings) << "cannot restrict the permissions of" << m_filePath;
    // A full disk shows only where the bytes reach the file: a short write,
    // the flush of the file's buffer, the sync. commit() would rename a cut
    // file over the old one all the same, so each is checked before it.
    const QByteArray bytes = QJsonDocument(root).toJson(QJsonDocument::Indented);
    if (file.write(bytes) != bytes.size() || !file.flush() || !syncToDisk(file)) {
        qCWarning(lcSettings) << "cannot write" << m_filePath << file.errorString() << "- the old file is kept";
        file.cancelWriting();
        return false;
    }
    if (!file.commit()) {
        qCWarning(lcSettings) << "cannot write" << m_filePath << file.errorString();
        return false;
    }
    return true;
}

} // namespace APIREG
