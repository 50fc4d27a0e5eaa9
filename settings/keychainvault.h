#pragma once

#include "settings/passwordvault.h"

#include <QObject>

// The system keyring through QtKeychain: the Secret Service on Linux, the
// credential store on Windows. Never with QtKeychain's insecure fallback,
// which would put the password into a plain settings file.
class KeychainVault : public QObject, public PasswordVault
{
    Q_OBJECT
public:
    // The entries' service name: the client's own, so that its entries are
    // told apart from every other program's in the keyring.
    static QString serviceName() { return QStringLiteral("org.quva.client"); }
    // The service of a server's entries: the client's name and the server's
    // address, which the keyring keeps as the entry's "server" attribute; an
    // entry is only ever looked up with the server it was stored for. The
    // earlier version's entries have the client's name alone.
    static QString serviceFor(const QString &server)
    {
        return server.isEmpty() ? serviceName() : serviceName() + QLatin1Char(' ') + server;
    }

    explicit KeychainVault(QObject *parent = nullptr);

    void read(const QString &server, const QString &account, Callback done) override;
    void write(const QString &server, const QString &account, const QString &password, Callback done) override;
    void remove(const QString &server, const QString &account, Callback done) override;
};
