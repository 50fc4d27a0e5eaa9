#pragma once

// logind and NetworkManager played by tests/e2e/fake-wake-services.py on the
// system bus of the environment (a private one: scripts/with-system-bus.sh),
// and the calls that make them say the machine went to sleep or woke, the
// network went away or came back. Header-only; link Qt6::DBus and Qt6::Test,
// define QUVA_FAKE_WAKE_SERVICES as the script's path. Each call returns
// once its signal is on the bus.

#include "waituntil.h"

#include <QDBusConnection>
#include <QDBusMessage>
#include <QProcess>

#ifndef QUVA_FAKE_WAKE_SERVICES
#error "QUVA_FAKE_WAKE_SERVICES must name fake-wake-services.py"
#endif

class FakeWakeServices
{
public:
    // NetworkManager's State and Connectivity values.
    static constexpr uint NmDisconnected = 20;
    static constexpr uint NmConnectedGlobal = 70;
    static constexpr uint NmConnectivityNone = 1;
    static constexpr uint NmConnectivityFull = 4;

    struct Call
    {
        QString service;    // "login1" or "NetworkManager"
        QString method;
        QVariantList arguments;
    };
    static Call sleep() { return {QStringLiteral("login1"), QStringLiteral("SendPrepareForSleep"), {true}}; }
    static Call resume() { return {QStringLiteral("login1"), QStringLiteral("SendPrepareForSleep"), {false}}; }
    static Call networkDown()
    {
        return {QStringLiteral("NetworkManager"), QStringLiteral("SetNetwork"), {NmDisconnected, NmConnectivityNone}};
    }
    static Call networkUp()
    {
        return {QStringLiteral("NetworkManager"), QStringLiteral("SetNetwork"), {NmConnectedGlobal, NmConnectivityFull}};
    }

    ~FakeWakeServices()
    {
        m_process.kill();
        m_process.waitForFinished(2000);
    }

    // True once the fake owns both names; a system bus that does not let it
    // (the machine's own) makes it fail.
    bool start()
    {
        if (!QDBusConnection::systemBus().isConnected())
            return false;
        m_process.setProcessChannelMode(QProcess::ForwardedErrorChannel);
        m_process.start(QStringLiteral(QUVA_FAKE_WAKE_SERVICES), QStringList());
        return m_process.waitForStarted(5000)
            && waitUntil([&] {
                   return m_process.readAll().contains("ready") || m_process.state() == QProcess::NotRunning;
               }, 10000)
            && m_process.state() == QProcess::Running;
    }

    bool call(const Call &c)
    {
        const QString path = c.service == QLatin1String("login1") ? QStringLiteral("/org/freedesktop/login1")
                                                                   : QStringLiteral("/org/freedesktop/NetworkManager");
        QDBusMessage message = QDBusMessage::createMethodCall(QStringLiteral("org.freedesktop.") + c.service, path,
                                                              QStringLiteral("org.quva.test.Wake"), c.method);
        message.setArguments(c.arguments);
        const QDBusMessage reply = QDBusConnection::systemBus().call(message, QDBus::Block, 5000);
        if (reply.type() != QDBusMessage::ReplyMessage)
            qWarning() << "fake wake services:" << c.method << reply.errorMessage();
        return reply.type() == QDBusMessage::ReplyMessage;
    }

private:
    QProcess m_process;
};

Q_DECLARE_METATYPE(FakeWakeServices::Call)
