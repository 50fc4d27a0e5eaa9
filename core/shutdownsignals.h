#pragma once

#include <QObject>

// Turns the system's requests to end (SIGTERM, SIGINT, SIGHUP on Unix) into a
// signal delivered from the event loop, so the client can shut down in order.
class ShutdownSignals : public QObject
{
    Q_OBJECT
public:
    explicit ShutdownSignals(QObject *parent = nullptr);
    ~ShutdownSignals() override;

signals:
    void shutdownRequested();
};
