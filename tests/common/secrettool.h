#pragma once

// The Secret Service on the test's session bus, seen from outside the client
// through secret-tool: what an agent's keyring holds for the client.

#include "settings/keychainvault.h"

#include <QProcess>
#include <QStringList>

#include <optional>

namespace SecretTool {

// QtKeychain keeps an entry under the attributes "server" (the service name:
// the client's own followed by the server's address) and "user" (the key,
// here the login name). An empty server names an earlier version's entry,
// under the client's name alone.
inline QStringList attributes(const QString &server, const QString &account)
{
    return {QStringLiteral("server"), KeychainVault::serviceFor(server), QStringLiteral("user"), account};
}

inline std::optional<QString> lookup(const QString &server, const QString &account)
{
    QProcess tool;
    tool.start(QStringLiteral("secret-tool"), QStringList{QStringLiteral("lookup")} + attributes(server, account));
    if (!tool.waitForFinished(10000) || tool.exitStatus() != QProcess::NormalExit || tool.exitCode() != 0)
        return std::nullopt;
    return QString::fromUtf8(tool.readAllStandardOutput());
}

inline bool store(const QString &server, const QString &account, const QString &password)
{
    QProcess tool;
    tool.start(QStringLiteral("secret-tool"),
               QStringList{QStringLiteral("store"), QStringLiteral("--label=quva test")} + attributes(server, account)
                   + QStringList{QStringLiteral("type"), QStringLiteral("plaintext")});
    if (!tool.waitForStarted(10000))
        return false;
    tool.write(password.toUtf8());
    tool.closeWriteChannel();
    return tool.waitForFinished(10000) && tool.exitCode() == 0;
}

inline bool clear(const QString &server, const QString &account)
{
    QProcess tool;
    tool.start(QStringLiteral("secret-tool"), QStringList{QStringLiteral("clear")} + attributes(server, account));
    return tool.waitForFinished(10000) && tool.exitCode() == 0;
}

} // namespace SecretTool
