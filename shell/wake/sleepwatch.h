#pragma once

#include <QObject>

#include <memory>

// Tells when the machine has woken from sleep or hibernation: on Linux
// logind's PrepareForSleep on the system bus, on Windows the system's resume
// broadcast. Where there is neither (no system bus, no logind) it stays
// silent; that is no fault worth a warning.
class SleepWatch : public QObject
{
    Q_OBJECT
public:
    using QObject::QObject;

    static std::unique_ptr<SleepWatch> forThisSystem();

signals:
    void resumed();
};
