#include "settings/registrybackend.h"

#ifdef Q_OS_WIN

#include <qt_windows.h>

#include <vector>

namespace APIREG {

namespace {

const wchar_t *wide(const QString &text)
{
    // QString is UTF-16 and NUL-terminated, exactly what the W calls take.
    return reinterpret_cast<const wchar_t *>(text.utf16());
}

bool isStringType(DWORD type)
{
    // REG_EXPAND_SZ is returned as stored, its %VARIABLES% not expanded.
    return type == REG_SZ || type == REG_EXPAND_SZ;
}

} // namespace

std::optional<QString> RegistryBackend::read(const QString &keyPath, const QString &valueName) const
{
    HKEY key = nullptr;
    // Opening, unlike creating, never adds a key that is not there.
    if (RegOpenKeyExW(HKEY_CURRENT_USER, wide(keyPath), 0, KEY_QUERY_VALUE, &key) != ERROR_SUCCESS)
        return std::nullopt;

    std::optional<QString> result;
    DWORD type = 0;
    DWORD size = 0;
    if (RegQueryValueExW(key, wide(valueName), nullptr, &type, nullptr, &size) == ERROR_SUCCESS
        && isStringType(type)) {
        // One spare, zeroed character: a value stored without its
        // terminating NUL still reads back whole.
        std::vector<wchar_t> buffer(size / sizeof(wchar_t) + 1, L'\0');
        DWORD filled = size;
        if (RegQueryValueExW(key, wide(valueName), nullptr, &type,
                             reinterpret_cast<LPBYTE>(buffer.data()), &filled) == ERROR_SUCCESS
            && isStringType(type)) {
            const auto length = qsizetype(filled / sizeof(wchar_t));
            result = textBeforeNul(QString::fromWCharArray(buffer.data(), length));
        }
    }
    RegCloseKey(key);
    return result;
}

bool RegistryBackend::write(const QString &keyPath, const QString &valueName, const QString &data)
{
    HKEY key = nullptr;
    if (RegCreateKeyExW(HKEY_CURRENT_USER, wide(keyPath), 0, nullptr, REG_OPTION_NON_VOLATILE,
                        KEY_SET_VALUE, nullptr, &key, nullptr) != ERROR_SUCCESS) {
        return false;
    }
    // The length is in bytes and includes the terminating NUL.
    const auto bytes = DWORD((data.size() + 1) * sizeof(wchar_t));
    const LSTATUS status = RegSetValueExW(key, wide(valueName), 0, REG_SZ,
                                          reinterpret_cast<const BYTE *>(data.utf16()), bytes);
    RegCloseKey(key);
    return status == ERROR_SUCCESS;
}

} // namespace APIREG

#endif // Q_OS_WIN
